// The entry text view: writing-aid switches kept alike in every view, menus, drops, links,
// line styles by tag, bigger and smaller text, flat RTFD, and the caret colour.
#include "FileDragData.h"
#include "MusicPlayerBridge.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "PlRichText.h"
#include "PlRtfWriter.h"
#include "PlRtfd.h"
#include "PlUserDefaults.h"
#include "PlWorkspace.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWEntryView.h"
#include "TWJSessionDelegate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

// Each test builds real entry views, acts on them through their public calls or through events
// sent to them, and compares the text, its attributes, the stored settings and the recorded
// delegate calls. Text goes in through viewWithText, which leaves nothing to undo, so one undo()
// in a test must bring back exactly the loaded state. All tests share the standard defaults, and
// init() empties these before every run, so a test stores the settings it needs before it creates
// its view. Drops are imitated by dropAt, which turns a character position into a point in the
// viewport.
PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Stands in for the view's delegate and keeps what it is given, so a test can compare it
// afterwards. The factor is stored as well as returned, so the view reads back what it last set;
// it starts at 0.0, which the hyphenation test treats as off.
class RecordingDelegate : public TWEntryViewDelegate
{
public:
    void insertGraphicFromPath(const QString& path) override { pictures.append(path); }
    void insertiTunesLinksFromDraggedData(const QByteArray& data) override { tracks.append(data); }
    void textDidChange(TWEntryView*) override { ++changes; }
    double hyphenationFactor() override { return factor; }
    void setHyphenationFactor(double value) override { factor = value; }
    QStringList pictures;
    QList<QByteArray> tracks;
    int changes = 0;
    double factor = 0.0;
};

// Creates a view that holds the given text and has an empty undo history. The caller owns the
// view.
std::unique_ptr<TWEntryView> viewWithText(const PlAttributedString& text)
{
    auto view = std::make_unique<TWEntryView>();
    // A fixed size gives the viewport room for the text, so that character positions can be turned
    // into points even in tests that never show the view.
    view->resize(400, 300);
    PlRichText::toTextDocument(text, view->document());
    // Filling the document may itself be recorded as an edit. Without this, an undo() in a test
    // could go on to take away the loaded text, and the checks for a single undo step would prove
    // nothing.
    view->document()->clearUndoRedoStacks();
    return view;
}

// Drops data on the view at a character position, as a drag from another application would.
void dropAt(TWEntryView* view, QMimeData* data, int position, Qt::DropActions actions = Qt::CopyAction)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    // The rectangle is in document coordinates while the events need viewport coordinates. Half a
    // pixel is added to the right of the insertion point's centre, so the point does not lie
    // exactly on the border between two characters.
    const QPointF point = view->viewportPointFromDocument(
        view->insertionPointDocumentRect(position).center() + QPointF(0.5, 0));
    // The enter event goes first because a real drag announces itself this way before anything can
    // be dropped.
    QDragEnterEvent enter(point.toPoint(), actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(point, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
}

PlAttributedString styled(const QString& characters, const PlCharAttributes& attributes)
{
    return PlAttributedString(characters, attributes);
}

} // namespace

// Qt Test runs the private slots as tests in the order declared here. A slot ending in _data fills
// the table for the test of the same name, which then runs once for each row.
class TestTWEntryView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void smartQuotesOffInOneViewTurnsThemOffEverywhere();
    void spellingRulesKeepBothSwitchesTogether_data();
    void spellingRulesKeepBothSwitchesTogether();
    void hyphenationToggleAndItsMenuItem();
    void switchItemsShowTheStoredSetting();
    void ctrlClickMenus_data();
    void ctrlClickMenus();
    void drops_data();
    void drops();
    void droppedWebAddressBecomesALinkAndABlank();
    void lineStylesByTag_data();
    void lineStylesByTag();
    void biggerAndSmallerIsOneUndoableChange();
    void caretColourFollowsTheBackground_data();
    void caretColourFollowsTheBackground();
    void flatRtfdPasteAndCopy();
    void stripLinksFromSelection();
    void wordCount();
    void linkClickGoesToTheDelegateThenTheDesktop();
    void smartQuotesAndDashesWhileTyping();
};

// Runs before every test and every table row, and removes all stored settings. The writing-aid
// switches are kept in the shared defaults, so a value left behind by one test would otherwise
// change how the next one starts.
void TestTWEntryView::init()
{
    for (const QString& key : defaults().dictionaryRepresentation().keys())
        defaults().removeObjectForKey(key);
}

