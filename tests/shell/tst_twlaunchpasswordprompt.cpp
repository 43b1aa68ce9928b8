/*
 * Checks the password prompt in three ways: by typing and clicking in a prompt that runs modal, by
 * calling its password check directly, and by running it under a script or a default responder.
 * The tests share an in-memory keychain, which is set up with the main password before each one
 * and taken away afterwards. In the modal tests exec() blocks, so the steps are put on a zero
 * timer first and run inside the prompt's own event loop. What is compared is the exit code, the
 * text of the problem label and how often a scripted password was tried.
 */
#include "PenloftTest.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "TWKeychainUtil.h"
#include "TWLaunchPasswordPrompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

// The prompt as a person sees it: typed into and pressed with real events while it runs modal.
class TestTWLaunchPasswordPrompt : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hasNoCloseControl();
    void wrongOrEmptyPasswordsKeepThePromptOpen();
    void quitIsTheOnlyWayOutWithoutThePassword();
    void unavailableKeychainFailsEveryTry();
    void unscriptedPromptQuitsUnseen();
    void scriptedPromptTriesItsPasswordsInOrder();
    void lockingPasswordPromptChecksItsOwnItemAndCancels();

private:
    // Runs the prompt modal and, once it shows, calls `steps` with it; the prompt's exit code.
    int runWith(const std::function<void(TWLaunchPasswordPrompt*)>& steps);
    static void type(TWLaunchPasswordPrompt* prompt, const QString& text);
    static void press(TWLaunchPasswordPrompt* prompt, const char* button);

    // Points at the backend that PlKeychain owns, so that a test can switch its availability. It
    // may be used only between init() and cleanup() and is not to be deleted here.
    PlKeychainMemory* m_keychain = nullptr;
};

void TestTWLaunchPasswordPrompt::init()
{
    auto keychain = std::make_unique<PlKeychainMemory>();
    // The pointer has to be taken before the move, which leaves the unique_ptr empty.
    m_keychain = keychain.get();
    PlKeychain::setBackend(std::move(keychain));
    // The status is compared because a password that was not stored would make the later refusals
    // pass for the wrong reason.
    QCOMPARE(PlKeychain::add(TWKeychainNames::mainPasswordService(), TWKeychainNames::passwordsAccount(),
                             QStringLiteral("harbour light")),
             PlKeychainStatus::Ok);
}

void TestTWLaunchPasswordPrompt::cleanup()
{
    PlKeychain::setBackend(nullptr);
    m_keychain = nullptr;
}

// The timer is set before exec() and fires once the event loop runs. The lambda may hold
// references to locals because exec() does not return until the prompt is done.
int TestTWLaunchPasswordPrompt::runWith(const std::function<void(TWLaunchPasswordPrompt*)>& steps)
{
    TWLaunchPasswordPrompt prompt;
    // With the prompt as context object, the call is dropped if the prompt is gone before the
    // timer fires.
    QTimer::singleShot(0, &prompt, [&prompt, &steps] {
        steps(&prompt);
        if (prompt.isVisible()) // a failed check must not leave the test waiting
            prompt.done(-1);
    });
    return prompt.exec();
}

void TestTWLaunchPasswordPrompt::type(TWLaunchPasswordPrompt* prompt, const QString& text)
{
    auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("passwordField"));
    // A failed check returns from this helper alone, and the caller's steps go on. That is why
    // runWith() closes a prompt that is still open at the end.
    QVERIFY(field);
    // Without this, a second password would be added to whatever an earlier try had left in the
    // field.
    field->clear();
    QTest::keyClicks(field, text);
}

// Finds the button by object name and not by its caption, which differs between the kinds of
// prompt.
void TestTWLaunchPasswordPrompt::press(TWLaunchPasswordPrompt* prompt, const char* button)
{
    auto* pushButton = prompt->findChild<QPushButton*>(QLatin1String(button));
    QVERIFY(pushButton);
    QTest::mouseClick(pushButton, Qt::LeftButton);
}

// The window is never shown; its flags and the field's echo mode are set when it is constructed.
void TestTWLaunchPasswordPrompt::hasNoCloseControl()
{
    TWLaunchPasswordPrompt prompt;
    QVERIFY(!prompt.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(prompt.windowFlags().testFlag(Qt::CustomizeWindowHint));
    QCOMPARE(prompt.findChild<QLineEdit*>(QStringLiteral("passwordField"))->echoMode(), QLineEdit::Password);
}

// Makes three tries in one modal run: empty, wrong and right. The label is read after each of the
// first two because the next try overwrites it.
void TestTWLaunchPasswordPrompt::wrongOrEmptyPasswordsKeepThePromptOpen()
{
    QStringList problems;
    const int code = runWith([&problems](TWLaunchPasswordPrompt* prompt) {
        auto* problem = prompt->findChild<QLabel*>(QStringLiteral("problemLabel"));
        auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("passwordField"));
        press(prompt, "okButton");
        problems << problem->text();
        type(prompt, QStringLiteral("harbour"));
        // Return in the field has to do the same as the OK button, so the wrong password is sent
        // this way and the others by a click.
        QTest::keyClick(field, Qt::Key_Return);
        problems << problem->text();
        QVERIFY(prompt->isVisible());
        QVERIFY(field->text().isEmpty()); // a wrong password does not stay in the field
        type(prompt, QStringLiteral("harbour light"));
        press(prompt, "okButton");
    });
    QCOMPARE(code, int(TWLaunchPasswordPrompt::Accepted));
    QCOMPARE(problems, QStringList({QStringLiteral("Type your main password."),
                                    QStringLiteral("The password is not correct.")}));
}

