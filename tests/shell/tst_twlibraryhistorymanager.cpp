/*
 * Drives the entry history of the main window's library and checks what it lists, where its
 * position stands and which steps it allows. A test creates a Fixture, lets makeEntries write
 * entries and reload the library, then calls show to select them, and each selection goes into the
 * history. The results are read back through names, menuNames, steps, shownName and
 * historyCounter. The counter indexes the list from its newest item: 0 is the top, a step back
 * raises it, and it is -1 once the history is cleared. Entries must be made before they are shown,
 * because show looks them up by index in the shared m_entries.
 */
#include "EditorTestSupport.h"
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlCommands.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWKOutlineView.h"
#include "TWLibraryHistoryManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QMenu>

using EditorTest::Fixture;

namespace {

// "My Journal 2004 March 05 Friday" for 5 March 2004.
QString nameOf(const QDate& day, const QString& journal = QStringLiteral("My Journal"))
{
    // A fixed English locale keeps the expected month and weekday names the same on a machine set
    // to another language.
    const QLocale english(QLocale::English);
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(journal)
        .arg(day.year())
        .arg(english.monthName(day.month()))
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(english.dayName(day.dayOfWeek()));
}

} // namespace

// The entry history through the real main window, library and editor: the list and its menu,
// the steps, the choices from the menu, clearing, and a step the editor refuses.
class TestTWLibraryHistoryManager : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void showingAnEntryPutsItOnTopOnce();
    void eleventhDropsTheOldestAndALoweredMaximumOnlyOnePerAddition();
    void stepsChoicesAndANewEntryOnTop();
    void refusedStepKeepsThePosition();
    void missingEntryIsNotOpenedAndStays();
    void backPassesADeletedEntry();
    void phoneAndComputerJournalsOfOneTitleShareAName();
    void clearingKeepsFixedItemsAndMaximumAndStopsTheButtons();
    void ampersandInAJournalTitle();

private:
    // Entries on the days 1 to `count` of March 2004, each shown once through the library.
    void makeEntries(Fixture& f, int count);
    // The index counts from 0, so show(f, 2) selects the entry of 3 March.
    void show(Fixture& f, int index)
    {
        QVERIFY(f.library()->selectEntryAtPath(m_entries.at(index)->packagePath()));
    }
    TWLibraryHistoryManager* history(Fixture& f) const { return f.nib()->historyManager(); }
    QStringList names(Fixture& f) const;
    QStringList menuNames(Fixture& f) const;
    QString shownName(Fixture& f) const
    {
        // Takes the name from the entry open in the editor, not from the history, so a moved
        // position and an opened entry can be checked apart. With no entry open the result is a
        // null string, which equals no name from nameOf.
        const std::shared_ptr<PFEntry> entry = f.manager()->currentEntry();
        return entry ? TWLibraryHistoryManager::displayNameForPath(entry->packagePath()) : QString();
    }
    // Whether the back and forward buttons, and their menu items, can step.
    QPair<bool, bool> steps(Fixture& f) const;

    // Index n holds the entry of day n + 1, as long as a test calls makeEntries once.
    QList<std::shared_ptr<PFEntry>> m_entries;
};

void TestTWLibraryHistoryManager::init()
{
    // Qt Test calls init before each test function on the same object. Without the clearing, index
    // 0 would still be an entry made for an earlier test's fixture.
    m_entries.clear();
}

void TestTWLibraryHistoryManager::makeEntries(Fixture& f, int count)
{
    for (int day = 1; day <= count; ++day)
        m_entries.append(f.makeEntry(QDate(2004, 3, day), {QStringLiteral("day %1").arg(day)}));
    // Reloading after the last entry is made lets one reading of the root take in all of them.
    // Nothing is selected by this function itself; tests do that through show.
    f.library()->reloadLibraryFromRootPath(f.root());
}

QStringList TestTWLibraryHistoryManager::names(Fixture& f) const
{
    // Keeps the manager's own order, newest first, so first() is the top item and last() the next
    // to be dropped.
    QStringList list;
    for (const QVariant& item : history(f)->historyItems())
        list.append(item.toMap().value(QStringLiteral("displayName")).toString());
    return list;
}

QStringList TestTWLibraryHistoryManager::menuNames(Fixture& f) const
{
    // These are the raw action texts, in which an "&" of a journal title appears doubled, so they
    // equal names() only for titles without one.
    QStringList list;
    for (QAction* item : history(f)->historyMenuItems())
        list.append(item->text());
    return list;
}

