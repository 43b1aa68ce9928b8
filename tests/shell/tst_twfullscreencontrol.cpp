// Full-screen writing on the real main window, editor and library: typing edits the session
// itself, the selection comes back, Escape ends it (Alt+Escape does not), the dock's buttons and
// their switches, and a session whose text goes ends full screen with it.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlAnimation.h"
#include "PlApplicationLifecycle.h"
#include "ScalingScrollView.h"
#include "TWAppDefaultsKeys.h"
#include "TWDockButton.h"
#include "TWDockContentView.h"
#include "TWDockWindow.h"
#include "TWFullScreenControl.h"
#include "TWFullScreenControlView.h"

#include <QColorDialog>
#include <QEnterEvent>
#include <QFontDialog>
#include <QScrollBar>

using namespace EditorTest;

// Each test builds its own Fixture and, where it needs a running session, goes through start().
// The control is destroyed by a deferred delete after the session ends, so tests that outlive it
// hold it in a QPointer and wait for that to become null instead of checking at once.
class TestTWFullScreenControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typingInFullScreenEditsTheSession();
    void ctrlSInFullScreenSaves();
    void theSelectionGoesBackToTheSession();
    void escapeEnds_data();
    void escapeEnds();
    void dockButtons_data();
    void dockButtons();
    void textAreaFrames_data();
    void textAreaFrames();
    void dockSwitchesLayOutTheTextAreaAndAreKept();
    void losingTheSessionsTextEndsFullScreen();
    void panelsComeUpAboveTheWindow();

private:
    // An entry of two sessions shown, the second selected, and full screen started on it.
    TWFullScreenControl* start(Fixture& f, const QStringList& texts = {"First", "Second session"});
    void enter(QWidget* widget);
};

void TestTWFullScreenControl::initTestCase()
{
    // With animations off the dock is shown or hidden by the time an enter or leave event returns,
    // so the tests can check its visibility without waiting.
    PlAnimation::setEnabled(false);
}

void TestTWFullScreenControl::cleanupTestCase()
{
    PlAnimation::setEnabled(true);
}

// Tab 1 is selected before full screen starts, so texts needs at least two sessions. The result is
// whatever control the journal holds afterwards, which is null if full screen did not start; the
// journal keeps hold of it, not the caller.
TWFullScreenControl* TestTWFullScreenControl::start(Fixture& f, const QStringList& texts)
{
    const auto entry = f.makeEntry(QDate(2019, 5, 1), texts);
    f.select(entry);
    f.tabs()->selectItemAtIndex(1);
    f.twJournal()->fullScreenModeAction();
    return f.twJournal()->fullScreenControl();
}

void TestTWFullScreenControl::enter(QWidget* widget)
{
    // The event carries the same point in widget, window and screen coordinates. It is sent
    // directly, so the handler has run when this returns and the real mouse pointer plays no part.
    QEnterEvent event(QPointF(2, 2), widget->mapTo(widget->window(), QPointF(2, 2)),
                      widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &event);
}

