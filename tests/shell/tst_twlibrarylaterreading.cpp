// The library reads the packages of a journal's months when they are needed: the real main window,
// library and editor over a journal of several years, checking that what is shown, selected,
// locked, tagged, changed on disk or saved is what a tree read whole at once would give.

#include "EditorTestSupport.h"
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "TWAppDefaultsKeys.h"
#include "TWCalendarTarget.h"
#include "TWEntriesDelegate.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWKCalendarContainer.h"
#include "TWKOutlineCell.h"
#include "TWKOutlineView.h"
#include "TWLibraryView.h"
#include "TWLibraryViewManager.h"
#include "TWTagsDelegate.h"
#include "TWWhatsNew.h"

#include <QFileInfo>
#include <QFontMetricsF>

using EditorTest::defaults;
using EditorTest::Fixture;

class TestTWLibraryLaterReading : public QObject
{
    Q_OBJECT

private slots:
    void theFirstFrameReadsOnlyTheShownMonthAndTheRestFollows();
    void expandingSelectingAndCountingReadWhatTheyNeed();
    void lockedMonthsAndYearsStayLockedAndMarkTheirEntries();
    void aPackageChangedOrDeletedBeforeItsMonthIsReadIsShownAsItIsThen();
    void anEntrySavedIntoAMonthNotReadIsTheOneTheEditorHolds();
    void tagsModeAtLaunchListsEveryTaggedEntry();
    void calendarModeAtLaunchReadsTheMonthsItDraws();
    void aFirstLaunchShowsEveryEntryNameWhole_data();
    void aFirstLaunchShowsEveryEntryNameWhole();
};

namespace {

// Four years, six months each, two days a month; every entry tagged by its day. The launch reads
// the latest month and each later step six more, latest first, so 2019 is read last.
const QList<int> kYears{2019, 2020, 2021, 2022};
const QList<int> kMonths{1, 3, 5, 7, 9, 11};
const QList<int> kDays{3, 17};

QList<qint64> tagsOfDay(const QDate& day)
{
    return {qint64(day.day() % 7 + 1)};
}

QStringList writeJournal(Fixture& f)
{
    QStringList packages;
    for (int year : kYears)
        for (int month : kMonths)
            for (int day : kDays) {
                const QDate date(year, month, day);
                const std::shared_ptr<PFEntry> entry =
                    PFEntry::entryWithDate(date, f.journal(), QStringLiteral("Session 1"));
                entry->setData(QVariant::fromValue(
                                   EditorTest::text(QStringLiteral("Day ") + date.toString(Qt::ISODate))),
                               0);
                if (!entry->replaceEntryTagsWithTags(tagsOfDay(date)) || !entry->saveEntryData())
                    return {};
                packages.append(entry->packagePath());
            }
    return packages;
}

// Started again as a user starts it, with nothing but the main window to show.
void relaunch(Fixture& f)
{
    defaults().setBool(true, TWAppDefaultsKeys::hideTipsAtStartup);
    defaults().setBool(true, TWAppDefaultsKeys::suppressAutomaticUpdateChecking);
    defaults().setInteger(TWWhatsNew::currentVersionNumber, TWAppDefaultsKeys::penloftVersionNumber);
    f.relaunch();
}

TWKOutlineView* outline(Fixture& f)
{
    return f.library()->libraryViewManager()->entriesOutlineView();
}

TWJournalNode::Ptr tree(Fixture& f)
{
    return f.library()->entriesDelegate()->journalData();
}

// A month node found without reading it.
TWJournalNode::Ptr monthNode(Fixture& f, int year, int month)
{
    const TWJournalNode::Ptr yearNode =
        tree(f)->childWithDateStamp(TWJournalNode::yearDateStamp(QDate(year, 1, 1)));
    return yearNode ? yearNode->childWithDateStamp(TWJournalNode::monthDateStamp(QDate(year, month, 1)))
                    : nullptr;
}

bool isRead(Fixture& f, int year, int month)
{
    const TWJournalNode::Ptr node = monthNode(f, year, month);
    return node && node->numberOfMonthsNotRead() == 0;
}

QModelIndex indexOf(Fixture& f, const TWJournalNode::Ptr& node)
{
    return f.library()->entriesDelegate()->indexForNode(node.get());
}

QStringList pathsOf(const QList<TWJournalNode::Ptr>& nodes)
{
    QStringList paths;
    for (const TWJournalNode::Ptr& node : nodes)
        paths.append(QDir::cleanPath(node->path()));
    paths.sort();
    return paths;
}

QStringList cleaned(QStringList paths)
{
    for (QString& path : paths)
        path = QDir::cleanPath(path);
    paths.sort();
    return paths;
}

} // namespace

