/*
 * Holds the library's tag list in memory, mirrors it in one property list in the journals folder,
 * and draws the tag images. Public calls that need the list go through ensureLoaded, which rereads
 * the file when the root or the file's stamp has changed. An edit alters m_tags first and then
 * calls saveChange, which writes the file or restores the previous list. A file that cannot be
 * fully read is kept aside before it is replaced; if that fails, saving stays blocked until the
 * list is loaded anew. Edits from the sheet also set a flag, which closeTagEditingWindow turns
 * into one delegate call.
 */
#include "TWTagManager.h"

#include "PlAlert.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"
#include "TWJournalFolderNames.h"
#include "TWKGradient.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QtMath>
#include <cmath>
#include <limits>
#include <random>
#include <sys/stat.h>

namespace {

const QString kTagID = QStringLiteral("tagID");
const QString kTagName = QStringLiteral("tagName");
const QString kTagColor = QStringLiteral("tagColor");
const QString kTimeUpdated = QStringLiteral("timeUpdated");
const QString kTagColorComponents = QStringLiteral("tagColorComponents");

QString journalsRoot()
{
    // Read from the defaults at each call; ensureLoaded compares the result with m_loadedRoot to
    // notice that the user chose another folder.
    return PlPath::expandTilde(PlUserDefaults::standard().stringForKey(TWDefaultsKeys::saveDirectory));
}

QByteArray archivedColor(const QColor& color)
{
    // An invalid colour is stored as black, the same colour that colorOfLoadedTag shows for one it
    // cannot read.
    return PlArchive::archivedData(QVariant(color.isValid() ? color : QColor(Qt::black)));
}

QColor unarchivedColor(const QVariant& data)
{
    // An invalid QColor is the answer for data that is not a byte array, does not unarchive or
    // holds something else. The callers choose their own substitute: black for display, orange for
    // the phone.
    if (data.typeId() != QMetaType::QByteArray)
        return {};
    const auto value = PlArchive::unarchive(data.toByteArray());
    if (!value || value->typeId() != QMetaType::QColor)
        return {};
    return value->value<QColor>();
}

qint64 idOf(const QVariant& record)
{
    // A record without a usable ID gives 0, which phoneTagID refuses, so it cannot be confused
    // with a tag read from the file.
    return record.toMap().value(kTagID).toLongLong();
}

// A blend of `from` moved `fraction` of the way toward `to`, in RGB.
QColor blended(const QColor& from, const QColor& to, qreal fraction)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    // From white to pure red with a fraction of 0.3, green becomes 1 + (0 - 1) * 0.3 = 0.7. The
    // bounds keep rounding from leaving the range 0..1 that fromRgbF takes.
    auto mix = [fraction](float x, float y) { return qBound(0.0, x + (y - x) * fraction, 1.0); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

TWKGradient tagGradient(const QColor& tagColor, qreal whiteFraction)
{
    // The fraction says how far the starting colour already lies from white toward the tag colour:
    // 0.3 starts paler than 0.6, and 1.0 would give a flat fill. The gradient ends in the full tag
    // colour.
    return TWKGradient::gradientWithBeginningColor(blended(QColor(Qt::white), tagColor, whiteFraction),
                                                   tagColor);
}

QImage blankImage(const QSize& size)
{
    // At least one pixel each way, because QPainter cannot draw on a null image. The fill is
    // needed as well: a new QImage holds uninitialised pixels.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A finite number that is an integer or a real.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and infinity are refused. A stored NaN time would make the comparison in
        // updateTagsFromDeviceTags false for good, and the tag would take no further phone
        // updates.
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

// A phone tag ID: a positive integer that fits in 32 bits (tag menus carry it as an int).
std::optional<qint64> phoneTagID(const QVariant& value)
{
    qint64 id = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        id = value.toLongLong();
        break;
    case QMetaType::ULongLong:
        // Compared while still unsigned, so that the cast below cannot change the value.
        if (value.toULongLong() > quint64(std::numeric_limits<qint32>::max()))
            return std::nullopt;
        id = qint64(value.toULongLong());
        break;
    // Reals and strings are refused even when they look whole, such as 12.0 or "12"; no conversion
    // is tried.
    default:
        return std::nullopt;
    }
    // The lowest ID accepted is 1 and the highest is 2147483647.
    if (id < 1 || id > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return id;
}

// The colour of exactly three numeric components, each kept within 0..1.
std::optional<QColor> colorFromComponents(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value.toList();
    // A list with a fourth component is refused rather than cut short; the colour made here is
    // fully opaque.
    if (list.size() != 3)
        return std::nullopt;
    float c[3];
    for (int i = 0; i < 3; ++i) {
        if (!isNumber(list.at(i)))
            return std::nullopt;
        // Values outside the range are pulled in, not refused: 1.2 becomes 1.0 and -0.1 becomes
        // 0.0.
        c[i] = float(qBound(0.0, list.at(i).toDouble(), 1.0));
    }
    return QColor::fromRgbF(c[0], c[1], c[2], 1.0f);
}

// Why a record, stored or from the phone, cannot be a tag; nothing when it can. Its colour is not
// checked: a tag whose colour cannot be read still has its name (it shows black).
std::optional<QString> problemWithTagRecord(const QVariant& item)
{
    if (item.typeId() != QMetaType::QVariantMap)
        return QStringLiteral("not a tag record");
    const QVariantMap record = item.toMap();
    // Stored and received records pass the same test. updateTagsFromDeviceTags relies on it when
    // it takes the ID and the time without checking them again.
    if (!phoneTagID(record.value(kTagID)) || record.value(kTagName).typeId() != QMetaType::QString ||
        !isNumber(record.value(kTimeUpdated)))
        return QStringLiteral("its ID, name or time is missing or invalid");
    return std::nullopt;
}

// A free name for a copy of the tag file beside it: "._pf_entrytags <date time> <n>.plist"
// (hidden, so library walks skip it); empty when none is free.
QString asideTagFilePath(const QString& root)
{
    const QFileInfo tagFile(TWJournalFolderNames::tagFile);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    // Up to 99 names are tried for the same second. A dangling link counts as taken, since
    // exists() alone would report its name as free. Both callers answer an empty result by
    // blocking saves.
    for (int n = 1; n < 100; ++n) {
        const QString candidate = QStringLiteral("%1/%2 %3 %4.%5")
                                      .arg(root, tagFile.completeBaseName(), stamp)
                                      .arg(n)
                                      .arg(tagFile.suffix());
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    return {};
}

std::mt19937& tagIDGenerator()
{
    // Seeded once from the clock; drawing again never reseeds.
    static std::mt19937 generator{quint32(QDateTime::currentMSecsSinceEpoch())};
    return generator;
}

} // namespace

TWTagManager* TWTagManager::sharedManager()
{
    // Created on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static TWTagManager* instance = new TWTagManager;
    return instance;
}

TWTagManager::TWTagManager() = default;
TWTagManager::~TWTagManager() = default;

QString TWTagManager::tagFilePath()
{
    const QString root = journalsRoot();
    // Without a root the path must stay empty; otherwise the tag file would be looked for in the
    // root of the file system.
    return root.isEmpty() ? QString() : root + QLatin1Char('/') + TWJournalFolderNames::tagFile;
}

const QList<QPair<QString, QColor>>& TWTagManager::namedColors()
{
    // The order matters. getTags takes the starter colours from positions 2, 4, 6 and 8, and
    // addTagAction leaves out the last position, so a colour added after Snow would let white be
    // drawn for new tags.
    static const QList<QPair<QString, QColor>> colors = {
        {QStringLiteral("Charcoal"), QColor(0x2E, 0x2E, 0x2E)},
        {QStringLiteral("Brick"), QColor(0xB0, 0x3A, 0x2E)},
        {QStringLiteral("Tomato"), QColor(0xE7, 0x4C, 0x3C)},
        {QStringLiteral("Tangerine"), QColor(0xF3, 0x9C, 0x12)},
        {QStringLiteral("Sunflower"), QColor(0xF1, 0xC4, 0x0F)},
        {QStringLiteral("Lime"), QColor(0x8B, 0xC3, 0x4A)},
        {QStringLiteral("Fern"), QColor(0x27, 0xAE, 0x60)},
        {QStringLiteral("Teal"), QColor(0x16, 0xA0, 0x85)},
        {QStringLiteral("Sky"), QColor(0x34, 0x98, 0xDB)},
        {QStringLiteral("Ocean"), QColor(0x1F, 0x5F, 0x99)},
        {QStringLiteral("Indigo"), QColor(0x3F, 0x51, 0xB5)},
        {QStringLiteral("Grape"), QColor(0x8E, 0x44, 0xAD)},
        {QStringLiteral("Orchid"), QColor(0xD3, 0x5D, 0xB3)},
        {QStringLiteral("Rose"), QColor(0xE9, 0x1E, 0x63)},
        {QStringLiteral("Sand"), QColor(0xD2, 0xB4, 0x8C)},
        {QStringLiteral("Cocoa"), QColor(0x79, 0x55, 0x48)},
        {QStringLiteral("Slate"), QColor(0x60, 0x7D, 0x8B)},
        {QStringLiteral("Snow"), QColor(0xFF, 0xFF, 0xFF)},
    };
    return colors;
}

// ---- the list ----

QByteArray TWTagManager::fileStamp(const QString& path)
{
    // The stamp joins device, inode, size and change time. Replacing the file gives another inode,
    // and editing it in place moves the change time, so either one shows. A missing file has an
    // empty stamp, which equals the cleared m_fileStamp.
    struct stat info = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':' +
           QByteArray::number(qint64(info.st_size)) + ':' + QByteArray::number(qint64(info.st_ctim.tv_sec)) +
           '.' + QByteArray::number(qint64(info.st_ctim.tv_nsec));
}

void TWTagManager::ensureLoaded()
{
    // Loads on first use, after a change of root, or when the file was changed from outside. While
    // saving is blocked the stamp is not compared: it was cleared and cannot match the file still
    // in place, so each call would load again and repeat the alert.
    if (!m_loaded || journalsRoot() != m_loadedRoot ||
        (!m_saveBlocked && fileStamp(tagFilePath()) != m_fileStamp))
        getTags();
}

void TWTagManager::reloadTags()
{
    // Clearing the flag forces a new read even while saving is blocked, so this can lift the block
    // once the file has been repaired.
    m_loaded = false;
    ensureLoaded();
    reloadSheet();
}

QVariantList TWTagManager::tags()
{
    ensureLoaded();
    return m_tags;
}

QList<qint64> TWTagManager::tagIDs()
{
    ensureLoaded();
    QList<qint64> ids;
    ids.reserve(m_tags.size());
    for (const QVariant& record : std::as_const(m_tags))
        ids.append(idOf(record));
    return ids;
}

int TWTagManager::indexOfTag(qint64 tagID) const
{
    // The first match wins if an ID occurs twice. Nothing is loaded here, so callers run
    // ensureLoaded beforehand, and the index holds only until m_tags changes.
    for (int i = 0; i < m_tags.size(); ++i)
        if (idOf(m_tags.at(i)) == tagID)
            return i;
    return -1;
}

QColor TWTagManager::colorForTagWithID(qint64 tagID)
{
    ensureLoaded();
    return colorOfLoadedTag(tagID);
}

QColor TWTagManager::colorOfLoadedTag(qint64 tagID) const
{
    const int index = indexOfTag(tagID);
    // An invalid colour means that there is no such tag; the image functions rely on this to tell
    // an unknown tag from one whose colour is unreadable.
    if (index < 0)
        return {};
    const QColor color = unarchivedColor(m_tags.at(index).toMap().value(kTagColor));
    // A record whose colour cannot be read still is a tag: it shows black.
    return color.isValid() ? color : QColor(Qt::black);
}

QString TWTagManager::nameForTagWithID(qint64 tagID)
{
    ensureLoaded();
    const int index = indexOfTag(tagID);
    if (index < 0)
        return {};
    const QString name = m_tags.at(index).toMap().value(kTagName).toString();
    // A null string is the answer for an unknown tag, so a known tag with a null name returns an
    // empty string that is not null.
    return name.isNull() ? QString(QLatin1String("")) : name;
}

QStringList TWTagManager::namesForTagIDs(const QList<qint64>& tagIDs)
{
    QStringList names;
    for (const qint64 tagID : tagIDs) {
        // Unknown and unnamed tags are both left out, so the result can be shorter than tagIDs and
        // must not be matched with it by index.
        if (const QString name = nameForTagWithID(tagID); !name.isEmpty())
            names.append(name);
    }
    return names;
}

std::optional<QVariantMap> TWTagManager::addNewTagWithName(const QString& name, const QColor& color)
{
    // The list has to be current before an ID is drawn, because newTagID looks only at m_tags and
    // does not load.
    ensureLoaded();
    const auto tagID = newTagID();
    if (!tagID) {
        PlLog::log(
            QStringLiteral("TWTagManager: No free tag ID is left; the tag \"%1\" was not added").arg(name));
        return std::nullopt;
    }
    return addNewTagWithName(name, color, *tagID);
}

std::optional<QVariantMap> TWTagManager::addNewTagWithName(const QString& name, const QColor& color,
                                                           qint64 tagID)
{
    ensureLoaded();
    // Implicit sharing makes this copy cheap; saveChange returns to it when the write fails. The
    // ID is not checked for duplicates here, so the caller must pass one that is free.
    const QVariantList previous = m_tags;
    const QVariantMap record = tagRecord(name, color, tagID);
    m_tags.append(record);
    if (!saveChange(previous))
        return std::nullopt;
    return record;
}

bool TWTagManager::removeTagWithID(qint64 tagID)
{
    ensureLoaded();
    const int index = indexOfTag(tagID);
    // Removing an unknown tag counts as success, since it is already gone. Unlike deleteTagAction,
    // this asks nothing and does not mark the list as changed for the delegate.
    if (index < 0)
        return true;
    const QVariantList previous = m_tags;
    m_tags.removeAt(index);
    return saveChange(previous);
}

QVariantMap TWTagManager::tagRecord(const QString& name, const QColor& color, qint64 tagID)
{
    QVariantMap record;
    record.insert(kTagID, tagID);
    record.insert(kTagName, name);
    record.insert(kTagColor, archivedColor(color));
    // The fresh time makes this record win over older phone copies, since updateTagsFromDeviceTags
    // accepts only a later time.
    record.insert(kTimeUpdated, PlTimeStamp::nowReferenceSeconds());
    return record;
}

bool TWTagManager::saveChange(const QVariantList& previous)
{
    QString error;
    // m_tags already holds the change at this point, and `previous` is the list from before it.
    if (saveTags(m_tags, &error))
        return true;
    // The change is undone, so that what the user sees is what the next start will read.
    m_tags = previous;
    // Reloaded before the alert, so the sheet already shows the restored list while the user reads
    // the message.
    reloadSheet();
    PlAlert::runAlertPanel(QStringLiteral("Tags Not Saved"),
                           QStringLiteral("Your change to the tags could not be saved (%1). The tags are as "
                                          "they were before the change.")
                               .arg(error),
                           QStringLiteral("OK"));
    return false;
}

std::optional<qint64> TWTagManager::newTagID()
{
    // Both ends belong to the range, hence the + 1; the draw below is likewise inclusive, from 0
    // to span - 1.
    const qint64 span = LastLocalTagID - FirstLocalTagID + 1;
    QSet<qint64> used;
    for (const QVariant& record : std::as_const(m_tags))
        used.insert(idOf(record));
    std::uniform_int_distribution<qint64> draw(0, span - 1);
    const qint64 start = draw(tagIDGenerator());
    // Random first; once the drawn ID is taken, walk on from it so that a nearly full range
    // still ends, and a full one ends with nothing.
    for (qint64 step = 0; step < span; ++step) {
        // The remainder wraps the walk round to the start: with a span of 10 and a start of 8 the
        // offsets run 8, 9, 0, 1 and on to 7, so each ID is tried once.
        const qint64 candidate = FirstLocalTagID + (start + step) % span;
        if (!used.contains(candidate))
            return candidate;
    }
    return std::nullopt;
}

void TWTagManager::getTags()
{
    const QString root = journalsRoot();
    // The load state is reset up front because the function leaves at several points. m_loaded
    // becomes true even when no root is set or the file is unreadable, so ensureLoaded does not
    // repeat the attempt on each call.
    m_loadedRoot = root;
    m_loaded = true;
    m_saveBlocked = false;
    m_fileStamp.clear();
    m_tags.clear();
    if (root.isEmpty()) {
        PlLog::log(QStringLiteral("TWTagManager: No journals folder is set; the tag list is empty"));
        return;
    }
    const QString path = tagFilePath();
    const QFileInfo info(path);
    // A dangling link does not count as existing, yet it must not pass for a missing file, or the
    // starter tags would be saved in its place.
    if (info.exists() || info.isSymLink()) {
        QString problem;
        std::optional<QVariant> parsed;
        QByteArray contents;
        if (const std::optional<QByteArray> bytes =
                PlFileUtil::readRegularFileWithin(path, PlPropertyList::smallListLimit, &problem)) {
            contents = *bytes;
            parsed = PlPropertyList::parse(contents, &problem);
            // A file that parses but holds no list counts as unreadable. Otherwise toList() would
            // give an empty list, and the next save would replace the file without a copy.
            if (parsed && parsed->typeId() != QMetaType::QVariantList) {
                problem = QStringLiteral("the file does not hold a list");
                parsed.reset();
            }
        }
        if (parsed) {
            // The bytes go along too, so that a copy made there matches what was parsed, even if
            // the file has changed since.
            useReadTags(parsed->toList(), contents);
            return;
        }
        PlLog::log(QStringLiteral("TWTagManager: Error deserialising stored tags. Error: %1").arg(problem));
        // Keep the unreadable file: it may be a newer list than any we could write.
        QString aside = asideTagFilePath(root);
        // Renaming needs no read access to the contents, so it can work for a file that could not
        // be read. A refused rename is treated like having no free name.
        if (!aside.isEmpty() && !QFile::rename(path, aside))
            aside.clear();
        if (aside.isEmpty()) {
            // From here on saveTags refuses to write, which leaves the file as it is; the list in
            // memory is empty.
            m_saveBlocked = true;
            PlLog::log(
                QStringLiteral(
                    "TWTagManager: Could not keep the unreadable tag file %1 aside; tags will not be saved")
                    .arg(path));
            PlAlert::runCriticalAlertPanel(
                QStringLiteral("Tags Could Not Be Read"),
                QStringLiteral(
                    "The tag file \"%1\" could not be read and could not be moved aside. Changes to tags "
                    "will not be saved until the file is repaired or removed.")
                    .arg(path),
                QStringLiteral("OK"));
            return;
        }
        PlAlert::runCriticalAlertPanel(
            QStringLiteral("Tags Could Not Be Read"),
            QStringLiteral(
                "The tag file \"%1\" could not be read. It was kept as \"%2\" and the tag list starts "
                "empty.")
                .arg(path, QFileInfo(aside).fileName()),
            QStringLiteral("OK"));
        // m_tags is empty here. Writing it leaves a valid file, so the next start neither reports
        // the problem again nor creates the starter tags.
        save();
        return;
    }

    // A missing file: the starter tags, saved at once.
    const auto& colors = namedColors();
    for (int n = 1; n <= 4; ++n) {
        // Gives positions 2, 4, 6 and 8: Tomato, Sunflower, Fern and Sky. Position 0 would serve
        // if the colour list were too short.
        const int position = 2 * n < colors.size() ? 2 * n : 0;
        QVariantMap record;
        record.insert(kTagID, FirstLocalTagID + n);
        record.insert(kTagName, QStringLiteral("untitled tag %1").arg(n));
        record.insert(kTagColor, archivedColor(colors.at(position).second));
        // Time zero loses to any phone record with a positive time, so a starter tag never
        // overrides a tag of the same ID that was edited on the phone.
        record.insert(kTimeUpdated, 0.0);
        m_tags.append(record);
    }
    save();
}

void TWTagManager::useReadTags(const QVariantList& records, const QByteArray& contents)
{
    // Records that cannot be tags are skipped one by one; the others keep their names and colours.
    m_tags.clear();
    for (int position = 0; position < records.size(); ++position) {
        if (const auto problem = problemWithTagRecord(records.at(position)))
            PlLog::log(QStringLiteral("TWTagManager: Skipped stored tag %1: %2").arg(position).arg(*problem));
        else
            m_tags.append(records.at(position));
    }
    const QString path = tagFilePath();
    // Nothing was skipped, so the list in memory equals the file: recording the stamp is enough
    // and no write is needed.
    if (m_tags.size() == records.size()) {
        m_fileStamp = fileStamp(path);
        return;
    }
    // The next save would drop the skipped records for good: a copy of the file as it was is kept
    // beside it first, and the list is saved at once so that the copy is made only once.
    const QString aside = asideTagFilePath(m_loadedRoot);
    // The original stays in place while the copy is written, unlike in getTags where it is
    // renamed, so there is a tag file throughout.
    if (aside.isEmpty() || !PlFileUtil::writeFileAtomically(aside, contents)) {
        // The readable tags stay available in memory, but no change to them can be saved while the
        // block lasts.
        m_saveBlocked = true;
        PlLog::log(
            QStringLiteral("TWTagManager: Could not keep a copy of the tag file %1; tags will not be saved")
                .arg(path));
        PlAlert::runCriticalAlertPanel(
            QStringLiteral("Tags Could Not Be Read"),
            QStringLiteral("Some tags in the tag file \"%1\" could not be read, and a copy of the file could "
                           "not be kept. Changes to tags will not be saved until the file is repaired or "
                           "removed.")
                .arg(path),
            QStringLiteral("OK"));
        return;
    }
    PlLog::log(QStringLiteral("TWTagManager: Kept the tag file as it was in %1").arg(aside));
    save();
}

bool TWTagManager::saveTags(const QVariantList& tags, QString* error)
{
    const QString path = tagFilePath();
    QString problem;
    // A blocked save fails before anything is written, and saveChange then shows the reason to the
    // user.
    if (m_saveBlocked || path.isEmpty()) {
        problem = path.isEmpty() ? QStringLiteral("no journals folder is set")
                                 : QStringLiteral("the unreadable tag file is still in the way");
        PlLog::log(QStringLiteral("TWTagManager: Failed to save tags data to path %1").arg(path));
    } else {
        const QByteArray data = PlPropertyList::toBinary(tags, &problem);
        // Even an empty tag list has a non-empty binary form, so missing data means that
        // serialising failed.
        if (data.isEmpty()) {
            PlLog::log(QStringLiteral("TWTagManager: Error serialising tags. Error: %1").arg(problem));
        } else if (!PlFileUtil::writeFileAtomically(path, data, &problem)) {
            PlLog::log(QStringLiteral("TWTagManager: Failed to save tags data to path %1").arg(path));
        } else {
            // Taking the new stamp keeps ensureLoaded from mistaking this write for an outside
            // change and loading the list again.
            m_fileStamp = fileStamp(path);
            return true;
        }
    }
    if (error)
        *error = problem;
    return false;
}

// ---- the phone form ----

QVariantList TWTagManager::tagsWithColorsConvertedToComponents()
{
    ensureLoaded();
    QVariantList result;
    for (const QVariant& item : std::as_const(m_tags)) {
        QVariantMap record = item.toMap();
        // take() also removes the archived colour from the copy, so the record travels with
        // components in its place; m_tags is not touched.
        QColor color = unarchivedColor(record.take(kTagColor));
        // A colour that cannot be read travels as the colour the phone gives colourless tags.
        if (!color.isValid())
            color = orangeColor();
        const QColor rgb = color.toRgb();
        // Only red, green and blue are sent. Any transparency is lost, and a colour that comes
        // back through colorFromComponents is opaque.
        record.insert(kTagColorComponents,
                      QVariantList{double(rgb.redF()), double(rgb.greenF()), double(rgb.blueF())});
        result.append(record);
    }
    return result;
}

bool TWTagManager::updateTagsFromDeviceTags(const QVariantList& deviceTags)
{
    ensureLoaded();
    // Received tags are merged into the list: unknown IDs are added, known ones change only if the
    // phone's record is newer, and tags the phone does not mention stay.
    const QVariantList previous = m_tags;
    int position = -1;
    for (const QVariant& item : deviceTags) {
        // Counted before the test, so the logged position, starting at 0, refers to the list as
        // received.
        ++position;
        if (const auto problem = problemWithTagRecord(item)) {
            PlLog::log(QStringLiteral("TWTagManager: Skipped phone tag %1: %2").arg(position).arg(*problem));
            continue;
        }
        const QVariantMap received = item.toMap();
        // problemWithTagRecord has already accepted this ID, so the optional holds a value.
        const auto tagID = phoneTagID(received.value(kTagID));
        const QVariant name = received.value(kTagName);
        const double receivedTime = received.value(kTimeUpdated).toDouble();
        const auto color = colorFromComponents(received.value(kTagColorComponents));
        // Searched anew for each record, so a second record with the same ID in one batch meets
        // the tag that the first one added.
        const int index = indexOfTag(*tagID);
        if (index < 0) {
            QVariantMap record = tagRecord(name.toString(), color.value_or(orangeColor()), *tagID);
            // Replaces the current time set by tagRecord. With that left in, a later phone edit
            // could look older than the stored tag if the clocks differ.
            record.insert(kTimeUpdated, receivedTime);
            m_tags.append(record);
            continue;
        }
        QVariantMap record = m_tags.at(index).toMap();
        // On equal times the stored record stays: against a stored 500, a received 500 is skipped
        // and 501 is taken.
        if (!(receivedTime > record.value(kTimeUpdated).toDouble()))
            continue;
        record.insert(kTimeUpdated, receivedTime);
        record.insert(kTagName, name.toString());
        // Without three valid components the tag still takes the new name and time but keeps its
        // colour.
        if (color)
            record.insert(kTagColor, archivedColor(*color));
        m_tags[index] = record;
    }
    // One save covers the whole batch, so a failed write undoes every tag merged in this call.
    return saveChange(previous);
}

// ---- images ----

QImage TWTagManager::colorSwatchImageWithColor(const QColor& color, const QSize& size, bool bordered)
{
    QImage image = blankImage(size);
    QPainter painter(&image);
    painter.fillRect(image.rect(), color);
    if (bordered) {
        painter.setPen(QPen(Qt::black, 1.0));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the one-pixel pen on the outermost pixels: in a 16 by 16
        // image the rectangle runs from 0.5 to 15.5, and the line fills pixels 0 and 15 without
        // being cut off.
        painter.drawRect(QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return image;
}

QImage TWTagManager::colorDotImageWithSize(const QSize& size, qint64 tagID)
{
    const QColor color = colorForTagWithID(tagID);
    // An unknown tag gives a null image, not a blank one, so callers can tell the two apart.
    if (!color.isValid())
        return {};
    QImage image = blankImage(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath oval;
    oval.addEllipse(QRectF(image.rect()));
    tagGradient(color, 0.3).fillPath(painter, oval, true);
    return image;
}

QImage TWTagManager::colorSequenceImageWithSize(const QSize& size, const QList<qint64>& ids, bool trimmed)
{
    if (ids.isEmpty())
        return {};
    ensureLoaded();
    const qreal width = size.width();
    const qreal height = size.height();
    const bool small = height < 12;
    // Low images use tighter spacing: a height of 10 leaves dots of 10 - 2 * 1 = 8, while a height
    // of 20 leaves 20 - 2 * 6 = 8.
    const qreal gap = small ? 1.0 : 2.0;
    const qreal inset = small ? 1.0 : 6.0;
    const qreal diameter = height - 2 * inset;
    const int count = int(ids.size());
    // Dots that do not fit move closer and overlap. At height 20, five dots of 8 with a gap of 2
    // need 50: a width of 60 gives a step of 10, a width of 40 gives 40 / 5 - 2 = 6. The count
    // cannot be zero, since an empty list returned above.
    const qreal step = count * (diameter + gap) <= width ? diameter + gap : width / count - gap;
    // Five dots with a step of 10 give 50, which is where the last one ends: 2 + 4 * 10 + 8.
    // Subtracting 1e-9 keeps a rounding error such as 50.000000001 from adding a pixel.
    const int imageWidth = trimmed ? qMax(1, qCeil(count * step - 1e-9)) : size.width();
    QImage image = blankImage(QSize(imageWidth, size.height()));
    if (diameter <= 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal x = gap;
    for (qint64 tagID : ids) {
        const QColor color = colorOfLoadedTag(tagID); // loaded once above, not once per dot
        // Unknown tags leave no hole in the row, because x moves on only after a dot has been
        // drawn.
        if (!color.isValid())
            continue;
        QPainterPath oval;
        oval.addEllipse(QRectF(x, inset, diameter, diameter));
        tagGradient(color, 0.6).fillPath(painter, oval, true);
        x += step;
    }
    return image;
}

QImage TWTagManager::colorDotButtonImageWithSize(const QSize& size, qint64 tagID, int state)
{
    const QColor color = colorForTagWithID(tagID);
    if (!color.isValid())
        return {};
    QImage image = blankImage(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsuleRect = QRectF(image.rect()).adjusted(3.0, 3.0, -3.0, -3.0);
    // An image of 6 pixels or less in either direction has no room inside the margins, so no
    // capsule is drawn.
    if (capsuleRect.isValid()) {
        // Half the shorter side makes the ends fully round: a 30 by 16 image has a capsule of 24
        // by 10 with a radius of 5.
        const qreal radius = qMin(capsuleRect.width(), capsuleRect.height()) / 2.0;
        QPainterPath capsule;
        capsule.addRoundedRect(capsuleRect, radius, radius);
        tagGradient(color, 0.6).fillPath(painter, capsule, true);
    }
    // The inset of 1 is half the pen's width, so the ring's stroke reaches the image edge without
    // being clipped.
    const QRectF markRect = QRectF(image.rect()).adjusted(1.0, 1.0, -1.0, -1.0);
    painter.setPen(QPen(Qt::white, 2.0));
    painter.setBrush(Qt::NoBrush);
    // State 1 draws a ring and state 0 a cross; with any other value, such as -1, only the capsule
    // is shown.
    if (state == 1) {
        painter.drawEllipse(markRect);
    } else if (state == 0) {
        painter.drawLine(markRect.topLeft(), markRect.bottomRight());
        painter.drawLine(markRect.bottomLeft(), markRect.topRight());
    }
    return image;
}

// ---- the editor ----

void TWTagManager::runEditingPanelAttachedToWindow(QWidget* window, TWTagManagerDelegate* delegate)
{
    TWTagSheetPresenter* sheet = m_tagSheet;
    if (!sheet) {
        PlLog::log(QStringLiteral("TWTagManager: no tag editor is installed"));
        return;
    }
    ensureLoaded();
    // If the sheet does not open, the delegate and the changed flag stay as they were, so a
    // session already running keeps its own.
    if (!sheet->runTagSheet(*this, window))
        return;
    m_taggingDelegate = delegate;
    m_tagsWereChanged = false;
}

void TWTagManager::reloadSheet()
{
    if (TWTagSheetPresenter* sheet = m_tagSheet)
        sheet->reloadTagSheet();
}

bool TWTagManager::setNameForTagWithID(qint64 tagID, const QString& name)
{
    ensureLoaded();
    const int index = indexOfTag(tagID);
    if (index < 0)
        return true;
    QVariantMap record = m_tags.at(index).toMap();
    // Setting the same name again is not an edit. Saving it would give the tag a new time and
    // could make it win over a real change from the phone.
    if (name == record.value(kTagName).toString())
        return true;
    const QVariantList previous = m_tags;
    record.insert(kTagName, name);
    record.insert(kTimeUpdated, PlTimeStamp::nowReferenceSeconds());
    m_tags[index] = record;
    if (!saveChange(previous))
        return false;
    // Reached only after a successful save, so the delegate does not hear of a change that was
    // undone. Unlike the other edits from the sheet, a rename does not reload it.
    markChanged();
    return true;
}

bool TWTagManager::setColorForTagWithID(qint64 tagID, const QColor& color)
{
    ensureLoaded();
    const int index = indexOfTag(tagID);
    // An unknown tag or an invalid colour is ignored and reported as success; without this test,
    // archivedColor would turn the invalid colour into black.
    if (index < 0 || !color.isValid())
        return true;
    const QVariantList previous = m_tags;
    QVariantMap record = m_tags.at(index).toMap();
    record.insert(kTagColor, archivedColor(color));
    record.insert(kTimeUpdated, PlTimeStamp::nowReferenceSeconds());
    m_tags[index] = record;
    if (!saveChange(previous))
        return false;
    markChanged();
    reloadSheet();
    return true;
}

void TWTagManager::addTagAction()
{
    ensureLoaded();
    const auto& colors = namedColors();
    // Every colour of the list but the last (white) may be drawn.
    const int choices = colors.size() > 1 ? int(colors.size()) - 1 : 1;
    // Both ends are inclusive: with 18 colours there are 17 choices, drawn as 0 to 16, and Snow at
    // 17 stays out.
    std::uniform_int_distribution<int> draw(0, choices - 1);
    const QColor color = colors.at(draw(tagIDGenerator())).second;
    // The ID is drawn here, not by the overload without an ID, because that one only logs a full
    // range and the user has to be told.
    const auto tagID = newTagID();
    if (!tagID) {
        PlLog::log(QStringLiteral("TWTagManager: No free tag ID is left; no tag was added"));
        PlAlert::runAlertPanel(
            QStringLiteral("No More Tags"),
            QStringLiteral("The library already has as many tags as it can hold. Delete a tag "
                           "before you add another."),
            QStringLiteral("OK"));
        return;
    }
    if (!addNewTagWithName(QStringLiteral("untitled tag"), color, *tagID))
        return; // the user was told; the list is as it was
    markChanged();
    reloadSheet();
}

void TWTagManager::deleteTagAction(qint64 tagID)
{
    ensureLoaded();
    if (indexOfTag(tagID) < 0)
        return;
    const int answer = PlAlert::runCriticalAlertPanel(
        QStringLiteral("Delete Tag?"),
        QStringLiteral(
            "Are you sure you want to delete the selected tag? It will no longer be marked or available in "
            "any entries to which you have added it. You cannot undo this action."),
        QStringLiteral("Cancel"), QStringLiteral("Delete"));
    // Delete is the second button and answers AlternateReturn; any other answer leaves the tag
    // alone.
    if (answer != PlAlert::AlternateReturn)
        return;
    // Looked up again because the list may have been reloaded or changed while the question was
    // open, and an old index could then remove another tag.
    const int index = indexOfTag(tagID);
    if (index < 0)
        return;
    const QVariantList previous = m_tags;
    m_tags.removeAt(index);
    if (!saveChange(previous))
        return; // the tag stays, in the list and in the editor
    markChanged();
    // The sheet learns which tag has gone before it is told to reload, and only once the deletion
    // has been saved.
    if (TWTagSheetPresenter* sheet = m_tagSheet)
        sheet->tagWasDeleted(tagID);
    reloadSheet();
}

void TWTagManager::closeTagEditingWindow()
{
    if (TWTagSheetPresenter* sheet = m_tagSheet)
        sheet->closeTagSheet();
    if (!m_tagsWereChanged)
        return;
    // Cleared before the delegate is called, so that closing again, even from within that call,
    // does not report the same changes twice.
    m_tagsWereChanged = false;
    if (TWTagManagerDelegate* delegate = m_taggingDelegate)
        delegate->tagManagerDidFinishMakingChangesToTags(this);
}
