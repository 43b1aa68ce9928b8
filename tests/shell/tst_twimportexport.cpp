// Import and export through the real main window, library and editor: files made into dated
// entries by the new-entry sheet (dates, duplicates, drops, refusals), a file pasted into a
// session, the shown entry and the selected entries written as documents, and clip export.
#include "EditorTestSupport.h"
#include "FileDragData.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlConverterSandbox.h"
#include "PlFilePanel.h"
#include "PlFileUtil.h"
#include "PlModal.h"
#include "PlTextFormat.h"
#include "RealPanelTestSupport.h"
#include "RichTextSamples.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWJournalNode.h"
#include "TWKCalendarView.h"
#include "TWKOutlineView.h"
#include "TWKSRTabView.h"
#include "TWNewEntry.h"
#include "TWProgressDisplay.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/stat.h>

using namespace EditorTest;

namespace {

// The tests compare alert titles exactly, so these two strings have to stay equal to the titles
// the program shows: the summary of files it left out, and the question asked when a chosen day
// already has an entry.
const QString kNotImported = QStringLiteral("Some Files Were Not Imported");
const QString kDuplicate = QStringLiteral("Duplicate Warning");

// The menu bar's item that sends `action` with `tag`.
QAction* menuItem(QMenuBar* bar, const QString& action, int tag)
{
    // findChildren looks through the whole tree below the bar, so items of submenus are found too,
    // and the first match wins. Both properties must agree. An item that has no tag property reads
    // as 0 and therefore matches tag 0.
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        for (QAction* item : menu->actions())
            if (item->property("action").toString() == action && item->property("tag").toInt() == tag)
                return item;
    }
    return nullptr;
}

// The path is worked out from the day alone and nothing is looked up on disk. So the tests can use
// it both to read an entry and to check that no entry was made for a day.
QString packageFor(const Fixture& f, const QDate& day)
{
    return f.journal() + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(day);
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    // WriteOnly truncates, so a file that an earlier test or data row left in the shared folder is
    // replaced whole. A failed open or a short write gives false, which callers check with
    // QVERIFY.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An attachment lives in the attributes of one character, U+FFFC, the object replacement
// character. The result is a string of length one that can be appended to other text.
PlAttributedString picture(const QString& name, const QByteArray& bytes)
{
    PlCharAttributes attributes;
    auto attachment = std::make_shared<PlTextAttachment>();
    attachment->fileName = name;
    attachment->contents = bytes;
    attributes.attachment = attachment;
    return PlAttributedString(QString(QChar(0xFFFC)), attributes);
}

TWNewEntry* sheet(const Fixture& f)
{
    return f.twJournal()->newEntry();
}

// The null test comes first because this is polled while waiting for the sheet, when the journal
// may not have one yet.
bool sheetShown(const Fixture& f)
{
    return sheet(f) && sheet(f)->isSheetVisible();
}

// The import command with the panel answered by `paths`; the sheet is open afterwards.
void openImportSheet(Fixture& f, const QStringList& paths)
{
    // The answer must be queued before the command runs, and the responder must live until the
    // panel has been answered, so it stays in scope until the end of the helper. The null sender
    // selects the import into dated entries; a sender with tag 1 selects the paste into a session
    // instead.
    PlFilePanelResponder panels;
    panels.queuePaths(paths);
    f.twJournal()->importFileAction(nullptr);
    QTRY_VERIFY(sheetShown(f));
    QCOMPARE(panels.count(), 1);
    QVERIFY(panels.panels().first().panel.allowsMultipleSelection());
}

// Selects the rows of the file table and chooses the day on the calendar.
void giveDate(const Fixture& f, const QList<int>& rows, const QDate& day)
{
    // The old selection is dropped first, otherwise rows dated by an earlier call would be dated
    // again. Several rows get consecutive days in table order: rows 0, 1 and 2 with 1 May become
    // 1, 2 and 3 May.
    QTableView* table = sheet(f)->fileImportTable();
    table->clearSelection();
    for (const int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // chooseNewEntryDate takes no day, so the calendar has to hold the day before it is called.
    sheet(f)->calendarView()->setSelectedDay(day);
    sheet(f)->chooseNewEntryDate();
}

QList<QDate> fileDates(const Fixture& f)
{
    // One date per row in table order. A record without a date yields a null QDate, which the
    // tests compare as "not dated yet".
    QList<QDate> dates;
    for (const QVariantMap& record : sheet(f)->filesArray())
        dates.append(record.value(QStringLiteral("date")).toDate());
    return dates;
}

// The names are read through the method that feeds the table's cells, not from filesArray, so the
// tests check the order and text that the table presents.
QStringList fileNames(const Fixture& f)
{
    QStringList names;
    for (int row = 0; row < sheet(f)->numberOfRowsInTableView(); ++row)
        names.append(sheet(f)->tableViewObjectValue(QStringLiteral("file"), row));
    return names;
}

// Reads the package anew from disk, so a test sees what was really saved and not the state of an
// entry object the library or editor still holds. The result is null if the package cannot be
// opened, and the session data is loaded before it is handed out.
std::shared_ptr<PFEntry> stored(const QString& packagePath)
{
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithContentsOfFile(packagePath);
    if (entry)
        entry->loadEntryData();
    return entry;
}

// A missing entry gives an empty string rather than a crash, so a comparison with the expected
// words fails with a readable message.
QString storedSessionText(const QString& packagePath, int index)
{
    const std::shared_ptr<PFEntry> entry = stored(packagePath);
    return entry ? entry->dataForSessionAtIndex(index).value<PlAttributedString>().text() : QString();
}

// The entries outline with the rows of these packages selected, as a Ctrl-click selects them.
void selectEntries(Fixture& f, const QList<std::shared_ptr<PFEntry>>& entries)
{
    // The multiple selection's warning is not what these tests look at.
    defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    // Selecting the entries one by one is only a way to learn their row numbers. The rows are
    // gathered and then selected in a single call, and the count at the end confirms that the
    // library sees as many entries as were asked for.
    QList<int> rows;
    TWKOutlineView* outline = f.library()->entriesDelegate()->entriesOutlineView();
    for (const auto& entry : entries) {
        f.select(entry);
        rows += outline->selectedRowIndexes();
    }
    outline->selectRowIndexes(rows);
    QCOMPARE(f.library()->numberOfSelectedEntries(), int(entries.size()));
}

// Watches the paints of the progress window: the task it showed, and how often it was drawn
// outside any stretch that lets events through (that is, by the job itself). `firstDrawnByJob`
// runs at the first such paint.
class ProgressPaints : public QObject
{
public:
    explicit ProgressPaints(std::function<void()> firstDrawnByJob = {})
        : m_firstDrawnByJob(std::move(firstDrawnByJob))
    {
        // The filter sits on the application because the progress window does not exist yet when a
        // test creates this object. Installed there, it also sees the events of widgets made
        // later.
        qApp->installEventFilter(this);
    }
    ~ProgressPaints() override { qApp->removeEventFilter(this); }

    // Each text is kept once, in the order it first appeared, so repeated paints of the same task
    // do not lengthen the list.
    QStringList tasks;
    int drawnByJob = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast gives null for objects that are not labels. The cheap tests for event type and
        // label come before the name lookups, since this runs for the events of the whole
        // application.
        auto* task = qobject_cast<QLabel*>(watched);
        if (event->type() != QEvent::Paint || !task || task->objectName() != QLatin1String("taskText") ||
            task->window()->objectName() != QLatin1String("ProgressWindow"))
            return false;
        if (!tasks.contains(task->text()))
            tasks.append(task->text());
        // The counter moves only for paints outside a blocking stretch, because && stops before
        // ++drawnByJob otherwise. Of three paints with the second inside such a stretch, two are
        // counted. The comparison with 1 makes the callback run once, at the first counted paint.
        if (!PlModal::isBlocking() && ++drawnByJob == 1 && m_firstDrawnByJob)
            m_firstDrawnByJob();
        // False lets the event go on to the label, so watching does not stop the window from being
        // drawn.
        return false;
    }

private:
    // Empty by default, which is why it is tested before the call: calling an empty std::function
    // throws.
    std::function<void()> m_firstDrawnByJob;
};

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, and a slot ending in
// _data supplies the rows for the test of the same name. Each test builds its own Fixture, so
// journals are not shared, but the folder for outside files is.
class TestTWImportExport : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // Import
    void importedFilesBecomeDatedEntries();
    void theDateColumnHoldsALongDateBeforeAnyIsSet();
    void datesByHandAndAutomatically_data();
    void datesByHandAndAutomatically();
    void aTakenDayAsksWhatToDo_data();
    void aTakenDayAsksWhatToDo();
    void mergeIntoTheShownEntryKeepsWhatWasTyped();
    void typingWhileTheSheetIsUpIsSavedBeforeTheMerge();
    void overwriteLeavesNothingOfTheOldEntry();
    void dropsAddImportFilesAndMoveRows();
    void undatedFilesAreLeftOnlyAfterContinue_data();
    void undatedFilesAreLeftOnlyAfterContinue();
    void filesWithoutTextMakeNoEntry();
    void refusedDaysAndFailedWritesAreNamed_data();
    void refusedDaysAndFailedWritesAreNamed();
    void lockedKeychainImportsNothingInTheClear();
    void pasteFromFileInsertsAtTheSelection();
    void word97DocumentsImportThroughLibreOffice_data();
    void word97DocumentsImportThroughLibreOffice();
    void nothingRunsWhileAWordDocumentConverts_data();
    void nothingRunsWhileAWordDocumentConverts();
    void pasteFromFileThroughTheRealPanel_data();
    void pasteFromFileThroughTheRealPanel();
    void aPanelForOneFileTakesTheFirstTypedName();
    void filesAndPackagesImportThroughTheRealPanel_data();
    void filesAndPackagesImportThroughTheRealPanel();

    // Export
    void oneDocumentGetsTheFormatsExtension_data();
    void oneDocumentGetsTheFormatsExtension();
    void htmlPicturesStayInsideTheFolderAndDistinct();
    void everySelectedEntryGetsItsOwnDocument();
    void perEntryExportNamesEntriesItCouldNotDecrypt();
    void clipsAreExportedOnlyFromAnEntryView();
    void theFormatAccessoryGoesWithTheProgram();

private:
    // One folder serves the whole run, so files stay behind from one test or data row to the next.
    // Tests that copy a file, or check what a folder contains, therefore put the data tag or a
    // name of their own in the path.
    QTemporaryDir m_files;
};

