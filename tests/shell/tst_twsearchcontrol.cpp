/*
 * Drives the search window as a user would, over a real library, editor and main window in a
 * temporary fixture. A search fills a list of records, each with a hit that names the package, the
 * session or note, and the range. Selecting one row shows that place in the editor, and Replace
 * writes the selected rows to the stored entries. The tests mostly write entries first, then call
 * search(), selectRows() and replaceSelected() in that order, and read the files back. They also
 * cover stored settings, tag filters, stopping, encryption and unsaved typing.
 */
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlFindPasteboard.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlRichTextCodec.h"
#include "PlSearchField.h"
#include "RichTextSamples.h"
#include "SearchTestSupport.h"
#include "TWAppDefaultsKeys.h"
#include "TWJournalNotes.h"
#include "TWSearchControl.h"
#include "TWTagContainerView.h"
#include "TWTagManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

using namespace EditorTest;

// The search window over the real main window, library and editor.
class TestTWSearchControl : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function and each data row, so no
    // window, alert or library is carried over from one to the next.
    void init();
    void cleanup();
    void settingsSurviveClosingAndOpening();
    void storedSettingsAreCheckedOnReading_data();
    void storedSettingsAreCheckedOnReading();
    void deletedTagsLeaveTheFilter();
    void termComesFromToolbarOrFindString();
    void toolbarFieldSearchesAfterFocusLeftIt();
    void rowShowsEntrySessionAndRange();
    void rowAfterATableSelectsTheMatch();
    void noteRowOpensTheDrawerOnItsRange();
    void twoRowsDeselectTheLibrary();
    void phoneJournalRowOpensThePhoneJournal();
    void noJournalSelectedGivesNoSelection();
    void tagStripFiltersTheSearch();
    void badPatternIsReportedInTheProgressLine();
    void stopKeepsWhatWasFound();
    void escapeStopsASearch();
    void keyAlertMayStopOrRestartTheSearch_data();
    void keyAlertMayStopOrRestartTheSearch();
    void replaceWritesTheRowsOfOneTextInOneCommand();
    void replaceOneRowPerCommandLandsRight();
    void replaceCoversEveryTextOfAPackageInOneCommand();
    void replacedRowIsSkippedButCounted();
    void replacementIsLiteralAndMayBeEmpty_data();
    void replacementIsLiteralAndMayBeEmpty();
    void changedTextIsNotReplaced();
    void unsavedTypingIsAskedFirstAndSurvives();
    void replacedTextIsShownAndKeptByTheNextSave();
    void encryptionDecidesTheStoredForm_data();
    void encryptionDecidesTheStoredForm();
    void lockedKeychainWritesNothing();
    void undecryptableSessionStaysUntouched();
    void titleReplaceLeavesTheShownEntryAlone();
    void titleReplaceRenamesTheShownSession();

private:
    TWSearchControl* openWindow();
    // Runs a search from the window and waits for its results.
    void search(const QString& term, int type = 0, bool caseless = true);
    void selectRows(const QList<int>& rows);
    void replaceSelected(const QString& replacement);
    int rowOf(const QString& packagePath, TWSearchHit::Kind kind, int session = -1) const;

    std::unique_ptr<Fixture> m_fixture;
    std::unique_ptr<PlAlertResponder> m_responder;
    // The window deletes itself after it is closed. The guarded pointer then turns null, which the
    // tests wait for and which tells search() to open a new one.
    QPointer<TWSearchControl> m_search;
};

void TestTWSearchControl::init()
{
    m_fixture = std::make_unique<Fixture>();
    m_responder = std::make_unique<PlAlertResponder>();
    // The window takes its first term from the find string, so one left by an earlier test would
    // appear in the field.
    PlFindPasteboard::setString(QString());
}

void TestTWSearchControl::cleanup()
{
    QVERIFY2(m_responder->unexpectedAlerts().isEmpty(), qPrintable(alertTitles(*m_responder).join(", ")));
    // The window works on the fixture's library and has to go before it. If a test has closed the
    // window already, the pointer is null and the delete does nothing.
    delete m_search.data();
    m_responder.reset();
    m_fixture.reset();
}

TWSearchControl* TestTWSearchControl::openWindow()
{
    m_fixture->twJournal()->openSearchWindow();
    m_search = m_fixture->twJournal()->searchControl();
    return m_search;
}

// Type, case and term are set on every call and so override whatever settings the window has
// loaded. Type 0 is a plain search and type 1 a pattern. Other settings, such as the check boxes
// for notes and titles, stay as the test left them.
void TestTWSearchControl::search(const QString& term, int type, bool caseless)
{
    TWSearchControl* control = m_search ? m_search.data() : openWindow();
    QVERIFY(control);
    control->searchTypePopup()->setCurrentIndex(type);
    control->caseCheckbox()->setChecked(caseless);
    control->termField()->setText(term);
    // The spy must exist before the search starts, because the search may end inside
    // searchFiles(). In that case the signal is already recorded, and waiting for another one
    // would run into the time limit.
    QSignalSpy ended(control, &TWSearchControl::searchDidEnd);
    control->searchFiles();
    if (ended.isEmpty())
        QVERIFY(ended.wait(10000));
}

