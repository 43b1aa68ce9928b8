#include "TWUpdateControl.h"

#include "TWKStringExtensions.h"

#include "PlAlert.h"
#include "PlAnimation.h"
#include "PlDownload.h"
#include "PlFilePanel.h"
#include "PlHtmlView.h"
#include "PlHttpFetch.h"
#include "PlLog.h"
#include "PlNetworkAccess.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "PlWorkspace.h"
#include "TWAppDefaultsKeys.h"
#include "TWJournal.h"
#include "TWKBigIconView.h"
#include "TWKImageExtensions.h"
#include "TWVersionCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

using Loader = PlWindowDescriptionLoader;

// The download bar's steps from empty to full.
constexpr int kBarSteps = 1000;
// How far above the screen's bottom a grown window that would leave the screen is put.
constexpr int kBottomMargin = 20;

QString updateServer()
{
    return PlUserDefaults::standard().stringForKey(TWAppDefaultsKeys::updateServer).trimmed();
}

// The numbers of a version: the leading digits of each dot-separated part (0 where there are
// none).
QList<qlonglong> versionNumbers(const QString& version)
{
    QList<qlonglong> numbers;
    for (const QString& part : version.split(QLatin1Char('.'))) {
        qsizetype digits = 0;
        while (digits < part.size() && part.at(digits).isDigit() && digits < 18)
            ++digits;
        numbers.append(digits == 0 ? 0 : part.left(digits).toLongLong());
    }
    return numbers;
}

bool holdsDigit(const QString& text)
{
    for (const QChar character : text) {
        if (character.isDigit())
            return true;
    }
    return false;
}

} // namespace

QUrl TWUpdateControl::versionListURL()
{
    return PlNetworkAccess::httpsURL(updateServer(), versionListPath());
}

QUrl TWUpdateControl::templateURL()
{
    return PlNetworkAccess::httpsURL(updateServer(), templatePath());
}

QString TWUpdateControl::applicationVersion()
{
    return QCoreApplication::applicationVersion();
}

QString TWUpdateControl::executableName()
{
    return QStringLiteral(PENLOFT_EXECUTABLE_NAME);
}

TWUpdateControl::TWUpdateControl(QObject* parent) : QObject(parent), m_currentVersion(applicationVersion())
{
    setObjectName(QStringLiteral("updater"));
}

TWUpdateControl::~TWUpdateControl()
{
    if (m_download)
        m_download->cancel();
    delete m_window.data();
    if (m_twJournal && m_twJournal->updater() == this)
        m_twJournal->setUpdater(nullptr);
    m_twJournal = nullptr;
}

TWJournal* TWUpdateControl::twJournal() const
{
    return m_twJournal;
}

void TWUpdateControl::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

bool TWUpdateControl::loadDescription()
{
    Loader::registerClass<PlHtmlView>();
    Loader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    owner.awakeFromNib = [this] { awakeFromNib(); };
    return Loader::load(descriptionName(), nullptr, owner) && m_window;
}

void TWUpdateControl::connectOutlets(QWidget* root)
{
    m_window = root;
    m_iconView = Loader::outlet<TWKBigIconView>(root, QStringLiteral("iconView"));
    m_checkProgIndicator = Loader::outlet<QProgressBar>(root, QStringLiteral("checkProgIndicator"));
    m_currentVersionField = Loader::outlet<QLabel>(root, QStringLiteral("currentVersionField"));
    m_downloadProgIndicator = Loader::outlet<QProgressBar>(root, QStringLiteral("downloadProgIndicator"));
    m_downloadButton = Loader::outlet<QPushButton>(root, QStringLiteral("downloadButton"));
    m_cancelButton = Loader::outlet<QPushButton>(root, QStringLiteral("cancelButton"));
    m_informationText = Loader::outlet<QLabel>(root, QStringLiteral("informationText"));
    m_lookingText = Loader::outlet<QLabel>(root, QStringLiteral("lookingText"));
    m_newVersionField = Loader::outlet<QLabel>(root, QStringLiteral("newVersionField"));
    m_updateTabView = Loader::outlet<QStackedWidget>(root, QStringLiteral("updateTabView"));
    m_upperView = Loader::outlet<QWidget>(root, QStringLiteral("upperView"));
    m_notesView = Loader::outlet<QWidget>(root, QStringLiteral("notesView"));
    m_notesWebView = Loader::outlet<PlHtmlView>(root, QStringLiteral("notesWebView"));
    m_fileSizeField = Loader::outlet<QLabel>(root, QStringLiteral("fileSizeField"));
}

