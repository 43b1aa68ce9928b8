/*
 * Claims the single running place, loads the main window's description and launches the journal,
 * in that order, before the event loop is entered. A step in run() that fails or ends the launch
 * returns an exit code without reaching exec(). While the loop runs, notify() sees each event
 * ahead of its receiver and restarts the journal's lock-out timer for key and left button presses.
 * The help command builds its address from a user setting, falling back to the built-in server.
 */
#include "TWJournalApplication.h"

#include "PlAlert.h"
#include "PlApplicationInstance.h"
#include "PlApplicationLifecycle.h"
#include "PlLog.h"
#include "PlNetworkAccess.h"
#include "PlUserDefaults.h"
#include "PlWorkspace.h"
#include "TWAppDefaultsKeys.h"
#include "TWJournal.h"
#include "TWMainNib.h"

#include <QMouseEvent>
#include <QRegularExpression>

namespace {

// The slot does not own the provider. QPointer turns null when the provider is destroyed, so
// servicesProvider() then returns null and not a dangling pointer.
QPointer<QObject>& servicesProviderSlot()
{
    static QPointer<QObject> provider;
    return provider;
}

// The cast is unchecked, so the event must be one of the mouse button types that
// eventMovesLockout() lists before calling this.
bool isLeftButtonPress(const QEvent* event)
{
    return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

TWJournalApplication::TWJournalApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Penloft"));
    setOrganizationName(QStringLiteral("Penloft"));
    setDesktopFileName(QStringLiteral("penloft"));
    // A version set before the constructor runs is kept.
    if (applicationVersion().isEmpty())
        setApplicationVersion(QStringLiteral(PENLOFT_VERSION));
    setQuitOnLastWindowClosed(false);
}

TWJournalApplication::~TWJournalApplication() = default;

int TWJournalApplication::run()
{
    switch (PlApplicationInstance::claimOrHandOver(busName(), busObjectPath())) {
    case PlApplicationInstance::Claim::HandedOver:
        return 0;
    case PlApplicationInstance::Claim::NotAnswered: {
        // Two copies on one journals folder would write over each other's work.
        PlAlert alert(QStringLiteral("Penloft is already running."),
                      QStringLiteral("Another copy of Penloft is running but does not answer. Wait until it "
                                     "has finished its work, or quit it, then start Penloft again."),
                      {QStringLiteral("Quit")}, PlAlert::Style::Critical);
        alert.runModal();
        return 1;
    }
    case PlApplicationInstance::Claim::First:
        break;
    }

    m_mainNib = TWMainNib::load();
    if (!m_mainNib) {
        PlAlert alert(QStringLiteral("Penloft cannot start."),
                      QStringLiteral("The description of its main window could not be loaded. Installing "
                                     "Penloft again may repair it."),
                      {QStringLiteral("Quit")}, PlAlert::Style::Critical);
        alert.runModal();
        return 1;
    }
    TWJournal* journal = m_mainNib->journal();
    journal->applicationDidFinishLaunching();
    // Qt ignores a quit requested before exec() has started, so a launch that has already ended
    // must return here or the loop would run on.
    if (journal->terminatedDuringLaunch())
        return journal->launchExitCode();
    // From now on a termination signal or the session's end runs the quit sequence.
    PlApplicationLifecycle::shared().watchForSessionEnd();
    // The quit's last work (applicationWillTerminate) runs before the event loop ends.
    return exec();
}

bool TWJournalApplication::eventMovesLockout(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return isLeftButtonPress(event);
    default:
        return false;
    }
}

bool TWJournalApplication::notify(QObject* receiver, QEvent* event)
{
    if (eventMovesLockout(event)) {
        // The cast gives null when there is no delegate or it is not a TWJournal, and the event is
        // then delivered without touching a timer. Restarting before delivery means the handler
        // already runs with the new date.
        if (auto* journal = dynamic_cast<TWJournal*>(PlApplicationLifecycle::shared().delegate()))
            journal->startLockoutTimer();
    }
    return QApplication::notify(receiver, event);
}

QUrl TWJournalApplication::onlineHelpURL()
{
    // Only a host name (and a port) is taken from the setting: the scheme and the path are fixed,
    // so the setting cannot turn the help command into another kind of link.
    QString server = PlUserDefaults::standard().stringForKey(TWAppDefaultsKeys::onlineHelpServer).trimmed();
    // A setting of blanks only trims to an empty string, skips this check and its log line, and
    // gets the built-in server.
    if (!server.isEmpty() && !PlNetworkAccess::isHostAndPort(server)) {
        // Only the first 80 characters are logged, so a 500 character setting cannot flood the
        // log.
        PlLog::log(QStringLiteral("Online Help Server \"%1\" is not a host name; the built-in server is used")
                       .arg(server.left(80)));
        server.clear();
    }
    if (server.isEmpty())
        server = builtInOnlineHelpServer();
    return PlNetworkAccess::httpsURL(server, QStringLiteral("/help/penloft/PenloftHelp.html"));
}

void TWJournalApplication::showOnlineHelp()
{
    PlWorkspace::openURL(onlineHelpURL());
}

QObject* TWJournalApplication::servicesProvider()
{
    return servicesProviderSlot();
}

void TWJournalApplication::setServicesProvider(QObject* provider)
{
    servicesProviderSlot() = provider;
}
