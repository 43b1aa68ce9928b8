/*
 * Keeps the settings in a map in memory under one mutex and saves them to a property-list file
 * shortly after a change. setObject() and removeObjectForKey() mark the map dirty, restart a
 * single-shot timer and emit valueChanged. The timer, the application's quit signal and the
 * destructor all end in synchronize(), which writes only a dirty map. The typed getters read
 * through objectForKey() and convert by the type they find. The PlPath functions stand apart from
 * the store.
 */
#include "PlUserDefaults.h"

#include "PlApplication.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlSystemDateFormats.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// Unsaved changes are written this long after the last one.
constexpr int kSaveDelayMs = 500;

// QVariant's == converts between number types, so an integer 1 equals a double 1.0. The type test
// makes replacing one by the other count as a change.
bool sameStoredValue(const QVariant& a, const QVariant& b)
{
    return a.typeId() == b.typeId() && a == b;
}

// Cuts off the fraction (-3.7 gives -3) and clamps the rest, because casting a double outside the
// qint64 range is undefined behaviour.
qint64 integerFromDouble(double value)
{
    if (std::isnan(value))
        return 0;
    // As a double this literal is 2^63, one above the largest qint64, so a value equal to it must
    // be clamped too.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// The settings folder, made for the user alone when it is new (the folders above it are made as
// usual); a folder that exists keeps its mode.
bool makeSettingsFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
        return false;
    return QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
           QFileInfo(folder).isDir();
}

} // namespace

PlUserDefaults& PlUserDefaults::standard()
{
    static PlUserDefaults defaults;
    return defaults;
}

QString PlUserDefaults::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           PlApplication::name() + QStringLiteral("/defaults.plist");
}

PlUserDefaults::PlUserDefaults() : m_path(standardPath())
{
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &PlUserDefaults::synchronize);
    // The first use may come from a worker thread. Moving the store takes its child timer along,
    // so timer and quit signal both run synchronize() on the application's thread. Without an
    // application object, saving is left to explicit calls and the destructor.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (thread() != app->thread())
            moveToThread(app->thread());
        connect(app, &QCoreApplication::aboutToQuit, this, &PlUserDefaults::synchronize);
    }
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

PlUserDefaults::~PlUserDefaults()
{
    synchronize();
}

// The caller holds m_mutex. A missing file is a normal empty store; an unreadable file, or one
// whose root is not a dictionary, also leaves the map empty but sets m_damaged. The file itself is
// not touched here.
void PlUserDefaults::loadLocked()
{
    m_values.clear();
    m_dirty = false;
    m_damaged = false;
    if (!QFileInfo::exists(m_path))
        return;
    QString error;
    const std::optional<QVariant> root = PlPropertyList::readFile(m_path, &error);
    if (root && root->typeId() == QMetaType::QVariantMap) {
        m_values = root->toMap();
        return;
    }
    if (root)
        error = QStringLiteral("%1: the property list is not a dictionary").arg(m_path);
    PlLog::log(QStringLiteral("Could not read the user defaults, starting without them: %1").arg(error));
    m_damaged = true;
}

QString PlUserDefaults::storePath() const
{
    return m_path;
}

void PlUserDefaults::reloadFromStore()
{
    // A QTimer can be stopped only from its own thread. After a reload on another thread it still
    // fires, and synchronize() finds m_dirty cleared.
    if (QThread::currentThread() == m_saveTimer->thread())
        m_saveTimer->stop();
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

// The lock is held through the file write, so no change can slip in between making the XML and
// clearing m_dirty. A failure leaves m_dirty set for the next call, but does not restart the
// timer.
bool PlUserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    if (!m_dirty)
        return true;
    if (!makeSettingsFolder(QFileInfo(m_path).absolutePath())) {
        PlLog::log(
            QStringLiteral("Could not save the user defaults: cannot create the folder of %1").arg(m_path));
        return false;
    }
    if (m_damaged && QFileInfo::exists(m_path)) {
        // Keep the unreadable file for the user instead of writing over it.
        const QString aside = m_path + QStringLiteral(".damaged-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
        // QFile::rename does not replace an existing file. On failure the save is given up with
        // m_damaged still set, so the unreadable file stays in place.
        if (!QFile::rename(m_path, aside)) {
            PlLog::log(QStringLiteral("Could not save the user defaults: cannot move the unreadable %1 aside")
                           .arg(m_path));
            return false;
        }
        PlLog::log(QStringLiteral("The unreadable user defaults were kept as %1").arg(aside));
    }
    m_damaged = false;
    // The settings file may be a link into a folder the user keeps them in: it is written through.
    QString error;
    const QByteArray data = PlPropertyList::toXml(m_values, &error);
    if (data.isEmpty() || !PlFileUtil::writeFileAtomicallyFollowingLink(m_path, data, &error)) {
        PlLog::log(QStringLiteral("Could not save the user defaults: %1").arg(error));
        return false;
    }
    m_dirty = false;
    return true;
}

// Each call restarts the timer, so a burst becomes one write: changes at 0 ms and 300 ms are saved
// at about 800 ms. invokeMethod queues the start when the change comes from another thread, since
// a timer must be started on its own.
void PlUserDefaults::scheduleSave()
{
    if (!QCoreApplication::instance())
        return; // no event loop yet: synchronize() or the exit writes the changes
    QTimer* timer = m_saveTimer;
    QMetaObject::invokeMethod(timer, [timer] { timer->start(); });
}

// A stored value wins over the locale's format. The lock ends with the inner block, before the
// locale is asked.
QVariant PlUserDefaults::objectForKey(const QString& key) const
{
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_values.constFind(key);
        if (it != m_values.cend())
            return *it;
    }
    const QString systemFormat = PlSystemDateFormats::formatForDefaultsKey(key);
    return systemFormat.isNull() ? QVariant() : QVariant(systemFormat);
}