// Rows are added one at a time after the selection is cleared, so the window is told of each step:
// selecting rows 0 and 1 passes through a moment when row 0 alone is selected.
void TestTWSearchControl::selectRows(const QList<int>& rows)
{
    QTableView* table = m_search->resultsTable();
    table->clearSelection();
    for (const int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// A click on a disabled button does nothing, so the state is checked first to make such a failure
// visible. The tests read the files right after this call, which means that the replacing has to
// be finished when click() returns.
void TestTWSearchControl::replaceSelected(const QString& replacement)
{
    m_search->replaceField()->setText(replacement);
    QVERIFY(m_search->replaceButton()->isEnabled());
    m_search->replaceButton()->click();
}

int TestTWSearchControl::rowOf(const QString& packagePath, TWSearchHit::Kind kind, int session) const
{
    const QList<SearchResultRecord>& records = m_search->searchResults();
    for (int i = 0; i < records.size(); ++i) {
        const TWSearchHit& hit = records.at(i).hit;
        if (hit.packagePath == packagePath && hit.kind == kind &&
            (session < 0 || hit.sessionIndex == session))
            return i;
    }
    return -1;
}

// Goes through one full round: defaults, changed controls, closing, the stored form and a second
// opening. Every control is moved away from its default, so a setting that is not stored or not
// read back shows up.
void TestTWSearchControl::settingsSurviveClosingAndOpening()
{
    defaults().setString(QStringLiteral("old"), QStringLiteral("Search Settings"));
    defaults().setString(QStringLiteral("old"), QStringLiteral("Search Definitions"));
    defaults().setString(QStringLiteral("old"), QStringLiteral("Search Options"));
    TWSearchControl* control = openWindow();
    QVERIFY(control);
    // Opening the window removes the three older keys, even though they hold a string that could
    // not be read as settings.
    QVERIFY(!defaults().objectForKey(QStringLiteral("Search Settings")).isValid());
    QVERIFY(!defaults().objectForKey(QStringLiteral("Search Definitions")).isValid());
    QVERIFY(!defaults().objectForKey(QStringLiteral("Search Options")).isValid());
    // The defaults: every journal, session texts, case-insensitive, plain, any occurrence.
    QCOMPARE(control->scopePopup()->currentData().toInt(), 29);
    QVERIFY(control->entriesCheckbox()->isChecked());
    QVERIFY(!control->notesCheckbox()->isChecked() && !control->subjectsCheckbox()->isChecked());
    QVERIFY(control->caseCheckbox()->isChecked());

    // The second item of the scope popup carries the value 30, the first one 29. What is stored is
    // this value and not the index.
    control->scopePopup()->setCurrentIndex(1);
    control->notesCheckbox()->setChecked(true);
    control->subjectsCheckbox()->setChecked(true);
    control->entriesCheckbox()->setChecked(false);
    control->searchTypePopup()->setCurrentIndex(1);
    control->wholeWordPopup()->setCurrentIndex(3);
    control->caseCheckbox()->setChecked(false);
    control->changeFilterMode(1);
    control->window()->close();
    // The window is deleted some time after close(), not within it, so the check has to be
    // repeated until the pointer is null.
    QTRY_VERIFY(m_search.isNull());
    QVERIFY(!m_fixture->twJournal()->searchControl());

    const std::optional<QVariant> stored =
        PlPropertyList::parse(defaults().dataForKey(QStringLiteral("Search Options Serialised 214")));
    QVERIFY(stored);
    const QVariantMap settings = stored->toMap();
    QCOMPARE(settings.value(QStringLiteral("searchScope")).toInt(), 30);
    // The 6 stands for notes and titles together, with session texts switched off.
    QCOMPARE(settings.value(QStringLiteral("searchComponents")).toInt(), 6);
    QCOMPARE(settings.value(QStringLiteral("searchType")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("matchCriterion")).toInt(), 3);
    QCOMPARE(settings.value(QStringLiteral("searchOptions")).toInt(), 0);
    QCOMPARE(settings.value(QStringLiteral("tagFilterMode")).toInt(), 1);

    control = openWindow();
    QCOMPARE(control->scopePopup()->currentData().toInt(), 30);
    QVERIFY(control->notesCheckbox()->isChecked() && control->subjectsCheckbox()->isChecked());
    QVERIFY(!control->entriesCheckbox()->isChecked());
    QCOMPARE(control->searchTypePopup()->currentData().toInt(), 1);
    QCOMPARE(control->wholeWordPopup()->currentData().toInt(), 3);
    QVERIFY(!control->caseCheckbox()->isChecked());
    // The filter mode was set by a call and not through a control, so it is read back from the
    // settings map.
    QCOMPARE(control->searchSettings().value(QStringLiteral("tagFilterMode")).toInt(), 1);
}

// The rows go from readable to unusable. A single wrong value costs only itself, while data that
// cannot be read at all costs every setting and leaves a line in the log.
void TestTWSearchControl::storedSettingsAreCheckedOnReading_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("scope");
    QTest::addColumn<int>("criterion");
    QTest::addColumn<bool>("logged");

    const QVariantMap good{{QStringLiteral("searchScope"), 30}, {QStringLiteral("matchCriterion"), 2}};
    QTest::newRow("good") << QVariant(PlPropertyList::toBinary(good)) << 30 << 2 << false;
    QVariantMap wrongType = good;
    // The text "30" is not taken for the number 30. The scope falls back to 29, but the match
    // criterion in the same map still counts as 2, and nothing is logged.
    wrongType.insert(QStringLiteral("searchScope"), QStringLiteral("30"));
    QTest::newRow("a wrong-typed value is absent")
        << QVariant(PlPropertyList::toBinary(wrongType)) << 29 << 2 << false;
    QTest::newRow("garbage") << QVariant(QByteArrayLiteral("bplist00 no")) << 29 << 0 << true;
    QTest::newRow("not data") << QVariant(QStringLiteral("text")) << 29 << 0 << true;
}

void TestTWSearchControl::storedSettingsAreCheckedOnReading()
{
    QFETCH(QVariant, stored);
    QFETCH(int, scope);
    QFETCH(int, criterion);
    QFETCH(bool, logged);
    // The settings are read when the window opens, so both the stored value and the log capture
    // have to be in place before that.
    defaults().setObject(stored, QStringLiteral("Search Options Serialised 214"));
    PlLog::Capture log;
    TWSearchControl* control = openWindow();
    QVERIFY(control);
    QCOMPARE(control->scopePopup()->currentData().toInt(), scope);
    QCOMPARE(control->wholeWordPopup()->currentData().toInt(), criterion);
    QCOMPARE(
        log.contains(QStringLiteral("TWSearchControl: Error deserialising stored search settings. Error: ")),
        logged);
}

// A filter can name tags that no longer exist. Those IDs are dropped while the settings are read,
// otherwise a search could depend on a tag that has no button left to switch it off.
void TestTWSearchControl::deletedTagsLeaveTheFilter()
{
    // The tag manager is shared by the whole process. It is pointed at this fixture's folder and
    // reloaded before the tag is added, so that it does not go on with the tags of an earlier
    // test.
    defaults().setString(m_fixture->root(), TWDefaultsKeys::saveDirectory);
    TWTagManager::sharedManager()->reloadTags();
    const std::optional<QVariantMap> kept =
        TWTagManager::sharedManager()->addNewTagWithName(QStringLiteral("Kept"), Qt::red);
    QVERIFY(kept);
    const qint64 keptID = kept->value(QStringLiteral("tagID")).toLongLong();
    const QVariantMap stored{{QStringLiteral("tagsToFilterIn"), QVariantList{keptID, 4999}},
                             {QStringLiteral("tagsToFilterOut"), QVariantList{4998}}};
    defaults().setObject(PlPropertyList::toBinary(stored), QStringLiteral("Search Options Serialised 214"));
    TWSearchControl* control = openWindow();
    QCOMPARE(control->searchSettings().value(QStringLiteral("tagsToFilterIn")).toList(),
             QVariantList{keptID});
    QVERIFY(control->searchSettings().value(QStringLiteral("tagsToFilterOut")).toList().isEmpty());
    QCOMPARE(control->tagsSelectorView()->buttons().size(), TWTagManager::sharedManager()->tags().size());
}

// The find string fills the field as long as the toolbar's search field is empty. Once something
// is typed there, that text wins.
void TestTWSearchControl::termComesFromToolbarOrFindString()
{
    PlFindPasteboard::setString(QStringLiteral("remembered"));
    TWSearchControl* control = openWindow();
    QCOMPARE(control->termField()->text(), QStringLiteral("remembered"));
    control->window()->close();
    // The first window has to be gone, or the second opening would not build a new field and
    // choose its term again.
    QTRY_VERIFY(m_search.isNull());
    m_fixture->twJournal()->searchField()->setText(QStringLiteral("typed"));
    control = openWindow();
    QCOMPARE(control->termField()->text(), QStringLiteral("typed"));
}

void TestTWSearchControl::toolbarFieldSearchesAfterFocusLeftIt()
{
    // The user clicks into the toolbar's field, then elsewhere, then back, and presses Return.
    m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("a heron")});
    QWidget* window = m_fixture->window();
    // A widget gets the keyboard focus only in an active window, so the focus checks below would
    // fail without this.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    PlSearchField* field = m_fixture->twJournal()->searchField();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    m_fixture->view(0)->setFocus();
    QTRY_VERIFY(!field->hasFocus());
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("heron"));
    QTest::keyClick(field, Qt::Key_Return);
    // No openWindow() call here: pressing Return in the toolbar field must have opened the search
    // window and started the search by itself.
    m_search = m_fixture->twJournal()->searchControl();
    QVERIFY(m_search);
    QSignalSpy ended(m_search.data(), &TWSearchControl::searchDidEnd);
    // The search may be over before the spy was attached. Waiting is right only while it still
    // runs.
    if (m_search->isSearching())
        QVERIFY(ended.wait(10000));
    QCOMPARE(m_search->searchResults().size(), 1);
}

