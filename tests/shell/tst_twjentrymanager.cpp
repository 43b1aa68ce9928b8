// The entry manager's display states: one entry as tabs, the title page, several entries.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlLog.h"
#include "PlLongTextLayout.h"
#include "PlUserName.h"
#include "ScalingScrollView.h"
#include "TWAppDefaultsKeys.h"
#include "TWSpellChecker.h"
#include "TWTitleUtil.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

using namespace EditorTest;

class TestTWJEntryManager : public QObject
{
    Q_OBJECT

private slots:
    void tabsShrinkFromTheEndAndANewSessionGetsItsOwnTab();
    void aLongSessionIsLaidOutAtOneWidth();
    void aLongSessionIsTypedIntoAndSavedWhileItIsLaidOut();
    void marksAreDrawnWithoutLayingTheTextOut_data();
    void marksAreDrawnWithoutLayingTheTextOut();
    void untitledSessionTabShowsTheFullDate();
    void entryWithoutSessionsKeepsAnEmptyReadOnlyFirstTab();
    void sessionIndexOutOfRangeSelectsTheFirstTab();
    void titlePage_data();
    void titlePage();
    void hiddenSessionTabsStayHiddenForAnEntry();
    void typingInAMultipleSelectionIsNeverWritten();
    void multipleSelectionWarningAndItsSuppressionBox();
    void multipleSelectionJoinsTheFirstSessions_data();
    void multipleSelectionJoinsTheFirstSessions();
    void saveHandsOverOnlyTheFirstSessionsAndStampsEditedOnes();
};

// A long session is laid out once, at one width. While the layout runs it reports the height of
// what it has laid out so far; a scroll bar shown when needed that came and went with those
// reports changed the text's width each time, and the text was laid out again from the top, the
// whole of it at once under the resize: the program froze. Zooming out in a tall window, where
// what is laid out at first is shorter than the view, set it going.
void TestTWJEntryManager::aLongSessionIsLaidOutAtOneWidth()
{
    Fixture f;
    f.window()->resize(900, 1400);
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("Paragraph %1 of a long session, long enough to wrap over several lines. ")
                    .arg(i)
                    .repeated(8) +
                QLatin1Char('\n');
    const auto entry = f.makeEntry(QDate(2008, 3, 7), {text});
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    f.twJournal()->displayEntry(entry, 0, true);
    TWEntryView* view = f.view(0);
    QTextDocument* document = view->document();
    ScalingScrollView* scrollView = nullptr;
    for (QWidget* up = view; up && !scrollView; up = up->parentWidget())
        scrollView = qobject_cast<ScalingScrollView*>(up);
    QVERIFY(scrollView);
    scrollView->setScaleFactor(0.5, false);
    const qreal width = document->textWidth();
    QCOMPARE(width, std::floor(view->viewport()->width() / 0.5));

    // The bar's coming or going changes the view's width, which lays the text out again from the
    // top. After the second change the bar is held, so that a view that would never settle still
    // lets the test end.
    struct WidthWatcher : QObject
    {
        QAbstractScrollArea* view = nullptr;
        int changes = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::Resize)
                return false;
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->oldSize().width() != resize->size().width() && ++changes == 2)
                view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            return false;
        }
    } watcher;
    watcher.view = view;
    view->viewport()->installEventFilter(&watcher);
    QTRY_VERIFY_WITH_TIMEOUT(document->lastBlock().layout()->lineCount() > 0, 30000);
    QCOMPARE(watcher.changes, 0);
    QCOMPARE(document->textWidth(), width);
}