void TestTWImportExport::init()
{
    // Qt Test calls this before each test and each data row. Long dates are compared as text and
    // one file is named "February 3, 2001.txt", so the results would change with the machine's
    // language if the locale were not fixed.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

// ---- Import

void TestTWImportExport::importedFilesBecomeDatedEntries()
{
    Fixture f;
    // With this setting the file's base name goes in front of the text as a subject, followed by
    // an empty line: Walk.txt holding "Along the river" is stored as "Walk\n\nAlong the river".
    defaults().setBool(true, TWAppDefaultsKeys::insertSubjectsInNewEntries);
    const QString txt = m_files.filePath(QStringLiteral("Walk.txt"));
    const QString rtf = m_files.filePath(QStringLiteral("Letter.rtf"));
    const QString html = m_files.filePath(QStringLiteral("Page.html"));
    QVERIFY(writeBytes(txt, "Along the river"));
    QVERIFY(writeBytes(rtf, "{\\rtf1\\ansi Dear \\b friend\\b0}"));
    QVERIFY(writeBytes(html, "<p>A <i>web</i> page</p>"));
    // An older entry is selected first, so the check at the end shows that the import moved the
    // selection and did not merely find it there.
    f.select(f.makeEntry(QDate(2000, 1, 1), {"An older entry"}));
    openImportSheet(f, {txt, rtf, html});
    QCOMPARE(fileNames(f), (QStringList{"Walk.txt", "Letter.rtf", "Page.html"}));
    QCOMPARE(sheet(f)->createButton()->text(), QStringLiteral("Import"));
    QVERIFY(sheet(f)->subjectField()->isHidden());

    const QDate may1(2008, 5, 1);
    giveDate(f, {0, 1, 2}, may1);
    sheet(f)->createButton()->click();
    QVERIFY(!sheetShown(f));
    QCOMPARE(storedSessionText(packageFor(f, may1), 0), QStringLiteral("Walk\n\nAlong the river"));
    QCOMPARE(stored(packageFor(f, may1))->titleOfSessionAtIndex(0), QStringLiteral("Walk"));
    const std::shared_ptr<PFEntry> letter = stored(packageFor(f, may1.addDays(1)));
    const PlAttributedString letterText = letter->dataForMainEntry().value<PlAttributedString>();
    QCOMPARE(letterText.text(), QStringLiteral("Letter\n\nDear friend"));
    // The position is searched for because the subject shifts the text: in "Letter\n\nDear friend"
    // the bold word begins at 13, not at 5 as in the file.
    QVERIFY(letterText.attributesAt(int(letterText.text().indexOf(QStringLiteral("friend")))).bold);
    // White space at the ends is trimmed because a paragraph in HTML may leave a line break
    // behind, and this test is about the words and the subject.
    QCOMPARE(storedSessionText(packageFor(f, may1.addDays(2)), 0).trimmed(),
             QStringLiteral("Page\n\nA web page"));
    // The library selects the last one made.
    const QList<std::shared_ptr<PFEntry>> selected = f.library()->selectedEntries();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first()->packagePath(), packageFor(f, may1.addDays(2)));
}

void TestTWImportExport::theDateColumnHoldsALongDateBeforeAnyIsSet()
{
    Fixture f;
    const QString path = m_files.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeBytes(path, "a line"));
    openImportSheet(f, {path});
    QTableView* table = sheet(f)->fileImportTable();
    // The row exists but holds no date, so the width measured next cannot come from a date shown
    // in the column.
    QCOMPARE(fileDates(f), QList<QDate>{QDate()});
    const int before = table->columnWidth(1);
    // This day is a Wednesday, so the long form is "Wednesday, September 30, 2026": the longest
    // weekday name, the longest month name and a day of two digits.
    const QString longest = QLocale().toString(QDate(2026, 9, 30), QLocale::LongFormat);
    QVERIFY2(before >= table->fontMetrics().horizontalAdvance(longest),
             qPrintable(QStringLiteral("%1 for \"%2\"").arg(before).arg(longest)));
    giveDate(f, {0}, QDate(2026, 9, 30));
    // Giving the date must not resize the column, since room for it was kept from the start.
    QCOMPARE(table->columnWidth(1), before);
    sheet(f)->cancelNewEntry();
}

void TestTWImportExport::datesByHandAndAutomatically_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QList<QDate>>("expected");
    // Although the test selects the rows as 2, 0, 1, the days follow the table: row 0 gets 1 May,
    // row 1 gets 2 May and row 2 gets 3 May.
    QTest::newRow("three rows from 1 May, chosen in any order")
        << "by hand" << QList<QDate>{QDate(2008, 5, 1), QDate(2008, 5, 2), QDate(2008, 5, 3)};
    QTest::newRow("names that are and are not dates")
        << "names" << QList<QDate>{QDate(2007, 12, 24), QDate(), QDate(2001, 2, 3)};
    QTest::newRow("off clears all, also those by hand") << "off" << QList<QDate>{QDate(), QDate(), QDate()};
}

void TestTWImportExport::datesByHandAndAutomatically()
{
    QFETCH(QString, way);
    QFETCH(QList<QDate>, expected);
    Fixture f;
    QStringList paths;
    for (const char* name : {"2007-12-24.txt", "holiday notes.txt", "February 3, 2001.txt"}) {
        paths.append(m_files.filePath(QString::fromUtf8(name)));
        QVERIFY(writeBytes(paths.last(), "text"));
    }
    openImportSheet(f, paths);
    if (way == QLatin1String("by hand")) {
        giveDate(f, {2, 0, 1}, QDate(2008, 5, 1));
    } else {
        // Row 1, "holiday notes.txt", is dated by hand before detection is switched on, because
        // its name holds no date. The first click fills rows 0 and 2 from their names and leaves
        // row 1 alone; a second click clears all three, including the date given by hand.
        giveDate(f, {1}, QDate(2008, 5, 1));
        sheet(f)->importAutodetectCheckbox()->click();
        QVERIFY(sheet(f)->importAutodetectTypeRadio()->isEnabled());
        if (way == QLatin1String("off"))
            sheet(f)->importAutodetectCheckbox()->click();
        else
            expected[1] = QDate(2008, 5, 1); // no date in the name: the one given by hand stays
    }
    QCOMPARE(fileDates(f), expected);
    // The cell shows the long form of the date, or nothing for an undated row. QString's == treats
    // null and empty strings as equal, so either would pass for the empty cell.
    QCOMPARE(sheet(f)->tableViewObjectValue(QStringLiteral("date"), 0),
             expected.first().isValid() ? QLocale().toString(expected.first(), QLocale::LongFormat)
                                        : QString());
}

void TestTWImportExport::aTakenDayAsksWhatToDo_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("sessions"); // of the taken day's entry afterwards
    QTest::addColumn<QList<bool>>("written");  // the days before and after it
    QTest::addColumn<bool>("sheetStays");
    // Merging appends: the old session stays first and the file becomes the second one, with its
    // subject in front of the words.
    QTest::newRow("Merge") << "Merge" << QStringList{"Old text", "Taken\n\nNew words"}
                           << QList<bool>{true, true} << false;
    QTest::newRow("Overwrite") << "Overwrite" << QStringList{"Taken\n\nNew words"} << QList<bool>{true, true}
                               << false;
    QTest::newRow("Skip File") << "Skip File" << QStringList{"Old text"} << QList<bool>{true, true} << false;
    // The files are taken in order, so the day before is already written when the question comes.
    // Stopping keeps that entry, never reaches the day after, and leaves the sheet open.
    QTest::newRow("Stop Importing") << "Stop Importing" << QStringList{"Old text"} << QList<bool>{true, false}
                                    << true;
}

