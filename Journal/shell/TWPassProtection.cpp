/*
 * Asks for a password in a modal window and acts on the answer according to the function: 0 at
 * launch, -1 for a lock-out, 1 for a locked library item. runModal() loads the window on first use
 * and runs it; the buttons lead to enterPassword() or cancelOrQuit(), which end the run and then
 * close the window. That close passes through eventFilter() to windowWillClose(), which detaches
 * the controller from the journal and schedules its deletion, so a controller serves one closed
 * window. A Script can stand in for the user by queuing answers that press the same controls.
 */
#include "TWPassProtection.h"

#include "PlApplicationLifecycle.h"
#include "PlDefaultResponder.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWJournal.h"
#include "TWKImageExtensions.h"
#include "TWKeychainUtil.h"
#include "TWLibraryManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace {

// Top of a stack of scripts linked through m_previous. Each one restores its predecessor when
// destroyed, so they must be destroyed in the reverse order of their creation.
TWPassProtection::Script* s_currentScript = nullptr;

} // namespace

TWPassProtection::TWPassProtection(QObject* parent) : QObject(parent) {}

TWPassProtection::~TWPassProtection()
{
    PlUserDefaults::standard().synchronize();
    // The journal may already hold another controller, which must not be cleared along with this
    // one.
    if (m_twJournal && m_twJournal->passProtection() == this)
        m_twJournal->setPassProtection(nullptr);
    m_twJournal = nullptr;
    delete m_window.data();
}

TWJournal* TWPassProtection::twJournal() const
{
    return m_twJournal;
}

void TWPassProtection::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

void TWPassProtection::setFunction(int function)
{
    m_function = function;
    // A controller whose window is already loaded shows the new function too.
    if (m_window)
        setUpWindow();
}

// Loads the window once and returns it from then on. A failed load is remembered too, so later
// calls give null without trying again. The hint button and the icon are optional; the other
// controls are required.
QWidget* TWPassProtection::window()
{
    if (m_window || m_loadFailed)
        return m_window;
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) {
        using Loader = PlWindowDescriptionLoader;
        m_cancelOrQuitButton = Loader::outlet<QPushButton>(root, QStringLiteral("cancelOrQuitButton"));
        m_okButton = Loader::outlet<QPushButton>(root, QStringLiteral("okButton"));
        m_hintButton = Loader::outlet<QPushButton>(root, QStringLiteral("hintButton"));
        m_hintField = Loader::outlet<QLabel>(root, QStringLiteral("hintField"));
        m_passwordField = Loader::outlet<QLineEdit>(root, QStringLiteral("passwordField"));
        m_titleField = Loader::outlet<QLabel>(root, QStringLiteral("titleField"));
        m_promptField = Loader::outlet<QLabel>(root, QStringLiteral("promptField"));
        m_incorrectField = Loader::outlet<QLabel>(root, QStringLiteral("incorrectField"));
        m_iconView = Loader::outlet<QLabel>(root, QStringLiteral("iconView"));
    };
    owner.awakeFromNib = [this] { awakeFromNib(); };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    // Without every control the window cannot ask: it is not used at all.
    if (!root || !m_cancelOrQuitButton || !m_okButton || !m_passwordField || !m_incorrectField ||
        !m_hintField || !m_titleField || !m_promptField) {
        delete root;
        m_loadFailed = true;
        return nullptr;
    }
    // Set by awakeFromNib(), not here: it is the top-level window of the OK button.
    return m_window;
}