void TestTWSearchControl::rowShowsEntrySessionAndRange()
{
    const auto first = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("nothing here")});
    const auto entry =
        m_fixture->makeEntry(QDate(2024, 3, 5), {QStringLiteral("plain"), QStringLiteral("a heron flew")});
    // Another entry is shown first, so the row has to change the entry, the session and the
    // selection all by itself.
    m_fixture->select(first);
    search(QStringLiteral("heron"));
    QCOMPARE(m_search->searchResults().size(), 1);
    QCOMPARE(m_search->progressText()->text(), QStringLiteral("Found 1 match for \"heron\""));
    selectRows({0});
    const std::shared_ptr<PFEntry> shown = m_fixture->manager()->currentEntry();
    QVERIFY(shown);
    QCOMPARE(shown->packagePath(), entry->packagePath());
    // The match lies in the second session, which has index 1. Its own text view must hold the
    // selection, and the one of session 0 is not looked at.
    QCOMPARE(m_fixture->manager()->indexOfSelectedSession(), 1);
    const QTextCursor cursor = m_fixture->view(1)->textCursor();
    QCOMPARE(cursor.selectedText(), QStringLiteral("heron"));
    QVERIFY(m_search->replaceButton()->isEnabled());
}

// A hit's location counts characters of the stored text, while the editor's document has more in
// front of the word. Without a conversion between the two the selection would sit on the wrong
// letters.
void TestTWSearchControl::rowAfterATableSelectsTheMatch()
{
    // A table at the start: the editor's document holds an empty paragraph before it that the
    // stored text does not.
    PlAttributedString stored;
    PlParagraphAttributes cell;
    PlTextTableBlock block;
    // Both cells refer to the same table object, which makes them two columns of one table and not
    // two tables.
    block.table = std::make_shared<PlTextTable>(PlTextTable{2, 2.0, 1.0});
    block.width = 100;
    for (const int column : {0, 1}) {
        block.startingColumn = column;
        cell.textBlocks = {block};
        stored.append(QStringLiteral("Cell %1\n").arg(column), {}, cell);
    }
    stored.append(QStringLiteral("after the heron"));
    std::shared_ptr<PFEntry> entry =
        PFEntry::entryWithDate(QDate(2024, 3, 5), m_fixture->journal(), QStringLiteral("S"));
    entry->setData(QVariant::fromValue(stored), 0);
    QVERIFY(entry->saveEntryData());
    search(QStringLiteral("heron"));
    QCOMPARE(m_search->searchResults().size(), 1);
    // Each cell text with its line break takes 7 characters and "after the " takes 10, so the word
    // begins at 24 in the stored text.
    QCOMPARE(m_search->searchResults().first().hit.location, stored.text().indexOf(QStringLiteral("heron")));
    selectRows({0});
    QCOMPARE(m_fixture->view(0)->textCursor().selectedText(), QStringLiteral("heron"));
}

