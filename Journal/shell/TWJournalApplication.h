#pragma once

#include <QApplication>
#include <QPointer>
#include <QUrl>

#include <memory>

class TWMainNib;

// The application: it loads the main window description, which brings the main controller, and
// runs the launch before its event loop. A launch that the user ended ("Quit" at the missing
// folder or the launch password) ends the process at once.
//
// Only one copy runs per user session: a later start hands over to the running one on the
// session bus (which shows itself, or its password window while locked) and ends before any
// launch step. Every key press and every press of the left mouse button moves the idle
// lock-out's date on. The last window closing does not quit: quitting is the quit command's (and
// the dock icon's stand-in's) work.
class TWJournalApplication : public QApplication
{
    Q_OBJECT

public:
    TWJournalApplication(int& argc, char** argv);
    ~TWJournalApplication() override;

    // The running copy's name on the session bus (the Services will use it too).
    static QString busName() { return QStringLiteral("org.penloft.Penloft"); }
    static QString busObjectPath() { return QStringLiteral("/org/penloft/Penloft"); }
    // Where the Services are offered on the same bus name (docs/services.md).
    static QString servicesObjectPath() { return QStringLiteral("/org/penloft/Penloft/Services"); }
    static QString servicesInterface() { return QStringLiteral("org.penloft.Penloft.Services"); }

    // Hands over to a running copy, or loads, launches and runs; the process's exit code. A main
    // description that cannot be loaded is shown in an alert and ends the process with 1.
    int run();

    TWMainNib* mainNib() const { return m_mainNib.get(); }

    bool notify(QObject* receiver, QEvent* event) override;
    // The user's input that moves the lock-out on: a key press (auto-repeats too), the shortcut
    // check that comes before a shortcut's key (which never arrives as a press), and a press or
    // double click of the left button. Moves, the wheel, releases and other buttons do not.
    static bool eventMovesLockout(const QEvent* event);

    // The online help page: https, on the server named by "Online Help Server" (a host name, with
    // a port if wanted) or the built-in one, at "/help/penloft/PenloftHelp.html".
    static QUrl onlineHelpURL();
    static QString builtInOnlineHelpServer() { return QStringLiteral("www.tarnwicksoft.example"); }
    void showOnlineHelp();

    // The object that answers the Services requests of other applications.
    static QObject* servicesProvider();
    static void setServicesProvider(QObject* provider);

private:
    std::unique_ptr<TWMainNib> m_mainNib;
};