void TWUpdateControl::awakeFromNib()
{
    if (!m_window)
        return;
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->installEventFilter(this);
    if (m_iconView) {
        m_iconView->setIcon(TWKImageExtensions::imageNamed(QStringLiteral("Penloft")));
        m_iconView->update();
    }
    if (m_currentVersionField)
        m_currentVersionField->setText(m_currentVersion);
    if (m_updateTabView)
        m_updateTabView->setCurrentIndex(0);
    if (m_checkProgIndicator) {
        m_checkProgIndicator->setRange(0, 0);
        m_checkProgIndicator->hide();
    }
    if (m_downloadProgIndicator) {
        m_downloadProgIndicator->setRange(0, kBarSteps);
        m_downloadProgIndicator->setValue(0);
        m_downloadProgIndicator->hide();
    }
    // The notes view waits, hidden, until a new version is shown.
    if (m_notesView) {
        m_notesView->hide();
        if (m_notesView->parentWidget() && m_notesView->parentWidget()->layout())
            m_notesView->parentWidget()->layout()->removeWidget(m_notesView);
    }
    if (m_lookingText)
        m_lookingText->hide();
    // There is something to download only once a newer version has been found.
    if (m_downloadButton)
        m_downloadButton->hide();
    if (m_downloadButton)
        connect(m_downloadButton, &QPushButton::clicked, this, [this] { downloadUpdate(m_downloadButton); });
    if (m_cancelButton)
        connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelAction(m_cancelButton); });
}

