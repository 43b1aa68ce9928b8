// The session controller: edits and their undo count, what a session hands back on save, the
// subject-line rename, checkboxes, pictures, link clicks and the text to print.
#include "EditorTestSupport.h"
#include "MusicPlayerBridge.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "TWAppDefaultsKeys.h"

#include <QBuffer>
#include <QImage>

using namespace EditorTest;

namespace {

class RecordingBridge : public MusicPlayerBridge
{
public:
    void playTrackWithPath(const QString& path) override { played.append(path); }
    void locateTrackWithDefunctPath(const QString& path, int, int, TWEntryView*) override
    {
        located.append(path);
    }
    QStringList played;
    QStringList located;
};

// Saves a 4 by 3 red PNG in the given folder and returns its full path. QImage picks the format
// from the ".png" suffix, and the name "red.png" is what the insertion test later expects the
// attachment to be called. The folder has to exist already and must outlive any use of the path.
QString writePicture(const QString& folder)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = QDir(folder).filePath(QStringLiteral("red.png"));
    picture.save(path);
    return path;
}

} // namespace

class TestTWJSessionDelegate : public QObject
{
    Q_OBJECT

private slots:
    void undoCounting_data();
    void undoCounting();
    void fontOnlyChangeIsAnEdit();
    void emptySessionHandsBackAnEmptyText();
    void encryptionHandsBackEverySessionEnciphered();
    void renameReplacesTheSubjectLine_data();
    void renameReplacesTheSubjectLine();
    void checkboxClickTogglesAndUndoes();
    void insertedPicturesAndCheckboxesTakeTheTextsAttributes_data();
    void insertedPicturesAndCheckboxesTakeTheTextsAttributes();
    void linkClicks_data();
    void linkClicks();
    void printingAsksWhichPartWhenThereIsAChoice_data();
    void printingAsksWhichPartWhenThereIsAChoice();
};

// Each row is a list of steps played on a freshly selected entry, with the edited flag and the
// change count expected at the end. The count is signed: it measures the distance from the last
// save, not the number of edits made.
void TestTWJSessionDelegate::undoCounting_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("constantKeyOnly");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<int>("count");
    QTest::newRow("typed") << QStringList{"type"} << false << true << 1;
    QTest::newRow("typed, undone") << QStringList{"type", "undo"} << false << false << 0;
    // Typing gives 1, the save brings it back to 0 and the undo takes it to -1. The text on screen
    // now differs from the saved one, so the session is edited although the typing has been taken
    // back.
    QTest::newRow("undone past the saved text") << QStringList{"type", "save", "undo"} << false << true << -1;
    // The count goes 1, 0, 1: a redo adds back what the undo took off.
    QTest::newRow("a redo counts as a change") << QStringList{"type", "undo", "redo"} << false << true << 1;
    // The count runs 1, 0, -1, 0, yet the session is still expected to be edited. The flag
    // therefore cannot be worked out from the count alone: undo and redo after a save leave it set
    // even when they cancel out.
    QTest::newRow("redo back to the saved text")
        << QStringList{"type", "save", "undo", "redo"} << false << true << 0;
    QTest::newRow("constant key alone: typing marks, counting does not")
        << QStringList{"type"} << true << true << 1;
}

// Plays the steps against the view and the journal, then asks the controller and the fixture for
// the result. Undo and redo are called on the view itself, so the controller has to learn of them
// from the text and not from a command of its own.
void TestTWJSessionDelegate::undoCounting()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, constantKeyOnly);
    QFETCH(bool, edited);
    QFETCH(int, count);
    Fixture f;
    // Written for false as well as true, and before the entry is selected, so that the first edit
    // already meets the setting the row asks for.
    defaults().setBool(constantKeyOnly, TWDefaultsKeys::autosaveEntriesConstant);
    const auto entry = f.makeEntry(QDate(2016, 1, 1), {"start"});
    f.select(entry);
    TWJSessionDelegate* controller = f.manager()->mainSessionDelegate();
    // Order matters here: the same steps with the save in another place give another count. A step
    // name that matches no branch is silently passed over, so a misspelt one in a row would do
    // nothing.
    for (const QString& step : steps) {
        if (step == QLatin1String("type"))
            f.type(0, QStringLiteral(" word"));
        else if (step == QLatin1String("undo"))
            f.view(0)->undo();
        else if (step == QLatin1String("redo"))
            f.view(0)->redo();
        else if (step == QLatin1String("save"))
            QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    }
    QCOMPARE(controller->isDocumentEdited(), edited);
    QCOMPARE(controller->changeCount(), count);
    // The mark shown to the user is asked for separately, because it has to agree with the
    // controller's own flag in every row.
    QCOMPARE(f.marked(), edited);
}