// Escape would normally reject a dialog, and close() would end it. Both must leave this one open,
// so that the quit button is what ends it.
void TestTWLaunchPasswordPrompt::quitIsTheOnlyWayOutWithoutThePassword()
{
    const int code = runWith([](TWLaunchPasswordPrompt* prompt) {
        QTest::keyClick(prompt, Qt::Key_Escape);
        QVERIFY(prompt->isVisible());
        // close() returns false when the close event is refused.
        QVERIFY(!prompt->close());
        QVERIFY(prompt->isVisible());
        press(prompt, "quitButton");
    });
    QCOMPARE(code, int(TWLaunchPasswordPrompt::Quit));
}

void TestTWLaunchPasswordPrompt::unavailableKeychainFailsEveryTry()
{
    m_keychain->setAvailable(false);
    QString problem;
    // The password is the right one, so the refusal can only be due to the keychain. The message
    // must say so and not call the password wrong.
    QVERIFY(!TWLaunchPasswordPrompt::passwordIsCorrect(QStringLiteral("harbour light"), &problem));
    QCOMPARE(problem, QStringLiteral("The keychain cannot be reached, so the password cannot be checked."));
    m_keychain->setAvailable(true);
    // The same password passes once the keychain is back, which shows that the failure left
    // nothing behind.
    QVERIFY(TWLaunchPasswordPrompt::passwordIsCorrect(QStringLiteral("harbour light")));
}

void TestTWLaunchPasswordPrompt::unscriptedPromptQuitsUnseen()
{
    // With a default responder (every test program has one), a prompt no script answers is not
    // shown: it quits, and the responder hears of it.
    PenloftTest::RecordingDefaultResponder responder;
    QCOMPARE(TWLaunchPasswordPrompt::run(), TWLaunchPasswordPrompt::Quit);
    QCOMPARE(responder.descriptions, QStringList{QStringLiteral("launch password prompt")});
    QCOMPARE(responder.visibleWindows, 0);
}

void TestTWLaunchPasswordPrompt::scriptedPromptTriesItsPasswordsInOrder()
{
    PenloftTest::RecordingDefaultResponder responder;
    // The script is not handed to run(); it takes effect by being in scope. Its passwords are
    // tried in the order they were queued.
    TWLaunchPasswordPrompt::Script script;
    script.queuePassword(QStringLiteral("harbour"));
    script.queuePassword(QStringLiteral("harbour light"));
    QCOMPARE(TWLaunchPasswordPrompt::run(), TWLaunchPasswordPrompt::Accepted);
    // "harbour" fails and "harbour light" succeeds: two attempts, one of them failed.
    QCOMPARE(script.attempts(), 2);
    QCOMPARE(script.failedAttempts(), 1);
    // A prompt answered by a script is not reported to the default responder.
    QVERIFY(responder.descriptions.isEmpty());
}

// The locking password is stored under a service of its own with the same account name. Each
// request has to look up its own item, so the main password is refused here.
void TestTWLaunchPasswordPrompt::lockingPasswordPromptChecksItsOwnItemAndCancels()
{
    using Request = TWLaunchPasswordPrompt::Request;
    QCOMPARE(PlKeychain::add(TWKeychainNames::lockingPasswordService(), TWKeychainNames::passwordsAccount(),
                             QStringLiteral("brass key")),
             PlKeychainStatus::Ok);
    QVERIFY(
        TWLaunchPasswordPrompt::passwordIsCorrect(Request::lockingPassword(), QStringLiteral("brass key")));
    QString problem;
    QVERIFY(!TWLaunchPasswordPrompt::passwordIsCorrect(Request::lockingPassword(),
                                                       QStringLiteral("harbour light"), &problem));
    QCOMPARE(problem, QStringLiteral("The password is not correct."));

    // Escape and "Cancel" leave it.
    for (const bool escape : {true, false}) {
        // A new prompt for each way out, since the first is finished after its exec(). runWith()
        // does not serve here because it makes a prompt without a request.
        TWLaunchPasswordPrompt prompt(Request::lockingPassword());
        QTimer::singleShot(0, &prompt, [&prompt, escape] {
            if (escape)
                QTest::keyClick(&prompt, Qt::Key_Escape);
            else
                press(&prompt, "quitButton");
            if (prompt.isVisible())
                prompt.done(-1);
        });
        QCOMPARE(prompt.exec(), int(TWLaunchPasswordPrompt::Quit));
        // The button keeps its object name and its exit code; the caption is what changes with the
        // request.
        QCOMPARE(prompt.findChild<QPushButton*>(QStringLiteral("quitButton"))->text(),
                 QStringLiteral("Cancel"));
    }
}

PENLOFT_TEST_MAIN(TestTWLaunchPasswordPrompt)
#include "tst_twlaunchpasswordprompt.moc"