// A hit in a note has no session to open, so the row must open the notes drawer and select the
// word there.
void TestTWSearchControl::noteRowOpensTheDrawerOnItsRange()
{
    std::shared_ptr<PFEntry> entry =
        PFEntry::entryWithDate(QDate(2024, 3, 5), m_fixture->journal(), QStringLiteral("S"));
    entry->setData(QVariant::fromValue(text(QStringLiteral("text"))), 0);
    entry->setNoteData(PlRichTextCodec::storedData(text(QStringLiteral("remember the\nmilk"))));
    QVERIFY(entry->saveEntryData());
    TWSearchControl* control = openWindow();
    control->notesCheckbox()->setChecked(true);
    search(QStringLiteral("milk"));
    QCOMPARE(m_search->searchResults().size(), 1);
    QVERIFY(m_search->searchResults().first().inNote());
    // A note hit carries the index after the last session: the entry has one session with index 0,
    // so the note has 1. Code that uses the index for a session has to ask inNote() first.
    QCOMPARE(m_search->searchResults().first().hit.sessionIndex, 1);
    // The drawer must not exist yet, so that finding it below proves that the row opened it.
    QVERIFY(!m_fixture->twJournal()->journalNotes());
    selectRows({0});
    TWJournalNotes* notes = m_fixture->twJournal()->journalNotes();
    QVERIFY(notes);
    QVERIFY(notes->noteView());
    QCOMPARE(notes->noteView()->textCursor().selectedText(), QStringLiteral("milk"));
}

// With one row the library follows the search. With two rows in different entries there is no
// single entry to show, so the library selects none, but replacing stays possible.
void TestTWSearchControl::twoRowsDeselectTheLibrary()
{
    const auto a = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("owl")});
    m_fixture->makeEntry(QDate(2024, 3, 5), {QStringLiteral("owl")});
    search(QStringLiteral("owl"));
    selectRows({0});
    QCOMPARE(m_fixture->library()->numberOfSelectedEntries(), 1);
    selectRows({0, 1});
    QCOMPARE(m_fixture->library()->numberOfSelectedEntries(), 0);
    QVERIFY(m_search->replaceButton()->isEnabled());
}

void TestTWSearchControl::phoneJournalRowOpensThePhoneJournal()
{
    // A phone journal with the same title as the computer's: the row opens the phone one.
    const QString phone = m_fixture->root() + QStringLiteral("/__pfm_My Journal");
    m_fixture->makeEntry(QDate(2024, 3, 5), {QStringLiteral("computer lark")});
    // The entry is written straight to disk in a folder the library does not know yet, so the
    // restart below is needed before a row can open it.
    const QString phoneEntry =
        SearchTest::writeEntry(phone, QDate(2024, 3, 5), {{QStringLiteral("phone lark")}});
    QVERIFY(!phoneEntry.isEmpty());
    m_fixture->restart();
    search(QStringLiteral("phone lark"));
    QCOMPARE(m_search->searchResults().size(), 1);
    // The hit gives the title without the prefix, which both journals share. Only the package path
    // tells which of them is meant, and both have an entry on this very day.
    QCOMPARE(m_search->searchResults().first().hit.journal, QStringLiteral("My Journal"));
    selectRows({0});
    const std::shared_ptr<PFEntry> shown = m_fixture->manager()->currentEntry();
    QVERIFY(shown);
    QCOMPARE(shown->packagePath(), phoneEntry);
}

// Searching the selected journal without having one must end with an alert, not with a search of
// nothing or of everything.
void TestTWSearchControl::noJournalSelectedGivesNoSelection()
{
    m_fixture->twJournal()->setPathToJournal(QString());
    TWSearchControl* control = openWindow();
    control->scopePopup()->setCurrentIndex(1);
    // The answer is queued before the search, because the alert comes up inside the call and has
    // to be answered there.
    m_responder->queueButton(QStringLiteral("OK"));
    search(QStringLiteral("anything"));
    QCOMPARE(alertTitles(*m_responder), QStringList{QStringLiteral("No Selection")});
    // The message is compared letter for letter, including the doubled spaces.
    QCOMPARE(m_responder->last().message,
             QStringLiteral("You have chosen \"Selected  \" with no   selected."));
    QVERIFY(control->progressText()->text().isEmpty());
    // A scope no item carries names no folder either.
    m_responder->queueButton(QStringLiteral("OK"));
    control->searchFilesForString(QStringLiteral("anything"), 31, 1, 0, 1, 0);
    QCOMPARE(m_responder->count(), 2);
    QCOMPARE(m_responder->last().title, QStringLiteral("No Selection"));
}

// Three entries hold the same word: one with the tag to filter in, one with the tag to filter out
// and one without tags. The word alone finds all three, so the number of hits shows the filter at
// work.
void TestTWSearchControl::tagStripFiltersTheSearch()
{
    SearchTest::EntryContents tagged;
    tagged.texts = {QStringLiteral("owl tagged")};
    tagged.tags = {1001};
    SearchTest::EntryContents other;
    other.texts = {QStringLiteral("owl other")};
    other.tags = {1002};
    const QString taggedPath = SearchTest::writeEntry(m_fixture->journal(), QDate(2024, 3, 4), tagged);
    QVERIFY(!SearchTest::writeEntry(m_fixture->journal(), QDate(2024, 3, 5), other).isEmpty());
    QVERIFY(!SearchTest::writeEntry(m_fixture->journal(), QDate(2024, 3, 6), {{QStringLiteral("owl bare")}})
                 .isEmpty());
    TWSearchControl* control = openWindow();
    // A state of 1 puts the tag into the list to filter in, 0 into the list to filter out, and -1
    // takes it out of both.
    control->changeTagFilters(1001, 1);
    control->changeTagFilters(1002, 0);
    QCOMPARE(control->searchSettings().value(QStringLiteral("tagsToFilterOut")).toList(), QVariantList{1002});
    search(QStringLiteral("owl"));
    QCOMPARE(control->searchResults().size(), 1);
    QCOMPARE(control->searchResults().first().hit.packagePath, taggedPath);
    QCOMPARE(control->progressText()->text(),
             QStringLiteral("Found 1 match for \"owl\" matching tag settings"));
    // The mixed state takes the tag out of both lists; AND mode with only an out-tag lets untagged in.
    control->changeTagFilters(1001, -1);
    control->changeFilterMode(1);
    search(QStringLiteral("owl"));
    // Only tag 1002 is still filtered out. The tagged entry and the bare one pass, and the one
    // with 1002 does not.
    QCOMPARE(control->searchResults().size(), 2);
}