// Two views exist before the switch is turned and one is created after it. This covers both ways a
// view learns the setting: an open view has to follow the change, and a new view has to start from
// the stored value.
void TestTWEntryView::smartQuotesOffInOneViewTurnsThemOffEverywhere()
{
    defaults().setBool(true, TWAppDefaultsKeys::entryViewSmartQuotesEnabled);
    TWEntryView first;
    TWEntryView second;
    QVERIFY(first.isSwitchOn(TWEntryView::SmartQuotes));
    QVERIFY(second.isSwitchOn(TWEntryView::SmartQuotes));
    // Capturing starts just before the toggle, so the message looked for below must have been
    // logged by the toggle itself and not while the views were set up.
    PlLog::Capture log;
    first.toggleSwitch(TWEntryView::SmartQuotes);
    QVERIFY(!defaults().boolForKey(TWAppDefaultsKeys::entryViewSmartQuotesEnabled));
    QVERIFY(!first.isSwitchOn(TWEntryView::SmartQuotes));
    QVERIFY(!second.isSwitchOn(TWEntryView::SmartQuotes));
    QVERIFY(log.contains(QStringLiteral("sender not self")));
    TWEntryView later;
    QVERIFY(!later.isSwitchOn(TWEntryView::SmartQuotes));
}

// Both switches start with the same value and only one is toggled. From on/on, turning spell
// checking off must give off/off; from off/off, turning correction on must give on/on. The switch
// travels through the table as an int and is cast back in the test.
void TestTWEntryView::spellingRulesKeepBothSwitchesTogether_data()
{
    QTest::addColumn<bool>("startOn");
    QTest::addColumn<int>("toggled");
    QTest::newRow("spell checking off takes correction with it")
        << true << int(TWEntryView::ContinuousSpellChecking);
    QTest::newRow("correction on brings spell checking") << false << int(TWEntryView::SpellingCorrection);
}

// In both rows each switch must end up as the opposite of startOn, although just one was toggled.
// This is checked in the toggled view, in a second open view and in the defaults, so all three
// have to agree.
void TestTWEntryView::spellingRulesKeepBothSwitchesTogether()
{
    QFETCH(bool, startOn);
    QFETCH(int, toggled);
    defaults().setBool(startOn, TWAppDefaultsKeys::entryViewContinuousSpellChecking);
    defaults().setBool(startOn, TWAppDefaultsKeys::entryViewSpellingCorrectionEnabled);
    TWEntryView session;
    TWEntryView note;
    session.toggleSwitch(TWEntryView::Switch(toggled));
    for (const TWEntryView* view : {&session, &note}) {
        QCOMPARE(view->isSwitchOn(TWEntryView::ContinuousSpellChecking), !startOn);
        QCOMPARE(view->isSwitchOn(TWEntryView::SpellingCorrection), !startOn);
    }
    QCOMPARE(defaults().boolForKey(TWAppDefaultsKeys::entryViewContinuousSpellChecking), !startOn);
    QCOMPARE(defaults().boolForKey(TWAppDefaultsKeys::entryViewSpellingCorrectionEnabled), !startOn);
}

// The factor goes from 0.0 to 0.9 and back to 0.0, and the delegate and the defaults must show the
// same value after each toggle. The menu item describes what a click would do next: tag 43 with
// "Allow" while hyphenation is off, tag 42 with "Disallow" while it is on.
void TestTWEntryView::hyphenationToggleAndItsMenuItem()
{
    TWEntryView view;
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    QAction item;
    // The view recognises the item by its "action" property; the item has no title yet, and
    // validating it supplies both title and tag.
    item.setProperty("action", TWEntryView::toggleHyphenationAction());
    QVERIFY(view.validateMenuItem(&item));
    QCOMPARE(item.property("tag").toInt(), 43);
    // iconText() gives the title without the mnemonic's ampersand, whereas text() further down
    // keeps it, hence "&Hyphenation" there.
    QCOMPARE(item.iconText(), QStringLiteral("Allow Hyphenation"));

    view.toggleHyphenation();
    QCOMPARE(delegate.factor, 0.9);
    QCOMPARE(defaults().doubleForKey(TWDefaultsKeys::entryViewHyphenationFactor), 0.9);
    QVERIFY(view.validateMenuItem(&item));
    QCOMPARE(item.property("tag").toInt(), 42);
    QCOMPARE(item.text(), QStringLiteral("Disallow &Hyphenation"));
    view.toggleHyphenation();
    QCOMPARE(delegate.factor, 0.0);
    QCOMPARE(defaults().doubleForKey(TWDefaultsKeys::entryViewHyphenationFactor), 0.0);

    // A read-only view must refuse the item, whatever the current factor is.
    view.setReadOnly(true);
    QVERIFY(!view.validateMenuItem(&item));
}

