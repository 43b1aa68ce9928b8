// The notes drawer: the note of the shown entry (its stored forms, the window's mark, saves,
// several entries, links, checkboxes, damaged notes) and the scratch pad, through the real main
// window, library and editor.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlRichTextCodec.h"
#include "TWAppDefaultsKeys.h"
#include "TWJournalFolderNames.h"
#include "TWJournalNotes.h"
#include "TWKOutlineView.h"
#include "TWLibraryViewManager.h"

#include <QImage>
#include <QStackedWidget>
#include <QTextList>
#include <QUrl>

using namespace EditorTest;

namespace {

// Opens a closed drawer and turns to the note page, since the drawer remembers the page it was
// last closed on. Opening is a toggle, so calling this while the drawer is open would close it.
TWJournalNotes* openDrawer(Fixture& f)
{
    f.twJournal()->openNotesDrawer();
    TWJournalNotes* notes = f.twJournal()->journalNotes();
    if (notes && notes->notesDrawer())
        notes->noteModeSelect(TWJournalNotes::notePage);
    return notes;
}

// Sends real key events to the end of the text, so typing passes through the same handling as a
// user's; a read-only view refuses it.
void typeInto(TWEntryView* view, const QString& characters)
{
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, characters);
}

// The note is a file of its own inside the entry's package, which lets the tests compare, damage
// or block it apart from the entry's sessions.
QString notePath(const std::shared_ptr<PFEntry>& entry)
{
    return QDir(entry->packagePath()).filePath(PFEntry::noteFileName);
}

// The note as stored on disk now, as text.
QString storedNote(const std::shared_ptr<PFEntry>& entry)
{
    const std::optional<PlAttributedString> text =
        PlRichTextCodec::textFromStoredData(fileBytes(notePath(entry)));
    // A missing or damaged note gives a fixed text, so a failing comparison shows what went wrong
    // instead of ending the program.
    return text ? text->text() : QStringLiteral("(unreadable)");
}

// "jrnl:///" and the package's path below `base`, each component escaped, without the extension.
QString linkTo(const std::shared_ptr<PFEntry>& entry, const QString& base)
{
    QString relative = QDir(base).relativeFilePath(entry->packagePath());
    // The extension is counted without its dot, hence the one extra character.
    relative.chop(int(PFEntry::packageExtension.size()) + 1);
    QStringList components;
    // Escaped part by part, because escaping the whole path would turn its slashes into "%2F". "09
    // Saturday" becomes "09%20Saturday".
    for (const QString& component : relative.split(QLatin1Char('/')))
        components.append(QString::fromUtf8(QUrl::toPercentEncoding(component)));
    return QStringLiteral("jrnl:///") + components.join(QLatin1Char('/'));
}

// Writes an entry straight to disk in a journal of the caller's choice. The running library is not
// told, so the tests call restart() before selecting such an entry. A failed save only warns; the
// test then fails at a later check.
std::shared_ptr<PFEntry> makeEntryIn(const QString& journal, const QDate& day, const QString& characters)
{
    std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(day, journal, QStringLiteral("Session 1"));
    entry->setData(QVariant::fromValue(text(characters)), 0);
    if (!entry->saveEntryData())
        qWarning("could not save the test entry");
    return entry;
}

} // namespace

// Every test builds its own Fixture as a local object, so windows, journal and settings start
// anew. Pointers to the drawer and its views are good only until the drawer closes or the fixture
// restarts.
class TestTWJournalNotes : public QObject
{
    Q_OBJECT

private slots:
    void noteIsStoredInTheFormItsTextNeeds_data();
    void noteIsStoredInTheFormItsTextNeeds();
    void typingMarksTheWindowAndUndoToTheSavedNoteClearsIt();
    void severalEntriesShowJoinedNotesAndSaveNothing();
    void constantAutosaveSavesEveryNoteChange();
    void checkboxInAnEmptyNote();
    void colourChosenInTheNoteColoursTheWholeEntry();
    void entryLinks_data();
    void entryLinks();
    void crossJournalLinkFromAnEditedEntryAsksFirst();
    void damagedNoteSurvivesASaveByteIdentical();
    void failedNoteSaveKeepsTheDrawerAndTheMark();
    void scratchPadIsWrittenWhenTypingPausesAndNeverMarks();
    void failedScratchPadWriteIsReadBack();
};

