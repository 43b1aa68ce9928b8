// The session commands of the entry editor (new session, rename, delete, their menu items) and
// the tag panel above the editor, through the real main window, library and editor.
#include "EditorTestSupport.h"
#include "HTSRTabBarItemCell.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlCommands.h"
#include "PlFileUtil.h"
#include "PlNotificationCenter.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWKOutlineView.h"
#include "TWKSRTabBarView.h"
#include "TWKSplitView.h"
#include "TWLibraryHistoryManager.h"
#include "TWSearchControl.h"
#include "TWTagButton.h"
#include "TWTagContainerView.h"
#include "TWTagManager.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>

using namespace EditorTest;

namespace {

// The lookup goes by object name through the whole tree below the main window. It gives null when
// no action has that name, so the tests check the result before they use it.
QAction* menuItem(Fixture& f, const char* name)
{
    return f.window()->findChild<QAction*>(QString::fromLatin1(name));
}

// Opens the new-session window for the shown entry, types the title and presses "Create".
void createSession(Fixture& f, const QString& title, QObject* sender = nullptr)
{
    f.manager()->newSessionAction(sender);
    // A failed QVERIFY returns from this helper only. The test is then marked as failed, but the
    // caller goes on with its next line.
    QVERIFY(f.manager()->newSessionWindow() && f.manager()->newSessionWindow()->isVisible());
    f.manager()->newSessionTitleField()->setText(title);
    f.manager()->newSessionCreateButton()->click();
}

// Selects characters [start, end) of a tab's text and gives the view the focus.
void selectInTab(Fixture& f, int tab, int start, int end)
{
    TWEntryView* view = f.view(tab);
    QTextCursor cursor(view->document());
    cursor.setPosition(start);
    // KeepAnchor leaves the anchor at start and moves only the position, which is what makes a
    // selection. With start equal to end the cursor just stands there and nothing is selected.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // The cursor is a separate copy, so the view knows nothing of the selection until it is handed
    // back here.
    view->setTextCursor(cursor);
    view->setFocus();
}

// QApplication::focusWidget() reports a widget only while its window is active. Tests that check
// the focus or depend on it therefore call this before they click or type.
void activate(Fixture& f)
{
    f.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
}

// Counts only the posts that arrive while the action runs; one delivered later is missed. The
// observer writes to a local variable by reference, so it has to be removed before the function
// returns.
int countPosts(const QString& name, const std::function<void()>& action)
{
    QObject observer;
    int posts = 0;
    PlNotificationCenter::defaultCenter().addObserver(&observer, name,
                                                      [&posts](const PlNotification&) { ++posts; });
    action();
    PlNotificationCenter::defaultCenter().removeObserver(&observer);
    return posts;
}

// What the user typed last in these tests: it must land in exactly one session file.
const QString kMarker = QStringLiteral("zqtyped");

// The main window active again (the window manager gives it back after another window), the
// marker typed into whatever has the keyboard there, and Ctrl+S pressed.
void typeMarkerAndSave(Fixture& f)
{
    // (The offscreen platform leaves the focus with a window it hid: the activation is given
    // back as a window manager gives it.)
    if (QApplication::activeWindow() != f.window())
        QApplication::setActiveWindow(f.window());
    // Activation may take a few turns of the event loop, so this polls. Reading the focus widget
    // before the window is active could give null or a widget of the other window.
    QTRY_COMPARE(QApplication::activeWindow(), f.window());
    // The typing goes to whatever holds the focus, not to a view chosen by the test. If the focus
    // had stayed in a text that is no longer shown, the marker would land there and the caller's
    // check on the stored sessions would fail.
    QWidget* typing = QApplication::focusWidget();
    QVERIFY(typing);
    QTest::keyClicks(typing, kMarker);
    QAction* save = menuItem(f, "saveEntryMenuItem");
    QVERIFY(save);
    // A disabled action does not react to its shortcut. The save item gets its state some time
    // after the typing, so the test waits for it before it presses Ctrl+S.
    QTRY_VERIFY(save->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!f.marked());
}

// "entry:session" of every stored session that holds the marker.
QStringList sessionsHoldingTheMarker(Fixture& f, const QList<std::shared_ptr<PFEntry>>& entries)
{
    QStringList holding;
    for (int e = 0; e < entries.size(); ++e) {
        // The entry is looked up again by its package path, so the sessions counted are not those
        // of the object the test holds. A null result ends the inner loop at once and adds nothing
        // to the list.
        const auto stored = PFEntry::entryByReferencingFile(entries.at(e)->packagePath());
        for (int i = 0; stored && i < int(stored->sessions().size()); ++i) {
            // Both numbers count from zero: the marker in the second session of the first entry
            // gives "0:1". Two hits give two strings, so a comparison with a one-item list also
            // proves that the marker is nowhere else.
            if (f.storedText(entries.at(e)->packagePath(), i).contains(kMarker))
                holding.append(QStringLiteral("%1:%2").arg(e).arg(i));
        }
    }
    return holding;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the test it is named after. Each test builds its own Fixture and its own entries, so none
// relies on what an earlier one left in a journal.
class TestTWSessionCommands : public QObject
{
    Q_OBJECT

private slots:
    void newSessionOpeningText_data();
    void newSessionOpeningText();
    void newSessionFromSelectedTextAppendsTheSelection();
    void newSessionWindowIsLoadedOnceAndConfirmsOnlyWithText();
    void newSessionWithConstantAutosaveSavesAtOnce();
    void typingAfterANewSessionGoesIntoIt_data();
    void typingAfterANewSessionGoesIntoIt();
    void typingAfterAnotherSessionIsShownGoesIntoIt_data();
    void typingAfterAnotherSessionIsShownGoesIntoIt();
    void renameReplacesTheTitleLineAndKeepsItsStyle();
    void renameWindowBelongsToItsEntry();
    void deleteSession_data();
    void deleteSession();
    void deleteSessionWhoseSaveFailsDeletesNothing();
    void sessionMenuItemsFollowTheShownEntry();
    void tagPanelTakesItsRoomAndGivesItBack();
    void tagClicksTagTheShownEntryOnly();
};

// The three flags stand for the defaults that decide how a new session's text begins. The rows
// show that a line appears only when its own flag is set, and that the order flag matters only
// when both lines are there.
void TestTWSessionCommands::newSessionOpeningText_data()
{
    QTest::addColumn<bool>("subject");
    QTest::addColumn<bool>("time");
    QTest::addColumn<bool>("timeFirst");
    QTest::addColumn<QString>("expected"); // TIME stands for the time of creation

    QTest::newRow("nothing") << false << false << false << QString();
    QTest::newRow("subject") << true << false << false << QStringLiteral("Evening\n\n");
    QTest::newRow("time") << false << true << false << QStringLiteral("TIME\n\n");
    QTest::newRow("subject then time") << true << true << false << QStringLiteral("Evening\n\nTIME\n\n");
    QTest::newRow("time first") << true << true << true << QStringLiteral("TIME\n\nEvening\n\n");
    // "Time first" needs both lines.
    QTest::newRow("time first, no subject") << false << true << true << QStringLiteral("TIME\n\n");
    QTest::newRow("time first, no time") << true << false << true << QStringLiteral("Evening\n\n");
}

// Sets the three defaults from the row, creates a session through the window, and then compares
// the shown text, the tab label, the saved text and the saved title.
void TestTWSessionCommands::newSessionOpeningText()
{
    QFETCH(bool, subject);
    QFETCH(bool, time);
    QFETCH(bool, timeFirst);
    QFETCH(QString, expected);
    Fixture f;
    defaults().setBool(subject, TWAppDefaultsKeys::insertSubjectsInNewSessions);
    defaults().setBool(time, TWAppDefaultsKeys::insertTimeInNewSessions);
    defaults().setBool(timeFirst, TWDefaultsKeys::insertTimeBeforeSubject);
    const auto entry = f.makeEntry(QDate(2012, 6, 1), {"morning"});
    f.select(entry);

    createSession(f, QStringLiteral("Evening"));
    QVERIFY(!f.manager()->newSessionWindow()->isVisible());
    QCOMPARE(f.tabs()->numberOfItems(), 2);
    QCOMPARE(f.tabs()->selectedIndex(), 1);
    // The label is expected in all the rows, also in those whose text has no subject line: the
    // session's title does not depend on the text that is inserted.
    QCOMPARE(f.tabs()->labelAtIndex(1), QStringLiteral("Evening"));
    // escape() leaves letters alone, so TIME can still be found after it and be replaced by "one
    // or more characters that are not a line break". The anchored pattern must match the whole
    // text: "Evening\n\nTIME\n\n" accepts any one-line time but no extra line, and the empty row
    // accepts only an empty text.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(expected).replace(QStringLiteral("TIME"), QStringLiteral("[^\\n]+"))));
    QVERIFY2(pattern.match(f.shownText(1)).hasMatch(), qPrintable(f.shownText(1)));
    if (subject) {
        // The title line is written in the subject attributes (bold by default), the rest in body.
        const int at = f.shownText(1).indexOf(QStringLiteral("Evening"));
        QVERIFY(f.view(1)->characterFormatAt(at).fontWeight() >= QFont::Bold);
    }
    // Creating the session leaves the entry with unsaved changes; it is written by the explicit
    // save below. The text of session 0 must not have changed on the way.
    QVERIFY(f.marked());
    QCOMPARE(f.shownText(0), QStringLiteral("morning"));

    f.twJournal()->saveEntryAction();
    QVERIFY(!f.marked());
    QCOMPARE(f.storedText(entry->packagePath(), 1), f.shownText(1));
    QCOMPARE(PFEntry::entryByReferencingFile(entry->packagePath())->titleOfSessionAtIndex(1),
             QStringLiteral("Evening"));
}

// The menu command opens the same window as a plain new session, but the selection is kept in
// textToCopy() until Create puts it after the opening text.
void TestTWSessionCommands::newSessionFromSelectedTextAppendsTheSelection()
{
    Fixture f;
    defaults().setBool(true, TWAppDefaultsKeys::insertSubjectsInNewSessions);
    const auto entry = f.makeEntry(QDate(2012, 6, 2), {"keep copied part"});
    f.select(entry);
    activate(f);
    QAction* item = menuItem(f, "newSessionFromSelectedTextMenuItem");
    QVERIFY(item);
    QCOMPARE(PlCommands::tagOf(item), 1001);

    selectInTab(f, 0, 0, 0);
    QVERIFY(!PlCommands::isValid(item)); // no selection
    // In "keep copied part" the characters 5 to 10 are "copied"; the end, 11, is the space after
    // it and is not included.
    selectInTab(f, 0, 5, 11);
    QVERIFY(PlCommands::isValid(item));
    QVERIFY(PlCommands::send(item));
    f.manager()->newSessionTitleField()->setText(QStringLiteral("Quote"));
    f.manager()->newSessionCreateButton()->click();

    // The subject line and its blank line come first and the copied text last, with no line break
    // added after it.
    QCOMPARE(f.shownText(1), QStringLiteral("Quote\n\ncopied"));
    QVERIFY(!f.manager()->textToCopy());
    // The text to copy is used once: the next session starts without it.
    createSession(f, QStringLiteral("Later"));
    QCOMPARE(f.shownText(2), QStringLiteral("Later\n\n"));
}

// One window serves both for creating and for renaming. The test follows it through a cancelled
// creation and then a rename, and checks that title, button text and field are set anew for the
// second use.
void TestTWSessionCommands::newSessionWindowIsLoadedOnceAndConfirmsOnlyWithText()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2012, 6, 3), {"one"});
    f.select(entry);
    // The text is set by hand, without a selection, so that the cancel further down has something
    // to drop.
    f.manager()->setTextToCopy(text(QStringLiteral("dropped")));
    f.manager()->newSessionAction(nullptr);
    QDialog* window = f.manager()->newSessionWindow();
    QVERIFY(window && window->isVisible());
    // As the window is not modal, the user can select another tab or entry while it is open.
    // renameWindowBelongsToItsEntry covers what must happen then.
    QVERIFY(!window->isModal());
    QCOMPARE(window->windowTitle(), QStringLiteral("Create New Session"));
    QCOMPARE(f.manager()->newSessionCreateButton()->text(), QStringLiteral("Create"));
    QVERIFY(!f.manager()->newSessionTitleField()->text().isEmpty()); // the time
    QVERIFY(f.manager()->newSessionCreateButton()->isEnabled());

    f.manager()->newSessionTitleField()->clear();
    QVERIFY(!f.manager()->newSessionCreateButton()->isEnabled());
    f.manager()->newSessionTitleField()->setText(QStringLiteral("x"));
    QVERIFY(f.manager()->newSessionCreateButton()->isEnabled());

    // Cancel drops the text to copy and adds nothing; the window is kept for the next time.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QVERIFY(!f.manager()->textToCopy());
    QCOMPARE(int(entry->sessions().size()), 1);
    f.manager()->editSessionAction();
    // The same pointer as before shows that the window was reused and not built a second time.
    QCOMPARE(f.manager()->newSessionWindow(), window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Change Session Title"));
    QCOMPARE(f.manager()->newSessionCreateButton()->text(), QStringLiteral("Set"));
    // The entry was made without titles, so the name offered is built from the position: index 0
    // gives "Session 1".
    QCOMPARE(f.manager()->newSessionTitleField()->text(), QStringLiteral("Session 1"));
    f.manager()->cancelNewSessionAction();
    QVERIFY(!f.marked());
}