// Makes the first word bold without touching a letter and expects the session to report an edit. A
// comparison of the plain text alone would miss this change and the formatting would be lost on
// save.
void TestTWJSessionDelegate::fontOnlyChangeIsAnEdit()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2016, 2, 1), {"plain words"});
    f.select(entry);
    TWJSessionDelegate* controller = f.manager()->mainSessionDelegate();
    // Without this check first, a session that reported itself edited from the start would pass
    // the later one too.
    QVERIFY(!controller->sessionDataFromTextHasBeenEdited().edited);
    QTextCursor cursor(f.view(0)->document());
    cursor.setPosition(0);
    // Keeping the anchor at 0 while the position moves to 5 selects "plain", the first five
    // characters.
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Merging sets the weight and leaves the other properties of the characters as they were;
    // setting the format would replace all of them.
    cursor.mergeCharFormat(bold);
    const TWJSessionDelegate::SessionData data = controller->sessionDataFromTextHasBeenEdited();
    QVERIFY(data.edited);
    // The words are the same as before, so the edit reported above can only have come from the
    // attributes.
    QCOMPARE(data.data.value<PlAttributedString>().text(), QStringLiteral("plain words"));
    QVERIFY(data.data.value<PlAttributedString>().attributesAt(0).bold);
}

// The entry's first session has no text and its second has some. The empty one must still come
// back as a text of length zero, not as missing data, and asking for it must not count as an edit.
void TestTWJSessionDelegate::emptySessionHandsBackAnEmptyText()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2016, 3, 1), {"", "second"});
    f.select(entry);
    const TWJSessionDelegate::SessionData data =
        f.manager()->mainSessionDelegate()->sessionDataFromTextHasBeenEdited();
    QCOMPARE(data.kind, TWJSessionDelegate::SessionData::Kind::Data);
    // The type is checked before the value is taken: QVariant gives a default-made object when the
    // type does not fit, and that could pass for an empty text.
    QCOMPARE(data.data.metaType(), QMetaType::fromType<PlAttributedString>());
    QVERIFY(data.data.value<PlAttributedString>().isEmpty());
    QVERIFY(!data.edited);
    // An empty session still has to accept typing.
    QVERIFY(!f.view(0)->isReadOnly());
}

// The entry is made and selected before encryption is switched on, so an unedited text has to be
// enciphered both when it is handed back and when it is saved.
void TestTWJSessionDelegate::encryptionHandsBackEverySessionEnciphered()
{
    Fixture f;
    f.setEncryptionKey();
    const auto entry = f.makeEntry(QDate(2016, 4, 1), {"open text"});
    f.select(entry);
    defaults().setBool(true, TWDefaultsKeys::encryptFiles);
    const TWJSessionDelegate::SessionData data =
        f.manager()->mainSessionDelegate()->sessionDataFromTextHasBeenEdited();
    // A switch to encryption does not make the user's text edited, though the data handed back now
    // has another form.
    QVERIFY(!data.edited);
    QCOMPARE(data.kind, TWJSessionDelegate::SessionData::Kind::Data);
    // The data is now a map with the enciphered bytes under "ciphered". If a plain attributed text
    // came back instead, toMap() would give an empty map and the size would be 0.
    QVERIFY(data.data.toMap().value(QStringLiteral("ciphered")).toByteArray().size() > 0);
    QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    // The readable file must be gone after the save. Checking for the new file alone would not
    // notice an ".rtf" left beside it.
    QVERIFY(QDir(entry->packagePath()).entryList({QStringLiteral("*.rtf")}).isEmpty());
    QCOMPARE(QDir(entry->packagePath()).entryList({QStringLiteral("*.jrnl")}).size(), 1);
}