// Returns the state of the two buttons, back first. If a menu item disagrees with its button, both
// values are inverted: with back on, forward off and the back item disabled, the result is (false,
// true), so a test expecting the buttons' real state fails.
QPair<bool, bool> TestTWLibraryHistoryManager::steps(Fixture& f) const
{
    TWLibraryHistoryManager* manager = history(f);
    const bool back = manager->navigateBackButton()->isEnabled();
    const bool forward = manager->navigateForwardButton()->isEnabled();
    // The menu items follow their buttons.
    if (PlCommands::isValid(manager->navigateBackMenuItem()) != back ||
        PlCommands::isValid(manager->navigateForwardMenuItem()) != forward)
        return {!back, !forward};
    return {back, forward};
}

void TestTWLibraryHistoryManager::showingAnEntryPutsItOnTopOnce()
{
    Fixture f;
    QVERIFY(!EditorTest::defaults().objectForKey(TWAppDefaultsKeys::entriesHistory).isValid());
    QVERIFY(menuNames(f).isEmpty());
    QCOMPARE(steps(f), qMakePair(false, false));
    makeEntries(f, 3);
    // The list grows as 1; 2, 1; 3, 2, 1. Showing day 1 again moves it up instead of adding it
    // twice, which leaves 1, 3, 2.
    for (int index : {0, 1, 2, 0})
        show(f, index);
    // The maximum was not stored when the test began; by now the default of 10 is there, as a
    // string.
    QCOMPARE(EditorTest::defaults()
                 .dictionaryForKey(TWAppDefaultsKeys::entriesHistory)
                 .value(TWAppDefaultsKeys::numberOfHistoryItems),
             QVariant(QStringLiteral("10")));
    const QStringList expected{nameOf({2004, 3, 1}), nameOf({2004, 3, 3}), nameOf({2004, 3, 2})};
    QCOMPARE(names(f), expected);
    QCOMPARE(menuNames(f), expected);
    QCOMPARE(history(f)->historyItems().first().toMap().value(QStringLiteral("fullPath")).toString(),
             m_entries.at(0)->packagePath());
    QCOMPARE(history(f)->historyCounter(), 0);
    QCOMPARE(steps(f), qMakePair(true, false));
    // The menu keeps its fixed items around the history.
    QCOMPARE(history(f)->historyMenu()->actions().size(), 3 + 3 + 2);
}

void TestTWLibraryHistoryManager::eleventhDropsTheOldestAndALoweredMaximumOnlyOnePerAddition()
{
    Fixture f;
    makeEntries(f, 14);
    // Days 1 to 11 are shown with a maximum of 10, so day 1 falls off and day 2 becomes the last
    // item.
    for (int index = 0; index < 11; ++index)
        show(f, index);
    QCOMPARE(names(f).size(), 10);
    QCOMPARE(names(f).last(), nameOf({2004, 3, 2}));
    QCOMPARE(menuNames(f), names(f));

    // The maximum lowered to 7: each addition still drops only one item.
    QVariantMap stored = EditorTest::defaults().dictionaryForKey(TWAppDefaultsKeys::entriesHistory);
    // The maximum shares its dictionary with other history data, so the stored dictionary is read,
    // changed and written back whole.
    stored.insert(TWAppDefaultsKeys::numberOfHistoryItems, QStringLiteral("7"));
    EditorTest::defaults().setObject(stored, TWAppDefaultsKeys::entriesHistory);
    // Day 12 makes eleven items and one is dropped, leaving ten although the maximum is now 7.
    show(f, 11);
    QCOMPARE(names(f).size(), 10);
    // Index 5 is day 6. Moving it up keeps the count at ten, then one drop leaves nine.
    show(f, 5); // already listed: moves up, and one goes
    QCOMPARE(names(f).size(), 9);
    QCOMPARE(menuNames(f), names(f));
    QCOMPARE(EditorTest::defaults()
                 .dictionaryForKey(TWAppDefaultsKeys::entriesHistory)
                 .value(TWAppDefaultsKeys::numberOfHistoryItems),
             QVariant(QStringLiteral("7")));
}

void TestTWLibraryHistoryManager::stepsChoicesAndANewEntryOnTop()
{
    Fixture f;
    makeEntries(f, 4);
    for (int index : {0, 1, 2})
        show(f, index); // A, B, C
    // The order before any step, C, B, A, kept to show that steps and menu choices leave it alone.
    const QStringList list = names(f);
    TWLibraryHistoryManager* manager = history(f);

    manager->navigateBackButton()->click();
    QCOMPARE(shownName(f), nameOf({2004, 3, 2}));
    manager->navigateBackButton()->click();
    QCOMPARE(shownName(f), nameOf({2004, 3, 1}));
    QCOMPARE(manager->historyCounter(), 2);
    QCOMPARE(steps(f), qMakePair(false, true));
    // A third step back passes the end: nothing moves, nothing opens.
    manager->navigateOneStep(TWLibraryHistoryManager::backTag);
    QCOMPARE(manager->historyCounter(), 2);
    QCOMPARE(shownName(f), nameOf({2004, 3, 1}));
    manager->navigateForwardButton()->click();
    QCOMPARE(shownName(f), nameOf({2004, 3, 2}));
    QCOMPARE(manager->historyCounter(), 1);
    QCOMPARE(names(f), list); // jumps do not reorder

    // The third item chosen from the menu: the buttons follow at once.
    manager->historyMenuItems().at(2)->trigger();
    // The position equals the index of the chosen menu item. Index 2 is the oldest of three, so
    // only forward remains.
    QCOMPARE(manager->historyCounter(), 2);
    QCOMPARE(shownName(f), nameOf({2004, 3, 1}));
    QCOMPARE(steps(f), qMakePair(false, true));
    QCOMPARE(names(f), list);

    // A newly shown entry goes on top and the position is back at it.
    show(f, 3);
    QCOMPARE(names(f).first(), nameOf({2004, 3, 4}));
    QCOMPARE(manager->historyCounter(), 0);
    QCOMPARE(steps(f), qMakePair(true, false));
}