void TestTWImportExport::aTakenDayAsksWhatToDo()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, sessions);
    QFETCH(QList<bool>, written);
    QFETCH(bool, sheetStays);
    Fixture f;
    defaults().setBool(true, TWAppDefaultsKeys::insertSubjectsInNewEntries);
    const QDate day(2008, 3, 5);
    f.makeEntry(day, {"Old text"});
    QStringList paths;
    for (const char* name : {"Before.txt", "Taken.txt", "After.txt"}) {
        paths.append(m_files.filePath(QString::fromUtf8(name)));
        QVERIFY(writeBytes(paths.last(), "New words"));
    }
    openImportSheet(f, paths);
    // The three rows start on 4 March, so Before.txt gets the 4th, Taken.txt the 5th, where an
    // entry exists, and After.txt the 6th. This puts one free day on each side of the question.
    giveDate(f, {0, 1, 2}, day.addDays(-1));

    PlAlertResponder alerts;
    // The answer is queued before the click because the import, including its question, runs
    // inside the click.
    alerts.queueButton(answer);
    sheet(f)->createButton()->click();
    QCOMPARE(alertTitles(alerts), QStringList{kDuplicate});
    QCOMPARE(alerts.alerts().first().buttons,
             (QStringList{"Merge", "Overwrite", "Skip File", "Stop Importing"}));
    const std::shared_ptr<PFEntry> taken = stored(packageFor(f, day));
    QStringList texts;
    for (int i = 0; i < taken->sessions().size(); ++i)
        texts.append(taken->dataForSessionAtIndex(i).value<PlAttributedString>().text());
    QCOMPARE(texts, sessions);
    // The title differs with the answer. A merged session carries the file's full name,
    // "Taken.txt", while an entry written anew carries the base name, "Taken", although the text
    // begins with "Taken" in both cases.
    if (answer == QLatin1String("Merge"))
        QCOMPARE(taken->titleOfSessionAtIndex(1), QStringLiteral("Taken.txt"));
    if (answer == QLatin1String("Overwrite"))
        QCOMPARE(taken->titleOfSessionAtIndex(0), QStringLiteral("Taken"));
    QCOMPARE(QFileInfo::exists(packageFor(f, day.addDays(-1))), written.at(0));
    QCOMPARE(QFileInfo::exists(packageFor(f, day.addDays(1))), written.at(1));
    QCOMPARE(sheetShown(f), sheetStays);
}

void TestTWImportExport::mergeIntoTheShownEntryKeepsWhatWasTyped()
{
    Fixture f;
    const QDate day(2008, 3, 5);
    const auto entry = f.makeEntry(day, {"Typed"});
    f.select(entry);
    // Typing leaves the shown entry with unsaved changes, which is what makes the import command
    // ask its question before the sheet opens.
    f.type(0, QStringLiteral(" and more"));
    const QString file = m_files.filePath(QStringLiteral("Added.txt"));
    QVERIFY(writeBytes(file, "added words"));
    // The command saves the shown entry first; the merge adds to what was saved.
    {
        // This responder lives only for the opening of the sheet. The titles it collects are then
        // those of the save question alone, and the later one starts with an empty list for the
        // import.
        PlAlertResponder question;
        question.queueButton(QStringLiteral("Save"));
        openImportSheet(f, {file});
        QCOMPARE(alertTitles(question), QStringList{kQuestion});
    }
    QVERIFY(!f.marked());
    giveDate(f, {0}, day);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Merge"));
    sheet(f)->createButton()->click();
    // The editor shows the entry as stored now, so a later save keeps the merged session.
    QCOMPARE(f.tabs()->numberOfItems(), 2);
    // This would expose an editor still holding the entry as it was before the merge: saving such
    // a copy would write one session back and lose the added one. The text becomes "Typed and
    // more!" and the second session must still be there.
    f.type(0, QStringLiteral("!"));
    QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    QCOMPARE(storedSessionText(packageFor(f, day), 0), QStringLiteral("Typed and more!"));
    QCOMPARE(storedSessionText(packageFor(f, day), 1), QStringLiteral("added words"));
}

void TestTWImportExport::typingWhileTheSheetIsUpIsSavedBeforeTheMerge()
{
    Fixture f;
    const QDate day(2008, 3, 5);
    f.select(f.makeEntry(day, {"Typed"}));
    const QString file = m_files.filePath(QStringLiteral("Added.txt"));
    QVERIFY(writeBytes(file, "added words"));
    // Nothing has been typed yet, so no save question is expected here. The unsaved change is made
    // only after the sheet is up.
    openImportSheet(f, {file});
    giveDate(f, {0}, day);
    f.type(0, QStringLiteral(" late"));
    PlAlertResponder alerts;
    // The answers are used in the order they are queued. The save question has to come first,
    // because a merge into the stored entry before the save would miss the word typed last.
    alerts.queueButton(QStringLiteral("Save"));
    alerts.queueButton(QStringLiteral("Merge"));
    sheet(f)->createButton()->click();
    QCOMPARE(alertTitles(alerts).first(), kQuestion);
    QCOMPARE(storedSessionText(packageFor(f, day), 0), QStringLiteral("Typed late"));
    QCOMPARE(storedSessionText(packageFor(f, day), 1), QStringLiteral("added words"));
}

void TestTWImportExport::overwriteLeavesNothingOfTheOldEntry()
{
    Fixture f;
    const QDate day(2008, 3, 5);
    const auto old = f.makeEntry(day, {"First", "Second"});
    {
        // The note is added through a second object for the same package and saved to disk. The
        // inner scope drops that object before the import replaces the package.
        const auto withNote = PFEntry::entryWithContentsOfFile(old->packagePath());
        withNote->loadEntryData();
        withNote->setNoteData(QByteArray("{\\rtf1 a note}"));
        QVERIFY(withNote->saveEntryData());
    }
    // Read back from disk to prove that the note is really there; otherwise the later check that
    // it is gone would prove nothing.
    QVERIFY(stored(old->packagePath())->hasNote());
    const QString file = m_files.filePath(QStringLiteral("Replacement.txt"));
    QVERIFY(writeBytes(file, "Only this"));
    openImportSheet(f, {file});
    giveDate(f, {0}, day);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Overwrite"));
    sheet(f)->createButton()->click();
    const std::shared_ptr<PFEntry> entry = stored(packageFor(f, day));
    QCOMPARE(entry->sessions().size(), 1);
    QVERIFY(!entry->hasNote());
    QCOMPARE(storedSessionText(packageFor(f, day), 0), QStringLiteral("Only this"));
    // Nothing is left beside the package either.
    QCOMPARE(QDir(QFileInfo(packageFor(f, day)).absolutePath())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(packageFor(f, day)).fileName()});
}

void TestTWImportExport::dropsAddImportFilesAndMoveRows()
{
    Fixture f;
    QStringList paths;
    for (const char* name :
         {"one.txt", "two.txt", "three.txt", "four.txt", "scan.pdf", "five.TXT", "six.Txt"}) {
        paths.append(m_files.filePath(QString::fromUtf8(name)));
        QVERIFY(writeBytes(paths.last(), "text"));
    }
    // Only the first three files come through the panel. The others are kept for the drops: index
    // 3 is four.txt, 4 is scan.pdf, 5 is five.TXT and 6 is six.Txt.
    openImportSheet(f, paths.mid(0, 3));
    TWNewEntry* s = sheet(f);

    // A PDF and a text file dropped at row 2: only the text file, at row 2.
    std::unique_ptr<QMimeData> outside(FileDragData::filesData({paths.at(4), paths.at(3)}));
    // The last argument tells a drop onto a row from a drop into the gap above it. Only the gap is
    // accepted, since files are inserted between rows.
    QVERIFY(s->tableViewValidateDrop(outside.get(), 2, false));
    QVERIFY(!s->tableViewValidateDrop(outside.get(), 2, true)); // onto a row
    QVERIFY(s->tableViewAcceptDrop(outside.get(), 2));
    QCOMPARE(fileNames(f), (QStringList{"one.txt", "two.txt", "four.txt", "three.txt"}));

    // Row 0 dragged down into the gap above "three.txt", then "three.txt" up into the gap at the top.
    QMimeData own;
    // Gaps are counted before the dragged row is taken out. With one, two, four, three in the
    // table, row 0 dropped at gap 3 lands just above "three.txt", at index 2 once it has left its
    // old place.
    QVERIFY(s->tableViewWriteRows({0}, &own));
    QVERIFY(!s->tableViewValidateDrop(&own, 0, false)); // its own place
    QVERIFY(s->tableViewAcceptDrop(&own, 3));
    QCOMPARE(fileNames(f), (QStringList{"two.txt", "four.txt", "one.txt", "three.txt"}));
    QMimeData up;
    // Moving up needs no such shift: the last row, index 3, dropped at gap 0 becomes the first row
    // and pushes the others down by one.
    QVERIFY(s->tableViewWriteRows({3}, &up));
    QVERIFY(s->tableViewAcceptDrop(&up, 0));
    QCOMPARE(fileNames(f), (QStringList{"three.txt", "two.txt", "four.txt", "one.txt"}));

    // After the reordering, files from outside are still added, by the exact case of their names.
    std::unique_ptr<QMimeData> more(FileDragData::filesData({paths.at(5), paths.at(6)}));
    // Row 4 is the gap after the last of four rows, so this appends. The extension "TXT" is taken
    // and "Txt" is not, which is why only one of the two files appears.
    QVERIFY(s->tableViewAcceptDrop(more.get(), 4));
    QCOMPARE(fileNames(f), (QStringList{"three.txt", "two.txt", "four.txt", "one.txt", "five.TXT"}));
    // A drop without a row changes nothing.
    QVERIFY(!s->tableViewDidDepositRow(-1, -1, more.get()));
    QCOMPARE(s->numberOfRowsInTableView(), 5);
}