// A pattern with an open parenthesis cannot be compiled. The message of the pattern engine must
// appear in the progress line instead of a count, which would look like a search without hits.
void TestTWSearchControl::badPatternIsReportedInTheProgressLine()
{
    m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("owl")});
    search(QStringLiteral("ow(l"), 1);
    QVERIFY(m_search->progressText()->text().contains(QStringLiteral("parenthesis")));
    QVERIFY(!m_search->progressText()->text().startsWith(QStringLiteral("Found")));
}

// Forty entries keep the search going long enough for it to be still running after searchFiles()
// returns. How many of them are found before the stop is left open, so the checks hold for any
// number from 0 to 40.
void TestTWSearchControl::stopKeepsWhatWasFound()
{
    for (int day = 0; day < 40; ++day)
        m_fixture->makeEntry(QDate(2024, 1, 1).addDays(day), {QStringLiteral("owl")});
    TWSearchControl* control = openWindow();
    control->termField()->setText(QStringLiteral("owl"));
    QSignalSpy ended(control, &TWSearchControl::searchDidEnd);
    control->searchFiles();
    QVERIFY(control->isSearching());
    QCOMPARE(control->searchButton()->text(), QStringLiteral("Stop"));
    QVERIFY(!control->replaceButton()->isEnabled());
    // While a search runs, the search button stops it. The stop takes effect within the click,
    // which is why the signal is expected at once and without waiting.
    control->searchButton()->click();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!control->isSearching());
    QCOMPARE(control->searchButton()->text(), QStringLiteral("Search"));
    const QList<SearchResultRecord>& results = control->searchResults();
    const int found = int(results.size());
    QVERIFY(found <= 40);
    // Results kept after a stop must still be in order of date, even when the search got through
    // only a part of the entries.
    for (int i = 1; i < found; ++i)
        QVERIFY(results.at(i - 1).hit.date < results.at(i).hit.date);
    QCOMPARE(control->progressText()->text(),
             QStringLiteral("Found %1 match%2for \"owl\"")
                 .arg(found)
                 .arg(found == 1 ? QStringLiteral(" ") : QStringLiteral("es ")));
    QTest::qWait(50);
    QCOMPARE(ended.count(), 1); // the stopped pass reports nothing later
}

void TestTWSearchControl::escapeStopsASearch()
{
    for (int day = 0; day < 40; ++day)
        m_fixture->makeEntry(QDate(2024, 1, 1).addDays(day), {QStringLiteral("owl")});
    TWSearchControl* control = openWindow();
    QVERIFY(QTest::qWaitForWindowActive(control->window()));
    control->termField()->setText(QStringLiteral("owl"));
    QSignalSpy ended(control, &TWSearchControl::searchDidEnd);
    control->searchFiles();
    QVERIFY(control->isSearching());
    // The key goes to the term field, where the focus is likely to be while a search runs. It has
    // to reach the window from there and stop the search as the button does, without clearing or
    // closing anything first.
    QTest::keyClick(control->termField(), Qt::Key_Escape);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!control->isSearching());
}

void TestTWSearchControl::keyAlertMayStopOrRestartTheSearch_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("Stop while the alert is up") << false;
    QTest::newRow("a new search while the alert is up") << true;
}

// The danger is deleting a pass that is still in the middle of a call. Stopping or restarting must
// drop it from the window but keep it alive until its request for the key has returned.
void TestTWSearchControl::keyAlertMayStopOrRestartTheSearch()
{
    // The pass asks for its key on the GUI thread; the keychain alert that this may show lets the
    // user stop the search or start another before the request returns into the pass.
    QFETCH(bool, restart);
    m_fixture->setEncryptionKey();
    SearchTest::EntryContents contents;
    contents.texts = {QStringLiteral("secret finch")};
    contents.encrypted = true;
    for (int day = 0; day < 3; ++day)
        QVERIFY(!SearchTest::writeEntry(m_fixture->journal(), QDate(2024, 3, 4).addDays(day), contents)
                     .isEmpty());
    m_fixture->keychain()->setLocked(true);
    // With the keychain locked and unlocking refused, the first request for the key is certain to
    // bring up the alert.
    m_fixture->keychain()->setUnlockAccepted(false);
    TWSearchControl* control = openWindow();
    QPointer<const TWSearchPass> asking;
    bool aliveAfterAction = false;
    // The callback runs while the alert is up, which means inside the request of the pass. The
    // pass is noted first, because the action that follows may give the window another one.
    m_responder->queueCallback([&](const PlAlertRecord&) {
        asking = control->searchPass();
        if (restart) {
            // The keychain is unlocked for the new search, so that this one can decrypt the three
            // entries and find something.
            m_fixture->keychain()->setLocked(false);
            control->termField()->setText(QStringLiteral("finch"));
            control->searchFiles();
        } else {
            control->searchButton()->click();
        }
        // Taken right after the action and still inside the request. A pass deleted too early
        // gives false here, since the guarded pointer would then be null.
        aliveAfterAction = asking && asking->isAskingForKey();
        return PlAlertResponder::Answer{1000};
    });
    search(QStringLiteral("finch"));
    QCOMPARE(alertTitles(*m_responder), QStringList{QStringLiteral("Could not unlock your keychain")});
    QVERIFY(aliveAfterAction);
    QTRY_VERIFY(asking.isNull()); // gone once its request returned
    QVERIFY(!control->isSearching());
    // The stopped search read no text and ends with 0 hits. The restarted one finds all 3, and the
    // old pass must not add anything to its results.
    QCOMPARE(control->searchResults().size(), restart ? 3 : 0);
    QCOMPARE(control->progressText()->text(),
             QStringLiteral("Found %1 for \"finch\"")
                 .arg(restart ? QStringLiteral("3 matches") : QStringLiteral("0 matches")));
}