// With both autosave defaults on, creating the session must also write it. The test calls no save
// itself, so the cleared mark and the stored text can only come from the creation.
void TestTWSessionCommands::newSessionWithConstantAutosaveSavesAtOnce()
{
    Fixture f;
    defaults().setBool(true, TWDefaultsKeys::autosaveEntries);
    defaults().setBool(true, TWDefaultsKeys::autosaveEntriesConstant);
    defaults().setBool(true, TWAppDefaultsKeys::insertSubjectsInNewSessions);
    const auto entry = f.makeEntry(QDate(2012, 6, 4), {"one"});
    f.select(entry);
    createSession(f, QStringLiteral("Two"));
    QVERIFY(!f.marked());
    QCOMPARE(f.storedText(entry->packagePath(), 1), QStringLiteral("Two\n\n"));
}

void TestTWSessionCommands::typingAfterANewSessionGoesIntoIt_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("fromText"); // the keyboard was in session 1's text, else in the outline
    QTest::newRow("tab bar +, from the text") << QStringLiteral("+") << true;
    QTest::newRow("tab bar +, from the outline") << QStringLiteral("+") << false;
    QTest::newRow("File > New Session...") << QStringLiteral("newSessionMenuItem") << true;
    QTest::newRow("New Session From Selected Text...")
        << QStringLiteral("newSessionFromSelectedTextMenuItem") << true;
}

