#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QTimer;

// The one settings store of the application: a plain dictionary kept in an XML property list at
// $XDG_CONFIG_HOME/<program name>/defaults.plist (PlApplication::name(), so main names the program
// before anything reads the defaults). Any text is a key (blanks, "/", "\", a journal title
// glued on). Nothing registers defaults: an absent key reads as NO, 0, 0.0 or nothing, except
// the system's date and time formats, which are answered from the locale until they are set.
// Values keep their property-list type. Changes are written soon after they are made, on
// synchronize() and at exit.
class PlUserDefaults : public QObject
{
    Q_OBJECT
public:
    static PlUserDefaults& standard();
    // Where the standard store is kept for the program's current name. The store itself takes
    // the path once, when it is first used.
    static QString standardPath();

    QVariant objectForKey(const QString& key) const; // invalid QVariant when absent
    QString stringForKey(const QString& key) const;  // a number gives its text
    bool boolForKey(const QString& key) const;       // number != 0, "YES"/"true"/non-zero number text
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QStringList stringArrayForKey(const QString& key) const; // empty unless every item is a string
    QVariantMap dictionaryForKey(const QString& key) const;
    QVariantMap dictionaryRepresentation() const;

    // An invalid QVariant removes the key. A value without a property-list form (or a string
    // that the store's file cannot hold) is refused with a log line and changes nothing.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void setString(const QString& value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Writes unsaved changes to the file atomically; false (and a log line) when that fails.
    bool synchronize();
    QString storePath() const;
    // Drops the values in memory (unsaved changes too) and reads the file again.
    void reloadFromStore();

signals:
    void valueChanged(const QString& key);

private:
    PlUserDefaults();
    ~PlUserDefaults() override;
    void loadLocked();
    void scheduleSave();

    mutable QMutex m_mutex;
    QVariantMap m_values;
    QString m_path;
    bool m_dirty = false;
    bool m_damaged = false; // the file could not be read; it is moved aside before the next write
    QTimer* m_saveTimer = nullptr;
};

// Paths in the "~/" form that the defaults store, relative to $HOME.
namespace PlPath {
QString abbreviateWithTilde(const QString& path); // a path outside HOME stays as it is
QString expandTilde(const QString& path);         // "~" and "~/..." only; anything else as it is
} // namespace PlPath