void TestTWLibraryLaterReading::theFirstFrameReadsOnlyTheShownMonthAndTheRestFollows()
{
    Fixture f;
    const QStringList packages = writeJournal(f);
    QCOMPARE(packages.size(), 48);
    relaunch(f);
    // The years are listed; of the packages, only the month of the selection is read.
    QCOMPARE(tree(f)->numberOfChildren(), kYears.size());
    QVERIFY(tree(f)->numberOfMonthsNotRead() >= 10);
    QVERIFY(!isRead(f, 2019, 1));
    // After the event loop has run a while, every month is read without being asked for, each
    // entry with its sessions and tags.
    QTRY_COMPARE(tree(f)->numberOfMonthsNotRead(), 0);
    QCOMPARE(pathsOf(tree(f)->entryNodes()), cleaned(packages));
    const TWJournalNode::Ptr first = tree(f)->firstEntryNode();
    QCOMPARE(first->representedEntry()->entryDate(), QDate(2019, 1, 3));
    QCOMPARE(first->entryTagIDs(), tagsOfDay(QDate(2019, 1, 3)));
    QCOMPARE(first->numberOfChildren(), 1);
}

void TestTWLibraryLaterReading::expandingSelectingAndCountingReadWhatTheyNeed()
{
    Fixture f;
    const QStringList packages = writeJournal(f);
    QCOMPARE(packages.size(), 48);
    relaunch(f);

    // Selecting an entry of a month nobody has read shows it in the editor.
    QVERIFY(!isRead(f, 2020, 3));
    const QString march = packages.at(15);
    QVERIFY(march.contains(QStringLiteral("2020/March/17")));
    QVERIFY(f.library()->selectEntryAtPath(march));
    QVERIFY(f.twJournal()->shownEntry());
    QCOMPARE(QDir::cleanPath(f.twJournal()->shownEntry()->packagePath()), QDir::cleanPath(march));
    QCOMPARE(f.shownText(0), QStringLiteral("Day 2020-03-17"));

    // Counting a year counts every entry in it, read or not; the journal every entry.
    relaunch(f);
    QVERIFY(!isRead(f, 2021, 1));
    const TWJournalNode::Ptr year2021 = tree(f)->childWithDateStamp(QStringLiteral("20210000"));
    QCOMPARE(year2021->entryNodes().size(), kMonths.size() * kDays.size());

    // Expanding a year shows its months, each read for its disclosure arrow; expanding a month
    // shows its entries with their tag dots.
    relaunch(f);
    QVERIFY(!isRead(f, 2019, 7));
    const TWJournalNode::Ptr year = tree(f)->childWithDateStamp(QStringLiteral("20190000"));
    outline(f)->expandItem(indexOf(f, year));
    const TWJournalNode::Ptr july = monthNode(f, 2019, 7);
    outline(f)->expandItem(indexOf(f, july));
    QVERIFY(isRead(f, 2019, 7));
    QCOMPARE(f.library()->entriesDelegate()->rowCount(indexOf(f, july)), 2);
    const QModelIndex day = f.library()->entriesDelegate()->index(1, 0, indexOf(f, july));
    QCOMPARE(day.data().toString(), july->childAtIndex(1)->displayName());
    QCOMPARE(july->childAtIndex(1)->entryTagIDs(), tagsOfDay(QDate(2019, 7, 17)));
    QVERIFY(day.siblingAtColumn(TWEntriesDelegate::TagsColumn).data(Qt::DecorationRole).isValid());
    QCOMPARE(pathsOf(f.library()->entriesDelegate()->entryNodes()), cleaned(packages));
}