void TestTWImportExport::undatedFilesAreLeftOnlyAfterContinue_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Continue") << "Continue";
    QTest::newRow("Cancel") << "Cancel";
}

void TestTWImportExport::undatedFilesAreLeftOnlyAfterContinue()
{
    QFETCH(QString, answer);
    Fixture f;
    const QString dated = m_files.filePath(QStringLiteral("dated.txt"));
    const QString undated = m_files.filePath(QStringLiteral("undated.txt"));
    QVERIFY(writeBytes(dated, "dated"));
    QVERIFY(writeBytes(undated, "undated"));
    openImportSheet(f, {dated, undated});
    giveDate(f, {0}, QDate(2008, 6, 1));
    // Taken after the date is given, so a later difference can only come from the click on the
    // button.
    const auto before = snapshot(f.root());
    PlAlertResponder alerts;
    alerts.queueButton(answer);
    sheet(f)->createButton()->click();
    QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Incomplete Selection")});
    // Cancelling applies to the whole import: the dated file is not written either, and the sheet
    // stays open so that the missing date can be given.
    if (answer == QLatin1String("Cancel")) {
        QVERIFY(sheetShown(f));
        QCOMPARE(snapshot(f.root()), before);
        return;
    }
    QVERIFY(!sheetShown(f));
    QCOMPARE(storedSessionText(packageFor(f, QDate(2008, 6, 1)), 0), QStringLiteral("dated"));
    // Packages are counted through all folders of the journal, because the undated file has no day
    // whose path could be tested. Each name ending in .pfentry adds one, and the dated file must
    // account for the only one.
    int packages = 0;
    for (QDirIterator it(f.journal(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        packages += it.next().endsWith(QStringLiteral(".pfentry"));
    QCOMPARE(packages, 1);
}

void TestTWImportExport::filesWithoutTextMakeNoEntry()
{
    Fixture f;
    const QString good = m_files.filePath(QStringLiteral("good.txt"));
    const QString garbage = m_files.filePath(QStringLiteral("garbage.doc"));
    const QString empty = m_files.filePath(QStringLiteral("empty.txt"));
    const QString fifo = m_files.filePath(QStringLiteral("pipe.txt"));
    const QString damaged = m_files.filePath(QStringLiteral("damaged.rtfd"));
    QVERIFY(writeBytes(good, "good words"));
    // The length is given explicitly: two control bytes, a space and the six letters of "binary"
    // make 9.
    QVERIFY(writeBytes(garbage, QByteArray("\x01\x02 binary", 9)));
    QVERIFY(writeBytes(empty, ""));
    // Opening a pipe for reading waits until somebody opens it for writing, which nobody does
    // here. An import that simply opened the file by its name would hang, so it must be turned
    // away for not being a regular file. mkfifo also fails if the path already exists, so the name
    // is used once only.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QDir().mkpath(damaged));
    // The document holds nothing but a reference to a picture that is not in its folder, so
    // neither text nor picture is left to import.
    QVERIFY(writeBytes(damaged + QStringLiteral("/TXT.rtf"),
                       "{\\rtf1 {{\\NeXTGraphic missing.png \\width1 \\height1}\xac}}"));
    const QList<QString> files{garbage, empty, fifo, damaged, good};
    openImportSheet(f, files);
    // The good file comes last and gets 5 July, after the four bad ones on 1 to 4 July. That it is
    // still imported shows that a file that cannot be read does not end the run.
    giveDate(f, {0, 1, 2, 3, 4}, QDate(2008, 7, 1));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    sheet(f)->createButton()->click();
    QCOMPARE(alertTitles(alerts), QStringList{kNotImported});
    // One alert covers all four files, so each name is looked for in the same message and the day
    // given to that file must have no package.
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(!QFileInfo::exists(packageFor(f, QDate(2008, 7, 1 + i))), qPrintable(files.at(i)));
        QVERIFY(alerts.alerts().first().message.contains(QFileInfo(files.at(i)).fileName()));
    }
    QCOMPARE(storedSessionText(packageFor(f, QDate(2008, 7, 5)), 0), QStringLiteral("good words"));
}

void TestTWImportExport::refusedDaysAndFailedWritesAreNamed_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("locked month") << "lock";
    QTest::newRow("locked entry") << "entry lock";
    QTest::newRow("unwritable day") << "write";
}

void TestTWImportExport::refusedDaysAndFailedWritesAreNamed()
{
    QFETCH(QString, obstacle);
    Fixture f;
    const QDate day(2008, 3, 5);
    const QString month = QFileInfo(packageFor(f, day)).absolutePath();
    if (obstacle == QLatin1String("lock")) {
        // Making an entry first creates the month's folder, which must exist before the marker can
        // be written into it. The entry lock below puts the same marker inside the package
        // instead.
        f.makeEntry(day, {"Kept"});
        QVERIFY(TWJournalMarkers::writeMarker(month, TWJournalFolderNames::lockMarker));
    } else if (obstacle == QLatin1String("entry lock")) {
        const auto entry = f.makeEntry(day, {"Kept"});
        QVERIFY(TWJournalMarkers::writeMarker(entry->packagePath(), TWJournalFolderNames::lockMarker));
    } else {
        // The year's folder name is taken by a file: nothing can be written for the day.
        QVERIFY(QDir().mkpath(f.journal()));
        QVERIFY(writeBytes(f.journal() + QStringLiteral("/2008"), "in the way"));
    }
    // Taken once the obstacle is in place, so equality at the end means that the refused import
    // changed nothing: no half-made folder, and the kept entry as it was.
    const auto before = snapshot(f.root());
    const QString file = m_files.filePath(QStringLiteral("Blocked.txt"));
    QVERIFY(writeBytes(file, "words"));
    openImportSheet(f, {file});
    giveDate(f, {0}, day);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    sheet(f)->createButton()->click();
    QCOMPARE(alertTitles(alerts), QStringList{kNotImported});
    QVERIFY(alerts.alerts().first().message.contains(QStringLiteral("Blocked.txt")));
    QCOMPARE(snapshot(f.root()), before);
    // Unlike stopping at the duplicate question, a refusal ends the import and closes the sheet,
    // even though no file was imported.
    QVERIFY(!sheetShown(f));
}

void TestTWImportExport::lockedKeychainImportsNothingInTheClear()
{
    Fixture f;
    // The key is set while the keychain is still open. Then encryption is switched on, the
    // keychain is locked and unlocking is made to fail, so the key exists but cannot be had.
    f.setEncryptionKey();
    defaults().setBool(true, TWDefaultsKeys::encryptFiles);
    f.keychain()->setLocked(true);
    f.keychain()->setUnlockAccepted(false);
    QStringList files;
    for (const char* name : {"first.txt", "second.txt"}) {
        files.append(m_files.filePath(QString::fromUtf8(name)));
        QVERIFY(writeBytes(files.last(), "secret words"));
    }
    openImportSheet(f, files);
    giveDate(f, {0, 1}, QDate(2008, 8, 1));
    const auto before = snapshot(f.root());
    PlAlertResponder alerts;
    // Two answers, because the keychain alert comes before the summary. Two files are imported so
    // that a keychain alert for each file would show up as a third title.
    alerts.queueButton(QStringLiteral("OK"));
    alerts.queueButton(QStringLiteral("OK"));
    sheet(f)->createButton()->click();
    // One keychain alert for the import, then the files named.
    QCOMPARE(alertTitles(alerts),
             (QStringList{QStringLiteral("Could not unlock your keychain"), kNotImported}));
    QVERIFY(alerts.alerts().last().message.contains(QStringLiteral("first.txt")));
    QVERIFY(alerts.alerts().last().message.contains(QStringLiteral("second.txt")));
    QCOMPARE(snapshot(f.root()), before);
}

void TestTWImportExport::pasteFromFileInsertsAtTheSelection()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2008, 3, 5), {"Hello world"});
    f.select(entry);
    QTextCursor cursor = f.view(0)->textCursor();
    // Positions 6 to 11 cover "world" in "Hello world". The pasted text must replace that
    // selection, giving "Hello there", not be added beside it.
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    f.view(0)->setTextCursor(cursor);
    const QString file = m_files.filePath(QStringLiteral("insert.rtf"));
    QVERIFY(writeBytes(file, "{\\rtf1\\ansi \\b there\\b0}"));
    PlFilePanelResponder panels;
    panels.queuePath(file);
    // A bare action stands in for the menu item: tag 1 on the sender turns the import command into
    // a paste into the shown session.
    QAction item;
    item.setProperty("tag", 1);
    f.twJournal()->importFileAction(&item);
    QTRY_COMPARE(f.shownText(0), QStringLiteral("Hello there"));
    QVERIFY(!panels.panels().first().panel.allowsMultipleSelection());
    // Pasting changes the editor only, so the entry must count as having unsaved changes
    // afterwards.
    QVERIFY(f.marked());
}