// The new-session window takes the keyboard away from the editor. After Create, the next keys must
// reach the new session, whichever way the window was opened and wherever the focus was before.
void TestTWSessionCommands::typingAfterANewSessionGoesIntoIt()
{
    QFETCH(QString, road);
    QFETCH(bool, fromText);
    Fixture f;
    const auto entry = f.makeEntry(QDate(2012, 6, 5), {"first words"});
    // The second entry is never shown after this; it gives the marker one more wrong place to
    // land, and the final check searches it too.
    const auto other = f.makeEntry(QDate(2012, 6, 6), {"other day"});
    f.select(entry);
    activate(f);
    if (fromText) {
        // A click into session 1's text; for the selection road, its first word selected.
        QTest::mouseClick(f.view(0)->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        // Without this check the test could pass for the wrong reason: it is about a focus that
        // starts in session 1's text and has to leave it.
        QCOMPARE(QApplication::focusWidget(), f.view(0));
        selectInTab(f, 0, 0, 5);
    } else {
        f.library()->entriesDelegate()->entriesOutlineView()->setFocus();
    }

    if (road == QLatin1String("+")) {
        QTest::mouseClick(f.tabs()->tabBarView()->newTabButton(), Qt::LeftButton);
    } else {
        // The item as the menu offers it once the rules have seen the focus and the selection.
        QAction* item = menuItem(f, qPrintable(road));
        QVERIFY(item);
        // trigger() does nothing on a disabled action, so the test waits until the item has been
        // enabled for the present focus and selection.
        QTRY_VERIFY(item->isEnabled());
        item->trigger();
    }
    QDialog* window = f.manager()->newSessionWindow();
    QVERIFY(window && window->isVisible());
    // The window manager makes the new window the active one, as the window asks.
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
    // The title field has the keyboard as soon as the window is active, so the title can be typed
    // without a click.
    QCOMPARE(QApplication::focusWidget(), f.manager()->newSessionTitleField());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Evening"));
    QTest::mouseClick(f.manager()->newSessionCreateButton(), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    QCOMPARE(f.tabs()->selectedIndex(), 1);

    typeMarkerAndSave(f);
    QCOMPARE(sessionsHoldingTheMarker(f, {entry, other}), QStringList{QStringLiteral("0:1")});
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("first words"));
    // Only the end is compared because the session may already hold text: on the selection road it
    // contains the copied "first", and the typing has to come after that.
    QVERIFY(f.storedText(entry->packagePath(), 1).endsWith(kMarker));
}

// The expected values follow from the two entries made in the test. After session 1 is deleted
// only 0:0 is left in the first entry, and going back in the history shows the second entry's only
// session, 1:0.
void TestTWSessionCommands::typingAfterAnotherSessionIsShownGoesIntoIt_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("expected"); // "entry:session" that takes the typing
    QTest::newRow("tab click") << QStringLiteral("tab click") << QStringLiteral("0:1");
    QTest::newRow("session deleted") << QStringLiteral("delete") << QStringLiteral("0:0");
    QTest::newRow("search result") << QStringLiteral("search") << QStringLiteral("0:1");
    QTest::newRow("history back") << QStringLiteral("history") << QStringLiteral("1:0");
}

