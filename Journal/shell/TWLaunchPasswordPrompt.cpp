/*
 * Checks a typed password against the keychain and reports whether the user got in or left. A
 * Request carries the keychain service and the texts, so one dialog serves both passwords. run()
 * picks who answers: the innermost living Script, else an installed default responder, else a
 * person at the dialog. Script and dialog both decide through passwordIsCorrect(), so the same
 * rules hold for each. The dialog ends through done() with an Outcome value, which exec() hands
 * back to run().
 */
#include "TWLaunchPasswordPrompt.h"

#include "PlDefaultResponder.h"
#include "PlModal.h"
#include "TWKeychainUtil.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

namespace {

// The innermost living script, or null. Scripts form a stack through m_previous, so they must be
// destroyed in the reverse order of their creation; otherwise this could point to a script that is
// gone.
TWLaunchPasswordPrompt::Script* s_currentScript = nullptr;

} // namespace

TWLaunchPasswordPrompt::Script::Script() : m_previous(s_currentScript)
{
    s_currentScript = this;
}

TWLaunchPasswordPrompt::Script::~Script()
{
    s_currentScript = m_previous;
}

void TWLaunchPasswordPrompt::Script::queuePassword(const QString& password)
{
    m_queue.append(Answer{false, password});
}

void TWLaunchPasswordPrompt::Script::queueQuit()
{
    m_queue.append(Answer{true, {}});
}

TWLaunchPasswordPrompt::Request TWLaunchPasswordPrompt::Request::mainPassword()
{
    return {TWKeychainNames::mainPasswordService(), QStringLiteral("main password"),
            QStringLiteral("Your journals folder is protected by a main password."), QStringLiteral("Quit")};
}

// The button text also steers behaviour: leavesWithCancel() compares it with "Cancel", so another
// wording here would stop Escape from closing this prompt.
TWLaunchPasswordPrompt::Request TWLaunchPasswordPrompt::Request::lockingPassword()
{
    return {TWKeychainNames::lockingPasswordService(), QStringLiteral("locking password"),
            QStringLiteral("This item of your library is locked. Enter your locking password to unlock it."),
            QStringLiteral("Cancel")};
}

TWLaunchPasswordPrompt::TWLaunchPasswordPrompt(QWidget* parent)
    : TWLaunchPasswordPrompt(Request::mainPassword(), parent)
{
}