// A session of more lines than Qt's own layout handles (a book pasted in) is shown at once and
// laid out between events: a click and typing at its top go in while the rest is still being
// laid out, Ctrl+S writes the whole text with the typing, and the layout then reaches the end.
void TestTWJEntryManager::aLongSessionIsTypedIntoAndSavedWhileItIsLaidOut()
{
    Fixture f;
    QString text;
    for (int i = 0; i < 120000; ++i)
        text += QStringLiteral("Line %1 of a long session\n").arg(i);
    text += QStringLiteral("The last line");
    const auto entry = f.makeEntry(QDate(2008, 3, 9), {text});
    f.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window()));
    f.select(entry);
    TWEntryView* view = f.view(0);
    QVERIFY(view);
    auto* layout = qobject_cast<PlLongTextLayout*>(view->document()->documentLayout());
    QVERIFY(layout);
    QVERIFY(!layout->isLaidOut());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(QApplication::focusWidget(), view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Begun. "));
    QVERIFY(!layout->isLaidOut());
    QAction* save = f.window()->findChild<QAction*>(QStringLiteral("saveEntryMenuItem"));
    QVERIFY(save);
    QTRY_VERIFY(save->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!f.marked());
    const QString stored = f.storedText(entry->packagePath(), 0);
    QVERIFY(stored.startsWith(QStringLiteral("Begun. Line 0 of a long session\nLine 1 of")));
    QVERIFY(stored.endsWith(QStringLiteral("Line 119999 of a long session\nThe last line")));
    QCOMPARE(stored.size(), text.size() + 7);

    QTRY_VERIFY_WITH_TIMEOUT(layout->isLaidOut(), 60000);
    QScrollBar* bar = view->verticalScrollBar();
    QCOMPARE(bar->maximum() + bar->pageStep(), qCeil(layout->documentSize().height()));
}

void TestTWJEntryManager::marksAreDrawnWithoutLayingTheTextOut_data()
{
    QTest::addColumn<bool>("spelling");
    QTest::newRow("links in the standard look") << false;
    QTest::newRow("misspelt words") << true;
}