void TestTWSearchControl::replaceWritesTheRowsOfOneTextInOneCommand()
{
    const auto entry = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("cat and cat and cat")});
    search(QStringLiteral("cat"));
    QCOMPARE(m_search->searchResults().size(), 3);
    // The matches begin at 0, 8 and 16. Replacing the first adds two letters, so the third then
    // begins at 18; writing both rows in one command has to allow for that shift.
    selectRows({0, 2});
    replaceSelected(QStringLiteral("tiger"));
    QCOMPARE(m_fixture->storedText(entry->packagePath(), 0), QStringLiteral("tiger and cat and tiger"));
    QCOMPARE(m_search->progressText()->text(), QStringLiteral("Replaced 2 of 2 occurrences of \"cat\""));
    // The one left moved with the first replacement and still lands on its word.
    selectRows({1});
    replaceSelected(QStringLiteral("lion"));
    QCOMPARE(m_fixture->storedText(entry->packagePath(), 0), QStringLiteral("tiger and lion and tiger"));
}

// The same shift, but across separate commands. The matches begin at 0, 3 and 6, and each
// replacement adds one letter, so the second is found at 4 and the third at 8. The rows left over
// have to be corrected after each command.
void TestTWSearchControl::replaceOneRowPerCommandLandsRight()
{
    const auto entry = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("ab ab ab")});
    search(QStringLiteral("ab"));
    for (const int row : {0, 1, 2}) {
        selectRows({row});
        replaceSelected(QStringLiteral("xyz"));
    }
    QCOMPARE(m_fixture->storedText(entry->packagePath(), 0), QStringLiteral("xyz xyz xyz"));
}

void TestTWSearchControl::replaceCoversEveryTextOfAPackageInOneCommand()
{
    // Two session texts, a title and the note of one entry, and another entry, in one command:
    // each text gets its own replacements, and a text that changed since keeps its own.
    SearchTest::EntryContents contents;
    contents.texts = {QStringLiteral("fox one, fox two"), QStringLiteral("a fox")};
    contents.titles = {QStringLiteral("Main"), QStringLiteral("Fox walk")};
    contents.note = QStringLiteral("note fox");
    const QString package = SearchTest::writeEntry(m_fixture->journal(), QDate(2024, 3, 4), contents);
    const auto other = m_fixture->makeEntry(QDate(2024, 3, 5), {QStringLiteral("other fox")});
    TWSearchControl* control = openWindow();
    control->notesCheckbox()->setChecked(true);
    control->subjectsCheckbox()->setChecked(true);
    search(QStringLiteral("fox"));
    // Two hits in the first text, one each in the second text, the title and the note, and one in
    // the other entry make 6. The title "Fox walk" counts because the search ignores case.
    QCOMPARE(m_search->searchResults().size(), 6);
    {
        // Session 1 is edited after the search: its row no longer matches.
        std::shared_ptr<PFEntry> entry = PFEntry::entryWithContentsOfFile(package);
        entry->setData(QVariant::fromValue(text(QStringLiteral("a dog"))), 1);
        QVERIFY(entry->saveEntryData());
    }
    selectRows({0, 1, 2, 3, 4, 5});
    replaceSelected(QStringLiteral("wolf"));
    QCOMPARE(m_search->progressText()->text(), QStringLiteral("Replaced 5 of 6 occurrences of \"fox\""));
    // The entry is read again from disk, so the checks see what was written and not an object kept
    // in memory.
    const std::shared_ptr<PFEntry> stored = PFEntry::entryWithContentsOfFile(package);
    QCOMPARE(m_fixture->storedText(package, 0), QStringLiteral("wolf one, wolf two"));
    QCOMPARE(m_fixture->storedText(package, 1), QStringLiteral("a dog"));
    // The replacement goes in as typed: the capital of "Fox" is not carried over to "wolf".
    QCOMPARE(stored->titleOfSessionAtIndex(1), QStringLiteral("wolf walk"));
    QCOMPARE(PlRichTextCodec::textFromStoredData(stored->noteData()).value_or(PlAttributedString()).text(),
             QStringLiteral("note wolf"));
    QCOMPARE(m_fixture->storedText(other->packagePath(), 0), QStringLiteral("other wolf"));
    // The marks on the records must agree with the count in the progress line. The row whose text
    // has changed stays unmarked.
    int replaced = 0;
    for (const SearchResultRecord& record : m_search->searchResults())
        replaced += record.replaced ? 1 : 0;
    QCOMPARE(replaced, 5);
}

void TestTWSearchControl::replacedRowIsSkippedButCounted()
{
    const auto entry = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("one fox two fox")});
    search(QStringLiteral("fox"));
    selectRows({0});
    replaceSelected(QStringLiteral("dog"));
    QVERIFY(m_search->searchResults().at(0).replaced);
    // Row 0 is done already. It must not be replaced again, but the total still counts each
    // selected row, which gives 1 of 2.
    selectRows({0, 1});
    replaceSelected(QStringLiteral("dog"));
    QCOMPARE(m_search->progressText()->text(), QStringLiteral("Replaced 1 of 2 occurrences of \"fox\""));
    QCOMPARE(m_fixture->storedText(entry->packagePath(), 0), QStringLiteral("one dog two dog"));
    // Each row's excerpt shows its own replacement.
    QCOMPARE(m_search->searchResults().at(0).hit.excerpt, QStringLiteral("one dog two fox"));
    QCOMPARE(m_search->searchResults().at(1).hit.excerpt, QStringLiteral("one fox two dog"));
}

void TestTWSearchControl::replacementIsLiteralAndMayBeEmpty_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    // The replacement is the four characters $1\1. If it were read as references to the group,
    // "abbc" would turn into "abbbbc".
    QTest::newRow("group reference stays literal") << "(b+)"
                                                   << "$1\\1"
                                                   << "a$1\\1c";
    // The match "bb" is taken out and nothing put in its place, so "abbc" becomes "ac".
    QTest::newRow("empty replacement deletes") << "b+"
                                               << ""
                                               << "ac";
}

void TestTWSearchControl::replacementIsLiteralAndMayBeEmpty()
{
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    const auto entry = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("abbc")});
    search(pattern, 1);
    QCOMPARE(m_search->searchResults().size(), 1);
    selectRows({0});
    m_search->replaceField()->setText(replacement);
    // An empty replacement field must leave the button enabled, because a click on a disabled one
    // would leave the text as it was.
    m_search->replaceButton()->click();
    QCOMPARE(m_fixture->storedText(entry->packagePath(), 0), expected);
}