void TestTWLibraryLaterReading::lockedMonthsAndYearsStayLockedAndMarkTheirEntries()
{
    Fixture f;
    const QStringList packages = writeJournal(f);
    QCOMPARE(packages.size(), 48);
    const QString year2019 = QDir::cleanPath(f.journal() + QStringLiteral("/2019"));
    const QString july2021 = QDir::cleanPath(QFileInfo(packages.at(30)).path());
    QVERIFY(july2021.endsWith(QStringLiteral("2021/July")));
    for (const QString& folder : {year2019, july2021})
        QVERIFY(TWJournalMarkers::writeMarker(folder, TWJournalFolderNames::lockMarker, QStringLiteral("x")));
    const auto lockedByFolder = [&](const QString& package) {
        return QDir::cleanPath(package).startsWith(year2019 + QLatin1Char('/')) ||
               QDir::cleanPath(package).startsWith(july2021 + QLatin1Char('/'));
    };
    relaunch(f);
    QVERIFY(!isRead(f, 2019, 7));
    QVERIFY(!isRead(f, 2021, 7));

    // The unlocked entries leave out those of the locked year and month without reading them.
    QStringList unlocked;
    for (const QString& package : packages)
        if (!lockedByFolder(package))
            unlocked.append(package);
    QCOMPARE(pathsOf(tree(f)->unlockedEntryNodes()), cleaned(unlocked));
    QVERIFY(!isRead(f, 2019, 7));
    QVERIFY(!isRead(f, 2021, 7));
    QVERIFY(monthNode(f, 2019, 7)->isLocked());
    QVERIFY(monthNode(f, 2021, 7)->isLocked());

    // Once read, their entries are locked and marked, as a tree read at once marks them.
    QTRY_COMPARE(tree(f)->numberOfMonthsNotRead(), 0);
    for (const QString& package : packages) {
        QCOMPARE(TWJournalMarkers::markerExists(package, TWJournalFolderNames::lockMarker),
                 lockedByFolder(package));
        QCOMPARE(tree(f)->entryNodeWithPath(package)->isLocked(), lockedByFolder(package));
    }

    // Unlocking a month not read yet unlocks and unmarks its entries.
    relaunch(f);
    const TWJournalNode::Ptr july = monthNode(f, 2021, 7);
    QCOMPARE(july->numberOfMonthsNotRead(), 1);
    QVERIFY(july->unlock());
    QCOMPARE(july->numberOfChildren(), 2);
    for (const TWJournalNode::Ptr& entry : july->children()) {
        QVERIFY(!entry->isLocked());
        QVERIFY(!TWJournalMarkers::markerExists(entry->path(), TWJournalFolderNames::lockMarker));
    }
    // So does unlocking a year none of whose months is read.
    const TWJournalNode::Ptr year = tree(f)->childWithDateStamp(QStringLiteral("20190000"));
    QCOMPARE(year->numberOfMonthsNotRead(), kMonths.size());
    QVERIFY(year->unlock());
    QCOMPARE(year->entryNodes().size(), kMonths.size() * kDays.size());
    for (const TWJournalNode::Ptr& entry : year->entryNodes()) {
        QVERIFY(!entry->isLocked());
        QVERIFY(!TWJournalMarkers::markerExists(entry->path(), TWJournalFolderNames::lockMarker));
    }
}

void TestTWLibraryLaterReading::aPackageChangedOrDeletedBeforeItsMonthIsReadIsShownAsItIsThen()
{
    Fixture f;
    const QStringList packages = writeJournal(f);
    QCOMPARE(packages.size(), 48);
    relaunch(f);
    QVERIFY(!isRead(f, 2019, 1));
    // Meanwhile another program deletes one package of the month and adds a session to the other.
    const QString deleted = packages.at(0);
    const QString changed = packages.at(1);
    QVERIFY(deleted.contains(QStringLiteral("2019/January")));
    QVERIFY(QDir(deleted).removeRecursively());
    const std::shared_ptr<PFEntry> outside = PFEntry::entryByReferencingFile(changed);
    outside->loadEntryData();
    outside->addSessionWithTitle(QStringLiteral("Added"),
                                 QVariant::fromValue(EditorTest::text(QStringLiteral("added"))));
    QVERIFY(outside->saveEntryData());

    const TWJournalNode::Ptr january = monthNode(f, 2019, 1);
    QCOMPARE(january->numberOfChildren(), 1);
    const TWJournalNode::Ptr entry = january->childAtIndex(0);
    QCOMPARE(QDir::cleanPath(entry->path()), QDir::cleanPath(changed));
    QCOMPARE(entry->numberOfChildren(), 2);
    QCOMPARE(entry->childAtIndex(1)->displayName(), QStringLiteral("Added"));
    QVERIFY(!tree(f)->entryNodeWithPath(deleted));
}