void TestTWFullScreenControl::typingInFullScreenEditsTheSession()
{
    Fixture f;
    TWFullScreenControl* control = start(f);
    QVERIFY(control);
    QVERIFY(f.twJournal()->isFullScreen());
    TWEntryView* view = control->fullScreenTextView();
    // Both views show one QTextDocument. That is why typing here needs no copying back, and why
    // the session's own view shows the new text at once.
    QCOMPARE(view->document(), f.view(1)->document());
    QVERIFY(control->window()->isVisible());
    QVERIFY(control->window()->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(control->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Going full screen must not count as an edit by itself; the mark may come only from the
    // typing below.
    QVERIFY(!f.marked());

    // The cursor goes to the end first, so that the typed text follows the session's text wherever
    // full screen had put the cursor.
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, " typed");
    QCOMPARE(f.shownText(1), QStringLiteral("Second session typed"));
    QVERIFY(f.marked());
    QVERIFY(f.manager()->sessionDelegates().at(1)->isDocumentEdited());
    // The save takes what was typed in full screen.
    const QString package = f.manager()->currentEntry()->packagePath();
    // The save is made while full screen is still running, so it cannot depend on the session
    // having ended first.
    QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    QCOMPARE(f.storedText(package, 1), QStringLiteral("Second session typed"));
}

void TestTWFullScreenControl::ctrlSInFullScreenSaves()
{
    Fixture f;
    TWFullScreenControl* control = start(f);
    QVERIFY(control);
    // QApplication has no focus widget until one of its windows is active, so the next line would
    // read null without this wait.
    QVERIFY(QTest::qWaitForWindowActive(control->window()));
    QWidget* typing = QApplication::focusWidget();
    QCOMPARE(typing, control->fullScreenTextView());
    QTest::keyClick(typing, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(typing, QStringLiteral(" typed"));
    // The main menu's rules look at the full-screen text as they look at the main window's.
    QAction* save = f.window()->findChild<QAction*>(QStringLiteral("saveEntryMenuItem"));
    QVERIFY(save);
    // The item's state follows the edit with some delay, hence the polling. It has to be enabled
    // before the key press, because a disabled action does not answer its shortcut.
    QTRY_VERIFY(save->isEnabled());
    const QString package = f.manager()->currentEntry()->packagePath();
    // The key goes to the text view, not to the main window that holds the menu item. The stored
    // text is compared right after, so the save must be finished when the key click returns.
    QTest::keyClick(typing, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.storedText(package, 1), QStringLiteral("Second session typed"));
    QVERIFY(!f.marked());
    QVERIFY(f.twJournal()->isFullScreen());
    QCOMPARE(QApplication::activeWindow(), control->window());
}

void TestTWFullScreenControl::theSelectionGoesBackToTheSession()
{
    Fixture f;
    QPointer<TWFullScreenControl> control = start(f);
    TWEntryView* view = control->fullScreenTextView();
    QTextCursor cursor(view->document());
    // The anchor is at 2 and the cursor at 9, which selects the seven characters "cond se" of
    // "Second session". Neither end lies at the start or end of the text, so a lost selection
    // cannot pass for a kept one.
    cursor.setPosition(2);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(!control);
    QVERIFY(!f.twJournal()->isFullScreen());
    QVERIFY(!f.twJournal()->fullScreenControl());
    const QTextCursor back = f.view(1)->textCursor();
    QCOMPARE(back.selectionStart(), 2);
    QCOMPARE(back.selectionEnd(), 9);
    // The session view lays its text out at its own width again.
    QCOMPARE(f.view(1)->document()->textWidth(), qreal(f.view(1)->lineWrapColumnOrWidth()));
    QCOMPARE(f.shownText(1), QStringLiteral("Second session"));
}

void TestTWFullScreenControl::escapeEnds_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("ends");
    // The modifiers are kept as an int in the table and turned back into Qt::KeyboardModifiers at
    // the key click.
    QTest::newRow("Escape") << int(Qt::NoModifier) << true;
    QTest::newRow("Alt+Escape reaches the text") << int(Qt::AltModifier) << false;
}

void TestTWFullScreenControl::escapeEnds()
{
    QFETCH(int, modifiers);
    QFETCH(bool, ends);
    Fixture f;
    QPointer<TWFullScreenControl> control = start(f);
    QTest::keyClick(control->fullScreenTextView(), Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
    // Deferred deletes are run by hand here instead of polling, because the Alt row must show that
    // the control is still there, and waiting cannot prove that something does not happen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(control.isNull(), ends);
    QCOMPARE(f.twJournal()->isFullScreen(), !ends);
}

void TestTWFullScreenControl::dockButtons_data()
{
    QTest::addColumn<bool>("hasMainPassword");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("tagStart");
    const QStringList five{"exit full-screen", "switch text area width", "toggle finger space",
                           "show/hide scrollbar", "toggle background"};
    // The help tag starts 8 after the place where one more button would begin: 14 + 5 * 40 + 8 =
    // 222 for five buttons and 14 + 6 * 40 + 8 = 262 for six.
    QTest::newRow("no main password: five buttons") << false << five << 222;
    QTest::newRow("a main password: the lock too") << true << five + QStringList{"activate lockout"} << 262;
}

void TestTWFullScreenControl::dockButtons()
{
    QFETCH(bool, hasMainPassword);
    QFETCH(QStringList, titles);
    QFETCH(int, tagStart);
    Fixture f;
    // The setting is written before full screen starts, so that the session finds it in place; the
    // sixth button depends on it.
    defaults().setBool(hasMainPassword, TWDefaultsKeys::hasMainPassword);
    QPointer<TWFullScreenControl> control = start(f);
    QWidget* window = control->window();
    QVERIFY(!control->dockWindow()->isVisible());

    // The hot zone along the bottom edge slides the dock in over that edge.
    enter(control->hotZone());
    TWDockWindow* dock = control->dockWindow();
    QVERIFY(dock->isVisible());
    // QRect::bottom() is y + height - 1, so in a window 800 high the dock ends at row 801, two
    // rows below the window's last row, 799.
    QCOMPARE(dock->geometry().bottom(), window->height() + 1);
    QCOMPARE(dock->x(), (window->width() - dock->width()) / 2);

    const QList<TWDockButton*> buttons = control->dockButtons();
    QStringList shown;
    for (int i = 0; i < buttons.size(); ++i) {
        shown.append(buttons.at(i)->title());
        // 14 + 40 i from the left, 14 from the bottom, 32 square.
        QCOMPARE(buttons.at(i)->geometry(),
                 QRect(14 + 40 * i, control->dockContentView()->height() - 14 - 32, 32, 32));
        QVERIFY(!buttons.at(i)->icon().isNull());
    }
    QCOMPARE(shown, titles);
    QCOMPARE(control->dockContentView()->tagRect().left(), tagStart);

    // Over a button its title is the help tag; leaving the dock slides it out.
    enter(buttons.at(1));
    QCOMPARE(control->dockContentView()->helpTag(), QStringLiteral("switch text area width"));
    // One event on the stack serves both sends, since sendEvent() does not take ownership. The
    // button's leave clears the tag while the dock stays, and the content view's leave then hides
    // the dock.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(buttons.at(1), &leave);
    QCOMPARE(control->dockContentView()->helpTag(), QString());
    QApplication::sendEvent(control->dockContentView(), &leave);
    QVERIFY(!dock->isVisible());

    if (hasMainPassword) {
        // The lock hides the full-screen window with the others; it stays for the unlock.
        enter(control->hotZone());
        // The lock button is the last one when there is a main password, and the exit button is
        // the first in both rows.
        control->dockButtons().constLast()->performAction();
        QVERIFY(f.twJournal()->lockedOut());
        QVERIFY(!window->isVisible());
        QVERIFY(!dock->isVisible());
        QVERIFY(f.twJournal()->archivedWindows().contains(window));
        QVERIFY(control);
        f.twJournal()->setLockedOut(false);
        PlApplicationLifecycle::shared().reset();
        // The test shows the window itself after the unlock, so that the hot zone below belongs to
        // a visible window again.
        window->show();
    }

    // The first button ends full screen.
    enter(control->hotZone());
    control->dockButtons().constFirst()->performAction();
    QTRY_VERIFY(!control);
    QVERIFY(!f.twJournal()->isFullScreen());
}

void TestTWFullScreenControl::textAreaFrames_data()
{
    QTest::addColumn<QRect>("content");
    QTest::addColumn<bool>("sizedToMain");
    QTest::addColumn<bool>("fingerSpace");
    QTest::addColumn<QRect>("setUp");
    QTest::addColumn<QRect>("switched");
    // The text area keeps 12 free on all four sides, so 1280 x 800 gives 1256 x 776. At the main
    // window's width of 600 the side inset is (1280 - 600) / 2 = 340. The flag is the setting
    // before the switch, so the last column holds the other width.
    QTest::newRow("full width") << QRect(0, 0, 1280, 800) << false << false << QRect(12, 12, 1256, 776)
                                << QRect(340, 12, 600, 776);
    QTest::newRow("as wide as the main window")
        << QRect(0, 0, 1280, 800) << true << false << QRect(340, 12, 600, 776) << QRect(12, 12, 1256, 776);
    // Finger space comes off the height alone: 776 - 82 = 694, with the top still at 12. The
    // switch of width keeps it.
    QTest::newRow("finger space keeps 82 free below")
        << QRect(0, 0, 1280, 800) << true << true << QRect(340, 12, 600, 694) << QRect(12, 12, 1256, 694);
    // Here (1281 - 600) / 2 is 340.5. Rounded up to 341 on both sides it leaves 1281 - 682 = 599,
    // one less than the main window's width.
    QTest::newRow("an odd difference rounds the set-up inset up")
        << QRect(0, 0, 1281, 800) << true << false << QRect(341, 12, 599, 776) << QRect(12, 12, 1257, 776);
    // The switch cuts 340.5 down to 340 and keeps the full 600, so the right side has 341 free.
    // The two functions may therefore differ by one pixel for the same window.
    QTest::newRow("the switch does not round")
        << QRect(0, 0, 1281, 800) << false << false << QRect(12, 12, 1257, 776) << QRect(340, 12, 600, 776);
}

void TestTWFullScreenControl::textAreaFrames()
{
    QFETCH(QRect, content);
    QFETCH(bool, sizedToMain);
    QFETCH(bool, fingerSpace);
    QFETCH(QRect, setUp);
    QFETCH(QRect, switched);
    // Both functions are static and get their sizes as arguments, so these numbers do not depend
    // on the screen the test runs on.
    QCOMPARE(TWFullScreenControl::textAreaFrame(content, sizedToMain, 600, fingerSpace), setUp);
    QCOMPARE(TWFullScreenControl::switchedTextAreaFrame(content, sizedToMain, 600, fingerSpace), switched);
}

void TestTWFullScreenControl::dockSwitchesLayOutTheTextAreaAndAreKept()
{
    Fixture f;
    QPointer<TWFullScreenControl> control = start(f);
    QWidget* window = control->window();
    ScalingScrollView* area = control->scrollView();
    // The real window's size varies with the screen, so the expected frames are worked out from
    // its rectangle and this width by the function that textAreaFrames() checks against fixed
    // numbers.
    const int mainWidth = control->mainWindowTextViewWidth();
    const QRect first = TWFullScreenControl::textAreaFrame(window->rect(), false, mainWidth, false);
    QCOMPARE(area->geometry(), first);
    QCOMPARE(control->fullScreenTextView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    control->switchTextViewWidth();
    // Equality holds for an odd difference too, because the switch does not round the width down
    // as the set-up does.
    QCOMPARE(area->width(), mainWidth);
    QVERIFY(defaults().boolForKey(TWAppDefaultsKeys::fullScreenSizeViewToMainWindow));
    const QRect sized = area->geometry();
    // Switching on takes 82 from the height and switching off must give back exactly the same
    // frame. The third call below leaves it on, so that the next session has something to take
    // over.
    control->toggleFingerSpace();
    QCOMPARE(area->height(), sized.height() - 82);
    control->toggleFingerSpace();
    QCOMPARE(area->geometry(), sized);
    control->toggleFingerSpace();
    control->showHideTextViewScroller();
    QCOMPARE(control->fullScreenTextView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    control->toggleBackgroundColour();
    QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::black));
    // The window around the text turns black, while the text view keeps to the control's own
    // background colour.
    QCOMPARE(control->fullScreenTextView()->backgroundColor(), control->backgroundColor());

    // The next session starts as this one was left.
    control->endFullScreenSession();
    QTRY_VERIFY(!control);
    f.twJournal()->fullScreenModeAction();
    control = f.twJournal()->fullScreenControl();
    QVERIFY(control);
    // The new session is laid out by the set-up rule, with both switches on, and not by the
    // switch's rule; for an odd difference in width that is one pixel narrower than the area was
    // before.
    QCOMPARE(control->scrollView()->geometry(),
             TWFullScreenControl::textAreaFrame(control->window()->rect(), true, mainWidth, true));
    QCOMPARE(control->fullScreenTextView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(control->window()->palette().color(QPalette::Window), QColor(Qt::black));
}

void TestTWFullScreenControl::losingTheSessionsTextEndsFullScreen()
{
    Fixture f;
    // This entry is made before start(), which makes and selects its own, so full screen runs on
    // the other day's session.
    const auto other = f.makeEntry(QDate(2019, 6, 1), {"Another day"});
    QPointer<TWFullScreenControl> control = start(f);
    // The view is watched as well as the control: it must not outlive the control and go on
    // showing a document that was replaced.
    QPointer<TWEntryView> view = control->fullScreenTextView();
    // The library shows another entry: the session's document is replaced.
    f.select(other);
    QTRY_VERIFY(!control);
    QVERIFY(!view);
    QVERIFY(!f.twJournal()->isFullScreen());
    QCOMPARE(f.shownText(0), QStringLiteral("Another day"));
    // Typing in the main window afterwards shows that its editor still works once the full-screen
    // view is gone.
    f.type(0, QStringLiteral("!"));
    QCOMPARE(f.shownText(0), QStringLiteral("Another day!"));
}

void TestTWFullScreenControl::panelsComeUpAboveTheWindow()
{
    Fixture f;
    QPointer<TWFullScreenControl> control = start(f);
    QColorDialog colours;
    colours.show();
    // The full-screen window itself stays on top, so a panel without the same flag would come up
    // behind it. The flag is checked after show().
    QVERIFY(colours.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    control->endFullScreenSession();
    QTRY_VERIFY(!control);
    // The flag is taken off a panel that is still open when full screen ends, and one first shown
    // afterwards does not get it.
    QVERIFY(!colours.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QFontDialog fonts;
    fonts.show();
    QVERIFY(!fonts.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

PENLOFT_TEST_MAIN(TestTWFullScreenControl)
#include "tst_twfullscreencontrol.moc"
