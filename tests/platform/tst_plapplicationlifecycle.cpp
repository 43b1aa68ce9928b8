#include "PenloftTest.h"
#include "PlApplicationLifecycle.h"
#include "PlModal.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

using Reply = PlApplicationDelegate::TerminateReply;

// The callbacks append to one list in call order, so a test can compare their sequence as well as
// their number. The two std::function hooks run inside a callback and let a test call back into
// the lifecycle in the middle of it.
class RecordingDelegate : public QObject, public PlApplicationDelegate
{
public:
    Reply applicationShouldTerminate() override
    {
        calls << QStringLiteral("shouldTerminate");
        // depth counts the calls now on the stack. A pass started inside another would raise
        // maxDepth to 2, so a value of 1 proves that passes do not nest.
        maxDepth = std::max(maxDepth, ++depth);
        // The hook runs before the reply is chosen, so the lifecycle has no answer yet while it
        // runs.
        if (whileAnswering)
            whileAnswering();
        --depth;
        // Replies are used up from the front, one for each pass; an empty script answers Now.
        return replies.isEmpty() ? Reply::Now : replies.takeFirst();
    }
    void applicationWillTerminate() override
    {
        calls << QStringLiteral("willTerminate");
        if (whileTerminating)
            whileTerminating();
    }
    bool applicationMustWaitBeforeExit() override
    {
        calls << QStringLiteral("mustWait");
        // Answers true as often as the counter says, then false: from 2 it gives true, true,
        // false. The first half of the test keeps the counter from falling below zero.
        return waitsBeforeExit > 0 && waitsBeforeExit-- > 0;
    }
    void applicationDidBecomeActive() override { calls << QStringLiteral("didBecomeActive"); }
    void applicationWillResignActive() override { calls << QStringLiteral("willResignActive"); }
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override
    {
        calls << QStringLiteral("reopen %1")
                     .arg(hasVisibleWindows ? QStringLiteral("with windows")
                                            : QStringLiteral("without windows"));
        return true;
    }

    QList<Reply> replies;
    QStringList calls;
    std::function<void()> whileAnswering;
    std::function<void()> whileTerminating;
    int waitsBeforeExit = 0;
    int depth = 0;
    int maxDepth = 0;
};

} // namespace

// The application's life as the desktop sees it: the quit with a deferred answer, hiding behind
// the dock icon's stand-in, activation and reopen, and the icon.
class TestPlApplicationLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void quitAnswers_data();
    void quitAnswers();
    void aReplyWithNothingPendingIsIgnored();
    void aQuitAskedDuringAPassIsKeptNotNested_data();
    void aQuitAskedDuringAPassIsKeptNotNested();
    void theExitWaitsUntilTheDelegateLetsItGo();
    void hidingOrdersOutExactlyTheVisibleWindows();
    void theStandInShowsTheIconAndAsksToQuitWhenClosed();
    void reopenRunsTheActivationHandlerThenTheReopenHandler();
    void reopenDuringAModalRunOnlyBringsTheRunForward();
    void applicationStateChangesReachTheDelegateOnce();

private:
    PlApplicationLifecycle& lifecycle() { return PlApplicationLifecycle::shared(); }
    std::unique_ptr<RecordingDelegate> m_delegate;
    // Codes passed to the exit function, in order; an empty list means that no exit was asked for.
    QList<int> m_exits;
};

void TestPlApplicationLifecycle::init()
{
    m_delegate = std::make_unique<RecordingDelegate>();
    m_exits.clear();
    lifecycle().reset();
    lifecycle().setDelegate(m_delegate.get());
    lifecycle().setExitFunction([this](int code) { m_exits.append(code); });
}

void TestPlApplicationLifecycle::cleanup()
{
    lifecycle().reset();
    // The lifecycle was given a raw pointer, so it is detached before the delegate is destroyed.
    // The exit function captures this test object and is taken out as well.
    lifecycle().setDelegate(nullptr);
    lifecycle().setExitFunction(nullptr);
    m_delegate.reset();
}