// The title is changed from "Morning" to "Evening" in each row. Where before and after are the
// same, the text has to be left alone.
void TestTWJSessionDelegate::renameReplacesTheSubjectLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Here the title has no line before it, and such a first line is not taken for the subject
    // line.
    QTest::newRow("title at the very start")
        << QStringLiteral("Morning\nbody") << QStringLiteral("Morning\nbody");
    // The title fills a whole line after the first, so this is the case that gets replaced; the
    // lines around it stay.
    QTest::newRow("title on a line of its own")
        << QStringLiteral("2016\nMorning\nbody") << QStringLiteral("2016\nEvening\nbody");
    // "Morning walk" merely begins with the title, so a plain search and replace would wrongly
    // give "Evening walk".
    QTest::newRow("title inside a longer line")
        << QStringLiteral("2016\nMorning walk\nbody") << QStringLiteral("2016\nMorning walk\nbody");
}

void TestTWJSessionDelegate::renameReplacesTheSubjectLine()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    Fixture f;
    const auto entry = f.makeEntry(QDate(2016, 5, 1), {before});
    f.select(entry);
    f.manager()->mainSessionDelegate()->replaceTitleInEntry(QStringLiteral("Morning"),
                                                            QStringLiteral("Evening"));
    QCOMPARE(f.shownText(0), after);
    // Rows that leave the text alone have no rename to take back. In the others a single undo must
    // restore the old line in full, so taking out the old title and putting in the new one have to
    // form one step.
    if (before != after) {
        // One undo step here.
        f.view(0)->undo();
        QCOMPARE(f.shownText(0), before);
    }
}

// Inserts a checkbox, clicks it, undoes the click, clicks again and saves. The state of the box is
// read from the file name of its image: "_u" is unchecked and "_c" checked.
void TestTWJSessionDelegate::checkboxClickTogglesAndUndoes()
{
    Fixture f;
    const auto entry = f.makeEntry(QDate(2016, 6, 1), {"Buy milk"});
    f.select(entry);
    TWJSessionDelegate* controller = f.manager()->mainSessionDelegate();
    // The box goes in at the cursor. At the start it becomes character 0, the position that the
    // clicks and the image check below use.
    f.view(0)->moveCursor(QTextCursor::Start);
    controller->insertCheckbox();
    // U+FFFC is the object replacement character, which stands in the text for an inline image.
    // With the space after it, "Buy milk" grows from 8 to 10 characters.
    QCOMPARE(f.shownText(0), QString(QChar(0xFFFC)) + QStringLiteral(" Buy milk"));
    // Reads the format afresh on each call, so it can be used before and after every click and
    // undo.
    const auto imageAt = [&] { return PlRichText::attachmentFileName(f.view(0)->characterFormatAt(0)); };
    QCOMPARE(imageAt(), QStringLiteral("chckbx_blue_u.png"));

    // The handler is called directly with the position of the box, so no mouse coordinates are
    // involved.
    controller->textViewClickedOnCell(f.view(0), 0);
    QCOMPARE(imageAt(), QStringLiteral("chckbx_blue_c.png"));
    QVERIFY(f.marked());
    f.view(0)->undo();
    QCOMPARE(imageAt(), QStringLiteral("chckbx_blue_u.png"));

    // The checked box is saved with the text and comes back checked.
    controller->textViewClickedOnCell(f.view(0), 0);
    QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    // The package is opened again by its path, because the entry in memory would show the checked
    // box even if nothing had reached the disk.
    const auto stored = PFEntry::entryByReferencingFile(entry->packagePath());
    const PlAttributedString saved = stored->dataForSessionAtIndex(0).value<PlAttributedString>();
    // The count comes first: taking the first attachment of an empty list is not allowed.
    QCOMPARE(saved.allAttachments().size(), 1);
    QCOMPARE(saved.allAttachments().constFirst()->fileName, QStringLiteral("chckbx_blue_c.png"));
}

// The whole text is bold, so a bold insertion has taken over the attributes around it. Location 0
// is before the "p" of "plain" and location 2 between the "l" and the "a".
void TestTWJSessionDelegate::insertedPicturesAndCheckboxesTakeTheTextsAttributes_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<int>("location");
    QTest::addColumn<bool>("bold");
    // A picture at the start has no character before it and stays without attributes, although the
    // text after it is bold.
    QTest::newRow("picture at the start: no attributes") << true << 0 << false;
    QTest::newRow("picture inside: the text's") << true << 2 << true;
    // Unlike a picture, a checkbox at the start takes the attributes of the character that follows
    // it.
    QTest::newRow("checkbox at the start: the first character's") << false << 0 << true;
}