// The list is what moves a note out of the archive form: alone it needs RTF, together with a
// picture the flat RTFD. A picture without a list stays in the archive.
void TestTWJournalNotes::noteIsStoredInTheFormItsTextNeeds_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("form");
    QTest::newRow("plain text") << false << false << QStringLiteral("archive");
    QTest::newRow("a list") << true << false << QStringLiteral("rtf");
    QTest::newRow("a list and a picture") << true << true << QStringLiteral("flat rtfd");
    QTest::newRow("a picture without list") << false << true << QStringLiteral("archive");
}

// Builds a note from the row's parts, saves it, and judges the form by the first bytes on disk and
// not by what the program says of it. A restart then shows that the form kept everything.
void TestTWJournalNotes::noteIsStoredInTheFormItsTextNeeds()
{
    QFETCH(bool, list);
    QFETCH(bool, picture);
    QFETCH(QString, form);
    Fixture f;
    const auto entry = f.makeEntry(QDate(2015, 2, 1), {"day"});
    f.select(entry);
    TWJournalNotes* notes = openDrawer(f);
    QVERIFY(notes && notes->notesDrawer());
    TWEntryView* note = notes->noteView();
    QVERIFY(!note->isReadOnly());

    typeInto(note, QStringLiteral("first"));
    if (list)
        note->textCursor().createList(QTextListFormat::ListDisc);
    if (picture) {
        const QString path = f.root() + QStringLiteral("/dot.png");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        // Making the list used a copy of the cursor, so the view's own is put at the end before
        // the picture goes in there.
        note->moveCursor(QTextCursor::End);
        notes->insertGraphicFromPath(path);
    }
    // Shows that the note alone marks the window, as no session has been touched.
    QVERIFY(f.marked());
    f.twJournal()->saveEntryAction();
    QVERIFY(!f.marked());

    const QByteArray stored = fileBytes(notePath(entry));
    // RTF is plain text with a fixed start; the other two forms are told by their own magic bytes.
    // A file of no known form gives "unknown" and fails with a readable message.
    const QString found = stored.startsWith("{\\rtf")          ? QStringLiteral("rtf")
                          : PlFlatRtfd::hasMagic(stored)       ? QStringLiteral("flat rtfd")
                          : PlArchive::hasArchiveMagic(stored) ? QStringLiteral("archive")
                                                               : QStringLiteral("unknown");
    QCOMPARE(found, form);

    // It reads back whole: the program started again shows the same note.
    const PlAttributedString written = note->attributedText();
    f.restart();
    f.select(entry);
    notes = openDrawer(f);
    QCOMPARE(notes->noteView()->attributedText().text(), written.text());
    // The form's flags come back as the row set them: a list must not turn into plain paragraphs,
    // nor a picture appear or vanish.
    QCOMPARE(notes->noteView()->attributedText().containsListsOrTables(), list);
    QCOMPARE(notes->noteView()->attributedText().hasAttachments(), picture);
    // Loading a note into the view is not an edit.
    QVERIFY(!f.marked());
}

