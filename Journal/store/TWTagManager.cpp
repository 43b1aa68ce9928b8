#include "TWTagManager.h"

#include "PlAlert.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlPropertyList.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWKGradient.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTableWidgetItem>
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
    return PlPath::expandTilde(PlUserDefaults::standard().stringForKey(QStringLiteral("Save Directory")));
}

QByteArray archivedColor(const QColor& color)
{
    return PlArchive::archivedData(QVariant(color.isValid() ? color : QColor(Qt::black)));
}

QColor unarchivedColor(const QVariant& data)
{
    if (data.typeId() != QMetaType::QByteArray)
        return {};
    const auto value = PlArchive::unarchive(data.toByteArray());
    if (!value || value->typeId() != QMetaType::QColor)
        return {};
    return value->value<QColor>();
}

qint64 idOf(const QVariant& record)
{
    return record.toMap().value(kTagID).toLongLong();
}

// A blend of `from` moved `fraction` of the way toward `to`, in RGB.
QColor blended(const QColor& from, const QColor& to, qreal fraction)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    auto mix = [fraction](float x, float y) { return qBound(0.0, x + (y - x) * fraction, 1.0); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

TWKGradient tagGradient(const QColor& tagColor, qreal whiteFraction)
{
    return TWKGradient::gradientWithBeginningColor(blended(QColor(Qt::white), tagColor, whiteFraction),
                                                   tagColor);
}

QImage blankImage(const QSize& size)
{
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
        if (value.toULongLong() > quint64(std::numeric_limits<qint32>::max()))
            return std::nullopt;
        id = qint64(value.toULongLong());
        break;
    default:
        return std::nullopt;
    }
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
    if (list.size() != 3)
        return std::nullopt;
    float c[3];
    for (int i = 0; i < 3; ++i) {
        if (!isNumber(list.at(i)))
            return std::nullopt;
        c[i] = float(qBound(0.0, list.at(i).toDouble(), 1.0));
    }
    return QColor::fromRgbF(c[0], c[1], c[2], 1.0f);
}

std::mt19937& tagIDGenerator()
{
    // Seeded once from the clock; drawing again never reseeds.
    static std::mt19937 generator(quint32(QDateTime::currentMSecsSinceEpoch()));
    return generator;
}

} // namespace

TWTagManager* TWTagManager::sharedManager()
{
    static TWTagManager* instance = new TWTagManager;
    return instance;
}

TWTagManager::TWTagManager() = default;
TWTagManager::~TWTagManager() = default;

QDialog* TWTagManager::editingWindow() const
{
    return m_editingWindow;
}

QTableWidget* TWTagManager::tagsTableView() const
{
    return m_tagsTableView;
}

QPushButton* TWTagManager::tagDeleteButton() const
{
    return m_tagDeleteButton;
}

QColorDialog* TWTagManager::colorPanel() const
{
    return m_colorPanel;
}

QString TWTagManager::tagFilePath()
{
    const QString root = journalsRoot();
    return root.isEmpty() ? QString() : root + QLatin1Char('/') + tagFileName();
}

const QList<QPair<QString, QColor>>& TWTagManager::namedColors()
{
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
    struct stat info = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':' +
           QByteArray::number(qint64(info.st_size)) + ':' + QByteArray::number(qint64(info.st_ctim.tv_sec)) +
           '.' + QByteArray::number(qint64(info.st_ctim.tv_nsec));
}

void TWTagManager::ensureLoaded()
{
    if (!m_loaded || journalsRoot() != m_loadedRoot ||
        (!m_saveBlocked && fileStamp(tagFilePath()) != m_fileStamp))
        getTags();
}

void TWTagManager::reloadTags()
{
    m_loaded = false;
    ensureLoaded();
    if (m_editingWindow && m_editingWindow->isVisible())
        reloadTable();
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
    for (int i = 0; i < m_tags.size(); ++i)
        if (idOf(m_tags.at(i)) == tagID)
            return i;
    return -1;
}

QColor TWTagManager::colorForTagWithID(qint64 tagID)
{
    ensureLoaded();
    const int index = indexOfTag(tagID);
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
    return name.isNull() ? QString(QLatin1String("")) : name;
}