void TestPlApplicationLifecycle::quitAnswers_data()
{
    QTest::addColumn<QList<Reply>>("replies");
    QTest::addColumn<QStringList>("then"); // "quit" asks again, "yes"/"no" reply to a Later
    // The number of times the delegate is expected to be asked applicationShouldTerminate, the
    // first quit included.
    QTest::addColumn<int>("passes");
    QTest::addColumn<bool>("exited");
    QTest::addColumn<PlApplicationLifecycle::TerminationState>("state");

    using State = PlApplicationLifecycle::TerminationState;
    QTest::newRow("now") << QList<Reply>{Reply::Now} << QStringList() << 1 << true << State::Terminated;
    QTest::newRow("cancel") << QList<Reply>{Reply::Cancel} << QStringList() << 1 << false << State::Running;
    // Cancel leads back to Running, so the second quit starts a fresh pass and takes the reply
    // Now: two passes, one exit.
    QTest::newRow("cancel, then asked again")
        << QList<Reply>{Reply::Cancel, Reply::Now} << QStringList{QStringLiteral("quit")} << 2 << true
        << State::Terminated;
    QTest::newRow("later, waiting") << QList<Reply>{Reply::Later} << QStringList() << 1 << false
                                    << State::Waiting;
    QTest::newRow("later, yes") << QList<Reply>{Reply::Later} << QStringList{QStringLiteral("yes")} << 1
                                << true << State::Terminated;
    QTest::newRow("later, no") << QList<Reply>{Reply::Later} << QStringList{QStringLiteral("no")} << 1
                               << false << State::Running;
    // The first quit and the first "quit" step both get Later, the second step gets Now. That
    // makes three passes: a quit asked while waiting starts a new pass instead of being swallowed.
    QTest::newRow("later, later, now: each quit asks again")
        << QList<Reply>{Reply::Later, Reply::Later, Reply::Now}
        << QStringList{QStringLiteral("quit"), QStringLiteral("quit")} << 3 << true << State::Terminated;
    // Neither a further quit nor a late "yes" may add a pass or a second exit after termination.
    QTest::newRow("nothing more once terminated")
        << QList<Reply>{Reply::Now} << QStringList{QStringLiteral("quit"), QStringLiteral("yes")} << 1 << true
        << State::Terminated;
}

// The first quit is implied; `then` holds what follows it. No event loop turns between the steps
// and the checks, so the outcome has to be settled when each call returns.
void TestPlApplicationLifecycle::quitAnswers()
{
    QFETCH(QList<Reply>, replies);
    QFETCH(QStringList, then);
    QFETCH(int, passes);
    QFETCH(bool, exited);
    QFETCH(PlApplicationLifecycle::TerminationState, state);

    m_delegate->replies = replies;
    lifecycle().terminate();
    for (const QString& step : then) {
        // Any step other than "quit" is a reply, and of those "yes" alone gives true.
        if (step == QLatin1String("quit"))
            lifecycle().terminate();
        else
            lifecycle().replyToApplicationShouldTerminate(step == QLatin1String("yes"));
    }
    QCOMPARE(m_delegate->calls.count(QStringLiteral("shouldTerminate")), passes);
    QCOMPARE(m_delegate->calls.count(QStringLiteral("willTerminate")), exited ? 1 : 0);
    // Exit and willTerminate go together: both exactly once, the exit with code 0, or neither.
    QCOMPARE(m_exits, exited ? QList<int>{0} : QList<int>());
    QCOMPARE(lifecycle().terminationState(), state);
}

void TestPlApplicationLifecycle::aReplyWithNothingPendingIsIgnored()
{
    lifecycle().replyToApplicationShouldTerminate(true);
    QCOMPARE(lifecycle().terminationState(), PlApplicationLifecycle::TerminationState::Running);

    // A reply from inside the pass, before it has answered Later, has nothing to answer either.
    m_delegate->replies = {Reply::Later};
    // The reply comes while applicationShouldTerminate is still running. It must not be stored for
    // the Later that follows, so the state ends as Waiting and not as Terminated.
    m_delegate->whileAnswering = [this] { lifecycle().replyToApplicationShouldTerminate(true); };
    lifecycle().terminate();
    QCOMPARE(lifecycle().terminationState(), PlApplicationLifecycle::TerminationState::Waiting);
    QVERIFY(m_exits.isEmpty());
    QVERIFY(!m_delegate->calls.contains(QStringLiteral("willTerminate")));
}