TWLaunchPasswordPrompt::TWLaunchPasswordPrompt(const Request& request, QWidget* parent)
    : QDialog(parent), m_request(request)
{
    // A title bar without a close button: the leaving button is the only other way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Penloft"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("Enter your %1").arg(request.passwordName), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* explanation = new QLabel(request.explanation, this);
    explanation->setWordWrap(true);

    m_passwordField = new QLineEdit(this);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setMinimumWidth(260);

    m_problemLabel = new QLabel(this);
    m_problemLabel->setObjectName(QStringLiteral("problemLabel"));
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setStyleSheet(QStringLiteral("color: #b00020;"));

    auto* buttons = new QDialogButtonBox(this);
    m_quitButton = buttons->addButton(request.leaveButton, QDialogButtonBox::RejectRole);
    m_quitButton->setObjectName(QStringLiteral("quitButton"));
    m_okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    // As the default button, OK is also pressed by Return in the password field.
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &TWLaunchPasswordPrompt::tryPassword);
    // The button calls done() directly because reject() does nothing in a prompt whose button is
    // not "Cancel"; routed through reject(), "Quit" would have no effect at launch.
    connect(m_quitButton, &QPushButton::clicked, this, [this] { done(Quit); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(explanation);
    layout->addWidget(m_passwordField);
    layout->addWidget(m_problemLabel);
    layout->addWidget(buttons);
}

bool TWLaunchPasswordPrompt::passwordIsCorrect(const QString& typed, QString* problem)
{
    return passwordIsCorrect(Request::mainPassword(), typed, problem);
}

bool TWLaunchPasswordPrompt::passwordIsCorrect(const Request& request, const QString& typed, QString* problem)
{
    const auto fail = [problem](const QString& sentence) {
        if (problem)
            *problem = sentence;
        return false;
    };
    // An empty field is answered before the keychain is read.
    if (typed.isEmpty())
        return fail(QStringLiteral("Type your %1.").arg(request.passwordName));
    // Starting as Unavailable makes the check fail if the call leaves the status untouched. An
    // unreachable keychain gets its own sentence, since typing again would not help; a missing
    // item comes back as empty text and is reported like a wrong password.
    PlKeychainStatus status = PlKeychainStatus::Unavailable;
    const QString stored = TWKeychainUtil::sharedInstance()->passwordForGenericService(
        request.service, TWKeychainNames::passwordsAccount(), &status);
    if (status == PlKeychainStatus::Unavailable)
        return fail(QStringLiteral("The keychain cannot be reached, so the password cannot be checked."));
    if (stored.isEmpty() || stored != typed)
        return fail(QStringLiteral("The password is not correct."));
    return true;
}

void TWLaunchPasswordPrompt::tryPassword()
{
    QString problem;
    if (passwordIsCorrect(m_request, m_passwordField->text(), &problem)) {
        // The field is emptied after a success and a failure alike, so the typed text does not
        // stay in the widget.
        m_passwordField->clear();
        done(Accepted);
        return;
    }
    m_passwordField->clear();
    m_problemLabel->setText(problem);
    m_passwordField->setFocus();
}

void TWLaunchPasswordPrompt::reject()
{
    // At launch only "Quit" leaves without the password; a "Cancel" prompt leaves on Escape too.
    if (m_request.leavesWithCancel())
        done(Quit);
}

// Refuses close requests from the window system, even for a prompt with "Cancel".
void TWLaunchPasswordPrompt::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

// One prompt takes answers until one is right, is a quit, or the queue is empty; the rest stay for
// the next prompt. With a wrong and then a right password queued, it counts 2 attempts and 1
// failed attempt and returns Accepted. With two wrong ones it counts 2 and 2, adds 1 to the
// unexpected prompts and returns Quit.
TWLaunchPasswordPrompt::Outcome TWLaunchPasswordPrompt::runScripted(const Request& request, Script& script)
{
    ++script.m_prompts;
    while (!script.m_queue.isEmpty()) {
        const Script::Answer answer = script.m_queue.takeFirst();
        if (answer.quit)
            return Quit;
        ++script.m_attempts;
        if (passwordIsCorrect(request, answer.password))
            return Accepted;
        ++script.m_failedAttempts;
    }
    ++script.m_unexpected;
    qWarning("TWLaunchPasswordPrompt: the script ran out of answers; the prompt quits");
    return Quit;
}

TWLaunchPasswordPrompt::Outcome TWLaunchPasswordPrompt::run(QWidget* parent)
{
    return run(Request::mainPassword(), parent);
}

TWLaunchPasswordPrompt::Outcome TWLaunchPasswordPrompt::run(const Request& request, QWidget* parent)
{
    // The two modal notices enclose all three ways of answering, so listeners see the same pair
    // for a scripted prompt as for a real one. An early return between them would leave the second
    // one out.
    PlModal::postGoingModal();
    Outcome outcome = Quit;
    if (s_currentScript) {
        outcome = runScripted(request, *s_currentScript);
    } else if (PlDefaultResponder::answersUnscripted(QStringLiteral("launch password prompt"))) {
        outcome = Quit;
    } else {
        TWLaunchPasswordPrompt prompt(request, parent);
        // The cast holds because the dialog's own calls to done() pass Quit (0) or Accepted (1),
        // the two values of Outcome.
        outcome = Outcome(prompt.exec());
    }
    PlModal::postEndingModal();
    return outcome;
}