void TestTWLibraryLaterReading::anEntrySavedIntoAMonthNotReadIsTheOneTheEditorHolds()
{
    Fixture f;
    const QStringList packages = writeJournal(f);
    QCOMPARE(packages.size(), 48);
    relaunch(f);
    // A new day of a month nobody has read is saved and added to the library, which must show
    // that entry object, not a copy read from disk with the month.
    QVERIFY(!isRead(f, 2019, 5));
    const std::shared_ptr<PFEntry> added = f.makeEntry(QDate(2019, 5, 25), {QStringLiteral("New day")});
    QVERIFY(!isRead(f, 2019, 5));
    TWJournalNode::Ptr node;
    tree(f)->addNewEntryNodeWithEntry(added, nullptr, nullptr, &node);
    QVERIFY(node);
    QCOMPARE(node->representedEntry(), added);
    QCOMPARE(monthNode(f, 2019, 5)->numberOfChildren(), 3);
    // The editor holds typed text in another entry; selecting the new one passes the save check,
    // so what was typed is on disk, and the new entry is shown.
    QVERIFY(f.library()->selectEntryAtPath(packages.last()));
    f.type(0, QStringLiteral(" typed"));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Save"));
    QVERIFY(f.library()->selectEntryAtPath(added->packagePath()));
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{EditorTest::kQuestion});
    QCOMPARE(f.storedText(packages.last(), 0), QStringLiteral("Day 2022-11-17 typed"));
    QCOMPARE(f.shownText(0), QStringLiteral("New day"));
}

void TestTWLibraryLaterReading::tagsModeAtLaunchListsEveryTaggedEntry()
{
    Fixture f;
    const QStringList packages = writeJournal(f);
    QCOMPARE(packages.size(), 48);
    defaults().setInteger(TWLibraryManager::TagsMode, TWAppDefaultsKeys::libraryViewMode);
    relaunch(f);
    QCOMPARE(pathsOf(f.library()->tagsDelegate()->allEntryNodes()), cleaned(packages));
}

void TestTWLibraryLaterReading::calendarModeAtLaunchReadsTheMonthsItDraws()
{
    Fixture f;
    const QStringList packages = writeJournal(f);
    QCOMPARE(packages.size(), 48);
    defaults().setInteger(TWLibraryManager::CalendarMode, TWAppDefaultsKeys::libraryViewMode);
    defaults().setBool(true, TWAppDefaultsKeys::showLastEntryAtLaunch);
    defaults().setObject(QVariantMap{{QStringLiteral("My Journal"), QStringLiteral("2022-11-17")}},
                         TWAppDefaultsKeys::calendarSelections);
    relaunch(f);
    f.window()->show();
    TWKCalendarContainer* container = f.library()->libraryViewManager()->entriesCalendarView();
    TWCalendarTarget* target = f.library()->calendarTarget();
    QVERIFY(container->isVisible());
    QCOMPARE(container->selectedDate(), QDate(2022, 11, 17));
    QCOMPARE(f.shownText(0), QStringLiteral("Day 2022-11-17"));

    // Draws the calendars and checks that the months drawn so far, and only they, are read, and
    // that their days with an entry are marked.
    QSet<QDate> drawn;
    const auto drawAndCheck = [&] {
        for (TWKCalendarView* calendar : container->calendarViews()) {
            calendar->grab();
            drawn.insert(calendar->visibleMonth());
        }
        for (int year : kYears)
            for (int month : kMonths)
                QVERIFY2(isRead(f, year, month) == drawn.contains(QDate(year, month, 1)),
                         qPrintable(QStringLiteral("%1-%2").arg(year).arg(month)));
        for (TWKCalendarView* calendar : container->calendarViews()) {
            const QDate first = calendar->visibleMonth();
            if (!kMonths.contains(first.month()))
                continue;
            QImage strip;
            for (int day = 1; day <= first.daysInMonth(); ++day)
                QCOMPARE(target->calendarViewShouldMarkDate(calendar, first.addDays(day - 1),
                                                            QRectF(0, 0, 28, 20), strip),
                         kDays.contains(day));
        }
    };
    drawAndCheck();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(drawn.contains(QDate(2022, 11, 1)));
    QVERIFY(tree(f)->numberOfMonthsNotRead() >= 18);

    // Stepping back 44 months without drawing the months passed reads none of them; the months
    // then drawn are read, and a click on a day shows its entry.
    for (int i = 0; i < 44; ++i)
        container->backOneMonth();
    QCOMPARE(container->calendarViews().last()->visibleMonth(), QDate(2019, 3, 1));
    drawAndCheck();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!isRead(f, 2020, 5));
    LibraryTest::clickDay(container, QDate(2019, 3, 3));
    QCOMPARE(container->selectedDate(), QDate(2019, 3, 3));
    QCOMPARE(f.shownText(0), QStringLiteral("Day 2019-03-03"));

    // The rest is read later as in list mode, and a step then reaches every day in order.
    QTRY_COMPARE(tree(f)->numberOfMonthsNotRead(), 0);
    QCOMPARE(target->entriesArray().size(), packages.size());
    target->selectNextEntry();
    QCOMPARE(f.shownText(0), QStringLiteral("Day 2019-03-17"));
}