void TestTWImportExport::word97DocumentsImportThroughLibreOffice_data()
{
    // What the PATH finds: LibreOffice and bwrap, LibreOffice alone, neither.
    QTest::addColumn<bool>("libreOffice");
    QTest::addColumn<bool>("sandbox");
    QTest::newRow("with LibreOffice") << true << true;
    QTest::newRow("without a sandbox") << true << false;
    QTest::newRow("without LibreOffice") << false << false;
}

void TestTWImportExport::word97DocumentsImportThroughLibreOffice()
{
    QFETCH(bool, libreOffice);
    QFETCH(bool, sandbox);
    // Looked up before PATH is changed further down, because the link made there needs the real
    // location.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (libreOffice && soffice.isEmpty())
        QSKIP("soffice (libreoffice-writer-nogui) is not installed");
    // Where this machine can make no sandbox, the import takes the refusal road.
    sandbox = sandbox && PlConverterSandbox::canBeMade();
    Fixture f;
    // The data tag keeps the names apart. QFile::copy does not overwrite, so a shared name would
    // make the second row fail at the copy.
    const QString file = m_files.filePath(QStringLiteral("River %1.doc").arg(QTest::currentDataTag()));
    QVERIFY(QFile::copy(QStringLiteral(PENLOFT_FIXTURES_DIR "/word/word97_bold.doc"), file));
    openImportSheet(f, {file});
    const QDate day(2008, 6, 1);
    giveDate(f, {0}, day);

    const QByteArray path = qgetenv("PATH");
    // The guard restores PATH on each way out of the function, including the early return of a
    // failed check, so the rows and tests that follow see the real one.
    const auto restorePath = qScopeGuard([path] { qputenv("PATH", path); });
    // PATH is reduced to a single folder of the test's own. With LibreOffice wanted, it holds a
    // link to soffice and nothing else, so bwrap cannot be found; otherwise it is empty.
    if (!sandbox) {
        // A folder with LibreOffice or nothing, and no bwrap.
        const QString bin = m_files.filePath(QStringLiteral("bin %1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(bin));
        if (libreOffice)
            QVERIFY(QFile::link(soffice, bin + QStringLiteral("/soffice")));
        qputenv("PATH", bin.toLocal8Bit());
    }
    PlAlertResponder alerts;
    if (!sandbox)
        alerts.queueButton(QStringLiteral("OK"));
    // What the progress window says; it is drawn again while LibreOffice works.
    ProgressPaints paints;
    sheet(f)->createButton()->click();

    if (!sandbox) {
        QCOMPARE(alertTitles(alerts), QStringList{kNotImported});
        QVERIFY(alerts.last().message.contains(QFileInfo(file).fileName()));
        // Each refusal names what to install.
        QVERIFY2(alerts.last().message.contains(libreOffice
                                                    ? QLatin1String(PlConverterSandbox::package)
                                                    : QLatin1String(PlTextFormats::libreOfficePackage)),
                 qPrintable(alerts.last().message));
        QVERIFY(!QFileInfo::exists(packageFor(f, day)));
        // Without LibreOffice the refusal comes before any conversion begins, so no progress
        // window may appear. For the row that has LibreOffice but no sandbox, nothing is claimed
        // about the window.
        if (!libreOffice)
            QVERIFY(paints.tasks.isEmpty());
        return;
    }
    QCOMPARE(alertTitles(alerts), QStringList{});
    QCOMPARE(paints.tasks, QStringList{QStringLiteral("Converting \u201C%1\u201D with LibreOffice\u2026")
                                           .arg(QFileInfo(file).fileName())});
    // More than one paint outside the event loop shows that the window is kept fresh while
    // LibreOffice works, and not just drawn once and left.
    QVERIFY2(paints.drawnByJob > 1, qPrintable(QString::number(paints.drawnByJob)));
    const std::shared_ptr<PFEntry> entry = stored(packageFor(f, day));
    QVERIFY(entry);
    const PlAttributedString text = entry->dataForMainEntry().value<PlAttributedString>();
    QVERIFY2(text.text().contains(QStringLiteral("A walk by the river at dusk.")), qPrintable(text.text()));
    // Checking one bold and one plain word shows that the formatting came across and was not
    // applied to the whole text.
    QVERIFY(text.attributesAt(int(text.text().indexOf(QStringLiteral("river")))).bold);
    QVERIFY(!text.attributesAt(int(text.text().indexOf(QStringLiteral("dusk")))).bold);
}

void TestTWImportExport::nothingRunsWhileAWordDocumentConverts_data()
{
    QTest::addColumn<QString>("work");
    // The three rows cover different sources of events: a timer that is due at once, one due after
    // a millisecond, and data from the network. Letting through any of these kinds during the
    // conversion would break the rule.
    QTest::newRow("zero timer") << "zero timer";
    QTest::newRow("timer") << "timer";
    QTest::newRow("socket") << "socket";
}

// The import holds the main thread while LibreOffice converts, in the middle of writing entries:
// work queued meanwhile (a phone's data arriving, a library read) runs only once it has ended.
void TestTWImportExport::nothingRunsWhileAWordDocumentConverts()
{
    QFETCH(QString, work);
    // If nothing can convert, the progress window never shows, the work is never queued and the
    // test would have nothing to observe. It is therefore skipped, not failed.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("soffice (libreoffice-writer-nogui) is not installed");
    if (!PlConverterSandbox::canBeMade())
        QSKIP("no sandbox can be made here, so nothing converts (word97DocumentsImportThroughLibreOffice)");
    Fixture f;
    const QString file = m_files.filePath(QStringLiteral("Queued %1.doc").arg(QTest::currentDataTag()));
    QVERIFY(QFile::copy(QStringLiteral(PENLOFT_FIXTURES_DIR "/word/word97_bold.doc"), file));
    openImportSheet(f, {file});
    const QDate day(2008, 6, 2);
    giveDate(f, {0}, day);

    // What the queued work saw when it ran: the progress window, the imported entry.
    QList<std::pair<bool, bool>> seen;
    const auto record = [&seen, &f, day] {
        seen.append({TWProgressDisplay::isShowingProgress(), QFileInfo::exists(packageFor(f, day))});
    };
    QTcpServer server;
    // No port is given, so the system picks a free one, and serverPort supplies it to the client.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, &server, record);
    QTcpSocket client;
    // The work is queued from inside the import, at the first paint the job makes itself. Queued
    // before the click, it would not show whether events get through in the middle of the
    // conversion.
    ProgressPaints paints([&] {
        if (work == QLatin1String("zero timer"))
            QTimer::singleShot(0, this, record);
        else if (work == QLatin1String("timer"))
            QTimer::singleShot(1, this, record);
        else
            client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    });
    sheet(f)->createButton()->click();

    // Proves that the work was queued at all; without a paint by the job the wait below would fail
    // for a different reason.
    QVERIFY(paints.drawnByJob > 0);
    QVERIFY(QFileInfo::exists(packageFor(f, day)));
    // The click has returned by now, and this wait runs the event loop, which gives the queued
    // work its first proper chance. Expecting a single record also rules out that it ran twice.
    QTRY_COMPARE(seen.size(), 1);
    // False and true mean that the progress window was gone and the entry was on disk. Work let
    // through during the conversion would have recorded the window as showing, with no entry yet.
    QCOMPARE(seen.first(), std::make_pair(false, true));
}

namespace {

// Text > Paste From File...: the real panel, once it shows.
QFileDialog* openPasteFromFilePanel(Fixture& f)
{
    // The action is gone as soon as this helper returns, while the panel is still open. What the
    // panel does when it is accepted therefore cannot rely on the sender.
    QAction item;
    item.setProperty("tag", 1);
    f.twJournal()->importFileAction(&item);
    return RealPanel::waitForShownFileDialog();
}

} // namespace

void TestTWImportExport::pasteFromFileThroughTheRealPanel_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("typed"); // a typed path and Return, or the accept button
    QTest::newRow("LibreOffice converts, typed path and Return") << true << true;
    QTest::newRow("LibreOffice converts, Import button") << true << false;
    QTest::newRow("without LibreOffice, typed path and Return") << false << true;
    QTest::newRow("without LibreOffice, Import button") << false << false;
}

// The panel's completion converts with a progress window, or says with an alert that it could
// not; the panel is gone before either shows, and the program goes on.
void TestTWImportExport::pasteFromFileThroughTheRealPanel()
{
    QFETCH(bool, installed);
    QFETCH(bool, typed);
    if (installed && QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("soffice (libreoffice-writer-nogui) is not installed");
    Fixture f;
    const auto entry = f.makeEntry(QDate(2008, 3, 5), {"Before "});
    f.select(entry);
    // A folder for each row, because the copy does not overwrite and because the folder also
    // serves as PATH in the rows without LibreOffice, where it must hold nothing but the document.
    const QString folder = m_files.filePath(QStringLiteral("real panel %1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/River.doc");
    QVERIFY(QFile::copy(QStringLiteral(PENLOFT_FIXTURES_DIR "/word/word97_bold.doc"), file));
    const QByteArray path = qgetenv("PATH");
    const auto restorePath = qScopeGuard([path] { qputenv("PATH", path); });
    if (!installed)
        qputenv("PATH", folder.toLocal8Bit()); // a folder without soffice

    RealPanel::Shown widgets;
    RealPanel::Watcher watcher;
    QFileDialog* panel = nullptr;
    QVERIFY((panel = openPasteFromFilePanel(f)));
    if (typed) {
        RealPanel::typePathAndReturn(panel, file);
    } else {
        // The name typed here has no path, so the panel must be moved to the folder first. The
        // other branch types the whole path and needs no such step.
        panel->setDirectory(folder);
        RealPanel::typeName(panel, QFileInfo(file).fileName());
        RealPanel::clickAccept(panel);
    }
    // Starting LibreOffice and converting can take much longer than the five seconds these macros
    // wait by default, so up to two minutes are allowed.
    if (installed)
        QTRY_VERIFY_WITH_TIMEOUT(f.shownText(0).contains(QStringLiteral("A walk by the river at dusk.")),
                                 120000);
    else
        QTRY_COMPARE(watcher.titles, QStringList{QStringLiteral("Could Not Read File")});
    QTRY_VERIFY(RealPanel::fileDialogs().isEmpty());
    // Counts file panels still present when an alert or progress window came up. The result is
    // fixed by then, so it can be read after everything has closed.
    QCOMPARE(watcher.fileDialogsAtWindows, 0);
    QCOMPARE(watcher.progressWindows > 0, installed);
    // Only a conversion that worked puts text into the session, so after the alert the entry must
    // still be unchanged.
    QCOMPARE(f.marked(), installed);

    // The program goes on: what is typed now is saved with what the file brought.
    f.type(0, QStringLiteral(" after"));
    f.twJournal()->saveEntryAction();
    // This local string hides the helper function of the same name for the rest of the test.
    const QString stored = f.storedText(entry->packagePath(), 0);
    QVERIFY2(stored.contains(QStringLiteral("Before ")) && stored.endsWith(QStringLiteral(" after")),
             qPrintable(stored));
    QCOMPARE(stored.contains(QStringLiteral("river at dusk")), installed);
}

// Paste From File chooses one file: of several quoted names typed into the real panel, the first
// is pasted, and no alert names the others.
void TestTWImportExport::aPanelForOneFileTakesTheFirstTypedName()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2008, 3, 6), {"Before "});
    f.select(entry);
    const QString folder = m_files.filePath(QStringLiteral("one file"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeBytes(folder + QStringLiteral("/First.txt"), "the first file"));
    QVERIFY(writeBytes(folder + QStringLiteral("/Second.txt"), "the second file"));

    RealPanel::Shown widgets;
    RealPanel::Watcher watcher;
    QFileDialog* panel = nullptr;
    QVERIFY((panel = openPasteFromFilePanel(f)));
    panel->setDirectory(folder);
    // Qt's file dialog fills its list in the background, so the test waits for a known row before
    // typing names that belong to this folder.
    QTRY_VERIFY(RealPanel::rowNamed(panel, QStringLiteral("First.txt")).isValid());
    RealPanel::typeName(panel, QStringLiteral(R"("First.txt" "Gone.txt" "Second.txt")"));
    RealPanel::pressReturn(panel);
    QTRY_VERIFY(f.shownText(0).contains(QStringLiteral("the first file")));
    QTRY_VERIFY(RealPanel::fileDialogs().isEmpty());
    QVERIFY(!f.shownText(0).contains(QStringLiteral("the second file")));
    // Gone.txt does not exist, yet no alert may appear: with one file to choose, the names after
    // the first are not looked at.
    QVERIFY(watcher.titles.isEmpty());
}

void TestTWImportExport::filesAndPackagesImportThroughTheRealPanel_data()
{
    QTest::addColumn<QString>("how");         // how the files are chosen in the panel
    QTest::addColumn<QString>("typed");       // the names typed into the panel's name field
    QTest::addColumn<QStringList>("missing"); // named by the panel's alert; then typed again without them
    QTest::addColumn<QStringList>("imported");

    const QStringList rtfd{QStringLiteral("Harbour.rtfd")};
    QTest::newRow("an RTFD, double-clicked") << "double click" << QString() << QStringList() << rtfd;
    // The name typed earlier must not win over the row that is double-clicked, so only the RTFD
    // may be imported.
    QTest::newRow("an RTFD, double-clicked after another name was typed")
        << "double click"
        << "Walk.txt" << QStringList() << rtfd;
    QTest::newRow("an RTFD, clicked and Import") << "click and Import" << QString() << QStringList() << rtfd;
    QTest::newRow("an RTFD, its name typed") << "type"
                                             << "Harbour.rtfd" << QStringList() << rtfd;
    QTest::newRow("an RTFD, its whole path typed") << "type path" << QString() << QStringList() << rtfd;
    const QStringList four{"Walk.txt", "Letter.rtf", "Harbour.rtfd", "Page.html"};
    QTest::newRow("four quoted names")
        << "type"
        << R"("Walk.txt" "Letter.rtf" "Harbour.rtfd" "Page.html")" << QStringList() << four;
    // The missing names stand between ones that exist and never last, because the test later
    // removes each together with the space that follows it.
    QTest::newRow("four quoted names, two of them missing")
        << "type"
        << R"("Walk.txt" "Gone.txt" "Letter.rtf" "Harbour.rtfd" "Lost.rtf" "Page.html")"
        << QStringList{"Gone.txt", "Lost.rtf"} << four;
}

// An RTFD document is a folder, chosen in the panel as the file it is; several names typed in
// quotes are all imported, or the panel says which ones it cannot find and stays open.
void TestTWImportExport::filesAndPackagesImportThroughTheRealPanel()
{
    QFETCH(QString, how);
    QFETCH(QString, typed);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, imported);
    Fixture f;
    const QString folder = m_files.filePath(QStringLiteral("panel %1").arg(QTest::currentDataTag()));
    const QString rtfd = folder + QStringLiteral("/Harbour.rtfd");
    QVERIFY(QDir().mkpath(rtfd));
    const QByteArray png = RichTextSamples::tinyPng(Qt::blue);
    // The RTF refers to the picture by its file name, and the character \'ac marks its place. The
    // picture itself lies beside TXT.rtf in the same folder, so the import has to read the folder
    // as one document.
    QVERIFY(writeBytes(
        rtfd + QStringLiteral("/TXT.rtf"),
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n{\\fonttbl\\f0\\fswiss Helvetica;}\n"
        "\\pard\\f0\\fs24 Boats at dawn\\\n{{\\NeXTGraphic boats.png \\width60 \\height40}\\'ac}}"));
    QVERIFY(writeBytes(rtfd + QStringLiteral("/boats.png"), png));
    QVERIFY(writeBytes(folder + QStringLiteral("/Walk.txt"), "Along the river"));
    QVERIFY(writeBytes(folder + QStringLiteral("/Letter.rtf"), "{\\rtf1\\ansi Dear friend}"));
    QVERIFY(writeBytes(folder + QStringLiteral("/Page.html"), "<p>A web page</p>"));

    RealPanel::Shown widgets;
    RealPanel::Watcher watcher;
    // The real menu item is triggered here, so its action name and tag are tested along with the
    // panel.
    auto* import = menuItem(f.window()->menuBar(), QStringLiteral("importFileAction:"), 0);
    QVERIFY(import);
    import->trigger();
    QFileDialog* panel = RealPanel::waitForShownFileDialog();
    QVERIFY(panel);
    if (how == QLatin1String("type path")) {
        RealPanel::typePathAndReturn(panel, rtfd);
    } else {
        panel->setDirectory(folder);
        if (how == QLatin1String("double click")) {
            if (!typed.isEmpty())
                RealPanel::typeName(panel, typed);
            RealPanel::clickRow(panel, QStringLiteral("Harbour.rtfd"), true);
        } else if (how == QLatin1String("click and Import")) {
            RealPanel::clickRow(panel, QStringLiteral("Harbour.rtfd"));
            RealPanel::clickAccept(panel);
        } else {
            // The names are typed only after the panel has listed the folder, which happens in the
            // background.
            QTRY_VERIFY(RealPanel::rowNamed(panel, QStringLiteral("Walk.txt")).isValid());
            RealPanel::typeName(panel, typed);
            RealPanel::pressReturn(panel);
        }
    }
    if (!missing.isEmpty()) {
        QStringList quoted;
        // The names are quoted as the alert shows them, giving "Gone.txt", "Lost.rtf" in its
        // sentence. The same quoted forms are used below to take them out of the typed text.
        for (const QString& name : missing)
            quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
        QTRY_COMPARE(
            watcher.titles,
            QStringList{
                QStringLiteral("These files cannot be found: %1.").arg(quoted.join(QStringLiteral(", ")))});
        // After the alert the panel must still be up and no sheet open: none of the four files
        // that do exist is imported on its own.
        QVERIFY(panel->isVisible());
        QVERIFY(!sheetShown(f));
        // Taking out each missing name with its following space leaves the four others separated
        // by single spaces, just as in the row without missing files.
        QString again = typed;
        for (const QString& name : quoted)
            again.remove(name + QLatin1Char(' '));
        RealPanel::typeName(panel, again);
        RealPanel::pressReturn(panel);
    }
    QTRY_VERIFY(sheetShown(f));
    QTRY_VERIFY(RealPanel::fileDialogs().isEmpty());
    QCOMPARE(fileNames(f), imported);

    const QDate first(2011, 6, 1);
    // The row numbers are cut to the number of files: {0} for the RTFD alone, {0, 1, 2, 3} for
    // four. The days then run on from 1 June 2011.
    giveDate(f, QList<int>{0, 1, 2, 3}.mid(0, int(imported.size())), first);
    sheet(f)->createButton()->click();
    QVERIFY(!sheetShown(f));
    for (int i = 0; i < imported.size(); ++i)
        QVERIFY2(QFileInfo::exists(packageFor(f, first.addDays(i))), qPrintable(imported.at(i)));
    // The RTFD's entry holds its text and its picture.
    const int harbour = int(imported.indexOf(QStringLiteral("Harbour.rtfd")));
    const std::shared_ptr<PFEntry> entry = stored(packageFor(f, first.addDays(harbour)));
    QVERIFY(entry);
    const PlAttributedString text = entry->dataForSessionAtIndex(0).value<PlAttributedString>();
    QVERIFY2(text.text().contains(QStringLiteral("Boats at dawn")), qPrintable(text.text()));
    QCOMPARE(text.allAttachments().size(), 1);
    QCOMPARE(text.allAttachments().constFirst()->contents, png);
}