void TestTWLibraryHistoryManager::refusedStepKeepsThePosition()
{
    Fixture f;
    makeEntries(f, 2);
    show(f, 0);
    show(f, 1);
    f.type(0, QStringLiteral(" typed"));
    // Makes the save of the typed text fail, so the step cannot leave the second day's entry.
    EditorTest::blockSessionFile(m_entries.at(1)->packagePath());
    PlAlertResponder alerts;
    // The answers are queued before the click because the alerts come up while the click is being
    // handled: "Save" answers the question, "OK" closes the report of the failed save.
    alerts.queueButton(QStringLiteral("Save"));
    alerts.queueButton(QStringLiteral("OK"));
    history(f)->navigateBackButton()->click();
    QCOMPARE(EditorTest::alertTitles(alerts),
             (QStringList{EditorTest::kQuestion, EditorTest::kCouldNotSave}));
    // A completed step would have given 1. The position stays at 0 and the typed text is still in
    // the editor.
    QCOMPARE(history(f)->historyCounter(), 0);
    QCOMPARE(steps(f), qMakePair(true, false));
    QCOMPARE(f.shownText(0), QStringLiteral("day 2 typed"));
}

void TestTWLibraryHistoryManager::missingEntryIsNotOpenedAndStays()
{
    Fixture f;
    makeEntries(f, 2);
    show(f, 0);
    show(f, 1);
    // The first day's package is gone, and the journal is read again.
    QVERIFY(QDir(m_entries.at(0)->packagePath()).removeRecursively());
    f.library()->reloadLibraryFromRootPath(f.root());
    // Chosen from the menu: nothing opens, the item stays, and the position is at it.
    history(f)->historyMenuItems().at(1)->trigger();
    // The position moves to the chosen item even though its entry cannot be opened, so the forward
    // step below starts from 1 and reaches 0.
    QCOMPARE(history(f)->historyCounter(), 1);
    QVERIFY(shownName(f) != nameOf({2004, 3, 1}));
    QCOMPARE(names(f).size(), 2);
    QCOMPARE(steps(f), qMakePair(false, true));
    history(f)->navigateForwardButton()->click();
    QCOMPARE(shownName(f), nameOf({2004, 3, 2}));
    QCOMPARE(history(f)->historyCounter(), 0);
}

void TestTWLibraryHistoryManager::backPassesADeletedEntry()
{
    Fixture f;
    makeEntries(f, 3);
    for (int index : {0, 1, 2})
        show(f, index); // A, B, C
    // B is deleted in the entries outline, then C is shown again: C, B, A.
    show(f, 1);
    TWKOutlineView* outline = f.library()->entriesDelegate()->entriesOutlineView();
    outline->setFocus();
    PlAlertResponder alerts;
    // Queued before the key press, since the confirmation is asked while the key is handled.
    alerts.queueButton(QStringLiteral("Delete Entry"));
    QTest::keyClick(outline, Qt::Key_Delete);
    QCOMPARE(alerts.count(), 1);
    QVERIFY(!QFileInfo::exists(m_entries.at(1)->packagePath()));
    show(f, 2);
    QCOMPARE(names(f), (QStringList{nameOf({2004, 3, 3}), nameOf({2004, 3, 2}), nameOf({2004, 3, 1})}));

    TWLibraryHistoryManager* manager = history(f);
    // The first step reaches B, which is gone: nothing opens and B stays listed.
    manager->navigateBackButton()->click();
    QCOMPARE(manager->historyCounter(), 1);
    QCOMPARE(shownName(f), nameOf({2004, 3, 3}));
    // B is the middle item of three, so both directions stay open although the editor still shows
    // C.
    QCOMPARE(steps(f), qMakePair(true, true));
    // The next goes on to A.
    manager->navigateBackButton()->click();
    QCOMPARE(manager->historyCounter(), 2);
    QCOMPARE(shownName(f), nameOf({2004, 3, 1}));
    QCOMPARE(steps(f), qMakePair(false, true));
    // And forward passes B the same way back to C.
    manager->navigateForwardButton()->click();
    QCOMPARE(manager->historyCounter(), 1);
    QCOMPARE(shownName(f), nameOf({2004, 3, 1}));
    manager->navigateForwardButton()->click();
    QCOMPARE(shownName(f), nameOf({2004, 3, 3}));
    QCOMPARE(manager->historyCounter(), 0);
    QCOMPARE(names(f).size(), 3);
    // Still just the confirmation of the deletion: passing the missing entry raises no alert.
    QCOMPARE(alerts.count(), 1);
}