// The mark follows the distance from the stored note in the undo history and not the mere fact
// that something was typed, so undo and redo can both clear it.
void TestTWJournalNotes::typingMarksTheWindowAndUndoToTheSavedNoteClearsIt()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2015, 2, 2), {"day"});
    const auto other = f.makeEntry(QDate(2015, 2, 3), {"next"});
    // Opened before any entry is selected, to see the drawer's empty state: a title saying so and
    // a view that takes no text.
    TWJournalNotes* notes = openDrawer(f);
    QCOMPARE(notes->titleField()->text(), QStringLiteral("No entry selected"));
    QVERIFY(notes->noteView()->isReadOnly());
    f.select(entry);
    QCOMPARE(notes->titleField()->text(),
             QStringLiteral("Notes for %1").arg(QLocale().toString(QDate(2015, 2, 2), QLocale::LongFormat)));

    TWEntryView* note = notes->noteView();
    typeInto(note, QStringLiteral("remember"));
    QVERIFY(notes->isDocumentEdited());
    QVERIFY(f.marked());
    // The keystrokes were typed in one run and form one undo step, so a single undo empties the
    // note again.
    note->undo();
    QVERIFY(!notes->isDocumentEdited());
    QVERIFY(!f.marked());

    typeInto(note, QStringLiteral("milk"));
    f.twJournal()->saveEntryAction();
    QVERIFY(!f.marked());
    QCOMPARE(storedNote(entry), QStringLiteral("milk"));
    // Undo after the save goes back behind the stored note: marked again.
    note->undo();
    QVERIFY(f.marked());
    // Redo returns to exactly the stored text, and the mark goes without another save.
    note->redo();
    QVERIFY(!f.marked());

    // Another entry shows its own (empty) note; the first keeps its one.
    f.select(other);
    QCOMPARE(note->document()->toPlainText(), QString());
    f.select(entry);
    QCOMPARE(note->document()->toPlainText(), QStringLiteral("milk"));

    // Without the drawer, a save leaves the stored note as it is.
    f.twJournal()->openNotesDrawer();
    // The drawer is taken down through the event loop, so its absence has to be waited for.
    QTRY_VERIFY(!f.twJournal()->journalNotes());
    const QByteArray before = fileBytes(notePath(entry));
    // Changes the first session, so there is something to save while no drawer can supply a note.
    f.type(0, QStringLiteral("!"));
    f.twJournal()->saveEntryAction();
    QCOMPARE(fileBytes(notePath(entry)), before);
}

// With several entries selected the drawer shows their notes one after another but belongs to none
// of them, so typing there must neither mark the window nor reach a file.
void TestTWJournalNotes::severalEntriesShowJoinedNotesAndSaveNothing()
{
    Fixture f;
    const auto a = f.makeEntry(QDate(2015, 3, 1), {"a"});
    const auto b = f.makeEntry(QDate(2015, 3, 2), {"b"});
    for (const auto& [entry, characters] : {std::pair{a, "note a"}, std::pair{b, "note b"}}) {
        // Works on a second copy loaded from the package and saves that, so both notes are on disk
        // before the drawer first reads them.
        const auto loaded = PFEntry::entryWithContentsOfFile(entry->packagePath());
        loaded->setNoteData(PlRichTextCodec::storedData(text(QString::fromLatin1(characters))));
        QVERIFY(loaded->saveEntryData());
    }
    const auto beforeA = fileBytes(notePath(a));
    TWKOutlineView* outline = f.library()->libraryViewManager()->entriesOutlineView();
    f.select(b);
    // Row numbers depend on how the outline groups its entries, so b's row is learnt by selecting
    // b and reading the selection back.
    const QList<int> rowOfB = outline->selectedRowIndexes();
    f.select(a);
    TWJournalNotes* notes = openDrawer(f);

    // Both rows selected in the library.
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    // The selection at this point is a's row alone; adding b's gives both without disturbing the
    // order.
    outline->selectRowIndexes(outline->selectedRowIndexes() + rowOfB);
    QCOMPARE(f.library()->numberOfSelectedEntries(), 2);
    // Each note is followed by a line end, the last one too.
    QCOMPARE(notes->noteView()->document()->toPlainText(), QStringLiteral("note a\nnote b\n"));
    QCOMPARE(notes->titleField()->text(), QStringLiteral("Multiple entries selected"));
    QVERIFY(!notes->isTracking());
    typeInto(notes->noteView(), QStringLiteral("typed"));
    QVERIFY(!f.marked());
    // No text is offered for the entry, so a save has nothing to put in place of its stored note.
    QVERIFY(!notes->textData(a.get()));

    // Back to one entry, its own note returns and is tracked again, and the bytes on disk are
    // those from before.
    f.select(a);
    QVERIFY(notes->isTracking());
    QCOMPARE(notes->noteView()->document()->toPlainText(), QStringLiteral("note a"));
    QCOMPARE(fileBytes(notePath(a)), beforeA);
}