void TestTWJSessionDelegate::insertedPicturesAndCheckboxesTakeTheTextsAttributes()
{
    QFETCH(bool, picture);
    QFETCH(int, location);
    QFETCH(bool, bold);
    Fixture f;
    PlCharAttributes strong;
    strong.bold = true;
    strong.pointSize = 20;
    const auto entry = f.makeEntry(QDate(2016, 7, 1), {"plain"});
    f.select(entry);
    QTextCursor all(f.view(0)->document());
    // A cursor of its own formats the document, so the view's cursor is still free to be placed
    // afterwards.
    all.select(QTextCursor::Document);
    all.setCharFormat(PlRichText::characterFormat(strong));
    // textCursor() returns a copy. Moving it has no effect on the view until it is handed back
    // with setTextCursor().
    QTextCursor at = f.view(0)->textCursor();
    at.setPosition(location);
    f.view(0)->setTextCursor(at);

    // The folder is deleted with this object at the end of the test, so it has to be declared out
    // here and not inside the branch that writes the picture.
    QTemporaryDir folder;
    if (picture)
        f.manager()->mainSessionDelegate()->insertGraphicFromPath(writePicture(folder.path()));
    else
        f.manager()->mainSessionDelegate()->insertCheckbox();
    const PlAttributedString shown = f.view(0)->attributedText();
    // The insertion takes the place at the cursor and pushes the old text to the right.
    QCOMPARE(shown.text().at(location), QChar(0xFFFC));
    QCOMPARE(shown.attributesAt(location).bold, bold);
    if (picture)
        QCOMPARE(shown.allAttachments().constFirst()->fileName, QStringLiteral("red.png"));
}

// A link leaves out the ".pfentry" suffix and writes spaces as "%20"; the expected paths have both
// in their file form.
void TestTWJSessionDelegate::linkClicks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("selected"); // the package shown afterwards, relative to the root
    QTest::addColumn<bool>("alert");
    const QString here = QStringLiteral("My Journal/2008/March/05 Wednesday.pfentry");
    const QString there = QStringLiteral("Other Journal/2009/May/01 Friday.pfentry");
    const QString start = QStringLiteral("My Journal/2016/August/01 Monday.pfentry");
    // With three components the journal is not named, so "2008/March/05 Wednesday" is looked up in
    // "My Journal", the one being shown.
    QTest::newRow("three components: the current journal")
        << QStringLiteral("jrnl:///2008/March/05%20Wednesday") << true << here << false;
    // With four components the first one names the journal, here "Other Journal", and the link
    // leads out of the current one.
    QTest::newRow("four components: below the journals folder")
        << QStringLiteral("jrnl:///Other%20Journal/2009/May/01%20Friday") << true << there << false;
    // The ".." stands where a journal's name would, giving a path beside the root. The test puts a
    // real entry there, so the refusal has to come from the place and not from a missing file.
    QTest::newRow("a path that leaves the journals folder is refused")
        << QStringLiteral("jrnl:///../2009/May/01%20Friday") << false << start << true;
    QTest::newRow("a missing entry") << QStringLiteral("jrnl:///2001/May/01%20Tuesday") << false << start
                                     << true;
    // Not handled and no alert: this tells a link of another kind apart from a journal link that
    // failed.
    QTest::newRow("a web address is left to the view")
        << QStringLiteral("http://example.com/") << false << start << false;
}