// Validating an item also sets its check mark from the setting. Data detection is stored as on and
// shows checked; grammar checking has no stored value after init() and shows unchecked.
void TestTWEntryView::switchItemsShowTheStoredSetting()
{
    defaults().setBool(true, TWAppDefaultsKeys::entryViewDataDetectionEnabled);
    const auto view = viewWithText(PlAttributedString(QStringLiteral("some text")));
    QAction detection;
    detection.setProperty("action", TWEntryView::switchActionName(TWEntryView::DataDetection));
    QVERIFY(view->validateMenuItem(&detection));
    QVERIFY(detection.isChecked());
    QAction grammar;
    grammar.setProperty("action", TWEntryView::switchActionName(TWEntryView::GrammarChecking));
    QVERIFY(view->validateMenuItem(&grammar));
    QVERIFY(!grammar.isChecked());
    // With the item passed as sender, the toggle updates its check mark at once, without another
    // validation.
    view->toggleSwitch(TWEntryView::GrammarChecking, &grammar);
    QVERIFY(grammar.isChecked());
    QVERIFY(defaults().boolForKey(TWAppDefaultsKeys::entryViewContinuousGrammarChecking));

    // This item has only a title and no "action" property, so the title is what identifies it. It
    // is enabled only once some text is selected.
    QAction strip(TWEntryView::stripLinksTitle());
    QVERIFY(!view->validateMenuItem(&strip));
    view->selectAll();
    QVERIFY(view->validateMenuItem(&strip));
}

// An empty menu name stands for no menu of the view's own, which is what a context click without
// Ctrl must give even in a session view.
void TestTWEntryView::ctrlClickMenus_data()
{
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("sessionDelegate");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Ctrl in a session view") << true << true << QStringLiteral("entry");
    QTest::newRow("Ctrl in the note view") << true << false << QStringLiteral("note");
    QTest::newRow("a plain context click") << false << true << QString();
}

void TestTWEntryView::ctrlClickMenus()
{
    QFETCH(bool, ctrl);
    QFETCH(bool, sessionDelegate);
    QFETCH(QString, menu);
    TWEntryView view;
    QMenu entryMenu(QStringLiteral("entry"));
    QMenu noteMenu(QStringLiteral("note"));
    // The note menu is set in every row, the entry menu only together with the session delegate.
    // The first row therefore shows that the entry menu wins when both are present.
    view.setEntryViewMenu(sessionDelegate ? &entryMenu : nullptr);
    view.setNoteViewMenu(&noteMenu);
    TWJSessionDelegate controller;
    RecordingDelegate noteController;
    if (sessionDelegate)
        view.setDelegate(&controller);
    else
        view.setDelegate(&noteController);
    QMenu* shown = view.menuForModifiers(ctrl ? Qt::ControlModifier : Qt::NoModifier);
    // A null menu is turned into an empty string, so that one comparison covers the row that
    // expects no menu.
    QCOMPARE(shown ? shown->title() : QString(), menu);
}

// Every row drops one file between the "a" and the "b". A picture must leave the text as it is,
// while the contents of a text file must appear between the two letters.
void TestTWEntryView::drops_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("expectedText");
    QTest::newRow("a picture goes to the delegate")
        << QStringLiteral("photo.png") << true << QStringLiteral("ab");
    QTest::newRow("an RTF file in capitals")
        << QStringLiteral("NOTE.RTF") << false << QStringLiteral("aINSERTEDb");
    QTest::newRow("an RTFD package") << QStringLiteral("Note.rtfd") << false << QStringLiteral("aINSERTEDb");
}