// ---- Export

void TestTWImportExport::oneDocumentGetsTheFormatsExtension_data()
{
    // The format is the index in the panel's popup: 0 is rich text, 1 PDF, 2 HTML and 3 Word. Only
    // rich text changes its extension with the content, from .rtf to .rtfd when there is a
    // picture.
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<QString>("written");
    QTest::newRow("rich text") << 0 << false << "untitled.rtf";
    QTest::newRow("rich text with a picture") << 0 << true << "untitled.rtfd";
    QTest::newRow("PDF") << 1 << false << "untitled.pdf";
    QTest::newRow("HTML") << 2 << false << "untitled.html";
    QTest::newRow("Word") << 3 << true << "untitled.doc";
}

void TestTWImportExport::oneDocumentGetsTheFormatsExtension()
{
    QFETCH(int, format);
    QFETCH(bool, withPicture);
    QFETCH(QString, written);
    Fixture f;
    const auto made = f.makeEntry(QDate(2008, 3, 5), {"Exported words"});
    if (withPicture) {
        // The picture is stored through a separate object before the entry is selected, so the
        // editor loads the version that has it.
        const auto entry = PFEntry::entryWithContentsOfFile(made->packagePath());
        entry->loadEntryData();
        PlAttributedString text(QStringLiteral("Exported words "));
        text.append(picture(QStringLiteral("p.png"), RichTextSamples::tinyPng(Qt::red)));
        entry->setData(QVariant::fromValue(text), 0);
        QVERIFY(entry->saveEntryData());
    }
    f.select(made);
    const QString folder = m_files.filePath(QStringLiteral("single-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    PlFilePanelResponder panels;
    // The path has no extension, so the one on disk can only come from the format. The callback
    // sets the popup in the panel's accessory view before the panel is accepted.
    panels.queuePath(folder + QStringLiteral("/untitled"), [format](QWidget* accessory) {
        accessory->findChild<QComboBox*>(QStringLiteral("saveCopyFormatPopup"))->setCurrentIndex(format);
    });
    f.twJournal()->saveClearCopy(nullptr);
    QTRY_COMPARE(panels.count(), 1);
    // Folders are listed as well as files, because an .rtfd is a folder. Comparing the whole list
    // also shows that nothing was written under the bare name "untitled".
    QTRY_COMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{written});
    QCOMPARE(panels.panels().first().panel.proposedName(), QStringLiteral("untitled"));
    // A PDF is not read back; for that format only the file's presence and name are checked.
    const std::optional<PlAttributedString> back =
        format == 1 ? std::nullopt : PlTextFormats::readOutsideDocument(folder + QLatin1Char('/') + written);
    if (format != 1)
        QVERIFY(back && back->text().contains(QStringLiteral("Exported words")));
    QCOMPARE(defaults().stringForKey(TWAppDefaultsKeys::lastSaveCopyDirectory), folder);

    // A cancelled panel records its folder too, and the next panel starts there.
    PlFilePanelResponder cancelled;
    cancelled.queueCancel();
    // Nothing is selected or changed in between, so the folder this second panel opens in can only
    // be the one remembered from the first.
    f.twJournal()->saveClearCopy(nullptr);
    QTRY_COMPARE(cancelled.count(), 1);
    QCOMPARE(cancelled.panels().first().panel.directory(), folder);
    QCOMPARE(defaults().stringForKey(TWAppDefaultsKeys::lastSaveCopyDirectory), folder);
}

void TestTWImportExport::htmlPicturesStayInsideTheFolderAndDistinct()
{
    Fixture f;
    const auto made = f.makeEntry(QDate(2008, 3, 5), {""});
    const auto entry = PFEntry::entryWithContentsOfFile(made->packagePath());
    entry->loadEntryData();
    PlAttributedString text(QStringLiteral("Pictures "));
    const QByteArray red = RichTextSamples::tinyPng(Qt::red), green = RichTextSamples::tinyPng(Qt::green),
                     blue = RichTextSamples::tinyPng(Qt::blue);
    // The three names are chosen to clash. "../x.png" used as it stands would be written one level
    // above the export, and the two pictures called image1.png would overwrite each other.
    text.append(picture(QStringLiteral("../x.png"), red));
    text.append(picture(QStringLiteral("image1.png"), green));
    text.append(picture(QStringLiteral("image1.png"), blue));
    entry->setData(QVariant::fromValue(text), 0);
    QVERIFY(entry->saveEntryData());
    f.select(made);

    // The export goes one level down so that the folder above it can be listed: a picture that
    // escaped would appear there beside "export".
    const QString outer = m_files.filePath(QStringLiteral("html-outer"));
    const QString folder = outer + QStringLiteral("/export");
    QVERIFY(QDir().mkpath(folder));
    // A file of the user's with a picture's name is kept.
    QVERIFY(writeBytes(folder + QStringLiteral("/image1.png"), "the user's own"));
    PlFilePanelResponder panels;
    panels.queuePath(folder + QStringLiteral("/page"), [](QWidget* accessory) {
        accessory->findChild<QComboBox*>(QStringLiteral("saveCopyFormatPopup"))->setCurrentIndex(2);
    });
    f.twJournal()->saveClearCopy(nullptr);
    QTRY_VERIFY(QFileInfo::exists(folder + QStringLiteral("/page.html")));
    QCOMPARE(QDir(outer).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("export")});
    QCOMPARE(fileBytes(folder + QStringLiteral("/image1.png")), QByteArray("the user's own"));
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 5); // the page, the user's file and three pictures
    // The page names the files written beside it and reads back with the three pictures.
    const std::optional<PlAttributedString> back =
        PlTextFormats::readOutsideDocument(folder + QStringLiteral("/page.html"));
    QVERIFY(back);
    // The contents are compared in order, so a link to the wrong picture, or to the user's own
    // image1.png, would be noticed and not just a wrong count.
    QList<QByteArray> pictures;
    for (const auto& attachment : back->allAttachments())
        pictures.append(attachment->contents);
    QCOMPARE(pictures, (QList<QByteArray>{red, green, blue}));
}

