#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class PlHttpFetch;

// Reads the version list of the web server that offers new versions: a property list whose
// "productVersion" names the newest version, with its file size, download address, release notes
// and release date. One check per object; it reports once, on the main thread, with
// checkFinished() or errorOccurred(). A missing address or current version, a list that cannot
// be fetched or read, and a list without "productVersion" are errors.
class TWVersionCheck : public QObject
{
    Q_OBJECT

public:
    explicit TWVersionCheck(QObject* parent = nullptr);
    ~TWVersionCheck() override;

    void startWithURL(const QUrl& url, const QString& currentVersion);

    QString currentVersion() const { return m_currentVersion; }
    // Empty when the list could not be read or has no "productVersion".
    QString newVersion() const;
    QString fileSize() const;
    QString downloadURL() const;
    QString releaseNotes() const;
    // The release date in the user's date format; empty when the list gives none.
    QString releaseDate() const;

signals:
    void checkFinished(TWVersionCheck* check);
    void errorOccurred(TWVersionCheck* check);

private:
    void fail();

    QString m_currentVersion;
    QVariantMap m_list;
    QPointer<PlHttpFetch> m_fetch;
};