void TestTWLibraryLaterReading::aFirstLaunchShowsEveryEntryNameWhole_data()
{
    QTest::addColumn<int>("listDateFormat");
    QTest::addColumn<QString>("longName");
    QTest::newRow("weekday first") << 0 << QStringLiteral("Wednesday 29 September 2021");
    QTest::newRow("weekday last") << 1 << QStringLiteral("29 September 2021 (Wed)");
}

// A user's first start keeps no library width: the library takes what an entry's name needs, bold
// as it is drawn when selected, and the window widens with it as far as the screen allows (the
// entries pane gives up the rest); the next start keeps both.
void TestTWLibraryLaterReading::aFirstLaunchShowsEveryEntryNameWhole()
{
    QFETCH(int, listDateFormat);
    QFETCH(QString, longName);
    Fixture f;
    const std::shared_ptr<PFEntry> entry = f.makeEntry(QDate(2021, 9, 29), {QStringLiteral("long")});
    f.makeEntry(QDate(2021, 9, 1), {QStringLiteral("short")});
    defaults().setInteger(listDateFormat, TWDefaultsKeys::entriesListDateFormat);
    relaunch(f);
    f.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    f.select(entry);
    TWKOutlineView* view = outline(f);
    QModelIndex row;
    for (int i = 0; i < view->numberOfRows() && !row.isValid(); ++i) {
        if (view->itemAtRow(i).data().toString() == longName)
            row = view->itemAtRow(i);
    }
    QVERIFY(row.isValid());

    const auto titleShowsWhole = [&] {
        auto* cell =
            qobject_cast<TWKOutlineCell*>(view->itemDelegateForColumn(TWEntriesDelegate::EntriesColumn));
        const TWKCellTextAttributes bold = cell->attributesForTitle(true, Qt::white);
        const QRectF title =
            TWKOutlineCell::titleRectInFrame(view->visualRect(row), cell->imageForIndex(row), bold);
        const QRect shown = view->viewport()->rect();
        return title.left() >= 0 && title.right() <= shown.right() &&
               title.width() >= QFontMetricsF(bold.font).horizontalAdvance(longName);
    };
    QVERIFY(titleShowsWhole());
    const QSize window = f.window()->size();
    const int libraryWidth = f.library()->libraryView()->width();

    relaunch(f);
    f.window()->show();
    QCOMPARE(f.window()->size(), window);
    QCOMPARE(f.library()->libraryView()->width(), libraryWidth);
}

PENLOFT_TEST_MAIN(TestTWLibraryLaterReading)
#include "tst_twlibrarylaterreading.moc"