// Builds two journals and one entry outside the root, clicks the link and checks the answer, the
// entry shown and the alerts.
void TestTWJSessionDelegate::linkClicks()
{
    QFETCH(QString, link);
    QFETCH(bool, handled);
    QFETCH(QString, selected);
    QFETCH(bool, alert);
    Fixture f;
    f.makeEntry(QDate(2008, 3, 5), {"linked"});
    {
        auto other = PFEntry::entryWithDate(QDate(2009, 5, 1), f.root() + QStringLiteral("/Other Journal"),
                                            QStringLiteral("elsewhere"));
        other->setData(QVariant::fromValue(text(QStringLiteral("there"))), 0);
        QVERIFY(other->saveEntryData());
    }
    // An entry beside the journals folder, which a link must not reach.
    {
        auto outside =
            PFEntry::entryWithPath(QDir(f.root()).filePath(QStringLiteral("../2009/May/01 Friday.pfentry")));
        outside->setEntryDate(QDate(2009, 5, 1));
        outside->setIsDataLoaded(true);
        outside->addSessionWithTitle(QStringLiteral("outside"),
                                     QVariant::fromValue(text(QStringLiteral("x"))));
        QVERIFY(outside->saveEntryData());
        // If this entry were missing, the row with ".." would be refused as not found and would
        // prove nothing about leaving the folder.
        QVERIFY(QFileInfo::exists(outside->packagePath()));
    }
    const auto start = f.makeEntry(QDate(2016, 8, 1), {"links"});
    // The library reads the journals again, the one made here included.
    f.library()->reloadLibraryFromRootPath(f.root());
    f.select(start);

    PlAlertResponder alerts;
    if (alert)
        alerts.queueButton(QStringLiteral("OK"));
    const bool answer = f.manager()->mainSessionDelegate()->textViewClickedOnLink(f.view(0), link, 0);
    QCOMPARE(answer, handled);
    // Read after the click: a handled link must have changed the entry, and a refused one must
    // have left the starting entry in place.
    QCOMPARE(f.manager()->currentEntry()->packagePath(), QDir(f.root()).filePath(selected));
    QCOMPARE(alerts.count(), alert ? 1 : 0);
    if (alert) {
        QCOMPARE(alerts.last().title, QStringLiteral("Could not find entry."));
        QVERIFY(alerts.last().message.contains(QStringLiteral("could not be found")));
    }
}

// The buttons depend on whether text is selected; the printed text depends on the answer.
void TestTWJSessionDelegate::printingAsksWhichPartWhenThereIsAChoice_data()
{
    QTest::addColumn<bool>("selectText");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("printed");
    const QStringList sessions{"Selected Session", "All Sessions", "Cancel"};
    // Every session is followed by two line breaks, the last one too.
    QTest::newRow("all sessions") << false << QStringLiteral("All Sessions") << sessions
                                  << QStringLiteral("first\n\nsecond\n\n");
    // The second tab is in front when the question is asked, so "second" is printed, without the
    // breaks that "All Sessions" adds.
    QTest::newRow("selected session")
        << false << QStringLiteral("Selected Session") << sessions << QStringLiteral("second");
    // A selection adds one more button, placed before "Cancel".
    QTest::newRow("selected text") << true << QStringLiteral("Selected Text")
                                   << QStringList{"Selected Session", "All Sessions", "Selected Text",
                                                  "Cancel"}
                                   << QStringLiteral("sec");
}

void TestTWJSessionDelegate::printingAsksWhichPartWhenThereIsAChoice()
{
    QFETCH(bool, selectText);
    QFETCH(QString, answer);
    QFETCH(QStringList, buttons);
    QFETCH(QString, printed);
    Fixture f;
    const auto entry = f.makeEntry(QDate(2016, 9, 1), {"first", "second"});
    f.select(entry);
    f.tabs()->selectItemAtIndex(1);
    if (selectText) {
        // A new cursor starts at 0, so moving it to 3 with the anchor kept selects "sec". The view
        // keeps its own cursor and knows of this one only once it is set.
        QTextCursor cursor(f.view(1)->document());
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        f.view(1)->setTextCursor(cursor);
    }
    PlAlertResponder alerts;
    // Queued beforehand because the question is asked and answered inside the call that follows.
    alerts.queueButton(answer);
    const std::unique_ptr<QTextDocument> document = f.view(1)->documentToPrint();
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("How much of the selected entry do you want to print?"));
    QCOMPARE(alerts.last().buttons, buttons);
    QCOMPARE(document->toPlainText(), printed);
    // The copy is as wide as the paper inside its 72-point margins.
    const QSizeF paper = TWEntryView::printablePageSize();
    // The paper is measured in points, 72 to the inch, and the document in pixels at 96 to the
    // inch. A printable width of 468 points, for example, becomes 468 * 96 / 72 = 624.
    QCOMPARE(document->pageSize().width(), paper.width() * 96.0 / 72.0);
}

PENLOFT_TEST_MAIN(TestTWJSessionDelegate)
#include "tst_twjsessiondelegate.moc"