// Four ways of showing another session while the keyboard is in a text that is about to disappear.
// Each ends with the same typing and the same search through both entries.
void TestTWSessionCommands::typingAfterAnotherSessionIsShownGoesIntoIt()
{
    QFETCH(QString, road);
    QFETCH(QString, expected);
    Fixture f;
    // Entry 0 has two sessions, entry 1 one; the history holds entry 1, then entry 0.
    const auto entry = f.makeEntry(QDate(2012, 6, 7), {"first words", "a heron flew"});
    const auto other = f.makeEntry(QDate(2012, 6, 8), {"other day"});
    f.select(other);
    f.select(entry);
    activate(f);
    // The keyboard is in the text of the session that goes out of sight.
    const int typedIn = road == QLatin1String("tab click") || road == QLatin1String("search") ? 0 : 1;
    f.tabs()->selectItemAtIndex(typedIn);
    QTest::mouseClick(f.view(typedIn)->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(QApplication::focusWidget(), f.view(typedIn));

    if (road == QLatin1String("tab click")) {
        TWKSRTabBarView* bar = f.tabs()->tabBarView();
        const QRectF cell = bar->cells().at(1)->frame();
        const QPoint body = QPointF(cell.right() - 8, cell.center().y()).toPoint();
        QTest::mousePress(bar, Qt::LeftButton, {}, body);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, body);
    } else if (road == QLatin1String("delete")) {
        PlAlertResponder alerts;
        // The answer has to be waiting before the delete is called, because the question is asked
        // and answered inside that call.
        alerts.queueButton(QStringLiteral("Delete"));
        f.twJournal()->deleteSessionAtIndex(1);
        QCOMPARE(alerts.count(), 1);
    } else if (road == QLatin1String("search")) {
        // The search window is the active one while its result shows the session.
        f.twJournal()->openSearchWindow();
        TWSearchControl* search = f.twJournal()->searchControl();
        QVERIFY(search);
        QVERIFY(QTest::qWaitForWindowActive(search->resultsTable()->window()));
        search->termField()->setText(QStringLiteral("heron"));
        // The spy is set up before the search starts, so an end signalled before searchFiles()
        // returns is still recorded.
        QSignalSpy ended(search, &TWSearchControl::searchDidEnd);
        search->searchFiles();
        // wait() counts only signals that arrive after it is called. If the search has already
        // ended, waiting would run into the timeout, so it is done only while the spy is empty.
        if (ended.isEmpty())
            QVERIFY(ended.wait(10000));
        QTableView* table = search->resultsTable();
        // "heron" occurs only in the second session of the first entry, so one row is expected and
        // row 0 is the one to click.
        QCOMPARE(table->model()->rowCount(), 1);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(0, 0)).center());
        // The match is selected: typing replaces it.
        QCOMPARE(f.view(1)->textCursor().selectedText(), QStringLiteral("heron"));
    } else {
        f.nib()->historyManager()->navigateBackButton()->click();
        QCOMPARE(f.manager()->currentEntry()->packagePath(), other->packagePath());
    }
    // The part after the colon is the index of the tab: "0:1" gives 1.
    const int shown = expected.section(QLatin1Char(':'), 1).toInt();
    QCOMPARE(f.tabs()->selectedIndex(), shown);

    typeMarkerAndSave(f);
    QCOMPARE(sessionsHoldingTheMarker(f, {entry, other}), QStringList{expected});
}