QString PlUserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString();
    }
}

bool PlUserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0 || value.toULongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        return ok && number != 0;
    }
    default:
        return false;
    }
}

qint64 PlUserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    // Saturates instead of wrapping to a negative number. This relies on the property-list reader
    // using the unsigned type only for values above the qint64 range.
    case QMetaType::ULongLong:
        return std::numeric_limits<qint64>::max();
    case QMetaType::Double:
        return integerFromDouble(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        // Whole numbers are read directly because a double would lose digits: 9007199254740993
        // would become 9007199254740992. Other text goes through a double, so "3.9" gives 3 and
        // "1e3" gives 1000.
        const QString text = value.toString().trimmed();
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (ok)
            return number;
        const double real = QLocale::c().toDouble(text, &ok);
        return ok ? integerFromDouble(real) : 0;
    }
    default:
        return 0;
    }
}

double PlUserDefaults::doubleForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QString: {
        bool ok = false;
        const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        return ok ? number : 0.0;
    }
    default:
        return 0.0;
    }
}

QByteArray PlUserDefaults::dataForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantList PlUserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QStringList PlUserDefaults::stringArrayForKey(const QString& key) const
{
    QStringList strings;
    for (const QVariant& item : arrayForKey(key)) {
        if (item.typeId() != QMetaType::QString)
            return QStringList();
        strings.append(item.toString());
    }
    return strings;
}

QVariantMap PlUserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantMap PlUserDefaults::dictionaryRepresentation() const
{
    QVariantMap all;
    {
        QMutexLocker lock(&m_mutex);
        // The copy is completed outside the lock, so the formats filled in below appear in the
        // result without becoming stored values.
        all = m_values;
    }
    for (QLatin1String key :
         {PlSystemDateFormats::dateFormatKey, PlSystemDateFormats::shortDateFormatKey,
          PlSystemDateFormats::timeFormatKey, PlSystemDateFormats::shortTimeDateFormatKey}) {
        const QString name = key;
        if (!all.contains(name))
            all.insert(name, PlSystemDateFormats::formatForDefaultsKey(name));
    }
    return all;
}

void PlUserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    // Stored in the form it has after a save and a reload (int becomes qint64, a QStringList a
    // list, a date whole seconds), and only when the store's file can hold it.
    QString error;
    // The value travels in a one-entry dictionary, the kind of root that loadLocked() accepts. The
    // getters depend on this trip: they have no case for a plain int, so QVariant(5) stored as it
    // is would read as 0 from integerForKey().
    const QByteArray xml = PlPropertyList::toXml(QVariantMap{{key, value}}, &error);
    const std::optional<QVariant> stored = xml.isEmpty() ? std::nullopt : PlPropertyList::parse(xml, &error);
    if (!stored) {
        PlLog::log(
            QStringLiteral("Could not set the user defaults value for the key \"%1\": %2").arg(key, error));
        return;
    }
    const QVariant normalized = stored->toMap().value(key);
    {
        QMutexLocker lock(&m_mutex);
        // Setting an equal value again schedules no write and emits nothing, so a slot that sets
        // the same value back does not loop.
        const auto it = m_values.constFind(key);
        if (it != m_values.cend() && sameStoredValue(*it, normalized))
            return;
        m_values.insert(key, normalized);
        m_dirty = true;
    }
    scheduleSave();
    // Emitted after the lock is released: m_mutex is not recursive, so a directly connected slot
    // that reads the defaults would otherwise deadlock.
    emit valueChanged(key);
}

void PlUserDefaults::setBool(bool value, const QString& key)
{
    setObject(QVariant(value), key);
}

void PlUserDefaults::setInteger(qint64 value, const QString& key)
{
    setObject(QVariant(value), key);
}

void PlUserDefaults::setDouble(double value, const QString& key)
{
    setObject(QVariant(value), key);
}

void PlUserDefaults::setString(const QString& value, const QString& key)
{
    setObject(QVariant(value), key);
}

void PlUserDefaults::removeObjectForKey(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_values.remove(key) == 0)
            return;
        m_dirty = true;
    }
    scheduleSave();
    emit valueChanged(key);
}

namespace PlPath {

QString abbreviateWithTilde(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The added slash keeps sibling folders out: with the home /home/me, "/home/me/a" becomes
    // "~/a" but "/home/me2/a" stays as it is.
    if (path.startsWith(home + QLatin1Char('/')) && home != QLatin1String("/"))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace PlPath