// Writes a real file of the kind the row names, drops its path at position 1, and checks the text,
// the delegate's list and the caret. Bold is used so that the check can tell formatted insertion
// from plain text.
void TestTWEntryView::drops()
{
    QFETCH(QString, fileName);
    QFETCH(bool, picture);
    QFETCH(QString, expectedText);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(fileName);
    PlCharAttributes bold;
    bold.bold = true;
    const PlAttributedString inserted(QStringLiteral("INSERTED"), bold);
    if (picture) {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(path, "PNG"));
    } else if (fileName.endsWith(QLatin1String("rtfd"))) {
        QVERIFY(PlRtfd::write(inserted, path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PlRtfWriter::write(inserted));
    }
    const auto view = viewWithText(PlAttributedString(QStringLiteral("ab")));
    RecordingDelegate delegate;
    view->setDelegate(&delegate);
    const std::unique_ptr<QMimeData> data(FileDragData::filesData({path}));
    dropAt(view.get(), data.get(), 1);
    QCOMPARE(view->document()->toPlainText(), expectedText);
    QCOMPARE(delegate.pictures, picture ? QStringList{path} : QStringList());
    // The inserted word has 8 characters, so the caret goes from the drop point 1 to 1 + 8 = 9. A
    // picture inserts nothing here, because the recording delegate only notes the path, and the
    // caret stays at 1.
    QCOMPARE(view->textCursor().position(), picture ? 1 : 9); // the drop point, then after the text
    if (!picture) {
        // Index 1 is the first inserted character, just after the "a".
        QVERIFY(view->attributedText().attributesAt(1).bold);
        view->undo(); // one step
        QCOMPARE(view->document()->toPlainText(), QStringLiteral("ab"));
    }
}

// The text goes in exactly as dropped, with its outer blanks and line break, and one more blank
// follows it. The link target is a cleaned copy: trimmed at both ends, with the inner blank
// written as %20.
void TestTWEntryView::droppedWebAddressBecomesALinkAndABlank()
{
    const auto view = viewWithText(PlAttributedString(QStringLiteral("Hello world")));
    auto* data = new QMimeData;
    data->setText(QStringLiteral("  http://example.com/a b\n"));
    dropAt(view.get(), data, 6);
    delete data;
    const PlAttributedString text = view->attributedText();
    QCOMPARE(text.text(), QStringLiteral("Hello   http://example.com/a b\n world"));
    // "Hello " takes up indexes 0 to 5 and the two dropped blanks 6 and 7, so index 8 is the "h"
    // of the address.
    const PlCharAttributes link = text.attributesAt(8);
    QCOMPARE(link.link, QStringLiteral("http://example.com/a%20b"));
    QCOMPARE(link.foreground, QColor(0, 0, 255));
    QCOMPARE(link.underline, PlLineStyle::Single);
    // The match begins at the added blank. It must carry no link, so that the link ends before the
    // text that follows.
    QVERIFY(text.attributesAt(text.text().indexOf(QStringLiteral(" world"))).link.isEmpty());
}

// Underline and strikethrough read their tags differently: thick is tag 2 for an underline but 7
// for a strike. Asking for the style the text already has removes it, as with underline 1 on
// double or strike 7 on thick; asking for another style replaces the old one, as with underline 2
// on double.
void TestTWEntryView::lineStylesByTag_data()
{
    QTest::addColumn<bool>("strike");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("underline 1 on double: off")
        << false << 1 << int(PlLineStyle::Double) << int(PlLineStyle::None);
    QTest::newRow("underline 1: double") << false << 1 << int(PlLineStyle::None) << int(PlLineStyle::Double);
    QTest::newRow("underline 2 on double: thick")
        << false << 2 << int(PlLineStyle::Double) << int(PlLineStyle::Thick);
    QTest::newRow("underline 0: the standard one")
        << false << 0 << int(PlLineStyle::None) << int(PlLineStyle::Single);
    QTest::newRow("strike 0: single") << true << 0 << int(PlLineStyle::None) << int(PlLineStyle::Single);
    QTest::newRow("strike 1: double") << true << 1 << int(PlLineStyle::None) << int(PlLineStyle::Double);
    QTest::newRow("strike 7: thick") << true << 7 << int(PlLineStyle::None) << int(PlLineStyle::Thick);
    QTest::newRow("strike 7 on thick: off") << true << 7 << int(PlLineStyle::Thick) << int(PlLineStyle::None);
}