void TWPassProtection::awakeFromNib()
{
    m_window = m_okButton ? m_okButton->window() : nullptr;
    if (!m_window)
        return;
    // The filter sees the window's close events, and also the Escape presses that the focused
    // control leaves unhandled and that rise to the window.
    m_window->installEventFilter(this);
    connect(m_okButton, &QPushButton::clicked, this, &TWPassProtection::enterPassword);
    if (m_cancelOrQuitButton)
        connect(m_cancelOrQuitButton, &QPushButton::clicked, this, &TWPassProtection::cancelOrQuit);
    if (m_hintButton)
        connect(m_hintButton, &QPushButton::clicked, this, &TWPassProtection::showHint);
    if (m_passwordField)
        connect(m_passwordField, &QLineEdit::textChanged, this, &TWPassProtection::controlTextDidChange);
    if (m_iconView) {
        const QImage icon = TWKImageExtensions::imageNamed(QStringLiteral("Penloft"));
        if (!icon.isNull())
            m_iconView->setPixmap(
                QPixmap::fromImage(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    setUpWindow();
}

// Fills in the texts for the current function and puts the window back to its starting look, with
// the hint and the error message hidden. It runs after loading and again from setFunction(), so it
// must stand being repeated.
void TWPassProtection::setUpWindow()
{
    if (!m_window || !m_titleField || !m_promptField)
        return;
    const int function = effectiveFunction();
    const QString kind = usesLockingPassword() ? QStringLiteral("Locking") : QStringLiteral("Main");
    QString heading = QStringLiteral("Item is locked.");
    if (function == 0)
        heading = QStringLiteral("Welcome to Penloft");
    else if (function == -1)
        heading = QStringLiteral("Penloft Lockout Activated");
    const QString hintKey =
        usesLockingPassword() ? TWAppDefaultsKeys::lockingPasswordHint : TWAppDefaultsKeys::mainPasswordHint;
    QString hint = PlUserDefaults::standard().stringForKey(hintKey);
    if (hint.isEmpty())
        hint = QStringLiteral("No hint available.");

    m_cancelOrQuitButton->setText(function == 0 ? QStringLiteral("Quit") : QStringLiteral("Cancel"));
    m_hintField->setText(hint); // plain text: the hint is the user's own words
    m_hintField->hide();
    m_incorrectField->hide();
    m_titleField->setText(heading);
    m_promptField->setText(QStringLiteral("Please enter your %1 Password").arg(kind));

    // At launch the only ways out are the password and "Quit": no close control.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (function != 0)
        flags |= Qt::WindowCloseButtonHint;
    // Changing the flags hides a widget that is showing, so a visible window keeps the ones it
    // has.
    if (m_window->windowFlags() != flags && !m_window->isVisible())
        m_window->setWindowFlags(flags);
    // The size has to follow the new texts before the frame is centred, or the window would sit
    // off centre.
    m_window->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
}

// Runs the window and returns the modal run's response, or AbortResponse when the window could not
// be loaded. An active script answers first; without one the default responder may have the window
// cancelled, and otherwise the user decides.
int TWPassProtection::runModal()
{
    QWidget* window = this->window();
    if (!window)
        return PlModal::AbortResponse;
    // Both flags belong to one run: m_runStopped makes stopModal() act once, and m_closing marks a
    // close that the controller itself began.
    m_runStopped = false;
    m_closing = false;
    if (m_passwordField)
        m_passwordField->setFocus();
    if (Script* script = s_currentScript)
        return PlModal::runModalForWindow(window, [this, script] { script->drive(*this); });
    if (PlDefaultResponder::answersUnscripted(
            QStringLiteral("password window \"%1\"").arg(m_titleField->text())))
        return PlModal::runModalForWindow(window, [this] { cancelOrQuit(); });
    return PlModal::runModalForWindow(window);
}

void TWPassProtection::stopModal()
{
    // Only a run of this very window is ended, and only once, so a late call cannot stop another
    // window's run.
    if (m_runStopped || PlModal::modalWindow() != m_window)
        return;
    m_runStopped = true;
    PlModal::stopModal();
}

void TWPassProtection::runKeychainUnavailableAlert() const
{
    TWKeychainUtil::sharedInstance()->runAlertForKeychainNotUnlocked();
}

// Compares the typed text with the stored password. A keychain that is locked or unavailable
// leaves the window open with the typed text kept; a wrong or missing password clears the field
// and shows the error; a match carries out the function's action and closes the window.
void TWPassProtection::enterPassword()
{
    if (!m_passwordField)
        return;
    TWKeychainUtil* keychain = TWKeychainUtil::sharedInstance();
    // A locked keychain asks the user to unlock it (the Secret Service's own prompt) before the
    // read; one that cannot be unlocked or cannot answer says nothing about the password.
    if (keychain->unlockUserKeychain() != TWKeychainUtil::StatusSuccess) {
        runKeychainUnavailableAlert();
        return;
    }
    const QString service = usesLockingPassword() ? TWKeychainNames::lockingPasswordService()
                                                  : TWKeychainNames::mainPasswordService();
    PlKeychainStatus status = PlKeychainStatus::Unavailable;
    bool matches = false;
    {
        // The stored value lives only for this comparison.
        const QString stored =
            keychain->passwordForGenericService(service, TWKeychainNames::passwordsAccount(), &status);
        const QString typed = m_passwordField->text();
        // Empty input never matches, even if the stored value is empty or could not be read.
        matches = status == PlKeychainStatus::Ok && !typed.isEmpty() && typed == stored;
    }
    if (status == PlKeychainStatus::Unavailable) {
        runKeychainUnavailableAlert();
        return;
    }
    m_passwordField->clear();
    if (!matches) {
        QApplication::beep();
        m_incorrectField->show();
        // With nothing stored the attempt counts as wrong, and an alert also says that the
        // password is missing.
        if (status == PlKeychainStatus::NotFound)
            keychain->runAlertForMissingPasswordOfType(service);
        return;
    }

    // With function 0 there is nothing to unlock here; the window just closes and the caller of
    // runModal() goes on.
    const int function = effectiveFunction();
    if (function == -1 && m_twJournal) {
        m_twJournal->setLockedOut(false);
        m_twJournal->showMainWindow(nullptr);
    } else if (function == 1 && m_twJournal && m_twJournal->libraryManager()) {
        m_twJournal->libraryManager()->unlockLibraryItem();
    }
    // The run ends first: a window that closes under a running modal run would end it as if it
    // had gone away.
    stopModal();
    closeWindow();
}

void TWPassProtection::cancelOrQuit()
{
    stopModal();
    // Read before the window closes, since closing detaches this controller from the journal. For
    // function 1 cancelling does no more than close, so the item stays locked.
    const int function = effectiveFunction();
    closeWindow();
    if (function == -1) {
        // The lock-out stays: the next activation asks again.
        PlApplicationLifecycle::shared().hide();
    } else if (function == 0 && m_twJournal) {
        m_twJournal->setLockedOut(false);
        m_twJournal->updateApplicationBadge();
        m_twJournal->terminate(0);
    }
}

void TWPassProtection::controlTextDidChange()
{
    // Clearing the field after an attempt also arrives here, with empty text, and must not hide
    // the message; it goes away once the user types again.
    if (m_passwordField && !m_passwordField->text().isEmpty() && m_incorrectField)
        m_incorrectField->hide();
}

void TWPassProtection::showHint()
{
    if (m_hintField)
        m_hintField->show();
}

void TWPassProtection::closeWindow()
{
    if (!m_window || m_closing)
        return;
    // Tells eventFilter() to let the coming close event through. It also turns a second call into
    // a no-op.
    m_closing = true;
    m_window->close();
}

void TWPassProtection::windowWillClose()
{
    // A new controller reads the defaults again for the next run.
    if (m_twJournal && m_twJournal->passProtection() == this)
        m_twJournal->setPassProtection(nullptr);
    // Deletion waits for the event loop because cancelOrQuit() and eventFilter() are still running
    // in this object when the window closes.
    deleteLater();
}

bool TWPassProtection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Close) {
        // Returning false lets the window handle the close as usual.
        if (m_closing) {
            windowWillClose();
            return false;
        }
        // The window manager's close acts as the left button, except at launch, where "Quit" is
        // the only way out besides the password.
        event->ignore();
        if (effectiveFunction() != 0)
            cancelOrQuit();
        return true;
    }
    // Escape is swallowed at launch as well, where it does nothing; otherwise it acts as the left
    // button.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (effectiveFunction() != 0)
            cancelOrQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- Script

TWPassProtection::Script::Script() : m_previous(s_currentScript)
{
    s_currentScript = this;
}

TWPassProtection::Script::~Script()
{
    s_currentScript = m_previous;
}

void TWPassProtection::Script::queuePassword(const QString& password)
{
    m_queue.append(Answer{Kind::Password, password});
}

void TWPassProtection::Script::queueLeftButton()
{
    m_queue.append(Answer{Kind::LeftButton, {}});
}

void TWPassProtection::Script::queueEscape()
{
    m_queue.append(Answer{Kind::Escape, {}});
}

void TWPassProtection::Script::queueClose()
{
    m_queue.append(Answer{Kind::Close, {}});
}

// Plays the queued answers into the window through its real controls, so they take the same path
// as a user's. Answers left over when the run ends stay queued for the next window.
void TWPassProtection::Script::drive(TWPassProtection& window)
{
    // What the window showed is recorded first, as an answer may close it.
    m_functions.append(window.function());
    m_headings.append(window.m_titleField->text());
    m_prompts.append(window.m_promptField->text());
    m_leftButtons.append(window.m_cancelOrQuitButton->text());
    // A click can end the run or take the controller away, so this is checked before each answer
    // and after each password.
    const QPointer<TWPassProtection> guard(&window);
    const auto running = [&] { return guard && !guard->m_runStopped && guard->m_window; };
    while (running() && !m_queue.isEmpty()) {
        const Answer answer = m_queue.takeFirst();
        switch (answer.kind) {
        case Kind::Password:
            ++m_attempts;
            window.m_passwordField->setText(answer.password);
            window.m_okButton->click();
            // A run still going after the click means the password was not taken. Queuing a wrong
            // password and then the right one gives two attempts and one failure.
            if (running())
                ++m_failedAttempts;
            break;
        case Kind::LeftButton:
            window.m_cancelOrQuitButton->click();
            break;
        case Kind::Escape: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Sent to the field that normally has the focus, from where the unhandled key rises to
            // the window and its filter.
            QCoreApplication::sendEvent(window.m_passwordField, &press);
            break;
        }
        case Kind::Close:
            // Closing the window directly leaves m_closing unset, so eventFilter() treats it like
            // the window manager's close.
            window.m_window->close();
            break;
        }
    }
    // Without this the modal run would wait for an answer that never comes. At launch the left
    // button is "Quit", so running out there ends the application.
    if (running()) {
        ++m_unexpected;
        qWarning("TWPassProtection: the script ran out of answers; the window is left with its left button");
        window.cancelOrQuit();
    }
}