void TestPlApplicationLifecycle::aQuitAskedDuringAPassIsKeptNotNested_data()
{
    QTest::addColumn<Reply>("firstReply");
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("exits");
    // The kept quit starts a second pass, which takes the scripted Now: two passes and one exit.
    QTest::newRow("after Later it asks again, from the event loop") << Reply::Later << 2 << 1;
    QTest::newRow("after Now it is dropped") << Reply::Now << 1 << 1;
    // The scripted Now stays unused here; had the kept quit been asked again, it would show as a
    // second pass and an exit.
    QTest::newRow("after Cancel it is dropped") << Reply::Cancel << 1 << 0;
}

void TestPlApplicationLifecycle::aQuitAskedDuringAPassIsKeptNotNested()
{
    QFETCH(Reply, firstReply);
    QFETCH(int, passes);
    QFETCH(int, exits);
    m_delegate->replies = {firstReply, Reply::Now};
    // The hook also runs in the second pass of the Later row. Without this flag it would ask for
    // yet another quit there.
    bool once = true;
    m_delegate->whileAnswering = [&] {
        // The quit is asked again from inside one of the pass's alerts.
        if (std::exchange(once, false))
            lifecycle().terminate();
    };
    lifecycle().terminate();
    QCOMPARE(m_delegate->maxDepth, 1);
    // Checked before the event loop turns: even in the Later row the kept quit must not have run
    // by the time terminate returns.
    QCOMPARE(m_delegate->calls.count(QStringLiteral("shouldTerminate")), 1);
    // Gives a queued quit time to run, and in the two other rows time to show that none was
    // queued.
    QTest::qWait(20);
    QCOMPARE(m_delegate->calls.count(QStringLiteral("shouldTerminate")), passes);
    QCOMPARE(m_delegate->maxDepth, 1);
    QCOMPARE(m_exits.size(), exits);
}

void TestPlApplicationLifecycle::theExitWaitsUntilTheDelegateLetsItGo()
{
    // With 2 waits the first quit uses one, the second uses the other, and the third is told false
    // and exits. The quit asked inside willTerminate must use none, or the exit would come one
    // call too early.
    m_delegate->waitsBeforeExit = 2;
    // A quit asked while the last work runs does not end the process in the middle of it.
    m_delegate->whileTerminating = [this] { lifecycle().terminate(); };
    lifecycle().terminate();
    QCOMPARE(lifecycle().terminationState(), PlApplicationLifecycle::TerminationState::Terminating);
    QVERIFY(m_exits.isEmpty());
    lifecycle().terminate(); // still waiting
    QVERIFY(m_exits.isEmpty());
    lifecycle().terminate(); // the delegate lets it go
    QCOMPARE(m_exits, QList<int>{0});
    // The repeated quits ask just whether the exit must still wait; the question and the last work
    // are not run again.
    QCOMPARE(m_delegate->calls.count(QStringLiteral("willTerminate")), 1);
    QCOMPARE(m_delegate->calls.count(QStringLiteral("shouldTerminate")), 1);
}