// The title stands in three places: the tab label, the stored title and a line of the text. A
// rename has to change all three, and in the text only the line that equals the old title.
void TestTWSessionCommands::renameReplacesTheTitleLineAndKeepsItsStyle()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2012, 7, 1), {"first", "x"}, {"Morning", "Walk"});
    f.select(entry);
    // The second session's text holds its title on a line of its own, in bold.
    f.tabs()->selectItemAtIndex(1);
    TWEntryView* view = f.view(1);
    QTextCursor cursor(view->document());
    // With the whole document selected, the first insertText replaces the old text "x". The three
    // inserts together give "intro\nWalk\nWalk on\n".
    cursor.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("intro\n"));
    cursor.insertText(QStringLiteral("Walk"), bold);
    // The empty format is passed on purpose: without one, the inserted text would take over the
    // bold of "Walk" before it.
    cursor.insertText(QStringLiteral("\nWalk on\n"), QTextCharFormat());
    // Saving here clears the mark left by the edits above, so the mark checked after the rename
    // comes from the rename itself.
    f.twJournal()->saveEntryAction();
    QVERIFY(!f.marked());

    const int posts = countPosts(PFEntry::sessionTitleChangedNotification, [&] {
        f.manager()->editSessionAction();
        QCOMPARE(f.manager()->newSessionTitleField()->text(), QStringLiteral("Walk"));
        f.manager()->newSessionTitleField()->setText(QStringLiteral("Run"));
        f.manager()->newSessionCreateButton()->click();
    });
    // Set changes the label and the text without posting the title notification.
    QCOMPARE(posts, 0);
    QCOMPARE(f.tabs()->labelAtIndex(1), QStringLiteral("Run"));
    QCOMPARE(f.tabs()->labelAtIndex(0), QStringLiteral("Morning"));
    // "Walk on" only begins with the old title, so it stays; the line "Walk" as a whole becomes
    // "Run".
    QCOMPARE(f.shownText(1), QStringLiteral("intro\nRun\nWalk on\n"));
    // "intro\n" takes up positions 0 to 5, so 6 is the "R" of "Run". The new title must have the
    // bold of the line it replaced.
    QVERIFY(view->characterFormatAt(6).fontWeight() >= QFont::Bold);
    QVERIFY(f.marked());

    f.twJournal()->saveEntryAction();
    const auto stored = PFEntry::entryByReferencingFile(entry->packagePath());
    QCOMPARE(stored->titleOfSessionAtIndex(1), QStringLiteral("Run"));
    QCOMPARE(stored->titleOfSessionAtIndex(0), QStringLiteral("Morning"));
    QCOMPARE(f.storedText(entry->packagePath(), 1), QStringLiteral("intro\nRun\nWalk on\n"));

    // In constant mode the rename is saved at once.
    defaults().setBool(true, TWDefaultsKeys::autosaveEntries);
    defaults().setBool(true, TWDefaultsKeys::autosaveEntriesConstant);
    f.manager()->editSessionAction();
    f.manager()->newSessionTitleField()->setText(QStringLiteral("Swim"));
    f.manager()->newSessionCreateButton()->click();
    QVERIFY(!f.marked());
    QCOMPARE(PFEntry::entryByReferencingFile(entry->packagePath())->titleOfSessionAtIndex(1),
             QStringLiteral("Swim"));
}