void TestTWLibraryHistoryManager::phoneAndComputerJournalsOfOneTitleShareAName()
{
    Fixture f;
    const QDate day(2008, 5, 6);
    const QString computer = LibraryTest::writeEntry(f.root() + QStringLiteral("/Travel"), day);
    // The "__pfm_" prefix of the folder does not show in the display name, so both entries are
    // called "Travel 2008 May 06 Tuesday".
    const QString phone = LibraryTest::writeEntry(f.root() + QStringLiteral("/__pfm_Travel"), day);
    f.library()->reloadLibraryFromRootPath(f.root());
    QVERIFY(f.library()->selectEntryAtPath(phone));
    QCOMPARE(names(f), QStringList{QStringLiteral("Travel 2008 May 06 Tuesday")});
    QVERIFY(f.library()->selectEntryAtPath(computer));
    QCOMPARE(names(f), QStringList{QStringLiteral("Travel 2008 May 06 Tuesday")});
    // Items are told apart by name: the entry shown later replaces the one of the same name, and
    // its path is the one kept.
    QCOMPARE(history(f)->historyItems().first().toMap().value(QStringLiteral("fullPath")).toString(),
             computer);
    QCOMPARE(menuNames(f).size(), 1);
}

void TestTWLibraryHistoryManager::clearingKeepsFixedItemsAndMaximumAndStopsTheButtons()
{
    Fixture f;
    QVariantMap stored = EditorTest::defaults().dictionaryForKey(TWAppDefaultsKeys::entriesHistory);
    // Set to something other than the default 10, so the check at the end can tell a kept maximum
    // from one reset to the default.
    stored.insert(TWAppDefaultsKeys::numberOfHistoryItems, QStringLiteral("12"));
    EditorTest::defaults().setObject(stored, TWAppDefaultsKeys::entriesHistory);
    makeEntries(f, 3);
    for (int index : {0, 1, 2})
        show(f, index);
    // One step back from the top of three puts the position in the middle, so both buttons are on
    // and clearing has to turn off both.
    history(f)->navigateBackButton()->click();
    QCOMPARE(steps(f), qMakePair(true, true));
    history(f)->clearRecentEntries();
    QVERIFY(names(f).isEmpty());
    QVERIFY(menuNames(f).isEmpty());
    // The 3 + 3 + 2 actions of a menu with three entries, less those three.
    QCOMPARE(history(f)->historyMenu()->actions().size(), 3 + 2);
    QCOMPARE(history(f)->historyCounter(), -1);
    QCOMPARE(steps(f), qMakePair(false, false));
    QCOMPARE(EditorTest::defaults()
                 .dictionaryForKey(TWAppDefaultsKeys::entriesHistory)
                 .value(TWAppDefaultsKeys::numberOfHistoryItems),
             QVariant(QStringLiteral("12")));
}

void TestTWLibraryHistoryManager::ampersandInAJournalTitle()
{
    Fixture f;
    const QString path = LibraryTest::writeEntry(f.root() + QStringLiteral("/R&D"), QDate(2004, 3, 1));
    // Its reload also picks up the R&D entry, which therefore has to be written before this call.
    // Both entries have the same date, so their names differ in the journal title alone.
    makeEntries(f, 1);
    QVERIFY(f.library()->selectEntryAtPath(path));
    show(f, 0);
    const QString name = nameOf({2004, 3, 1}, QStringLiteral("R&D"));
    QCOMPARE(names(f).last(), name);
    // The menu shows the "&" itself; the item is found by its name.
    QCOMPARE(menuNames(f).last(), QString(name).replace(QStringLiteral("&"), QStringLiteral("&&")));
    history(f)->historyMenuItems().last()->trigger();
    // Compared by path, which shows that the doubled "&" did not keep the choice from finding its
    // entry.
    QCOMPARE(f.manager()->currentEntry()->packagePath(), path);
    QCOMPARE(history(f)->historyCounter(), 1);
}

PENLOFT_TEST_MAIN(TestTWLibraryHistoryManager)
#include "tst_twlibraryhistorymanager.moc"