void TestTWImportExport::everySelectedEntryGetsItsOwnDocument()
{
    Fixture f;
    const auto first = f.makeEntry(QDate(2008, 3, 5), {"First entry", "its second session"});
    const auto second = f.makeEntry(QDate(2008, 3, 6), {"Second entry"});
    const auto third = f.makeEntry(QDate(2008, 3, 7), {"Third entry"});
    selectEntries(f, {first, second, third});
    const QString folder = m_files.filePath(QStringLiteral("per-entry"));
    QVERIFY(QDir().mkpath(folder));
    const QString name = QStringLiteral("My Journal 2008-03-0%1.html");
    // Unlike the user's picture in the HTML test, an earlier document with the entry's own name is
    // replaced: the file is later expected to hold the entry's text.
    QVERIFY(writeBytes(folder + QLatin1Char('/') + name.arg(5), "an earlier export"));
    // A folder where the second document must go makes its write fail; the others are written.
    QVERIFY(QDir(folder).mkdir(name.arg(6)));
    PlFilePanelResponder panels;
    panels.queuePath(folder, [](QWidget* accessory) {
        accessory->findChild<QComboBox*>(QStringLiteral("saveCopyFormatPopup"))->setCurrentIndex(2);
    });
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    QAction item;
    // With tag 1 the command writes one document for each selected entry into a chosen folder.
    // With a null sender, as in the tests above, it writes a single document.
    item.setProperty("tag", 1);
    f.twJournal()->saveClearCopy(&item);
    // The third document is the one to wait for. It comes after the second, whose write fails, so
    // its presence shows that the export went on past the failure.
    QTRY_VERIFY(QFileInfo::exists(folder + QLatin1Char('/') + name.arg(7)));
    QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Save failed.")});
    const QString firstDocument = QString::fromUtf8(fileBytes(folder + QLatin1Char('/') + name.arg(5)));
    // Both sessions of an entry belong in its one document.
    QVERIFY(firstDocument.contains(QStringLiteral("First entry")));
    QVERIFY(firstDocument.contains(QStringLiteral("its second session")));
    QVERIFY(panels.panels().first().panel.canChooseDirectories());
    QCOMPARE(panels.panels().first().panel.title(),
             QStringLiteral("Choose a destination for your exported files"));
    // The editor's entry was not unloaded by the export.
    QCOMPARE(f.library()->numberOfSelectedEntries(), 3);
}