// The rename window remembers the entry and the session it was opened for. The three parts change
// the shown entry, its date and the selected tab while the window is open, and check which of
// these cancel the rename.
void TestTWSessionCommands::renameWindowBelongsToItsEntry()
{
    Fixture f;
    const auto first = f.makeEntry(QDate(2012, 7, 2), {"a", "b"}, {"One", "Two"});
    const auto second = f.makeEntry(QDate(2012, 7, 3), {"c", "d"}, {"Three", "Four"});
    f.select(first);
    f.tabs()->selectItemAtIndex(1);

    // Another entry shown: the window closes as cancelled and renames nothing.
    f.manager()->editSessionAction();
    f.select(second);
    QVERIFY(!f.manager()->newSessionWindow()->isVisible());
    f.manager()->newSessionTitleField()->setText(QStringLiteral("Renamed"));
    // The action is called directly although the window is closed. It must find no session to
    // rename, neither in the entry now shown nor in the one the window was opened for.
    f.manager()->applySessionEditAction();
    QCOMPARE(f.tabs()->labelAtIndex(1), QStringLiteral("Four"));
    QCOMPARE(second->titleOfSessionAtIndex(1), QStringLiteral("Four"));
    QCOMPARE(first->titleOfSessionAtIndex(1), QStringLiteral("Two"));

    // The shown entry moved to another day while the window was open: Set renames nothing.
    f.tabs()->selectItemAtIndex(1);
    f.manager()->editSessionAction();
    QVERIFY(f.manager()->currentEntry()->changeEntryDateToDate(QDate(2012, 7, 20), true));
    f.manager()->newSessionTitleField()->setText(QStringLiteral("Renamed"));
    f.manager()->newSessionCreateButton()->click();
    QVERIFY(!f.manager()->newSessionWindow()->isVisible());
    QCOMPARE(f.manager()->currentEntry()->titleOfSessionAtIndex(1), QStringLiteral("Four"));
    QCOMPARE(f.tabs()->labelAtIndex(1), QStringLiteral("Four"));
    QVERIFY(!f.marked());

    // The rename is for the session the window was opened for, whichever tab is selected at Set.
    f.manager()->editSessionAction();
    // Session 0 is selected when Set is pressed, but the window was opened with session 1
    // selected, so "Four" becomes "Evening" and "Three" stays.
    f.tabs()->selectItemAtIndex(0);
    f.manager()->newSessionTitleField()->setText(QStringLiteral("Evening"));
    f.manager()->newSessionCreateButton()->click();
    QCOMPARE(f.tabs()->labelAtIndex(1), QStringLiteral("Evening"));
    QCOMPARE(f.tabs()->labelAtIndex(0), QStringLiteral("Three"));
}

void TestTWSessionCommands::deleteSession_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("answer"); // empty: no question is asked
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<int>("selected"); // after a delete the library selects the entry's row

    const QStringList three{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The test starts with the last tab, index 2, selected. Cancel leaves the tab that was asked
    // about selected, here 1, while an index out of range asks nothing and leaves tab 2 selected.
    QTest::newRow("cancel") << three << 1 << QStringLiteral("Cancel") << three << 1;
    QTest::newRow("delete the middle one") << three << 1 << QStringLiteral("Delete")
                                           << QStringList{QStringLiteral("a"), QStringLiteral("c")} << 0;
    QTest::newRow("delete session 0") << three << 0 << QStringLiteral("Delete")
                                      << QStringList{QStringLiteral("b"), QStringLiteral("c")} << 0;
    QTest::newRow("only session") << QStringList{QStringLiteral("a")} << 0 << QString()
                                  << QStringList{QStringLiteral("a")} << 0;
    QTest::newRow("out of range") << three << 3 << QString() << three << 2;
}

void TestTWSessionCommands::deleteSession()
{
    QFETCH(QStringList, texts);
    QFETCH(int, index);
    QFETCH(QString, answer);
    QFETCH(QStringList, remaining);
    QFETCH(int, selected);
    Fixture f;
    const auto entry = f.makeEntry(QDate(2012, 8, 1), texts);
    f.select(entry);
    // The last tab is selected and edited: what was typed is saved before anything is deleted.
    const int last = int(texts.size()) - 1;
    f.tabs()->selectItemAtIndex(last);
    f.type(last, QStringLiteral("+"));
    // The "+" belongs to the last session, which no row deletes. Deleting the middle one therefore
    // leaves "a" and "c+", and cancelling leaves "a", "b" and "c+".
    if (remaining.size() == texts.size())
        remaining[last] += QStringLiteral("+");
    else
        remaining.last() += QStringLiteral("+");
    // The names of the session files before the command: a delete must leave one file fewer, and
    // the other rows must leave the list as it is.
    const QStringList sessionFiles = QDir(entry->packagePath()).entryList({QStringLiteral("*.rtf")});

    PlAlertResponder alerts;
    if (!answer.isEmpty())
        alerts.queueButton(answer);
    f.twJournal()->deleteSessionAtIndex(index);

    if (answer.isEmpty()) {
        QCOMPARE(alerts.count(), 0);
    } else {
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(alerts.last().title, QStringLiteral("Delete Session?"));
        // The sessions have no titles of their own, so the question names them by position: index
        // 1 is asked about as "Session 2".
        QCOMPARE(
            alerts.last().message,
            QStringLiteral("Do you want to delete the session \"Session %1\"? You cannot undo this action.")
                .arg(index + 1));
        QCOMPARE(alerts.last().buttons.value(0), QStringLiteral("Cancel")); // the default
        QCOMPARE(alerts.last().style, PlAlert::Style::Critical);
    }
    QCOMPARE(f.tabs()->numberOfItems(), remaining.size());
    QCOMPARE(f.manager()->sessionDelegates().size(), remaining.size());
    // The first delegate must be the main one also after session 0 itself was deleted and another
    // session took its place.
    QCOMPARE(f.manager()->sessionDelegates().constFirst(), f.manager()->mainSessionDelegate());
    QCOMPARE(f.tabs()->selectedIndex(), selected);
    for (int i = 0; i < remaining.size(); ++i)
        QCOMPARE(f.shownText(i), remaining.at(i));

    if (answer == QLatin1String("Delete")) {
        QVERIFY(!f.marked());
        const auto stored = PFEntry::entryByReferencingFile(entry->packagePath());
        QCOMPARE(int(stored->sessions().size()), remaining.size());
        for (int i = 0; i < remaining.size(); ++i)
            QCOMPARE(f.storedText(entry->packagePath(), i), remaining.at(i));
        QCOMPARE(QDir(entry->packagePath()).entryList({QStringLiteral("*.rtf")}).size(),
                 sessionFiles.size() - 1);
    } else {
        QVERIFY(f.marked()); // nothing was saved or deleted
        QCOMPARE(QDir(entry->packagePath()).entryList({QStringLiteral("*.rtf")}), sessionFiles);
        // The file still holds the text without the "+", while the editor shows it with the "+":
        // the typing is kept but not yet written.
        QCOMPARE(f.storedText(entry->packagePath(), last), texts.at(last));
    }
}