void TestPlApplicationLifecycle::hidingOrdersOutExactlyTheVisibleWindows()
{
    QWidget shown;
    shown.setWindowTitle(QStringLiteral("Shown"));
    shown.show();
    QWidget minimised;
    minimised.showMinimized();
    QWidget neverShown;
    neverShown.setWindowTitle(QStringLiteral("Shown")); // the same title, still hidden
    auto* popup = new QMenu;
    popup->addAction(QStringLiteral("Item"));
    popup->popup(QPoint(10, 10));
    QTRY_VERIFY(popup->isVisible());
    // Qt counts a minimised window as visible, so it belongs in the list. The open menu is visible
    // too, yet it is left out.
    QCOMPARE(lifecycle().visibleWindows(), (QList<QWidget*>{&shown, &minimised}));

    lifecycle().hide();
    QVERIFY(lifecycle().isHidden());
    QVERIFY(!shown.isVisible());
    QVERIFY(!minimised.isVisible());
    QVERIFY(!neverShown.isVisible());
    // The menu goes away with the windows, although visibleWindows did not list it.
    QVERIFY(!popup->isVisible());
    QVERIFY(lifecycle().standIn() && lifecycle().standIn()->isVisible());
    QVERIFY(!lifecycle().hasVisibleWindows()); // the stand-in is not one of the windows

    // Hiding again while hidden changes nothing.
    lifecycle().hide();
    // A single unhide brings everything back after two hides, which shows that the second hide did
    // not replace the remembered windows with an empty list.
    lifecycle().unhide();
    QVERIFY(!lifecycle().isHidden());
    QVERIFY(shown.isVisible());
    QVERIFY(minimised.isVisible());
    // The window must return in the state it was hidden in, not opened up.
    QVERIFY(minimised.isMinimized());
    QVERIFY(!neverShown.isVisible());
    QVERIFY(!lifecycle().standIn()->isVisible());
    delete popup;
}

void TestPlApplicationLifecycle::theStandInShowsTheIconAndAsksToQuitWhenClosed()
{
    QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the image is finished before it is handed
    // on.
    QPainter(&icon).fillRect(QRect(10, 20, 30, 40), QColor(200, 40, 40));
    lifecycle().setApplicationIconImage(icon);
    QCOMPARE(lifecycle().applicationIconImage(), icon);
    // QImage equality also depends on the pixel format, so what comes back from a pixmap is
    // converted to the icon's format before comparing.
    QCOMPARE(QGuiApplication::windowIcon().pixmap(128, 128).toImage().convertToFormat(icon.format()), icon);

    lifecycle().hide();
    QWidget* standIn = lifecycle().standIn();
    QVERIFY(standIn);
    QCOMPARE(standIn->windowTitle(), QStringLiteral("Penloft"));
    const auto* picture = standIn->findChild<QLabel*>(QStringLiteral("standInPicture"));
    QVERIFY(picture);
    QCOMPARE(picture->pixmap().toImage().convertToFormat(icon.format()), icon);
    // Nothing else is in it: no text of the application's windows.
    QCOMPARE(standIn->findChildren<QLabel*>().size(), 1);

    // A new badge reaches the stand-in that is up.
    QImage badged = icon;
    // Painting detaches the copy from the image it shares, so `icon` keeps the plain picture.
    QPainter(&badged).fillRect(QRect(4, 60, 64, 64), Qt::yellow);
    lifecycle().setApplicationIconImage(badged);
    QCOMPARE(picture->pixmap().toImage().convertToFormat(icon.format()), badged);

    // Brought back from its minimised state by the user: a dock click.
    QVERIFY(standIn->isMinimized());
    m_delegate->calls.clear();
    standIn->showNormal();
    QTRY_VERIFY(m_delegate->calls.contains(QStringLiteral("reopen without windows")));
    QVERIFY(m_delegate->calls.indexOf(QStringLiteral("didBecomeActive")) <
            m_delegate->calls.indexOf(QStringLiteral("reopen without windows")));

    m_delegate->replies = {Reply::Cancel};
    standIn->close();
    QVERIFY(standIn->isVisible()); // the window stays until the quit ends
    QTRY_COMPARE(m_delegate->calls.count(QStringLiteral("shouldTerminate")), 1);
    QVERIFY(m_exits.isEmpty());
}