bool TWUpdateControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Close) {
            deleteLater();
        } else if (event->type() == QEvent::Show && m_checkType == 1 && !m_checkStarted) {
            // The manual window starts its check when it shows.
            checkForUpdates(m_window);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TWUpdateControl::cancelAction(QObject* /*sender*/)
{
    if (m_window)
        m_window->close();
}

void TWUpdateControl::showSheet(const QString& title, const QString& message)
{
    PlAlert alert(title, message, {QStringLiteral("OK")});
    alert.beginSheetModalForWindow(m_window, [](int) {});
}

// ---- The check

void TWUpdateControl::checkForUpdates(QObject* /*sender*/)
{
    m_checkStarted = true;
    if (m_checkType == 1) {
        if (m_checkProgIndicator)
            m_checkProgIndicator->show();
        if (m_lookingText)
            m_lookingText->show();
    }
    if (m_versionCheck)
        m_versionCheck->deleteLater();
    m_versionCheck = new TWVersionCheck(this);
    connect(m_versionCheck, &TWVersionCheck::checkFinished, this, &TWUpdateControl::versionCheckFinished);
    connect(m_versionCheck, &TWVersionCheck::errorOccurred, this,
            &TWUpdateControl::versionCheckErrorOccurred);
    const QUrl url = versionListURL();
    if (url.isEmpty() && !updateServer().isEmpty())
        PlLog::log(QStringLiteral("Update Server \"%1\" is not a host name").arg(updateServer().left(80)));
    m_versionCheck->startWithURL(url, m_currentVersion);
}

std::optional<bool> TWUpdateControl::versionFoundIsNew(const QString& found, const QString& current)
{
    if (!holdsDigit(found))
        return std::nullopt;
    QList<qlonglong> newer = versionNumbers(found);
    QList<qlonglong> older = versionNumbers(current);
    const qsizetype length = qMax(newer.size(), older.size());
    newer.resize(length, 0);
    older.resize(length, 0);
    return newer > older;
}

void TWUpdateControl::releaseCheck()
{
    if (m_versionCheck)
        m_versionCheck->deleteLater();
    m_versionCheck = nullptr;
}

void TWUpdateControl::versionCheckFinished(TWVersionCheck* check)
{
    if (m_checkType == 1) {
        updateDisplay(check);
        return;
    }
    if (versionFoundIsNew(check->newVersion(), m_currentVersion).value_or(false)) {
        PlAlert alert(
            QStringLiteral("New Version Available"),
            QStringLiteral("A new version of %1 is available. Do you want to see more information about "
                           "it?\n\n(You can turn off automatic update-checking in Preferences.)")
                .arg(executableName()),
            {QStringLiteral("Show Me"), QStringLiteral("Not Now")}, PlAlert::Style::Warning);
        if (alert.runModal() == PlAlert::FirstButtonReturn) {
            if (!loadDescription()) {
                releaseCheck();
                return;
            }
            m_window->show();
            if (QScreen* screen = m_window->screen())
                m_window->move(screen->availableGeometry().center() - m_window->rect().center());
            updateDisplay(check);
            m_window->raise();
            m_window->activateWindow();
            return;
        }
    }
    releaseCheck();
    deleteLater();
}

void TWUpdateControl::versionCheckErrorOccurred(TWVersionCheck* check)
{
    if (m_checkType == 1) {
        updateDisplay(check);
        return;
    }
    releaseCheck();
    deleteLater();
}

void TWUpdateControl::updateDisplay(TWVersionCheck* check)
{
    if (m_checkProgIndicator)
        m_checkProgIndicator->hide();
    if (m_lookingText)
        m_lookingText->hide();
    const std::optional<bool> isNew = versionFoundIsNew(check->newVersion(), m_currentVersion);
    if (check->newVersion().isEmpty() || !isNew) {
        showSheet(
            QStringLiteral("Update Check Failed"),
            QStringLiteral("An error occurred during checking. Please check your internet connection and try "
                           "again."));
    } else if (!*isNew) {
        if (m_informationText)
            m_informationText->setText(QStringLiteral(
                "You're up to date! Your current version of Penloft is the newest available."));
    } else {
        showNewVersion(check);
    }
    releaseCheck();
}

QRect TWUpdateControl::grownFrame(const QRect& frame, int growth, const QRect& screen)
{
    QRect grown(frame.x(), frame.y(), frame.width(), frame.height() + growth);
    // The bottom edge measured up from the screen's bottom, where a window's origin lies.
    const int bottom = screen.y() + screen.height() - (grown.y() + grown.height());
    if (bottom < 0)
        grown.moveTop(screen.y() + screen.height() - kBottomMargin - grown.height());
    return grown;
}

void TWUpdateControl::showNewVersion(TWVersionCheck* check)
{
    if (m_newVersionField)
        m_newVersionField->setText(check->newVersion());
    if (m_fileSizeField)
        m_fileSizeField->setText(check->fileSize());
    m_downloadURL = check->downloadURL();
    if (m_updateTabView)
        m_updateTabView->setCurrentIndex(1);
    if (m_downloadButton) {
        m_downloadButton->show();
        m_downloadButton->setDefault(true);
    }
    if (m_window && m_notesView) {
        const int growth = m_notesView->sizeHint().height();
        QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        const QRect screenArea = screen ? screen->geometry() : QRect();
        m_window->setMinimumHeight(0);
        m_window->setMaximumHeight(QWIDGETSIZE_MAX);
        PlAnimation::setWindowGeometry(m_window, grownFrame(m_window->geometry(), growth, screenArea));
    }
    if (m_upperView && m_notesView) {
        if (!m_upperView->layout())
            new QVBoxLayout(m_upperView);
        m_upperView->layout()->addWidget(m_notesView);
        m_notesView->show();
    }
    // Values that are plain text are escaped; the release notes are the server's HTML.
    fetchReleaseNotes({QStringLiteral("penloft"), executableName().toHtmlEscaped(),
                       m_currentVersion.toHtmlEscaped(), check->newVersion().toHtmlEscaped(),
                       check->releaseNotes(), check->releaseDate().toHtmlEscaped()});
}

QString TWUpdateControl::fillTemplate(const QString& page, const QStringList& values)
{
    return TWKStringExtensions::stringByFillingPlaceholders(page, values);
}

void TWUpdateControl::fetchReleaseNotes(const QStringList& values)
{
    const QUrl url = templateURL();
    m_templateFetch = PlHttpFetch::get(url, PlNetworkAccess::Answer::ReleaseNotes, {}, this);
    if (!m_templateFetch)
        return;
    connect(m_templateFetch, &PlHttpFetch::finished, this,
            [this, url, values](const PlHttpFetch::Result& result) {
                m_templateFetch = nullptr;
                if (!result.ok) {
                    // The notes stay empty; the rest of the pane is shown.
                    PlLog::log(QStringLiteral("The release notes could not be fetched: %1")
                                   .arg(result.errorDescription));
                    return;
                }
                if (m_notesWebView)
                    m_notesWebView->loadHTMLString(fillTemplate(QString::fromUtf8(result.data), values), url);
            });
}

// ---- The download

void TWUpdateControl::setDownloading(bool downloading)
{
    m_isDownloading = downloading;
    if (downloading) {
        if (m_cancelButton)
            m_cancelButton->hide();
        if (m_downloadProgIndicator) {
            m_downloadProgIndicator->setRange(0, 0);
            m_downloadProgIndicator->show();
        }
        if (m_downloadButton) {
            m_downloadButton->setText(QStringLiteral("Cancel"));
            m_downloadButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
        }
        m_fileName.clear();
        return;
    }
    if (m_cancelButton)
        m_cancelButton->show();
    if (m_downloadProgIndicator) {
        m_downloadProgIndicator->setRange(0, kBarSteps);
        m_downloadProgIndicator->setValue(0);
        m_downloadProgIndicator->hide();
    }
    if (m_downloadButton) {
        m_downloadButton->setText(QStringLiteral("Download"));
        m_downloadButton->setShortcut(QKeySequence(Qt::Key_Return));
    }
    if (m_download)
        m_download->deleteLater();
    m_download = nullptr;
    m_receivedContentLength = 0;
}

void TWUpdateControl::cancel()
{
    if (m_download)
        m_download->cancel();
    setDownloading(false);
}

void TWUpdateControl::downloadUpdate(QObject* /*sender*/)
{
    if (m_isDownloading) {
        cancel();
        return;
    }
    // Only web addresses are downloaded: a "file:" or any other address is refused.
    m_download = PlDownload::start(QUrl(m_downloadURL, QUrl::StrictMode), this);
    if (!m_download) {
        showSheet(QStringLiteral("Invalid or unsupported URL"),
                  QStringLiteral("The entered URL is either invalid or unsupported."));
        return;
    }
    connect(m_download, &PlDownload::began, this, [this] { setDownloading(true); });
    connect(m_download, &PlDownload::receivedResponse, this, &TWUpdateControl::downloadDidReceiveResponse);
    connect(m_download, &PlDownload::createdDestination, this,
            [this](const QString& path) { m_fileName = path; });
    connect(m_download, &PlDownload::receivedData, this, &TWUpdateControl::downloadDidReceiveData);
    connect(m_download, &PlDownload::finished, this, &TWUpdateControl::downloadDidFinish);
    connect(m_download, &PlDownload::failed, this, &TWUpdateControl::downloadDidFail);
}

void TWUpdateControl::downloadDidReceiveResponse(qint64 expectedLength, const QString& suggestedFileName)
{
    m_expectedContentLength = expectedLength;
    if (expectedLength >= 1 && m_downloadProgIndicator) {
        m_downloadProgIndicator->setRange(0, kBarSteps);
        m_downloadProgIndicator->setValue(0);
    }
    PlFilePanel panel(PlFilePanel::Kind::Save);
    panel.setProposedName(QDir::home().filePath(suggestedFileName));
    panel.setCanCreateDirectories(true);
    QPointer<PlDownload> download = m_download;
    panel.beginSheetModalForWindow(m_window, [this, download](int returnCode, const QString& path) {
        if (!download || download != m_download)
            return;
        if (returnCode != PlFilePanel::OKButton || path.isEmpty()) {
            cancel();
            return;
        }
        download->setDestination(path);
    });
}

void TWUpdateControl::downloadDidReceiveData(qint64 length)
{
    if (m_expectedContentLength < 1 || !m_downloadProgIndicator)
        return;
    m_receivedContentLength += length;
    const double fraction = double(m_receivedContentLength) / double(m_expectedContentLength);
    m_downloadProgIndicator->setValue(int(qBound(0.0, fraction, 1.0) * kBarSteps));
}

void TWUpdateControl::downloadDidFinish()
{
    const QString path = m_fileName;
    setDownloading(false);
    // The file is shown, never opened: what was downloaded does not run by itself.
    PlWorkspace::revealFile(path);
    if (m_window)
        m_window->close();
}

void TWUpdateControl::downloadDidFail(const QString& errorDescription)
{
    setDownloading(false);
    PlAlert alert(QStringLiteral("Download Failed"),
                  errorDescription.isEmpty() ? QStringLiteral("An error occured during download.")
                                             : errorDescription,
                  {QStringLiteral("OK")});
    alert.beginSheetModalForWindow(m_window, [](int) {});
}
