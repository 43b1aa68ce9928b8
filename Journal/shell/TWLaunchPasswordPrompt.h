#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a password kept in the keychain and checks it against the keychain item. At launch it
// asks for the main password ("Penloft Main Password") and has no close control: it ends only
// with the right password or with "Quit". Until the password window exists it also asks for the
// locking password of a locked journal or item, with "Cancel" (and Escape) as the way out. An
// empty field never matches, and without a password item (or with a keychain that cannot
// answer) every try fails.
class TWLaunchPasswordPrompt : public QDialog
{
    Q_OBJECT

public:
    enum Outcome
    {
        Quit = 0, // the user left without the password ("Quit" or "Cancel")
        Accepted = 1
    };

    // What the prompt asks for: the keychain service of the password (account "Penloft
    // Passwords"), the password's name in the texts, the explanation and the button that leaves.
    struct Request
    {
        QString service;
        QString passwordName;
        QString explanation;
        QString leaveButton;

        static Request mainPassword();    // at launch: "Quit"
        static Request lockingPassword(); // a locked journal or item: "Cancel"
        bool leavesWithCancel() const { return leaveButton == QLatin1String("Cancel"); }
    };

    explicit TWLaunchPasswordPrompt(QWidget* parent = nullptr);
    TWLaunchPasswordPrompt(const Request& request, QWidget* parent = nullptr);

    // Runs the prompt application-modal until the password is right or the user leaves. While a
    // Script exists it answers instead of a person.
    static Outcome run(QWidget* parent = nullptr);
    static Outcome run(const Request& request, QWidget* parent = nullptr);

    // Whether the typed text is the requested password (the main password by default); on
    // failure `problem` gets the sentence that the prompt shows.
    static bool passwordIsCorrect(const QString& typed, QString* problem = nullptr);
    static bool passwordIsCorrect(const Request& request, const QString& typed, QString* problem = nullptr);

    // Answers launch prompts in tests, in order: each queued password is tried as if typed and
    // confirmed; a queued quit presses "Quit". A prompt that runs out of answers quits and
    // counts as unexpected. Without a script, the prompt is shown to a person unless a
    // PlDefaultResponder is installed (as in every test program): then it quits unseen.
    class Script
    {
    public:
        Script();
        ~Script();
        Script(const Script&) = delete;
        Script& operator=(const Script&) = delete;

        void queuePassword(const QString& password);
        void queueQuit();

        int prompts() const { return m_prompts; }   // prompts run
        int attempts() const { return m_attempts; } // passwords tried
        int failedAttempts() const { return m_failedAttempts; }
        int unexpected() const { return m_unexpected; } // prompts that ran out of answers
        int pendingAnswers() const { return int(m_queue.size()); }

    private:
        friend class TWLaunchPasswordPrompt;
        struct Answer
        {
            bool quit = false;
            QString password;
        };
        QList<Answer> m_queue;
        int m_prompts = 0;
        int m_attempts = 0;
        int m_failedAttempts = 0;
        int m_unexpected = 0;
        Script* m_previous = nullptr;
    };

protected:
    void reject() override; // Escape leaves only a prompt with "Cancel"
    void closeEvent(QCloseEvent* event) override;

private:
    static Outcome runScripted(const Request& request, Script& script);
    void tryPassword();

    Request m_request;

    QLineEdit* m_passwordField = nullptr;
    QLabel* m_problemLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_quitButton = nullptr;
};