void TestPlApplicationLifecycle::reopenRunsTheActivationHandlerThenTheReopenHandler()
{
    QWidget window;
    window.show();
    lifecycle().hide();
    lifecycle().reopen();
    // The activation step has already brought the hidden window back when the reopen handler is
    // called, hence "with windows" although the reopen began with none showing.
    QCOMPARE(m_delegate->calls,
             (QStringList{QStringLiteral("didBecomeActive"), QStringLiteral("reopen with windows")}));
    QVERIFY(window.isVisible());
    QVERIFY(!lifecycle().standIn()->isVisible());

    // With no window at all: the reopen handler hears so, and the stand-in stays for the next click.
    window.hide();
    // The window was hidden by the test and not by hide(), so the lifecycle has nothing to bring
    // back and the handler hears "without windows".
    lifecycle().showStandIn();
    m_delegate->calls.clear();
    lifecycle().reopen();
    QCOMPARE(m_delegate->calls,
             (QStringList{QStringLiteral("didBecomeActive"), QStringLiteral("reopen without windows")}));
    QVERIFY(lifecycle().standIn()->isVisible());
}

void TestPlApplicationLifecycle::reopenDuringAModalRunOnlyBringsTheRunForward()
{
    QWidget dialog;
    // The callback runs inside the modal run and has to stop it, or runModalForWindow would not
    // return. The empty log then shows that reopen told the delegate nothing.
    PlModal::runModalForWindow(&dialog, [this] {
        lifecycle().reopen();
        PlModal::stopModal();
    });
    QVERIFY(m_delegate->calls.isEmpty());
}

void TestPlApplicationLifecycle::applicationStateChangesReachTheDelegateOnce()
{
    QWidget focused; // a shown window takes the focus
    focused.show();
    QTRY_COMPARE(QGuiApplication::focusWindow(), focused.windowHandle());
    // Sets a known inactive start, whatever the real focus change has already reported; the log is
    // cleared after it for the same reason.
    lifecycle().applicationStateDidChange(Qt::ApplicationInactive);
    m_delegate->calls.clear();
    // Two Active reports in a row count as one activation, and Inactive followed by Hidden counts
    // as one resignation.
    lifecycle().applicationStateDidChange(Qt::ApplicationActive);
    lifecycle().applicationStateDidChange(Qt::ApplicationActive);
    lifecycle().applicationStateDidChange(Qt::ApplicationInactive);
    lifecycle().applicationStateDidChange(Qt::ApplicationHidden);
    QCOMPARE(m_delegate->calls.count(QStringLiteral("didBecomeActive")), 1);
    QCOMPARE(m_delegate->calls.count(QStringLiteral("willResignActive")), 1);

    // An activation that arrives for a window hidden meanwhile does not count.
    lifecycle().hide();
    QVERIFY(!focused.isVisible());
    m_delegate->calls.clear();
    lifecycle().applicationStateDidChange(Qt::ApplicationActive);
    QVERIFY(m_delegate->calls.isEmpty());
    QVERIFY(lifecycle().isHidden());

    // A window that appears and takes the focus while hidden activates the application: the
    // hidden windows come back and the activation handler runs.
    QWidget appeared;
    appeared.show();
    // The focus has to arrive before the report: the same Active report was ignored a moment ago,
    // and the new window holding the focus is what makes it count.
    QTRY_COMPARE(QGuiApplication::focusWindow(), appeared.windowHandle());
    lifecycle().applicationStateDidChange(Qt::ApplicationActive);
    QVERIFY(focused.isVisible());
    QCOMPARE(m_delegate->calls, QStringList{QStringLiteral("didBecomeActive")});
    QVERIFY(!lifecycle().standIn()->isVisible());
    appeared.hide();

    // A click into the stand-in is a dock click.
    focused.hide();
    // Both windows were hidden by the test beforehand, so hide() has none to remember and the
    // click reports "without windows".
    lifecycle().hide();
    m_delegate->calls.clear();
    QTest::mouseClick(lifecycle().standIn(), Qt::LeftButton);
    QTRY_COMPARE(m_delegate->calls,
                 (QStringList{QStringLiteral("didBecomeActive"), QStringLiteral("reopen without windows")}));
}

PENLOFT_TEST_MAIN(TestPlApplicationLifecycle)
#include "tst_plapplicationlifecycle.moc"