void TestTWImportExport::perEntryExportNamesEntriesItCouldNotDecrypt()
{
    Fixture f;
    f.setEncryptionKey();
    const auto plain = f.makeEntry(QDate(2008, 3, 5), {"Plain entry"});
    QList<std::shared_ptr<PFEntry>> selection{plain};
    for (const QDate& day : {QDate(2008, 3, 6), QDate(2008, 3, 7)}) {
        const auto secret = PFEntry::entryWithDate(day, f.journal(), QStringLiteral("Secret"));
        TWCryptoUtil crypto;
        // The words are encrypted while the keychain is still open and stored in the entry in that
        // form, so the export will need the key to read them.
        secret->setData(QVariant(*crypto.encryptedDataFromText(text(QStringLiteral("hidden words")))), 0);
        QVERIFY(secret->saveEntryData());
        selection.append(secret);
    }
    // The encrypted entries were written straight to disk, so the library learns of them only by
    // reading its folder again.
    f.library()->reloadLibraryFromRootPath(f.root());
    // The objects that made the entries are exchanged for ones that refer to the packages on disk.
    // The loop starts at 1 because the plain entry at 0 was made through the fixture.
    for (int i = 1; i < selection.size(); ++i)
        selection[i] = PFEntry::entryByReferencingFile(selection.at(i)->packagePath());
    selectEntries(f, selection);
    // Locked only now, since the key was needed to write the entries and the selection is already
    // in place.
    f.keychain()->setLocked(true);
    f.keychain()->setUnlockAccepted(false);
    const QString folder = m_files.filePath(QStringLiteral("per-entry-locked"));
    QVERIFY(QDir().mkpath(folder));
    PlFilePanelResponder panels;
    panels.queuePath(folder, [](QWidget* accessory) {
        accessory->findChild<QComboBox*>(QStringLiteral("saveCopyFormatPopup"))->setCurrentIndex(0);
    });
    PlAlertResponder alerts;
    QAction item;
    item.setProperty("tag", 1);
    f.twJournal()->saveClearCopy(&item);
    QTRY_VERIFY(alertTitles(alerts).contains(QStringLiteral("Some Sessions Were Not Exported")));
    // The locked keychain is asked about once for the whole export.
    QCOMPARE(alertTitles(alerts).count(QStringLiteral("Could not unlock your keychain")), 1);
    // The summary comes last and names entries by their long dates. It must list 6 and 7 March,
    // and it must leave out 5 March, which needed no key.
    const PlAlertRecord last = alerts.last();
    QVERIFY(last.message.contains(QLocale().toString(QDate(2008, 3, 6), QLocale::LongFormat)));
    QVERIFY(last.message.contains(QLocale().toString(QDate(2008, 3, 7), QLocale::LongFormat)));
    QVERIFY(!last.message.contains(QLocale().toString(QDate(2008, 3, 5), QLocale::LongFormat)));
    // Only the absence of the hidden words is checked here, not whether a document was written for
    // that day.
    QVERIFY(!QString::fromUtf8(fileBytes(folder + QStringLiteral("/My Journal 2008-03-06.rtf")))
                 .contains(QStringLiteral("hidden")));
}

void TestTWImportExport::clipsAreExportedOnlyFromAnEntryView()
{
    Fixture f;
    const auto made = f.makeEntry(QDate(2008, 3, 5), {""});
    const auto entry = PFEntry::entryWithContentsOfFile(made->packagePath());
    entry->loadEntryData();
    PlAttributedString text(QStringLiteral("Clips "));
    // The bytes are no real movie, so the .mov name alone has to mark the attachment as a clip.
    // The picture after it must not be exported.
    text.append(picture(QStringLiteral("clip.mov"), QByteArray("movie bytes")));
    text.append(picture(QStringLiteral("photo.png"), RichTextSamples::tinyPng(Qt::red)));
    entry->setData(QVariant::fromValue(text), 0);
    QVERIFY(entry->saveEntryData());
    f.select(made);
    const QString folder = m_files.filePath(QStringLiteral("clips"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeBytes(folder + QStringLiteral("/clip.mov"), "an older clip"));

    PlFilePanelResponder panels;
    // One answer is queued for both attempts. The first attempt must open no panel, so the answer
    // is still there for the second.
    panels.queuePath(folder);
    // Not from the library's outline.
    f.library()->entriesDelegate()->entriesOutlineView()->setFocus();
    f.window()->activateWindow();
    f.twJournal()->exportVideoClips(nullptr);
    QCOMPARE(panels.count(), 0);

    f.view(0)->setFocus();
    QApplication::setActiveWindow(f.window());
    // Activation reaches the application through the event loop, so the test waits for it before
    // sending the command that depends on where the focus is.
    QTRY_VERIFY(QApplication::activeWindow() == f.window());
    f.twJournal()->exportVideoClips(nullptr);
    QTRY_COMPARE(panels.count(), 1);
    // Two files are the older clip and the new one, which also shows that photo.png was left out.
    // The existing clip.mov is kept, and the new clip becomes clip_1.mov.
    QTRY_COMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    QCOMPARE(fileBytes(folder + QStringLiteral("/clip.mov")), QByteArray("an older clip"));
    QCOMPARE(fileBytes(folder + QStringLiteral("/clip_1.mov")), QByteArray("movie bytes"));
}

void TestTWImportExport::theFormatAccessoryGoesWithTheProgram()
{
    // The save panels' accessory waits between panels as a window of its own.
    Fixture f;
    // Loads the accessory without opening a panel, so it has no panel as a parent that would
    // delete it.
    QVERIFY(f.twJournal()->loadSaveAccessory());
    // A QPointer turns null when its widget is destroyed, so the last check sees the deletion
    // without touching freed memory.
    const QPointer<QWidget> accessory = f.twJournal()->saveCopyAccessoryView();
    QVERIFY(accessory);
    f.restart();
    QVERIFY(!accessory);
}

// The class with Q_OBJECT is declared in a .cpp file, so the code moc makes for it has to be
// included here, after the class, to be compiled with it.
PENLOFT_TEST_MAIN(TestTWImportExport)
#include "tst_twimportexport.moc"