std::optional<QVariantMap> TWTagManager::addNewTagWithName(const QString& name, const QColor& color)
{
    ensureLoaded();
    const auto tagID = newTagID();
    if (!tagID) {
        PlLog::log(
            QStringLiteral("TWTagManager: No free tag ID is left; the tag \"%1\" was not added").arg(name));
        return std::nullopt;
    }
    return addNewTagWithName(name, color, *tagID);
}

QVariantMap TWTagManager::addNewTagWithName(const QString& name, const QColor& color, qint64 tagID)
{
    ensureLoaded();
    QVariantMap record;
    record.insert(kTagID, tagID);
    record.insert(kTagName, name);
    record.insert(kTagColor, archivedColor(color));
    record.insert(kTimeUpdated, PlTimeStamp::nowReferenceSeconds());
    m_tags.append(record);
    save();
    return record;
}

void TWTagManager::removeTagWithID(qint64 tagID)
{
    ensureLoaded();
    const int index = indexOfTag(tagID);
    if (index < 0)
        return;
    m_tags.removeAt(index);
    save();
}

std::optional<qint64> TWTagManager::newTagID()
{
    const qint64 span = LastLocalTagID - FirstLocalTagID + 1;
    QSet<qint64> used;
    for (const QVariant& record : std::as_const(m_tags))
        used.insert(idOf(record));
    std::uniform_int_distribution<qint64> draw(0, span - 1);
    const qint64 start = draw(tagIDGenerator());
    // Random first; once the drawn ID is taken, walk on from it so that a nearly full range
    // still ends, and a full one ends with nothing.
    for (qint64 step = 0; step < span; ++step) {
        const qint64 candidate = FirstLocalTagID + (start + step) % span;
        if (!used.contains(candidate))
            return candidate;
    }
    return std::nullopt;
}

void TWTagManager::getTags()
{
    const QString root = journalsRoot();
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
    if (info.exists() || info.isSymLink()) {
        QString problem;
        std::optional<QVariant> parsed;
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            problem = file.errorString();
        } else {
            parsed = PlPropertyList::parse(file.readAll(), &problem);
            if (parsed && parsed->typeId() != QMetaType::QVariantList) {
                problem = QStringLiteral("the file does not hold a list");
                parsed.reset();
            }
            if (parsed) {
                for (const QVariant& item : parsed->toList()) {
                    if (item.typeId() != QMetaType::QVariantMap) {
                        problem = QStringLiteral("the list holds an item that is not a tag");
                        parsed.reset();
                        break;
                    }
                }
            }
        }
        if (parsed) {
            m_tags = parsed->toList();
            m_fileStamp = fileStamp(path);
            return;
        }
        PlLog::log(QStringLiteral("TWTagManager: Error deserialising stored tags. Error: %1").arg(problem));
        // Keep the unreadable file: it may be a newer list than any we could write.
        QString aside;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
        for (int n = 1; n < 100; ++n) {
            const QString candidate = QStringLiteral("%1/._pf_entrytags %2 %3.plist").arg(root, stamp).arg(n);
            if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
                continue;
            if (QFile::rename(path, candidate))
                aside = candidate;
            break;
        }
        if (aside.isEmpty()) {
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
        save();
        return;
    }

    // A missing file: the starter tags, saved at once.
    const auto& colors = namedColors();
    for (int n = 1; n <= 4; ++n) {
        const int position = 2 * n < colors.size() ? 2 * n : 0;
        QVariantMap record;
        record.insert(kTagID, FirstLocalTagID + n);
        record.insert(kTagName, QStringLiteral("untitled tag %1").arg(n));
        record.insert(kTagColor, archivedColor(colors.at(position).second));
        record.insert(kTimeUpdated, 0.0);
        m_tags.append(record);
    }
    save();
}

bool TWTagManager::saveTags(const QVariantList& tags)
{
    const QString path = tagFilePath();
    if (m_saveBlocked || path.isEmpty()) {
        PlLog::log(QStringLiteral("TWTagManager: Failed to save tags data to path %1").arg(path));
        return false;
    }
    QString error;
    const QByteArray data = PlPropertyList::toBinary(tags, &error);
    if (data.isEmpty()) {
        PlLog::log(QStringLiteral("TWTagManager: Error serialising tags. Error: %1").arg(error));
        return false;
    }
    if (!PlFileUtil::writeFileAtomically(path, data)) {
        PlLog::log(QStringLiteral("TWTagManager: Failed to save tags data to path %1").arg(path));
        return false;
    }
    m_fileStamp = fileStamp(path);
    return true;
}