// Loads text that already has the "before" style, applies the command to all of it, and then
// undoes it. The undo must bring back "before" and not simply clear the line, which matters in the
// rows that start with double or thick.
void TestTWEntryView::lineStylesByTag()
{
    QFETCH(bool, strike);
    QFETCH(int, tag);
    QFETCH(int, before);
    QFETCH(int, after);
    PlCharAttributes attributes;
    (strike ? attributes.strikethrough : attributes.underline) = PlLineStyle(before);
    const auto view = viewWithText(styled(QStringLiteral("line style"), attributes));
    view->selectAll();
    QAction sender;
    // The style wanted is read from the sender's "tag" property, so the same command serves
    // several menu items.
    sender.setProperty("tag", tag);
    strike ? view->strikethrough(&sender) : view->underline(&sender);
    const PlCharAttributes now = view->attributedText().attributesAt(3);
    QCOMPARE(int(strike ? now.strikethrough : now.underline), after);
    view->undo();
    const PlCharAttributes undone = view->attributedText().attributesAt(3);
    QCOMPARE(int(strike ? undone.strikethrough : undone.underline), before);
}

// Each run changes by one point from its own size, so the differences between runs remain: 12, 18
// and 1 become 13, 19 and 2. A single undo must restore all three runs together.
void TestTWEntryView::biggerAndSmallerIsOneUndoableChange()
{
    PlCharAttributes twelve;
    twelve.pointSize = 12;
    PlCharAttributes eighteen;
    eighteen.pointSize = 18;
    PlCharAttributes one;
    one.pointSize = 1;
    PlAttributedString text = styled(QStringLiteral("small "), twelve);
    text.append(styled(QStringLiteral("big "), eighteen));
    text.append(styled(QStringLiteral("tiny"), one));
    const auto view = viewWithText(text);
    // The two actions used here differ only in their titles, which is how the view tells bigger
    // from smaller.
    QAction bigger(QStringLiteral("Make Text Bigger"));
    view->makeAllTextBiggerOrSmaller(&bigger);
    PlAttributedString shown = view->attributedText();
    // The runs start at indexes 0, 6 and 10, since "small " has 6 characters and "big " has 4.
    QCOMPARE(shown.attributesAt(0).pointSize, 13.0);
    QCOMPARE(shown.attributesAt(6).pointSize, 19.0);
    QCOMPARE(shown.attributesAt(10).pointSize, 2.0);
    view->undo();
    QCOMPARE(view->attributedText(), text);

    QAction smaller(QStringLiteral("Make Text Smaller"));
    view->makeAllTextBiggerOrSmaller(&smaller);
    shown = view->attributedText();
    QCOMPARE(shown.attributesAt(0).pointSize, 11.0);
    QCOMPARE(shown.attributesAt(10).pointSize, 1.0); // 1 point stays
}

// The caret must stand out from the background: white on a dark colour, black on a light one.
void TestTWEntryView::caretColourFollowsTheBackground_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("caret");
    QTest::newRow("dark") << QColor(20, 20, 60) << QColor(Qt::white);
    QTest::newRow("light") << QColor(250, 240, 200) << QColor(Qt::black);
}

void TestTWEntryView::caretColourFollowsTheBackground()
{
    QFETCH(QColor, background);
    QFETCH(QColor, caret);
    TWEntryView view;
    view.setBackgroundColor(background);
    QCOMPARE(view.insertionPointColor(), caret);
    QCOMPARE(view.backgroundColor(), background);
    // The colour chosen in the colour panel counts as a change of the text.
    RecordingDelegate delegate;
    // The delegate is attached only now, so the count leaves out the plain setBackgroundColor()
    // call above. The colour passed next is the one already set, and it must still be reported
    // exactly once.
    view.setDelegate(&delegate);
    view.changeDocumentBackgroundColor(background);
    QCOMPARE(delegate.changes, 1);
}

// Covers both directions: flat RTFD goes in at the caret with its formatting, and a copied
// selection offers the same format on the clipboard.
void TestTWEntryView::flatRtfdPasteAndCopy()
{
    const auto view = viewWithText(PlAttributedString(QStringLiteral("start")));
    view->moveCursor(QTextCursor::End);
    PlCharAttributes italic;
    italic.italic = true;
    QVERIFY(view->insertRTFDTextFromData(PlFlatRtfd::data(styled(QStringLiteral(" pasted"), italic))));
    // A blank is added after the inserted text, so the result ends with one that was not in the
    // data.
    QCOMPARE(view->document()->toPlainText(), QStringLiteral("start pasted "));
    QVERIFY(view->attributedText().attributesAt(7).italic);

    const QString before = view->document()->toPlainText();
    // Data that cannot be read must give false and leave the text untouched, with not even the
    // extra blank added.
    QVERIFY(!view->insertRTFDTextFromData(QByteArray("not flat rtfd")));
    QCOMPARE(view->document()->toPlainText(), before);

    QTextCursor selection(view->document());
    // In "start pasted " the word "pasted" fills indexes 6 to 11, so the selection runs from 6 to
    // 12 and leaves out the blanks on either side.
    selection.setPosition(6);
    selection.setPosition(12, QTextCursor::KeepAnchor);
    view->setTextCursor(selection);
    view->copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    QVERIFY(copied->hasFormat(TWEntryView::flatRtfdMimeType()));
    const std::optional<PlAttributedString> flat =
        PlFlatRtfd::read(copied->data(TWEntryView::flatRtfdMimeType()));
    QVERIFY(flat);
    QCOMPARE(flat->text(), QStringLiteral("pasted"));
    QVERIFY(flat->attributesAt(0).italic);
}