// Links in the standard look and misspelt words are drawn over the paragraphs shown, as they are
// drawn, and the document and its layout stay as they are. Marking them over the whole text once
// it was shown laid a long session out whole at once when its last paragraph had a mark.
void TestTWJEntryManager::marksAreDrawnWithoutLayingTheTextOut()
{
    QFETCH(bool, spelling);
    if (spelling && !TWSpellChecker::sharedSpellChecker().hasDictionary())
        QSKIP("no spelling dictionary on this machine");
    Fixture f;
    PlCharAttributes link;
    link.link = QStringLiteral("http://example.com/");
    const QString marked = spelling ? QStringLiteral("wrnogly") : QStringLiteral("linked");
    PlAttributedString text;
    const auto markedParagraph = [&] {
        text.append(QStringLiteral("A paragraph with a "));
        text.append(marked, spelling ? PlCharAttributes() : link);
        text.append(QStringLiteral(" word in it.\n"));
    };
    markedParagraph();
    for (int i = 0; i < 20000; ++i)
        text.append(
            QStringLiteral("The water moved slowly past the old mill where we stopped for coffee.\n"));
    markedParagraph();
    auto made = PFEntry::entryWithDate(QDate(2008, 3, 8), f.journal(), QStringLiteral("Session 1"));
    made->setData(QVariant::fromValue(text), 0);
    QVERIFY(made->saveEntryData());
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    defaults().setInteger(spelling ? 1 : 0, TWDefaultsKeys::hyperlinksColourCoded);
    f.twJournal()->displayEntry(PFEntry::entryByReferencingFile(made->packagePath()), 0, true);
    TWEntryView* view = f.view(0);
    view->setSwitchOn(TWEntryView::ContinuousSpellChecking, spelling);
    QTextDocument* document = view->document();

    // What the showing left queued runs and the view draws; the end of the text is still to be
    // laid out, and no paragraph carries formats of the view's.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    const QImage drawn = view->viewport()->grab().toImage();
    QCOMPARE(document->lastBlock().layout()->lineCount(), 0);
    QVERIFY(document->firstBlock().layout()->formats().isEmpty());

    // The marked word is drawn blue, or underlined in red.
    QTextCursor cursor(document);
    cursor.setPosition(int(QStringLiteral("A paragraph with a ").size()));
    const QRect start = view->cursorRect(cursor);
    cursor.setPosition(cursor.position() + int(marked.size()));
    const QRect word = start.united(view->cursorRect(cursor)).adjusted(0, 0, 0, 6);
    int markPixels = 0;
    for (int y = word.top(); y <= word.bottom(); ++y) {
        for (int x = word.left(); x <= word.right(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            const bool blue = pixel.blue() > pixel.red() + 60 && pixel.blue() > pixel.green() + 60;
            const bool red = pixel.red() > pixel.green() + 60 && pixel.red() > pixel.blue() + 60;
            markPixels += (spelling ? red : blue) ? 1 : 0;
        }
    }
    QVERIFY2(markPixels > 3, qPrintable(QString::number(markPixels)));
}

void TestTWJEntryManager::tabsShrinkFromTheEndAndANewSessionGetsItsOwnTab()
{
    Fixture f;
    const auto five = f.makeEntry(QDate(2008, 3, 5), {"a", "b", "c", "d", "e"});
    const auto three = f.makeEntry(QDate(2008, 3, 6), {"one", "two", "three"});

    f.twJournal()->displayEntry(five, 0, true);
    QCOMPARE(f.tabs()->numberOfItems(), 5);
    QCOMPARE(f.manager()->sessionDelegates().size(), 5);
    const QList<TWJSessionDelegate*> before = f.manager()->sessionDelegates();
    TWEntryView* secondView = f.view(1);

    f.twJournal()->displayEntry(three, 0, false);
    QCOMPARE(f.tabs()->numberOfItems(), 3);
    QCOMPARE(f.manager()->sessionDelegates(), before.mid(0, 3));
    QCOMPARE(f.manager()->sessionDelegates().constFirst(), f.manager()->mainSessionDelegate());
    QCOMPARE(f.view(1), secondView); // surviving tabs keep their views
    QCOMPARE(f.shownText(2), QStringLiteral("three"));
    QCOMPARE(f.tabs()->labelAtIndex(2), QStringLiteral("Session 3"));

    // A session added to the shown entry: only the new tab is loaded, the others keep what they show.
    f.type(1, QStringLiteral(" typed"));
    three->addSessionWithTitle(QStringLiteral("Evening"), QVariant::fromValue(text(QStringLiteral("four"))));
    f.twJournal()->displayNewSessionInCurrentEntry();
    QCOMPARE(f.tabs()->numberOfItems(), 4);
    QCOMPARE(f.tabs()->labelAtIndex(3), QStringLiteral("Evening"));
    QCOMPARE(f.shownText(3), QStringLiteral("four"));
    QCOMPARE(f.shownText(1), QStringLiteral("two typed"));
    QCOMPARE(f.tabs()->selectedIndex(), 3);
}

void TestTWJEntryManager::untitledSessionTabShowsTheFullDate()
{
    Fixture f;
    const QDate day(2009, 11, 27);
    const auto entry = f.makeEntry(day, {"x", "y"}, {QString(), QStringLiteral("Named")});
    f.twJournal()->displayEntry(entry, 0, true);
    const QString label = f.tabs()->labelAtIndex(0);
    QCOMPARE(label, QLocale().toString(day, QLocale::LongFormat));
    QVERIFY2(label.contains(QLocale().dayName(day.dayOfWeek())), qPrintable(label));
    QCOMPARE(f.tabs()->labelAtIndex(1), QStringLiteral("Named"));
}

void TestTWJEntryManager::entryWithoutSessionsKeepsAnEmptyReadOnlyFirstTab()
{
    Fixture f;
    const auto two = f.makeEntry(QDate(2010, 1, 1), {"first", "second"});
    f.twJournal()->displayEntry(two, 1, true);

    std::shared_ptr<PFEntry> empty =
        PFEntry::entryWithPath(f.journal() + QStringLiteral("/2010/January/02 Saturday.pfentry"));
    empty->setIsDataLoaded(true);
    f.twJournal()->displayEntry(empty, 0, false);
    QCOMPARE(f.tabs()->numberOfItems(), 1);
    QCOMPARE(f.manager()->sessionDelegates(), {f.manager()->mainSessionDelegate()});
    QVERIFY(f.shownText(0).isEmpty()); // never the text shown before
    QVERIFY(f.view(0)->isReadOnly());
}

void TestTWJEntryManager::sessionIndexOutOfRangeSelectsTheFirstTab()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2010, 2, 1), {"a", "b"});
    PlLog::Capture log;
    f.twJournal()->displayEntry(entry, 7, true);
    QCOMPARE(f.tabs()->selectedIndex(), 0);
    QVERIFY(!log.contains(QStringLiteral("outside")));
}