void TestTWSearchControl::changedTextIsNotReplaced()
{
    const auto entry = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("the moth")});
    search(QStringLiteral("moth"));
    // After the search the user edits the entry and saves: the match moved away.
    m_fixture->select(entry);
    // A new cursor on a document stands at its start, so the typing goes in front of the text. The
    // match moves from 4 to 8, and the row's old place now holds "the ".
    QTextCursor cursor(m_fixture->view(0)->document());
    m_fixture->view(0)->setTextCursor(cursor);
    QTest::keyClicks(m_fixture->view(0), QStringLiteral("Now "));
    QVERIFY(m_fixture->twJournal()->saveEntryPrompted(false, false));
    // The snapshot covers the whole library folder. Comparing it afterwards shows that no file was
    // written at all, not just that the text is the same.
    const QMap<QString, QByteArray> before = snapshot(m_fixture->root());
    // The term field changing since does not change what the row looks for.
    m_search->termField()->setText(QStringLiteral("Now "));
    selectRows({0});
    replaceSelected(QStringLiteral("moose"));
    QCOMPARE(m_fixture->storedText(entry->packagePath(), 0), QStringLiteral("Now the moth"));
    QCOMPARE(snapshot(m_fixture->root()), before);
    QVERIFY(!m_search->searchResults().first().replaced);
    QCOMPARE(m_search->progressText()->text(), QStringLiteral("Replaced 0 of 1 occurrences of \"moth\""));
}

// Replacing rewrites the stored entry while the editor holds newer text. The question must come
// first and the answer be carried out first: "a wren sang" is saved, and the replacement then
// works on that text.
void TestTWSearchControl::unsavedTypingIsAskedFirstAndSurvives()
{
    const auto entry = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("a wren")});
    search(QStringLiteral("wren"));
    selectRows({0});
    m_fixture->type(0, QStringLiteral(" sang"));
    QVERIFY(m_fixture->marked());
    // The answer has to be queued before the click, since the question is asked inside it.
    m_responder->queueButton(QStringLiteral("Save"));
    replaceSelected(QStringLiteral("robin"));
    QCOMPARE(alertTitles(*m_responder), QStringList{kQuestion});
    QCOMPARE(m_fixture->storedText(entry->packagePath(), 0), QStringLiteral("a robin sang"));
    QCOMPARE(m_fixture->shownText(0), QStringLiteral("a robin sang"));
}

// If the editor kept its old text after a replacement, the next save would bring "wren" back. The
// test therefore types and saves once more after replacing.
void TestTWSearchControl::replacedTextIsShownAndKeptByTheNextSave()
{
    const auto entry = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("a wren")});
    search(QStringLiteral("wren"));
    selectRows({0});
    replaceSelected(QStringLiteral("robin"));
    QCOMPARE(m_fixture->shownText(0), QStringLiteral("a robin"));
    // The selection is set again on the new word, which is one letter longer than the old one.
    QCOMPARE(m_fixture->view(0)->textCursor().selectedText(), QStringLiteral("robin"));
    // The editor's copy was read again: typing and saving keeps the replacement.
    m_fixture->type(0, QStringLiteral("!"));
    QVERIFY(m_fixture->twJournal()->saveEntryPrompted(false, false));
    QCOMPARE(m_fixture->storedText(entry->packagePath(), 0), QStringLiteral("a robin!"));
}

// All four pairs of old and wanted form are covered. The rows in which the two differ show that
// the setting decides, and not the form that the session had before.
void TestTWSearchControl::encryptionDecidesTheStoredForm_data()
{
    QTest::addColumn<bool>("storedEncrypted");
    QTest::addColumn<bool>("encryptFiles");
    QTest::newRow("plain stays plain") << false << false;
    QTest::newRow("plain becomes encrypted") << false << true;
    QTest::newRow("encrypted becomes plain") << true << false;
    QTest::newRow("encrypted stays encrypted") << true << true;
}

void TestTWSearchControl::encryptionDecidesTheStoredForm()
{
    QFETCH(bool, storedEncrypted);
    QFETCH(bool, encryptFiles);
    m_fixture->setEncryptionKey();
    SearchTest::EntryContents contents;
    contents.texts = {QStringLiteral("secret finch")};
    contents.encrypted = storedEncrypted;
    const QString package = SearchTest::writeEntry(m_fixture->journal(), QDate(2024, 3, 4), contents);
    QVERIFY(!package.isEmpty());
    // Set after the entry is written, so that the stored form comes from the row of the table and
    // only the replacing sees this setting.
    defaults().setBool(encryptFiles, TWDefaultsKeys::encryptFiles);
    search(QStringLiteral("finch"));
    QCOMPARE(m_search->searchResults().size(), 1);
    selectRows({0});
    replaceSelected(QStringLiteral("crow"));
    const std::shared_ptr<PFEntry> stored = PFEntry::entryByReferencingFile(package);
    const QVariant data = stored->dataForSessionAtIndex(0);
    // An encrypted session is stored as a dictionary and a plain one as text, so the type of the
    // value tells the form.
    QCOMPARE(data.typeId() == QMetaType::QVariantMap, encryptFiles);
    TWCryptoUtil crypto;
    const std::optional<PlAttributedString> text =
        encryptFiles ? crypto.decryptedTextFromDictionary(data.toMap()) : data.value<PlAttributedString>();
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("secret crow"));
}

// The texts are plain and can be searched without a key, but saving them has to encrypt them. With
// the key out of reach nothing may be written, not even in plain form.
void TestTWSearchControl::lockedKeychainWritesNothing()
{
    m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("moth one")});
    m_fixture->makeEntry(QDate(2024, 3, 5), {QStringLiteral("moth two")});
    defaults().setBool(true, TWDefaultsKeys::encryptFiles);
    search(QStringLiteral("moth"));
    QCOMPARE(m_search->searchResults().size(), 2);
    const QMap<QString, QByteArray> before = snapshot(m_fixture->root());
    m_fixture->keychain()->setLocked(true);
    m_fixture->keychain()->setUnlockAccepted(false);
    selectRows({0, 1});
    // Clearing the record leaves only the alerts of the replacing in the comparison below. One
    // answer is queued for two entries, so the user must not be asked again for the second.
    m_responder->clear();
    m_responder->queueButton(QStringLiteral("OK"));
    replaceSelected(QStringLiteral("bee"));
    QCOMPARE(alertTitles(*m_responder), QStringList{QStringLiteral("Could not unlock your keychain")});
    QCOMPARE(snapshot(m_fixture->root()), before);
    QCOMPARE(m_search->progressText()->text(), QStringLiteral("Replaced 0 of 2 occurrences of \"moth\""));
}