// Taking a link away must also take away the blue and the underline that marked it, and leave no
// colour set at all rather than black. The selection includes the unlinked "see " too, and one
// undo must restore the whole text with its attributes.
void TestTWEntryView::stripLinksFromSelection()
{
    PlCharAttributes link;
    link.link = QStringLiteral("http://example.com");
    link.foreground = QColor(0, 0, 255);
    link.underline = PlLineStyle::Single;
    PlAttributedString text(QStringLiteral("see "));
    text.append(styled(QStringLiteral("here"), link));
    const auto view = viewWithText(text);
    view->selectAll();
    view->stripHyperlinksFromSelection();
    // Index 5 lies inside "here", which begins at 4 after the four characters of "see ".
    const PlCharAttributes plain = view->attributedText().attributesAt(5);
    QVERIFY(plain.link.isEmpty());
    QVERIFY(!plain.foreground.isValid());
    QCOMPARE(plain.underline, PlLineStyle::None);
    view->undo();
    QCOMPARE(view->attributedText(), text);
}

// The count is 5: One, two, three, four and five. The double hyphen standing alone is not a word,
// punctuation does not split or add words, and the line break separates "four." from "five".
void TestTWEntryView::wordCount()
{
    const auto view = viewWithText(PlAttributedString(QStringLiteral("One two, three -- four.\nfive")));
    PlAlertResponder alerts;
    // The answer is queued before counting starts, so that it is ready when the alert asks for a
    // button.
    alerts.queueButton(QStringLiteral("OK"));
    view->countWords();
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Word Count"));
    QCOMPARE(alerts.last().message, QStringLiteral("5 words"));
}

// The view has no delegate here, so the click must go on to the workspace. The handler takes the
// place of the desktop: it notes the address and returns true to report it as handled.
void TestTWEntryView::linkClickGoesToTheDelegateThenTheDesktop()
{
    PlCharAttributes link;
    link.link = QStringLiteral("http://example.com/");
    const auto view = viewWithText(styled(QStringLiteral("a link here"), link));
    view->show();
    // The click is sent to a place on the screen layout, so the window has to be up before the
    // point is worked out.
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QList<QUrl> opened;
    PlWorkspace::setOpenURLHandler([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // Position 3 lies inside the word "link". The whole text carries the link, so the point is
    // well within it.
    const QPoint point =
        view->viewportPointFromDocument(view->insertionPointDocumentRect(3).center()).toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("http://example.com/"))});
    // The handler refers to the local list, which ends with this function, so it is taken out
    // again.
    PlWorkspace::setOpenURLHandler({});
}

// The keys arrive one at a time, so each replacement depends on what stands before it. A quote
// after a blank opens and one after a letter closes, two hyphens become an em dash, and the
// apostrophe in "it's" becomes a right single quote.
void TestTWEntryView::smartQuotesAndDashesWhileTyping()
{
    defaults().setBool(true, TWAppDefaultsKeys::entryViewSmartQuotesEnabled);
    defaults().setBool(true, TWAppDefaultsKeys::entryViewDashSubstitutionEnabled);
    TWEntryView view;
    QTest::keyClicks(&view, QStringLiteral("say \"hi\" -- it's"));
    QCOMPARE(view.document()->toPlainText(), QString::fromUtf8("say \u201Chi\u201D \u2014 it\u2019s"));
}

// The class is defined in this source file and uses Q_OBJECT, so its moc output has to be included
// here as well.
PENLOFT_TEST_MAIN(TestTWEntryView)
#include "tst_twentryview.moc"