void TestTWJEntryManager::titlePage_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("no title page file") << false;
    QTest::newRow("an old .jnts file") << true;
}

void TestTWJEntryManager::titlePage()
{
    QFETCH(bool, oldFile);
    Fixture f;
    const QString jnts = QDir(f.journal()).filePath(TWTitleUtil::oldTitlePageFileName);
    if (oldFile) {
        QFile file(jnts);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PlArchive::archivedData(PlAttributedString(QStringLiteral("My own page"))));
    }
    const auto entry = f.makeEntry(QDate(2010, 3, 1), {"a", "b", "c"});
    f.twJournal()->displayEntry(entry, 2, true);

    f.twJournal()->clearTextViewForNewSelection();
    QVERIFY(!f.manager()->currentEntry());
    QCOMPARE(f.tabs()->numberOfItems(), 1);
    QVERIFY(!f.tabs()->isTabShown());
    QVERIFY(!defaults().boolForKey(TWAppDefaultsKeys::hideSessionTabs));
    QCOMPARE(f.tabs()->labelAtIndex(0), QStringLiteral("My Journal"));
    TWEntryView* view = f.view(0);
    QVERIFY(view->isReadOnly());
    QVERIFY(!view->delegate());
    QVERIFY(!view->document()->isUndoRedoEnabled());
    QVERIFY(f.shownText(0).startsWith(PlUserName::fullUserName() + QStringLiteral("'s Penloft")));
    QCOMPARE(f.shownText(0).contains(QStringLiteral("My own page")), oldFile);
    QCOMPARE(QFileInfo::exists(jnts), false);
    QCOMPARE(QFileInfo::exists(QDir(f.journal()).filePath(TWTitleUtil::titlePageFileName)), oldFile);
    QVERIFY(!f.marked());

    // The next entry shown is editable again, with its undo stack back.
    f.twJournal()->displayEntry(entry, 0, true);
    QVERIFY(!f.view(0)->isReadOnly());
    QVERIFY(f.view(0)->document()->isUndoRedoEnabled());
    QCOMPARE(f.shownText(0), QStringLiteral("a"));
    QVERIFY(f.tabs()->isTabShown());
}

void TestTWJEntryManager::hiddenSessionTabsStayHiddenForAnEntry()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2010, 4, 1), {"a", "b"});
    // The title page hides the strip without touching the key; an entry shows it again unless
    // the key says hidden.
    f.twJournal()->clearTextViewForNewSelection();
    defaults().setBool(true, TWAppDefaultsKeys::hideSessionTabs);
    f.twJournal()->displayEntry(entry, 0, true);
    QVERIFY(!f.tabs()->isTabShown());
    defaults().setBool(false, TWAppDefaultsKeys::hideSessionTabs);
    f.twJournal()->displayEntry(entry, 1, false);
    QVERIFY(f.tabs()->isTabShown());
}

void TestTWJEntryManager::typingInAMultipleSelectionIsNeverWritten()
{
    Fixture f;
    PlAlertResponder alerts;
    defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    const auto first = f.makeEntry(QDate(2011, 5, 1), {"first day"});
    const auto second = f.makeEntry(QDate(2011, 5, 2), {"second day"});
    f.twJournal()->displayEntry(first, 0, true);
    f.twJournal()->displayMultipleEntries({first, second}, true);
    QCOMPARE(f.shownText(0), QStringLiteral("first day\nsecond day\n"));
    const auto before = snapshot(f.root());

    // Editable, but nobody listens: no mark, nothing saved, even with constant autosave.
    defaults().setBool(true, TWDefaultsKeys::autosaveEntries);
    defaults().setBool(true, TWDefaultsKeys::autosaveEntriesConstant);
    QVERIFY(!f.view(0)->isReadOnly());
    f.type(0, QStringLiteral("lost words"));
    QVERIFY(f.shownText(0).endsWith(QStringLiteral("lost words")));
    QVERIFY(!f.marked());
    QVERIFY(f.twJournal()->checkAndSaveIfNeeded());
    QVERIFY(!f.twJournal()->saveEntryPrompted(false, false)); // no current entry
    QCOMPARE(snapshot(f.root()), before);
    QCOMPARE(alerts.count(), 0);

    // Back to one entry: the controllers listen again.
    f.select(second);
    f.type(0, QStringLiteral("!"));
    QCOMPARE(f.storedText(second->packagePath(), 0), QStringLiteral("second day!"));
}