// With both settings on, a change is saved as it happens, so the stored note is compared at once
// and without waiting.
void TestTWJournalNotes::constantAutosaveSavesEveryNoteChange()
{
    Fixture f;
    // Set before the entry is selected and the drawer opened, so both start out with autosaving
    // on.
    defaults().setBool(true, TWDefaultsKeys::autosaveEntries);
    defaults().setBool(true, TWDefaultsKeys::autosaveEntriesConstant);
    const auto entry = f.makeEntry(QDate(2015, 4, 1), {"day"});
    f.select(entry);
    TWJournalNotes* notes = openDrawer(f);
    typeInto(notes->noteView(), QStringLiteral("a"));
    QCOMPARE(storedNote(entry), QStringLiteral("a"));
    typeInto(notes->noteView(), QStringLiteral("b"));
    QCOMPARE(storedNote(entry), QStringLiteral("ab"));
    QVERIFY(!f.marked());
    // The save behind each keystroke leaves no undo history, unlike a save by command, after which
    // undo still works.
    QVERIFY(!notes->noteView()->document()->isUndoAvailable());
}

void TestTWJournalNotes::checkboxInAnEmptyNote()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2015, 4, 2), {"day"});
    f.select(entry);
    TWJournalNotes* notes = openDrawer(f);
    TWEntryView* note = notes->noteView();
    note->setFocus();
    f.twJournal()->insertCheckbox();
    // The box is a picture, which the text holds as the single character U+FFFC, followed by a
    // blank. The box is at position 0 and the blank at 1.
    QCOMPARE(note->document()->toPlainText(), QStringLiteral("\uFFFC "));
    // The blank after the box is in the system font of 11 points.
    QCOMPARE(PlRichText::characterAttributes(note->characterFormatAt(1)).pointSize, 11.0);
    // Reads the format afresh at each call, as clicking and undoing replace the picture. The names
    // end in "_u" for an empty box and "_c" for a ticked one.
    const auto image = [note] { return PlRichText::attachmentFileName(note->characterFormatAt(0)); };
    QCOMPARE(image(), QStringLiteral("chckbx_blue_u.png"));
    // Makes the empty box the stored state, so that the tick marks the window and undoing it
    // clears the mark.
    f.twJournal()->saveEntryAction();

    notes->textViewClickedOnCell(note, 0);
    QCOMPARE(image(), QStringLiteral("chckbx_blue_c.png"));
    QVERIFY(f.marked());
    note->undo();
    QCOMPARE(image(), QStringLiteral("chckbx_blue_u.png"));
    QVERIFY(!f.marked());
}

// The background belongs to the entry and not to one view: set in the note it must reach both
// sessions, the note itself and the saved entry, and set in a session it must reach the note.
void TestTWJournalNotes::colourChosenInTheNoteColoursTheWholeEntry()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2015, 4, 3), {"one", "two"});
    f.select(entry);
    TWJournalNotes* notes = openDrawer(f);
    const QColor sand(230, 220, 180);
    notes->noteView()->changeDocumentBackgroundColor(sand);
    QCOMPARE(f.view(0)->backgroundColor(), sand);
    QCOMPARE(f.view(1)->backgroundColor(), sand);
    QCOMPARE(notes->noteView()->backgroundColor(), sand);
    QCOMPARE(f.manager()->currentEntry()->entryBackgroundColor(), sand);
    QVERIFY(f.marked());
    f.twJournal()->saveEntryAction();
    // Read from the package anew, so this checks what was written and not the object in memory.
    QCOMPARE(PFEntry::entryByReferencingFile(entry->packagePath())->entryBackgroundColor(), sand);
    // And a colour chosen in a session reaches the note.
    f.view(1)->changeDocumentBackgroundColor(Qt::white);
    QCOMPARE(notes->noteView()->backgroundColor(), QColor(Qt::white));
}

// The target is a word and not a link, because the links depend on the fixture's folders, which
// exist only once the test runs.
void TestTWJournalNotes::entryLinks_data()
{
    QTest::addColumn<QString>("target"); // "here", "other journal", "missing", "outside"
    QTest::addColumn<bool>("handled");
    QTest::newRow("three parts: the current journal") << QStringLiteral("here") << true;
    QTest::newRow("four parts: another journal") << QStringLiteral("other journal") << true;
    QTest::newRow("missing entry") << QStringLiteral("missing") << false;
    // A package that exists above the journal is still out of reach.
    QTest::newRow("jrnl:///../x") << QStringLiteral("outside") << false;
}