// ---- the phone form ----

QVariantList TWTagManager::tagsWithColorsConvertedToComponents()
{
    ensureLoaded();
    QVariantList result;
    for (const QVariant& item : std::as_const(m_tags)) {
        QVariantMap record = item.toMap();
        QColor color = unarchivedColor(record.take(kTagColor));
        // A colour that cannot be read travels as the colour the phone gives colourless tags.
        if (!color.isValid())
            color = orangeColor();
        const QColor rgb = color.toRgb();
        record.insert(kTagColorComponents,
                      QVariantList{double(rgb.redF()), double(rgb.greenF()), double(rgb.blueF())});
        result.append(record);
    }
    return result;
}

void TWTagManager::updateTagsFromDeviceTags(const QVariantList& deviceTags)
{
    ensureLoaded();
    int position = -1;
    for (const QVariant& item : deviceTags) {
        ++position;
        if (item.typeId() != QMetaType::QVariantMap) {
            PlLog::log(QStringLiteral("TWTagManager: Skipped phone tag %1: not a tag record").arg(position));
            continue;
        }
        const QVariantMap received = item.toMap();
        const auto tagID = phoneTagID(received.value(kTagID));
        const QVariant name = received.value(kTagName);
        const QVariant time = received.value(kTimeUpdated);
        if (!tagID || name.typeId() != QMetaType::QString || !isNumber(time)) {
            PlLog::log(QStringLiteral(
                           "TWTagManager: Skipped phone tag %1: its ID, name or time is missing or invalid")
                           .arg(position));
            continue;
        }
        const double receivedTime = time.toDouble();
        const auto color = colorFromComponents(received.value(kTagColorComponents));
        const int index = indexOfTag(*tagID);
        if (index < 0) {
            addNewTagWithName(name.toString(), color.value_or(orangeColor()), *tagID);
            QVariantMap record = m_tags.last().toMap();
            record.insert(kTimeUpdated, receivedTime);
            m_tags.last() = record;
            continue;
        }
        QVariantMap record = m_tags.at(index).toMap();
        if (!(receivedTime > record.value(kTimeUpdated).toDouble()))
            continue;
        record.insert(kTimeUpdated, receivedTime);
        record.insert(kTagName, name.toString());
        if (color)
            record.insert(kTagColor, archivedColor(*color));
        m_tags[index] = record;
    }
    save();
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
        painter.drawRect(QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return image;
}

QImage TWTagManager::colorDotImageWithSize(const QSize& size, qint64 tagID)
{
    const QColor color = colorForTagWithID(tagID);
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
    const qreal gap = small ? 1.0 : 2.0;
    const qreal inset = small ? 1.0 : 6.0;
    const qreal diameter = height - 2 * inset;
    const int count = int(ids.size());
    const qreal step = count * (diameter + gap) <= width ? diameter + gap : width / count - gap;
    const int imageWidth = trimmed ? qMax(1, qCeil(count * step - 1e-9)) : size.width();
    QImage image = blankImage(QSize(imageWidth, size.height()));
    if (diameter <= 0)
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal x = gap;
    for (qint64 tagID : ids) {
        const QColor color = colorForTagWithID(tagID);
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
    if (capsuleRect.isValid()) {
        const qreal radius = qMin(capsuleRect.width(), capsuleRect.height()) / 2.0;
        QPainterPath capsule;
        capsule.addRoundedRect(capsuleRect, radius, radius);
        tagGradient(color, 0.6).fillPath(painter, capsule, true);
    }
    const QRectF markRect = QRectF(image.rect()).adjusted(1.0, 1.0, -1.0, -1.0);
    painter.setPen(QPen(Qt::white, 2.0));
    painter.setBrush(Qt::NoBrush);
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
    if (!m_editingWindow) {
        PlWindowDescriptionLoader::Owner owner;
        owner.connectOutlets = [this](QWidget* root) {
            m_tagsTableView =
                PlWindowDescriptionLoader::outlet<QTableWidget>(root, QStringLiteral("tagsTableView"));
            m_tagDeleteButton =
                PlWindowDescriptionLoader::outlet<QPushButton>(root, QStringLiteral("tagDeleteButton"));
        };
        QWidget* loaded = PlWindowDescriptionLoader::load(QStringLiteral("TagWindow"), window, owner);
        auto* dialog = qobject_cast<QDialog*>(loaded);
        auto* addButton =
            loaded ? PlWindowDescriptionLoader::outlet<QPushButton>(loaded, QStringLiteral("tagAddButton"))
                   : nullptr;
        auto* doneButton =
            loaded ? PlWindowDescriptionLoader::outlet<QPushButton>(loaded, QStringLiteral("tagDoneButton"))
                   : nullptr;
        if (!dialog || !m_tagsTableView || !m_tagDeleteButton || !addButton || !doneButton) {
            if (loaded && !dialog)
                PlLog::log(QStringLiteral("Failed to load TagWindow.nib"));
            delete loaded;
            return;
        }
        m_editingWindow = dialog;
        dialog->setWindowModality(Qt::WindowModal);
        m_tagsTableView->setColumnCount(2);
        m_tagsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_tagsTableView->setSelectionMode(QAbstractItemView::SingleSelection);
        m_tagsTableView->horizontalHeader()->setStretchLastSection(true);
        connect(m_tagsTableView, &QTableWidget::itemSelectionChanged, this,
                &TWTagManager::tableViewSelectionDidChange);
        connect(m_tagsTableView, &QTableWidget::cellClicked, this, &TWTagManager::tableViewCellClicked);
        connect(m_tagsTableView, &QTableWidget::cellChanged, this, &TWTagManager::tableViewItemChanged);
        connect(addButton, &QPushButton::clicked, this, &TWTagManager::addTagAction);
        connect(m_tagDeleteButton, &QPushButton::clicked, this, &TWTagManager::deleteTagAction);
        connect(doneButton, &QPushButton::clicked, this, &TWTagManager::closeTagEditingWindow);
        // Escape closes the sheet the same way as the button.
        connect(dialog, &QDialog::rejected, this, &TWTagManager::closeTagEditingWindow);
    }
    m_taggingDelegate = delegate;
    m_tagsWereChanged = false;
    ensureLoaded();
    reloadTable();
    m_tagsTableView->clearSelection();
    tableViewSelectionDidChange();
    PlModal::postGoingModal();
    m_editingWindow->open();
}

void TWTagManager::reloadTable()
{
    if (!m_tagsTableView)
        return;
    m_reloadingTable = true;
    const int selected = m_tagsTableView->currentRow();
    m_tagsTableView->setRowCount(int(m_tags.size()));
    const int rowHeight = m_tagsTableView->verticalHeader()->defaultSectionSize();
    const QSize swatchSize(20, qMax(1, rowHeight - 2));
    m_tagsTableView->setIconSize(swatchSize);
    for (int row = 0; row < m_tags.size(); ++row) {
        const QVariantMap record = m_tags.at(row).toMap();
        auto* colorItem = new QTableWidgetItem;
        colorItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        QColor color = unarchivedColor(record.value(kTagColor));
        if (!color.isValid())
            color = Qt::black;
        colorItem->setIcon(QIcon(QPixmap::fromImage(colorSwatchImageWithColor(color, swatchSize, true))));
        colorItem->setData(Qt::UserRole, color);
        m_tagsTableView->setItem(row, 0, colorItem);
        auto* nameItem = new QTableWidgetItem(record.value(kTagName).toString());
        nameItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        m_tagsTableView->setItem(row, 1, nameItem);
    }
    if (selected >= 0 && selected < m_tags.size())
        m_tagsTableView->selectRow(selected);
    m_reloadingTable = false;
    tableViewSelectionDidChange();
}

void TWTagManager::tableViewSelectionDidChange()
{
    if (!m_tagsTableView || !m_tagDeleteButton)
        return;
    m_tagDeleteButton->setEnabled(!m_tagsTableView->selectionModel()->selectedRows().isEmpty());
}

void TWTagManager::tableViewCellClicked(int row, int column)
{
    if (column == 0)
        runColorPanelForTagAtRow(row);
}

void TWTagManager::tableViewItemChanged(int row, int column)
{
    if (m_reloadingTable || column != 1 || row < 0 || row >= m_tags.size())
        return;
    QVariantMap record = m_tags.at(row).toMap();
    const QString name = m_tagsTableView->item(row, 1)->text();
    if (name == record.value(kTagName).toString())
        return;
    record.insert(kTagName, name);
    record.insert(kTimeUpdated, PlTimeStamp::nowReferenceSeconds());
    m_tags[row] = record;
    markChanged();
    save();
}

void TWTagManager::runColorPanelForTagAtRow(int row)
{
    if (row < 0 || row >= m_tags.size())
        return;
    if (!m_colorPanel) {
        m_colorPanel = new QColorDialog(m_editingWindow);
        m_colorPanel->setWindowTitle(QStringLiteral("Colors"));
        m_colorPanel->setOption(QColorDialog::NoButtons, true);
        m_colorPanel->setModal(false);
        m_colorPanel->setWindowModality(Qt::NonModal);
        connect(m_colorPanel, &QColorDialog::currentColorChanged, this,
                &TWTagManager::colorPanelChangedColor);
    }
    // The panel follows the tag, not the row, so that a deletion cannot turn it to another tag.
    m_colorPanelTagID = -1;
    const qint64 tagID = idOf(m_tags.at(row));
    QColor color = unarchivedColor(m_tags.at(row).toMap().value(kTagColor));
    m_colorPanel->setCurrentColor(color.isValid() ? color : QColor(Qt::black));
    m_colorPanelTagID = tagID;
    m_colorPanel->show();
    m_colorPanel->raise();
}

void TWTagManager::colorPanelChangedColor(const QColor& color)
{
    if (m_colorPanelTagID < 0 || !color.isValid())
        return;
    const int index = indexOfTag(m_colorPanelTagID);
    if (index < 0)
        return;
    QVariantMap record = m_tags.at(index).toMap();
    record.insert(kTagColor, archivedColor(color));
    record.insert(kTimeUpdated, PlTimeStamp::nowReferenceSeconds());
    m_tags[index] = record;
    save();
    markChanged();
    reloadTable();
}

void TWTagManager::addTagAction()
{
    ensureLoaded();
    const auto& colors = namedColors();
    // Every colour of the list but the last (white) may be drawn.
    const int choices = colors.size() > 1 ? int(colors.size()) - 1 : 1;
    std::uniform_int_distribution<int> draw(0, choices - 1);
    const QColor color = colors.at(draw(tagIDGenerator())).second;
    if (!addNewTagWithName(QStringLiteral("untitled tag"), color)) {
        PlAlert::runAlertPanel(
            QStringLiteral("No More Tags"),
            QStringLiteral("The library already has as many tags as it can hold. Delete a tag "
                           "before you add another."),
            QStringLiteral("OK"));
        return;
    }
    markChanged();
    reloadTable();
}

void TWTagManager::deleteTagAction()
{
    if (!m_tagsTableView)
        return;
    const QModelIndexList rows = m_tagsTableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.first().row();
    if (row < 0 || row >= m_tags.size())
        return;
    const qint64 tagID = idOf(m_tags.at(row));
    const int answer = PlAlert::runCriticalAlertPanel(
        QStringLiteral("Delete Tag?"),
        QStringLiteral(
            "Are you sure you want to delete the selected tag? It will no longer be marked or available in "
            "any entries to which you have added it. You cannot undo this action."),
        QStringLiteral("Cancel"), QStringLiteral("Delete"));
    if (answer != PlAlert::AlternateReturn)
        return;
    const int index = indexOfTag(tagID);
    if (index < 0)
        return;
    m_tags.removeAt(index);
    if (m_colorPanelTagID == tagID) {
        m_colorPanelTagID = -1;
        if (m_colorPanel)
            m_colorPanel->hide();
    }
    markChanged();
    m_tagsTableView->clearSelection();
    reloadTable();
    save();
}

void TWTagManager::closeTagEditingWindow()
{
    if (m_colorPanel) {
        m_colorPanelTagID = -1;
        m_colorPanel->hide();
    }
    if (m_editingWindow) {
        // hide() ends the sheet without emitting rejected(), so this runs once.
        m_editingWindow->hide();
    }
    if (!m_tagsWereChanged)
        return;
    m_tagsWereChanged = false;
    if (TWTagManagerDelegate* delegate = m_taggingDelegate)
        delegate->tagManagerDidFinishMakingChangesToTags(this);
}