void TestTWJEntryManager::multipleSelectionWarningAndItsSuppressionBox()
{
    Fixture f;
    const auto first = f.makeEntry(QDate(2011, 6, 1), {"a"});
    const auto second = f.makeEntry(QDate(2011, 6, 2), {"b"});
    PlAlertResponder alerts;
    PlLog::Capture log;
    alerts.queueButton(QStringLiteral("OK"), false);
    f.twJournal()->displayMultipleEntries({first, second}, true);
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Multiple Entries Selected"));
    QVERIFY(alerts.last().showsSuppressionButton);
    QVERIFY(log.contains(QStringLiteral("[[alert suppressionButton] state] = 0")));
    QVERIFY(!defaults().boolForKey(TWAppDefaultsKeys::suppressMultiSelectionWarning));

    alerts.queueButton(QStringLiteral("OK"), true);
    f.twJournal()->displayMultipleEntries({second, first}, false);
    QVERIFY(log.contains(QStringLiteral("[[alert suppressionButton] state] = 1")));
    QVERIFY(defaults().boolForKey(TWAppDefaultsKeys::suppressMultiSelectionWarning));

    f.twJournal()->displayMultipleEntries({first, second}, false);
    QCOMPARE(alerts.count(), 2);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWJEntryManager::multipleSelectionJoinsTheFirstSessions_data()
{
    QTest::addColumn<bool>("includeSessions");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first sessions") << false << QStringLiteral("a1\nb1\n");
    QTest::newRow("every session") << true << QStringLiteral("a1\na2\nb1\n");
}

void TestTWJEntryManager::multipleSelectionJoinsTheFirstSessions()
{
    QFETCH(bool, includeSessions);
    QFETCH(QString, expected);
    Fixture f;
    defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    defaults().setBool(includeSessions, TWAppDefaultsKeys::multipleSelectionIncludeSessions);
    const auto a = f.makeEntry(QDate(2011, 7, 1), {"a1", "a2"});
    const auto b = f.makeEntry(QDate(2011, 7, 2), {"b1"});
    f.twJournal()->displayMultipleEntries({a, b}, true);
    QCOMPARE(f.shownText(0), expected);
    QVERIFY(!f.tabs()->isTabShown());
    // Each entry is let go once its text is taken.
    QVERIFY(!a->isDataLoaded());
    QVERIFY(!a->sessions().constFirst().contains(QStringLiteral("data")));
}

void TestTWJEntryManager::saveHandsOverOnlyTheFirstSessionsAndStampsEditedOnes()
{
    Fixture f;
    const auto five = f.makeEntry(QDate(2012, 1, 1), {"a", "b", "c", "d", "e"});
    const auto two = f.makeEntry(QDate(2012, 1, 2), {"one", "two"});
    f.twJournal()->displayEntry(five, 0, true);
    // Five controllers exist while the next entry is built: shrink first, then edit.
    f.twJournal()->displayEntry(two, 0, false);
    const double before = two->timeLastUpdatedOfSessionAtIndex(0);
    f.type(1, QStringLiteral(" more"));
    QVERIFY(f.manager()->saveCurrentEntry());
    QCOMPARE(two->sessions().size(), 2);
    QCOMPARE(f.storedText(two->packagePath(), 1), QStringLiteral("two more"));
    const auto reread = PFEntry::entryByReferencingFile(two->packagePath());
    QCOMPARE(reread->timeLastUpdatedOfSessionAtIndex(0), before);
    QVERIFY(reread->timeLastUpdatedOfSessionAtIndex(1) > before);
}

PENLOFT_TEST_MAIN(TestTWJEntryManager)
#include "tst_twjentrymanager.moc"