// Follows one link per row. A handled one must show the target entry and switch to its journal; a
// refused one must leave both as they were and raise an alert.
void TestTWJournalNotes::entryLinks()
{
    QFETCH(QString, target);
    QFETCH(bool, handled);
    Fixture f;
    const QString otherJournal = f.root() + QStringLiteral("/Other");
    QVERIFY(QDir().mkpath(otherJournal));
    const auto start = makeEntryIn(f.journal(), QDate(2016, 1, 1), QStringLiteral("start"));
    const auto here = makeEntryIn(f.journal(), QDate(2016, 1, 2), QStringLiteral("here"));
    const auto there = makeEntryIn(otherJournal, QDate(2016, 1, 3), QStringLiteral("there"));
    // Lies directly above the journal, just where "../x" would lead, so the refusal cannot be
    // explained by a missing package.
    QVERIFY(QDir().mkpath(f.root() + QStringLiteral("/x.pfentry")));
    // The entries were written behind the library's back; only a restart makes it read them.
    f.restart();
    f.select(start);
    TWJournalNotes* notes = openDrawer(f);

    QString link;
    // These first values are what a refused link must leave in place.
    QString expectedPath = start->packagePath();
    QString expectedJournal = f.journal();
    if (target == QLatin1String("here")) {
        link = linkTo(here, f.journal());
        QCOMPARE(link.count(QLatin1Char('/')), 5); // three parts
        expectedPath = here->packagePath();
    } else if (target == QLatin1String("other journal")) {
        // Taken from the folder above the journals, so the journal's name comes first and makes
        // the fourth part.
        link = linkTo(there, f.root());
        expectedPath = there->packagePath();
        expectedJournal = otherJournal;
    } else if (target == QLatin1String("missing")) {
        // A well-formed link to a day for which no entry was made.
        link = QStringLiteral("jrnl:///2016/January/09%20Saturday");
    } else {
        link = QStringLiteral("jrnl:///../x");
    }

    PlAlertResponder alerts;
    // An answer is queued only where an alert is expected.
    if (!handled)
        alerts.queueButton(QStringLiteral("OK"));
    QCOMPARE(notes->textViewClickedOnLink(notes->noteView(), link, 0), handled);
    QCOMPARE(f.manager()->currentEntry()->packagePath(), expectedPath);
    QCOMPARE(f.twJournal()->pathToJournal(), expectedJournal);
    if (handled) {
        QCOMPARE(alerts.count(), 0);
        // The editor shows the text of the target on disk, so the entry was really loaded and not
        // just named as current.
        QCOMPARE(f.shownText(0), f.storedText(expectedPath, 0));
    } else {
        QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Could not find entry.")});
        QVERIFY(alerts.last().message.contains(QUrl::fromPercentEncoding(link.mid(8).toUtf8())));
    }
}

// Following the link means leaving the edited entry and its journal. The question must come before
// either changes, as the save it offers concerns the entry still shown.
void TestTWJournalNotes::crossJournalLinkFromAnEditedEntryAsksFirst()
{
    Fixture f;
    const QString otherJournal = f.root() + QStringLiteral("/Other");
    QVERIFY(QDir().mkpath(otherJournal));
    const auto start = makeEntryIn(f.journal(), QDate(2016, 2, 1), QStringLiteral("start"));
    const auto there = makeEntryIn(otherJournal, QDate(2016, 2, 2), QStringLiteral("there"));
    f.restart();
    f.select(start);
    TWJournalNotes* notes = openDrawer(f);
    f.type(0, QStringLiteral(" edited"));

    // The question comes while the edited entry and its journal are still shown.
    PlAlertResponder alerts;
    QString journalWhenAsked;
    QString entryWhenAsked;
    // Runs at the moment the question is asked and notes what is shown then; afterwards the switch
    // has been made and the order could no longer be seen.
    alerts.queueCallback([&](const PlAlertRecord&) {
        journalWhenAsked = f.twJournal()->pathToJournal();
        entryWhenAsked = f.manager()->currentEntry()->packagePath();
        return PlAlertResponder::Answer{PlAlert::DefaultReturn, false}; // "Save"
    });
    QVERIFY(notes->textViewClickedOnLink(notes->noteView(), linkTo(there, f.root()), 0));
    QCOMPARE(alertTitles(alerts), QStringList{kQuestion});
    QCOMPARE(journalWhenAsked, f.journal());
    QCOMPARE(entryWhenAsked, start->packagePath());
    // The edit is on disk in the entry that was left, while the editor has already moved on to the
    // other journal.
    QCOMPARE(f.storedText(start->packagePath(), 0), QStringLiteral("start edited"));
    QCOMPARE(f.twJournal()->pathToJournal(), otherJournal);
    QCOMPARE(f.manager()->currentEntry()->packagePath(), there->packagePath());
}