// One package holds a session that can be read and one that cannot. Replacing in the first saves
// the package, and the second must come through with the same bytes instead of being emptied or
// encrypted again.
void TestTWSearchControl::undecryptableSessionStaysUntouched()
{
    // Session 1 was encrypted under a key the keychain no longer holds.
    m_fixture->setEncryptionKey(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    SearchTest::EntryContents contents;
    contents.texts = {QStringLiteral("finch"), QStringLiteral("finch too")};
    contents.encrypted = true;
    const QString package = SearchTest::writeEntry(m_fixture->journal(), QDate(2024, 3, 4), contents);
    QVERIFY(!package.isEmpty());
    const QString key = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    // The key is exchanged after both sessions were encrypted, which leaves them unreadable.
    // Session 0 is then written anew below, so only session 1 stays that way.
    QCOMPARE(PlKeychain::replace(TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount(),
                                 key),
             PlKeychainStatus::Ok);
    {
        // Session 0 is then rewritten in the clear under the new key's regime.
        std::shared_ptr<PFEntry> entry = PFEntry::entryWithContentsOfFile(package);
        entry->setData(QVariant::fromValue(text(QStringLiteral("finch"))), 0);
        QVERIFY(entry->saveEntryData());
    }
    // The bytes are taken from the file itself, under the name that the entry lists for session 1.
    // Reading the session through the entry would not do, since its text cannot be decrypted.
    const QByteArray session1 = fileBytes(QDir(package).filePath(PFEntry::entryByReferencingFile(package)
                                                                     ->sessions()
                                                                     .at(1)
                                                                     .value(QStringLiteral("filename"))
                                                                     .toString() +
                                                                 QStringLiteral(".jrnl")));
    QVERIFY(!session1.isEmpty());
    m_responder->queueCode(1000); // the wrong-key alert, once after the results
    search(QStringLiteral("finch"));
    QCOMPARE(m_responder->count(), 1);
    // Both sessions contain the word, but only the readable one can give a hit.
    QCOMPARE(m_search->searchResults().size(), 1);
    selectRows({0});
    m_responder->clear();
    for (int i = 0; i < 4; ++i)
        m_responder->queueCode(1000); // whatever the editor says about session 1
    replaceSelected(QStringLiteral("crow"));
    QCOMPARE(m_fixture->storedText(package, 0), QStringLiteral("crow"));
    QCOMPARE(fileBytes(QDir(package).filePath(PFEntry::entryByReferencingFile(package)
                                                  ->sessions()
                                                  .at(1)
                                                  .value(QStringLiteral("filename"))
                                                  .toString() +
                                              QStringLiteral(".jrnl"))),
             session1);
}

// Both entries have two sessions and the replaced title belongs to session 1. A rename that went
// by the editor's present entry and an index would hit "Shown second", so the row's own package
// has to decide.
void TestTWSearchControl::titleReplaceLeavesTheShownEntryAlone()
{
    const auto shown = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("x"), QStringLiteral("y")},
                                            {QStringLiteral("Walk"), QStringLiteral("Shown second")});
    const auto other = m_fixture->makeEntry(QDate(2024, 3, 5), {QStringLiteral("x"), QStringLiteral("y")},
                                            {QStringLiteral("First"), QStringLiteral("Long walk")});
    TWSearchControl* control = openWindow();
    // Session texts are switched off and titles on, so each row is certain to be a hit in a title.
    control->entriesCheckbox()->setChecked(false);
    control->subjectsCheckbox()->setChecked(true);
    search(QStringLiteral("Long walk"));
    QCOMPARE(m_search->searchResults().size(), 1);
    selectRows({0});
    // The user goes back to another entry in the library, the row still selected.
    m_fixture->select(shown);
    QCOMPARE(m_fixture->manager()->currentEntry()->packagePath(), shown->packagePath());
    // Taken after the entry is shown, so that the comparison covers only what the replacing does.
    const QMap<QString, QByteArray> shownBefore = snapshot(shown->packagePath());
    replaceSelected(QStringLiteral("Short walk"));
    QCOMPARE(PFEntry::entryByReferencingFile(other->packagePath())->titleOfSessionAtIndex(1),
             QStringLiteral("Short walk"));
    QCOMPARE(snapshot(shown->packagePath()), shownBefore);
}

// Here the renamed session is the one on screen. The new title must reach both the file and the
// tab, or a later save from the editor could write the old one back.
void TestTWSearchControl::titleReplaceRenamesTheShownSession()
{
    const auto entry = m_fixture->makeEntry(QDate(2024, 3, 4), {QStringLiteral("x"), QStringLiteral("y")},
                                            {QStringLiteral("Main"), QStringLiteral("Long walk")});
    TWSearchControl* control = openWindow();
    control->entriesCheckbox()->setChecked(false);
    control->subjectsCheckbox()->setChecked(true);
    search(QStringLiteral("Long"));
    QCOMPARE(m_search->searchResults().size(), 1);
    selectRows({0});
    QCOMPARE(m_fixture->manager()->indexOfSelectedSession(), 1);
    replaceSelected(QStringLiteral("Brisk"));
    QCOMPARE(PFEntry::entryByReferencingFile(entry->packagePath())->titleOfSessionAtIndex(1),
             QStringLiteral("Brisk walk"));
    QCOMPARE(m_fixture->tabs()->labelAtIndex(1), QStringLiteral("Brisk walk"));
    // The title is on disk already, so the rename must not leave the entry marked as having
    // unsaved changes.
    QVERIFY(!m_fixture->marked());
}

PENLOFT_TEST_MAIN(TestTWSearchControl)
#include "tst_twsearchcontrol.moc"