// A delete saves the typed text first. When that save fails, the command must stop before it
// removes anything, either on disk or in the editor.
void TestTWSessionCommands::deleteSessionWhoseSaveFailsDeletesNothing()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2012, 8, 2), {"a", "b"});
    f.select(entry);
    f.type(0, QStringLiteral("+"));
    blockSessionFile(entry->packagePath());
    // Taken after the session file was blocked, so that the block is part of the state compared
    // and only changes made by the command can show up.
    const auto before = snapshot(entry->packagePath());

    PlAlertResponder alerts;
    // The answers are given in the order the alerts appear: first the question about deleting,
    // then the message that the save failed.
    alerts.queueButton(QStringLiteral("Delete"));
    alerts.queueButton(QStringLiteral("OK"));
    f.twJournal()->deleteSessionAtIndex(1);
    QCOMPARE(alertTitles(alerts), (QStringList{QStringLiteral("Delete Session?"), kCouldNotSave}));
    QCOMPARE(snapshot(entry->packagePath()), before);
    QCOMPARE(f.tabs()->numberOfItems(), 2);
    QCOMPARE(int(entry->sessions().size()), 2);
    QCOMPARE(f.shownText(0), QStringLiteral("a+"));
    // The typed text and the mark are both still there, so the edit is not lost and still counts
    // as unsaved.
    QVERIFY(f.marked());
}

void TestTWSessionCommands::sessionMenuItemsFollowTheShownEntry()
{
    Fixture f;
    const auto first = f.makeEntry(QDate(2012, 9, 1), {"a"});
    const auto second = f.makeEntry(QDate(2012, 9, 2), {"b"});
    QAction* newSession = menuItem(f, "newSessionMenuItem");
    QAction* rename = menuItem(f, "editSessionMenuItem");
    QAction* tabs = menuItem(f, "showTabsMenuItem");
    QVERIFY(newSession && rename && tabs);
    // Asks for the validity anew at each call, in the order new session, rename, tabs, so the same
    // lambda serves for all the states below.
    const auto enabled = [&] {
        return QList<bool>{PlCommands::isValid(newSession), PlCommands::isValid(rename),
                           PlCommands::isValid(tabs)};
    };

    f.twJournal()->clearTextViewForNewSelection(); // the title page
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
    f.select(first);
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));

    // The tabs item hides the strip and says so, and the choice is kept.
    QVERIFY(PlCommands::send(tabs));
    QVERIFY(!f.tabs()->isTabShown());
    QCOMPARE(tabs->text(), QStringLiteral("Show Session Tabs"));
    QVERIFY(defaults().boolForKey(TWAppDefaultsKeys::hideSessionTabs));
    QVERIFY(PlCommands::send(tabs));
    QVERIFY(f.tabs()->isTabShown());
    QCOMPARE(tabs->text(), QStringLiteral("Hide Session Tabs"));

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    f.twJournal()->displayMultipleEntries({first, second}, true);
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
    // Nothing to add a session to: the command does nothing.
    f.manager()->newSessionAction(nullptr);
    // The window is made on first use, so in this test it may not exist at all; null counts as not
    // shown.
    QVERIFY(!f.manager()->newSessionWindow() || !f.manager()->newSessionWindow()->isVisible());
}

void TestTWSessionCommands::tagPanelTakesItsRoomAndGivesItBack()
{
    Fixture f;
    QWidget* pane = f.twJournal()->entrySplitView()->parentWidget();
    QWidget* split = f.twJournal()->entrySplitView();
    // Lets pending layout work finish, so that the geometry kept here is the settled one that the
    // split view must return to.
    QTest::qWait(0);
    const QRect before = split->geometry();

    f.twJournal()->toggleTagPanelInView(pane);
    TWTagContainerView* panel = f.manager()->tagPanel();
    QVERIFY(panel);
    QCOMPARE(panel->panelMode(), 1);
    QCOMPARE(panel->parentWidget(), pane);
    // The panel takes the top 22 points of the split view's place. The split view's upper edge
    // moves down by 22 and its lower edge stays, which is what adjusted(0, 22, 0, 0) says. The
    // layout may do this later, hence the polling.
    QTRY_COMPARE(panel->geometry(), QRect(before.x(), before.y(), before.width(), 22));
    QCOMPARE(split->geometry(), before.adjusted(0, 22, 0, 0));

    f.twJournal()->toggleTagPanelInView(pane);
    QVERIFY(!f.manager()->tagPanel());
    QTRY_COMPARE(split->geometry(), before);

    // A view without a layout: its first child gives up and gets back the same 22 points.
    QWidget bare;
    bare.resize(400, 300);
    // The child is declared after its parent, so it is destroyed first and takes itself out of the
    // parent. In the other order the parent would try to delete an object on the stack.
    QWidget child(&bare);
    child.setGeometry(0, 0, 400, 300);
    f.manager()->toggleTagPanelInView(&bare);
    // Here no layout is involved, so the geometry is checked at once: 300 - 22 = 278 high,
    // starting at 22.
    QCOMPARE(child.geometry(), QRect(0, 22, 400, 278));
    QCOMPARE(f.manager()->tagPanel()->geometry().height(), 22);
    f.manager()->toggleTagPanelInView(&bare);
    QCOMPARE(child.geometry(), QRect(0, 0, 400, 300));
}