// A note the program cannot read must not be replaced by an empty one. The drawer shows nothing
// and takes no text, and neither a save nor a close touches the file.
void TestTWJournalNotes::damagedNoteSurvivesASaveByteIdentical()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2016, 3, 1), {"day"});
    // Bytes that none of the note's forms reads.
    const QByteArray damaged("not a note \xff\x01", 13);
    QVERIFY(PlFileUtil::writeFileAtomically(notePath(entry), damaged));
    f.select(entry);
    TWJournalNotes* notes = openDrawer(f);
    QVERIFY(notes->noteIsUnreadable());
    QVERIFY(notes->noteView()->isReadOnly());
    QCOMPARE(notes->noteView()->document()->toPlainText(), QString());

    // The edit is made in the session, so the save really happens and has to pass over the note.
    f.type(0, QStringLiteral(" more"));
    f.twJournal()->saveEntryAction();
    QVERIFY(!f.marked());
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("day more"));
    QCOMPARE(fileBytes(notePath(entry)), damaged);
    // Closing the drawer writes nothing either.
    f.twJournal()->openNotesDrawer();
    QTRY_VERIFY(!f.twJournal()->journalNotes());
    QCOMPARE(fileBytes(notePath(entry)), damaged);
}

// A close that cannot save must be called off: the same drawer stays, with its text, its undo
// history and the window's mark, so that the user can try again.
void TestTWJournalNotes::failedNoteSaveKeepsTheDrawerAndTheMark()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2016, 3, 2), {"day"});
    f.select(entry);
    TWJournalNotes* notes = openDrawer(f);
    typeInto(notes->noteView(), QStringLiteral("keep me"));
    // A folder where the note file must go: the save fails.
    QVERIFY(QDir().mkpath(notePath(entry)));

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    f.twJournal()->openNotesDrawer(); // the toggle: close
    QCOMPARE(alertTitles(alerts), QStringList{kCouldNotSave});
    // The very same object, not a new drawer opened in its place.
    QCOMPARE(f.twJournal()->journalNotes(), notes);
    QVERIFY(notes->notesDrawer());
    QCOMPARE(f.twJournal()->notesMenuItem()->text(), QStringLiteral("Close Note Drawer"));
    QVERIFY(notes->isDocumentEdited());
    QVERIFY(f.marked());
    QCOMPARE(notes->noteView()->document()->toPlainText(), QStringLiteral("keep me"));
    QVERIFY(notes->noteView()->document()->isUndoAvailable());

    // Once the note can be written, the close saves it and goes on.
    QVERIFY(QDir().rmdir(notePath(entry)));
    f.twJournal()->openNotesDrawer();
    QTRY_VERIFY(!f.twJournal()->journalNotes());
    QCOMPARE(storedNote(entry), QStringLiteral("keep me"));
    QVERIFY(!f.marked());
}

