#pragma once

#include "PlDownload.h"
#include "PlHtmlView.h"
#include "PlHttpFetch.h"
#include "TWKBigIconView.h"
#include "TWVersionCheck.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class TWJournal;

// The update check: whether the web server that offers new versions (the "Update Server"
// setting, https) has a newer version than this one, its release notes, and its download.
//
// Automatic (check type 0): made at launch without a window and started at once; silent unless
// a newer version is found, which it offers in an alert before it shows the window "Update".
// Manual (check type 1): made with the window "Update", which starts the check when it shows.
// The controller goes away with its window, or after an automatic check that shows none, and
// then tells the main controller (setUpdater(nullptr)).
//
// A download is never opened or run: once complete it is shown in the file manager.
class TWUpdateControl : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("Update"); }
    // Where the version list and the release-notes page lie on the server.
    static QString versionListPath() { return QStringLiteral("/penloft/rezezizive.plist"); }
    static QString templatePath() { return QStringLiteral("/penloft/pfupdate.html"); }
    // The addresses on the server named by "Update Server"; empty while it is unset or is not a
    // host name.
    static QUrl versionListURL();
    static QUrl templateURL();
    // This version (the application's) and the executable's name.
    static QString applicationVersion();
    static QString executableName();

    explicit TWUpdateControl(QObject* parent = nullptr);
    ~TWUpdateControl() override;

    // Loads "Update" with this controller as owner; false when it cannot be loaded (logged).
    bool loadDescription();
    QWidget* window() const { return m_window; }

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);
    QString currentVersion() const { return m_currentVersion; }
    void setCurrentVersion(const QString& version) { m_currentVersion = version; }
    int checkType() const { return m_checkType; }
    void setCheckType(int type) { m_checkType = type; }

    // Window actions.
    void cancelAction(QObject* sender = nullptr);
    void checkForUpdates(QObject* sender = nullptr);
    void downloadUpdate(QObject* sender = nullptr);

    // Whether `found` is newer than `current`, compared number by number (the leading digits of
    // each dot-separated part; a missing part counts 0); nothing when `found` holds no digit.
    static std::optional<bool> versionFoundIsNew(const QString& found, const QString& current);
    // The release-notes page: the first six "%@" replaced in order by `values`, in one pass, so
    // nothing that goes in is read again.
    static QString fillTemplate(const QString& page, const QStringList& values);
    // The window's frame grown downward by `growth`, its top edge kept, unless its bottom would
    // leave the screen: then the bottom is put 20 above the screen's bottom.
    static QRect grownFrame(const QRect& frame, int growth, const QRect& screen);

    QString downloadURL() const { return m_downloadURL; }
    void setDownloadURL(const QString& url) { m_downloadURL = url; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }
    bool isDownloading() const { return m_isDownloading; }
    void setDownloading(bool downloading);
    void cancel();
    qint64 receivedContentLength() const { return m_receivedContentLength; }
    qint64 expectedContentLength() const { return m_expectedContentLength; }
    // True while the release-notes page is being fetched.
    bool isFetchingNotes() const { return m_templateFetch != nullptr; }
    bool isChecking() const { return m_versionCheck != nullptr; }

    // Outlets.
    TWKBigIconView* iconView() const { return m_iconView; }
    QProgressBar* checkProgIndicator() const { return m_checkProgIndicator; }
    QLabel* currentVersionField() const { return m_currentVersionField; }
    QProgressBar* downloadProgIndicator() const { return m_downloadProgIndicator; }
    QPushButton* downloadButton() const { return m_downloadButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLabel* informationText() const { return m_informationText; }
    QLabel* lookingText() const { return m_lookingText; }
    QLabel* newVersionField() const { return m_newVersionField; }
    QStackedWidget* updateTabView() const { return m_updateTabView; }
    QWidget* upperView() const { return m_upperView; }
    QWidget* notesView() const { return m_notesView; }
    PlHtmlView* notesWebView() const { return m_notesWebView; }
    QLabel* fileSizeField() const { return m_fileSizeField; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectOutlets(QWidget* root);
    void awakeFromNib();
    void versionCheckFinished(TWVersionCheck* check);
    void versionCheckErrorOccurred(TWVersionCheck* check);
    void updateDisplay(TWVersionCheck* check);
    void releaseCheck();
    void showNewVersion(TWVersionCheck* check);
    void fetchReleaseNotes(const QStringList& values);
    void showSheet(const QString& title, const QString& message);

    void downloadDidReceiveResponse(qint64 expectedLength, const QString& suggestedFileName);
    void downloadDidReceiveData(qint64 length);
    void downloadDidFinish();
    void downloadDidFail(const QString& errorDescription);

    QPointer<TWKBigIconView> m_iconView;
    QPointer<QProgressBar> m_checkProgIndicator;
    QPointer<QLabel> m_currentVersionField;
    QPointer<QProgressBar> m_downloadProgIndicator;
    QPointer<QPushButton> m_downloadButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QLabel> m_informationText;
    QPointer<QLabel> m_lookingText;
    QPointer<QLabel> m_newVersionField;
    QPointer<QStackedWidget> m_updateTabView;
    QPointer<QWidget> m_upperView;
    QPointer<QWidget> m_notesView;
    QPointer<PlHtmlView> m_notesWebView;
    QPointer<QLabel> m_fileSizeField;
    QPointer<QWidget> m_window;

    QPointer<TWJournal> m_twJournal;
    QPointer<TWVersionCheck> m_versionCheck;
    QPointer<PlHttpFetch> m_templateFetch;
    QPointer<PlDownload> m_download;
    QString m_downloadURL;
    QString m_fileName;
    bool m_isDownloading = false;
    qint64 m_receivedContentLength = 0;
    qint64 m_expectedContentLength = 0;
    QString m_currentVersion;
    int m_checkType = 0;
    bool m_checkStarted = false;
};