void TestTWSessionCommands::tagClicksTagTheShownEntryOnly()
{
    Fixture f;
    // The journals folder's tag store starts with its four starter tags, 1001 to 1004.
    defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    TWTagManager* tags = TWTagManager::sharedManager();
    // The tags are read again after the directory was set, so that they come from this test's
    // folder. The IDs checked next are used for the buttons below.
    tags->reloadTags();
    QCOMPARE(tags->tagIDs(), (QList<qint64>{1001, 1002, 1003, 1004}));
    const qint64 travel = 1001;
    const qint64 work = 1002;
    const auto tagged = f.makeEntry(QDate(2012, 10, 1), {"a"});
    // The tag is given through an entry object looked up by path, so selecting the entry later
    // must show what was stored for it.
    PFEntry::entryByReferencingFile(tagged->packagePath())->addEntryTags({work});
    const auto plain = f.makeEntry(QDate(2012, 10, 2), {"b"});

    f.twJournal()->toggleTagPanelInView(f.twJournal()->entrySplitView()->parentWidget());
    TWTagContainerView* panel = f.manager()->tagPanel();
    // Searches the panel's buttons at each call and gives null when no button has the tag; the
    // check below makes sure both are found before their states are read.
    const auto button = [panel](qint64 tag) -> TWTagButton* {
        for (TWTagButton* candidate : panel->buttons())
            if (candidate->tag() == tag)
                return candidate;
        return nullptr;
    };
    QVERIFY(button(travel) && button(work));
    QCOMPARE(panel->buttons().size(), 4);
    // The states come in the order travel, work. After a select, 1 means that the shown entry has
    // the tag and -1 that it lacks it.
    const auto states = [&] { return QList<int>{button(travel)->state(), button(work)->state()}; };

    // The title page: a click only puts the button back to mixed.
    f.twJournal()->clearTextViewForNewSelection();
    QCOMPARE(states(), (QList<int>{-1, -1}));
    const auto before = snapshot(f.journal());
    button(travel)->performClick();
    QCOMPARE(states(), (QList<int>{-1, -1}));
    QCOMPARE(snapshot(f.journal()), before);

    // Each shown entry shows its own tags.
    f.select(tagged);
    QCOMPARE(states(), (QList<int>{-1, 1}));
    f.select(plain);
    QCOMPARE(states(), (QList<int>{-1, -1}));

    // A click tags the shown entry at once; another click takes the tag away.
    button(travel)->performClick();
    QCOMPARE(states(), (QList<int>{1, -1}));
    QCOMPARE(PFEntry::entryByReferencingFile(plain->packagePath())->entryTags(), QList<qint64>{travel});
    // The tag was written by the click itself, so the entry has nothing left to save.
    QVERIFY(!f.marked());
    button(travel)->performClick();
    QCOMPARE(PFEntry::entryByReferencingFile(plain->packagePath())->entryTags(), QList<qint64>{});
    QCOMPARE(PFEntry::entryByReferencingFile(tagged->packagePath())->entryTags(), QList<qint64>{work});

    // A tag that cannot be written: the entry and its button keep what they had, and the user is told.
    const QString info = QDir(plain->packagePath()).filePath(QStringLiteral("_pf_entry_info.plist"));
    QVERIFY(QFile::exists(info));
    const QByteArray infoBytes = fileBytes(info);
    QVERIFY(QFile::remove(info));
    // A directory in the place of the file keeps the tags from being written there. The bytes read
    // before are put back afterwards, so the entry can be read again for the last check.
    QVERIFY(QDir().mkdir(info));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    button(travel)->performClick();
    QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Tags Not Saved")});
    QCOMPARE(states(), (QList<int>{-1, -1}));
    QVERIFY(QDir().rmdir(info));
    QVERIFY(PlFileUtil::writeFileAtomically(info, infoBytes));
    QCOMPARE(PFEntry::entryByReferencingFile(plain->packagePath())->entryTags(), QList<qint64>{});

    // A tag made elsewhere reaches the panel when the library says the tags changed.
    tags->addNewTagWithName(QStringLiteral("Home"), Qt::green);
    f.twJournal()->entryTagsDidChange();
    // The four starter tags and "Home" make five buttons. The panel pointer is the one from
    // before, so the open panel was updated and not replaced.
    QCOMPARE(panel->buttons().size(), 5);
}

// The moc output is included after this line because the Q_OBJECT class is declared in this source
// file and not in a header.
PENLOFT_TEST_MAIN(TestTWSessionCommands)
#include "tst_twsessioncommands.moc"
