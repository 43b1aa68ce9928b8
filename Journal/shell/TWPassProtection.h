#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>

class QWidget;
class TWJournal;

// The password window (window description "JournalPassProtect"): asks for the main password at
// launch (function 0) and after a lock-out (-1), and for the locking password of a locked
// journal or entry (1; functions above 1 unlock nothing); other negative functions act as 0.
// The typed text is compared with the keychain item of that password and, on a match, the unlock
// of the function is done and the window's modal run ends.
//
// The main controller creates one per run (runPasswordWindowForFunction), sets the function and
// runs it; the window's close makes the controller delete itself and clear the main controller's
// reference. The stored password is read for one comparison and kept nowhere; nothing of either
// password is logged.
class TWPassProtection : public QObject
{
    Q_OBJECT

public:
    explicit TWPassProtection(QObject* parent = nullptr);
    ~TWPassProtection() override;

    static QString descriptionName() { return QStringLiteral("JournalPassProtect"); }

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);
    int function() const { return m_function; }
    // Set before the window is first asked for: the window is set up from it when it loads.
    void setFunction(int function);

    // The window, loaded on first use; nothing when the description cannot be loaded.
    QWidget* window();
    // Runs the window application-modal until the password is accepted or the user leaves;
    // answers the modal run's code (PlModal::AbortResponse when the window cannot be had).
    int runModal();

    // The left button ("Cancel" or "Quit"); also Esc and the window manager's close, except at
    // launch.
    void cancelOrQuit();
    // The OK button and Return in the password field.
    void enterPassword();
    void showHint();

    // The outlets, for tests.
    QPushButton* cancelOrQuitButton() const { return m_cancelOrQuitButton; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* hintButton() const { return m_hintButton; }
    QLabel* hintField() const { return m_hintField; }
    QLineEdit* passwordField() const { return m_passwordField; }
    QLabel* titleField() const { return m_titleField; }
    QLabel* promptField() const { return m_promptField; }
    QLabel* incorrectField() const { return m_incorrectField; }

    // Answers password windows in tests, through the window itself: each queued answer is typed
    // and confirmed, or presses the left button, Esc or the window manager's close. A window
    // whose run is still going when the answers run out counts as unexpected and is left with the
    // left button. Without a script no window is shown while a PlDefaultResponder is installed
    // (as in every test program): the window is left with the left button unseen.
    class Script
    {
    public:
        Script();
        ~Script();
        Script(const Script&) = delete;
        Script& operator=(const Script&) = delete;

        void queuePassword(const QString& password);
        void queueLeftButton();
        void queueEscape();
        void queueClose();

        QList<int> functions() const { return m_functions; } // the function of each run
        int runs() const { return int(m_functions.size()); }
        int attempts() const { return m_attempts; }
        int failedAttempts() const { return m_failedAttempts; }
        int unexpected() const { return m_unexpected; }
        int pendingAnswers() const { return int(m_queue.size()); }
        // What each run showed, for checking texts: heading, prompt and left button.
        QStringList headings() const { return m_headings; }
        QStringList prompts() const { return m_prompts; }
        QStringList leftButtons() const { return m_leftButtons; }

    private:
        friend class TWPassProtection;
        enum class Kind
        {
            Password,
            LeftButton,
            Escape,
            Close
        };
        struct Answer
        {
            Kind kind = Kind::Password;
            QString password;
        };
        void drive(TWPassProtection& window);

        QList<Answer> m_queue;
        QList<int> m_functions;
        QStringList m_headings;
        QStringList m_prompts;
        QStringList m_leftButtons;
        int m_attempts = 0;
        int m_failedAttempts = 0;
        int m_unexpected = 0;
        Script* m_previous = nullptr;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Functions below -1 act as 0.
    int effectiveFunction() const { return m_function < -1 ? 0 : m_function; }
    bool usesLockingPassword() const { return m_function > 0; }
    void awakeFromNib();
    void setUpWindow();
    void controlTextDidChange();
    void closeWindow();
    void windowWillClose();
    void stopModal();
    void runKeychainUnavailableAlert() const;

    QPointer<QWidget> m_window;
    QPointer<QPushButton> m_cancelOrQuitButton;
    QPointer<QPushButton> m_okButton;
    QPointer<QPushButton> m_hintButton;
    QPointer<QLabel> m_hintField;
    QPointer<QLineEdit> m_passwordField;
    QPointer<QLabel> m_titleField;
    QPointer<QLabel> m_promptField;
    QPointer<QLabel> m_incorrectField;
    QPointer<QLabel> m_iconView;
    QPointer<TWJournal> m_twJournal;
    int m_function = 0;
    bool m_closing = false;
    bool m_runStopped = false;
    bool m_loadFailed = false;
};