// The scratch pad belongs to no entry. It has a file of its own above the journal, is written
// after a pause in typing, and leaves the window's mark alone.
void TestTWJournalNotes::scratchPadIsWrittenWhenTypingPausesAndNeverMarks()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2016, 4, 1), {"day"});
    f.select(entry);
    TWJournalNotes* notes = openDrawer(f);
    // The segment only sets the control; the page is changed by the call after it.
    notes->modeSelect()->selectSegmentAtIndex(TWJournalNotes::scratchPadPage);
    notes->noteModeSelect(TWJournalNotes::scratchPadPage);
    QCOMPARE(notes->noteScratchTabView()->currentIndex(), TWJournalNotes::scratchPadPage);
    const QString path = f.root() + QLatin1Char('/') + TWJournalFolderNames::scratchPadFile;

    const auto stored = [&path] {
        const std::optional<PlAttributedString> text = PlRichTextCodec::textFromStoredData(fileBytes(path));
        // The file does not exist before the first write, and the waiting checks read it in that
        // state too.
        return text ? text->text() : QStringLiteral("<nothing>");
    };
    // Nothing is written at each keystroke; the text is written once the typing pauses.
    typeInto(notes->scratchView(), QStringLiteral("id"));
    QVERIFY(!QFileInfo::exists(path));
    QTRY_COMPARE(stored(), QStringLiteral("id"));
    typeInto(notes->scratchView(), QStringLiteral("ea "));
    // Still the older text, which shows that the second run of typing waits for its own pause.
    QCOMPARE(stored(), QStringLiteral("id"));
    QTRY_COMPARE(stored(), QStringLiteral("idea "));
    notes->insertCheckbox();
    // "idea " takes positions 0 to 4, so the box is at 5.
    notes->textViewClickedOnCell(notes->scratchView(), 5);
    // Gives an empty name while there is no file or no picture yet, so that it can be asked again
    // and again during the wait.
    const auto firstPicture = [&path] {
        const std::optional<PlAttributedString> text = PlRichTextCodec::textFromStoredData(fileBytes(path));
        const auto picture = text ? text->allAttachments().value(0) : nullptr;
        return picture ? picture->fileName : QString();
    };
    QTRY_COMPARE(firstPicture(), QStringLiteral("chckbx_blue_c.png"));
    QVERIFY(!f.marked());

    // What was typed just before the drawer closes is written with the close; the drawer
    // remembers the page it closed on.
    typeInto(notes->scratchView(), QStringLiteral("x"));
    f.twJournal()->openNotesDrawer();
    QTRY_VERIFY(!f.twJournal()->journalNotes());
    QCOMPARE(stored(), QStringLiteral("idea \uFFFC x"));
    QVERIFY(defaults().boolForKey(TWAppDefaultsKeys::noteViewScratchPad));
    f.twJournal()->openNotesDrawer();
    // Taken directly and not through openDrawer(), which would turn to the note page and hide
    // which page was remembered.
    notes = f.twJournal()->journalNotes();
    QCOMPARE(notes->noteScratchTabView()->currentIndex(), TWJournalNotes::scratchPadPage);
    QCOMPARE(notes->scratchView()->document()->toPlainText(), QStringLiteral("idea \uFFFC x"));
}

// When the file cannot be written, the text goes into the settings, is read from there by the next
// drawer, and leaves the settings after a write that succeeds.
void TestTWJournalNotes::failedScratchPadWriteIsReadBack()
{
    Fixture f;
    const QString path = f.root() + QLatin1Char('/') + TWJournalFolderNames::scratchPadFile;
    // A folder where the file must go (the tests run as root, so permissions would not stop it).
    QVERIFY(QDir().mkpath(path));
    // No entry is selected here; the scratch pad takes text without one.
    TWJournalNotes* notes = openDrawer(f);
    notes->noteModeSelect(TWJournalNotes::scratchPadPage);
    typeInto(notes->scratchView(), QStringLiteral("kept"));
    // The attempt to write comes after the typing pause, so the copy in the settings has to be
    // waited for.
    QTRY_VERIFY(defaults().objectForKey(TWAppDefaultsKeys::noteViewScratchPadData).isValid());

    // A new drawer reads the text back from the settings.
    f.twJournal()->openNotesDrawer();
    QTRY_VERIFY(!f.twJournal()->journalNotes());
    notes = openDrawer(f);
    QCOMPARE(notes->scratchView()->document()->toPlainText(), QStringLiteral("kept"));

    // A good write takes over: the file holds the text and the settings' copy goes.
    QVERIFY(QDir().rmdir(path));
    typeInto(notes->scratchView(), QStringLiteral("!"));
    QTRY_COMPARE(PlRichTextCodec::textFromStoredData(fileBytes(path))->text(), QStringLiteral("kept!"));
    // A copy left behind could later bring back old text in place of the file's.
    QVERIFY(!defaults().objectForKey(TWAppDefaultsKeys::noteViewScratchPadData).isValid());
}

PENLOFT_TEST_MAIN(TestTWJournalNotes)
#include "tst_twjournalnotes.moc"
