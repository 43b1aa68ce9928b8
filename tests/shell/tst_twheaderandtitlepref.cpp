// The header style editor and the title page editor, opened from the real preferences window over
// the real main window, library and editor.
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlModal.h"
#include "PlNotificationCenter.h"
#include "PlRichText.h"
#include "PrefsTestSupport.h"
#include "TWDefaultsKeys.h"
#include "TWHeaderPref.h"
#include "TWHeaderUtil.h"
#include "TWTitlePref.h"
#include "TWTitleUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

using EditorTest::defaults;
using EditorTest::Fixture;

namespace {

// The header's words in a text (the words before "Subject"), as the header utility splits them
// (",", "." and "-" inside their words), as ranges of the text itself.
QList<TWWordRange> headerWords(const QString& text)
{
    // Where each character of the marked text came from: a mark becomes four letters.
    QList<int> origin;
    // The list maps a position in the marked text to one in the plain text. For "5, M" it holds 0,
    // 1, 1, 1, 1, 2, 3, because the comma at 1 stands for four letters. The marks tested here must
    // be the ones substituteWordTokens() replaces, or every later position is shifted.
    for (int i = 0; i < text.size(); ++i) {
        const bool mark = text.at(i) == u',' || text.at(i) == u'.' || text.at(i) == u'-';
        for (int n = 0; n < (mark ? 4 : 1); ++n)
            origin.append(i);
    }
    QList<TWWordRange> words;
    const QString marked = TWHeaderUtil::substituteWordTokens(text);
    // The loop stops at "Subject", so for the sample it returns the date's words and for a plain
    // header string, which need not hold that word, all of them. That lets the same helper read
    // both texts.
    for (const TWWordRange& range : TWHeaderUtil::wordRanges(marked)) {
        if (marked.mid(range.start, range.length) == QLatin1String("Subject"))
            break;
        // The end is taken from the word's last letter and not from its length, which counts a
        // mark four times. With "5, M", a marked word at 0 of length 5 ends at origin 1, so it
        // comes back as start 0, length 2: the digit and its comma.
        const int start = origin.at(range.start);
        words.append({start, origin.at(range.start + range.length - 1) + 1 - start});
    }
    return words;
}

// The hue steps by 47 degrees round the circle. As 47 and 360 have no common factor, no hue comes
// twice in the first 360 words: word 0 has 0, word 1 has 47, word 8 has 376 - 360 = 16.
QColor colourOfWord(int index)
{
    return QColor::fromHsv((index * 47) % 360, 200, 150);
}

// The first setPosition() drops the anchor at the start, the second moves the cursor and leaves
// the anchor behind. The view has its own cursor, so nothing is selected until setTextCursor()
// hands this one over.
void selectRange(QTextEdit* view, int start, int length)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
}

QColor colourAt(const PlAttributedString& text, int index)
{
    return TWTextAttributes::at(text, index).character.foreground;
}

} // namespace

class TestTWHeaderAndTitlePref : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // The header style editor.
    void theSampleRefusesEveryChangeOfCharacters();
    void restylingIsAcceptedAndEnablesTheButtons();
    void savedStylesAreTheHeadersStyles_data();
    void savedStylesAreTheHeadersStyles();
    void theOneLineBoxStoresAtOnce();
    void anotherJournalDropsUnsavedChanges();
    void theEditorRunsModallyAndAnyCloseEndsTheRun();
    // The title page editor.
    void aJournalWithoutAPageShowsTheDefaultAndSavesItBack();
    void anOldPageFileIsConvertedOnOpening();
    void savingRedisplaysOnlyWithoutASelectedEntry_data();
    void savingRedisplaysOnlyWithoutASelectedEntry();
    void aPageThatCannotBeWrittenIsReported();
    void picturesArePasted();
    void theEditorIsNotModalAndGoesWithItsWindow();
    void closingThePreferencesKeepsAPageBeingWritten();

private:
    TWHeaderPref* openHeaderEditor();
    TWTitlePref* openTitleEditor();

    // The preferences window is built over the fixture, so it is declared after it: members are
    // destroyed in reverse order, and the window goes first here as it does in cleanup().
    std::unique_ptr<Fixture> m_fixture;
    std::unique_ptr<PrefsTest::Window> m_prefs;
};

void TestTWHeaderAndTitlePref::init()
{
    m_fixture = std::make_unique<Fixture>();
    // The second journal's folder is made before the restart, so the restarted fixture starts with
    // it in place. The tests that change journals count on Travel being at index 1 of the popup,
    // after My Journal.
    QDir().mkpath(m_fixture->root() + QStringLiteral("/Travel"));
    m_fixture->restart();
    m_prefs = std::make_unique<PrefsTest::Window>(*m_fixture);
}

void TestTWHeaderAndTitlePref::cleanup()
{
    // The window goes before the fixture it was built on. The default locale belongs to the whole
    // process and one test changes it, so it is put back for the tests that follow.
    m_prefs.reset();
    m_fixture.reset();
    QLocale::setDefault(QLocale::system());
}

// The header editor as the Edit Header button opens it; the button's modal run is left at once
// (with the window kept), so that the test drives the editor from here.
TWHeaderPref* TestTWHeaderAndTitlePref::openHeaderEditor()
{
    TWHeaderPref* editor = nullptr;
    // The timer has to be set before the click, because click() does not return until the modal
    // run ends. It fires inside that run's event loop, while the captured local is still alive.
    // Without an editor the result stays null, which callers check.
    QTimer::singleShot(0, [&editor, this] {
        editor = m_prefs->prefs()->headerPref();
        PlModal::stopModal();
    });
    m_prefs->control<QPushButton>(QStringLiteral("editHeaderButton"))->click();
    return editor;
}

// No timer is needed here, unlike in openHeaderEditor(): this editor does not run modally, so
// click() returns with its window open.
TWTitlePref* TestTWHeaderAndTitlePref::openTitleEditor()
{
    m_prefs->control<QPushButton>(QStringLiteral("editTitlePageButton"))->click();
    return m_prefs->prefs()->titlePref();
}

// ---- The header style editor

void TestTWHeaderAndTitlePref::theSampleRefusesEveryChangeOfCharacters()
{
    TWHeaderPref* editor = openHeaderEditor();
    QVERIFY(editor);
    TWHeaderTemplate* sample = editor->headerTemplate();
    const QString before = sample->toPlainText();
    QVERIFY(before.contains(QStringLiteral("Subject (if used)")));

    // Typing, Backspace, paste, cut, Delete and drop are each tried, since they reach a text view
    // by different routes and blocking one does not block the others.
    sample->setFocus();
    sample->moveCursor(QTextCursor::End);
    QTest::keyClicks(sample, QStringLiteral("typed"));
    QTest::keyClick(sample, Qt::Key_Backspace);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    sample->paste();
    // With everything selected, a cut or a Delete that got through would empty the sample, which
    // the comparison below could not miss.
    sample->selectAll();
    sample->cut();
    QTest::keyClick(sample, Qt::Key_Delete);
    // The event holds a bare pointer to the data and does not own it, so the data is deleted here
    // once sendEvent() has returned. The event goes to the viewport because a scroll area takes
    // its drops there.
    auto* drop = new QMimeData;
    drop->setText(QStringLiteral("dropped"));
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, drop, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sample->viewport(), &event);
    delete drop;

    QCOMPARE(sample->toPlainText(), before);
    // Refused changes must not count as edits either, so both buttons stay disabled.
    QVERIFY(!editor->saveButton()->isEnabled());
    QVERIFY(!editor->revertButton()->isEnabled());
    editor->closeAction();
}

void TestTWHeaderAndTitlePref::restylingIsAcceptedAndEnablesTheButtons()
{
    TWHeaderPref* editor = openHeaderEditor();
    QVERIFY(editor);
    TWHeaderTemplate* sample = editor->headerTemplate();
    const QString before = sample->toPlainText();
    // Characters 0 to 3 are restyled, and index 1 is read back below because it lies inside that
    // range.
    selectRange(sample, 0, 4);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSize(30);
    sample->changeFont(font);
    QVERIFY(editor->saveButton()->isEnabled());
    QVERIFY(editor->revertButton()->isEnabled());
    // The colour is set after the font on the same selection, so finding both at index 1 shows
    // that the second change kept the first one's size of 30.
    sample->changeColor(Qt::red);
    QCOMPARE(sample->toPlainText(), before);
    const PlAttributedString text = PlRichText::fromTextDocument(sample->document());
    QCOMPARE(colourAt(text, 1), QColor(Qt::red));
    QCOMPARE(text.attributesAt(1).pointSize, 30.0);

    // Reverting loads the stored styles again. Nothing has been saved yet, so the red must be
    // gone, and the disabled Save button shows that no edit is left.
    editor->revertButton()->click();
    QVERIFY(!editor->saveButton()->isEnabled());
    QVERIFY(colourAt(PlRichText::fromTextDocument(sample->document()), 1) != QColor(Qt::red));

    // A background change alone is an edit, and Save stores it.
    sample->changeDocumentBackgroundColor(QColor(250, 240, 200));
    QVERIFY(editor->saveButton()->isEnabled());
    editor->saveButton()->click();
    // The colour is kept as an archive under a key that contains the journal's name, so it has to
    // be unarchived before it can be compared.
    const std::optional<QVariant> stored = PlArchive::unarchive(
        defaults().dataForKey(TWDefaultsKeys::backgroundColor(QStringLiteral("My Journal"))));
    QVERIFY(stored);
    QCOMPARE(stored->value<QColor>(), QColor(250, 240, 200));
    QVERIFY(!editor->saveButton()->isEnabled());
    editor->closeAction();
}

void TestTWHeaderAndTitlePref::savedStylesAreTheHeadersStyles_data()
{
    // The three locales put a comma, full stops and a hyphen into the date, the marks that
    // headerWords() treats as part of a word.
    QTest::addColumn<QString>("locale");
    QTest::newRow("comma (en_US)") << QStringLiteral("en_US");
    QTest::newRow("full stops (de_DE)") << QStringLiteral("de_DE");
    QTest::newRow("hyphenated weekday (pt_BR)") << QStringLiteral("pt_BR");
}

void TestTWHeaderAndTitlePref::savedStylesAreTheHeadersStyles()
{
    QFETCH(QString, locale);
    // The locale is set before the editor opens, so that the sample and the headers read back
    // after saving are written under the same one.
    QLocale::setDefault(QLocale(locale));
    TWHeaderPref* editor = openHeaderEditor();
    QVERIFY(editor);
    TWHeaderTemplate* sample = editor->headerTemplate();
    const QString characters = sample->toPlainText();
    const QList<TWWordRange> words = headerWords(characters);
    // Without a lower bound, a splitter that found nothing would let the loops below pass without
    // a single check.
    QVERIFY(words.size() >= 3);
    // Each word gets its own colour, so a style that ends up one word too early or too late shows.
    // The ranges stay valid through the loop because restyling does not change the characters.
    for (int i = 0; i < words.size(); ++i) {
        selectRange(sample, words.at(i).start, words.at(i).length);
        sample->changeColor(colourOfWord(i));
    }
    // Subject, time and body each get a colour of their own.
    const QList<QPair<QString, QColor>> lines{{QStringLiteral("Subject"), Qt::darkGreen},
                                              {QStringLiteral("Time"), Qt::darkMagenta},
                                              {QStringLiteral("Above"), Qt::darkBlue}};
    // indexOf() takes the first place where each word stands in the sample. One word is enough to
    // style its kind of text, as the attributes read back at the end show.
    for (const auto& [word, colour] : lines) {
        selectRange(sample, int(characters.indexOf(word)), int(word.size()));
        sample->changeColor(colour);
    }
    editor->saveButton()->click();
    editor->closeAction();

    const QString journal = QStringLiteral("My Journal");
    // The day is fixed while the sample is not, so the two texts can differ in wording and in word
    // lengths. The colours must therefore follow a word's position in the header and not its
    // characters.
    const QDate day(2026, 3, 5);
    const PlAttributedString header = TWHeaderUtil::sharedUtility().headerForDate(day, journal, true, false);
    const QString plain = TWHeaderUtil::sharedUtility().headerStringForDate(day, journal);
    const QList<TWWordRange> readWords = headerWords(plain);
    // The words are compared by index, which means something only when both texts split into the
    // same number of them.
    QCOMPARE(readWords.size(), words.size());
    for (int i = 0; i < readWords.size(); ++i) {
        const TWWordRange& word = readWords.at(i);
        // Every character is checked, not just the first of each word, so that a comma, full stop
        // or hyphen that lost its word's style is found too.
        for (int c = word.start; c < word.start + word.length; ++c)
            QVERIFY2(colourAt(header, c) == colourOfWord(i),
                     qPrintable(QStringLiteral("character %1 of \"%2\"").arg(c).arg(plain)));
    }
    const TWHeaderUtil& util = TWHeaderUtil::sharedUtility();
    // These three lie outside the words that headerWords() returns, so they are read through their
    // own accessors.
    QCOMPARE(util.subjectAttributesForJournal(journal).character.foreground, QColor(Qt::darkGreen));
    QCOMPARE(util.timeAttributesForJournal(journal).character.foreground, QColor(Qt::darkMagenta));
    QCOMPARE(util.bodyAttributesForJournal(journal).character.foreground, QColor(Qt::darkBlue));
}

void TestTWHeaderAndTitlePref::theOneLineBoxStoresAtOnce()
{
    TWHeaderPref* editor = openHeaderEditor();
    QVERIFY(editor);
    const QString key = TWDefaultsKeys::oneLineHeader(QStringLiteral("My Journal"));
    // With the box off, the first line has at most four characters. With it on, the line starts
    // with the current year and goes on, so its length tells the two layouts apart.
    QVERIFY(editor->headerTemplate()->document()->firstBlock().text().size() <= 4);
    editor->oneLineHeaderCheckbox()->click();
    QCOMPARE(defaults().boolForKey(key), true);
    const QString firstLine = editor->headerTemplate()->document()->firstBlock().text();
    QVERIFY2(firstLine.size() > 4 && firstLine.startsWith(QString::number(QDate::currentDate().year())),
             qPrintable(firstLine));
    // The box has already stored its key, yet the editor still counts the change as an edit to be
    // saved. The check after closing shows that dropping this edit does not take the key back.
    QVERIFY(editor->saveButton()->isEnabled());
    // Closed without saving: the key stays.
    editor->closeAction();
    QCOMPARE(defaults().boolForKey(key), true);
}

void TestTWHeaderAndTitlePref::anotherJournalDropsUnsavedChanges()
{
    // Travel gets a background of its own before the editor opens. After the switch, that colour
    // can come neither from the yellow set below nor from a default.
    defaults().setObject(PlArchive::archivedData(QVariant(QColor(10, 20, 30))),
                         TWDefaultsKeys::backgroundColor(QStringLiteral("Travel")));
    TWHeaderPref* editor = openHeaderEditor();
    QVERIFY(editor);
    QCOMPARE(editor->journals(), (QStringList{QStringLiteral("My Journal"), QStringLiteral("Travel")}));
    QCOMPARE(editor->journalNamePopup()->currentText(), QStringLiteral("My Journal"));
    editor->headerTemplate()->changeDocumentBackgroundColor(Qt::yellow);
    // Moving the popup is followed by a direct call of selectJournal(), so the switch happens
    // whatever signal the popup is connected to.
    editor->journalNamePopup()->setCurrentIndex(1);
    editor->selectJournal();
    QCOMPARE(editor->currentJournal(), QStringLiteral("Travel"));
    QCOMPARE(editor->headerTemplate()->documentBackgroundColor(), QColor(10, 20, 30));
    QVERIFY(!editor->saveButton()->isEnabled());
    // The yellow was set but never saved, so My Journal must have no background key at all.
    QVERIFY(
        !defaults().objectForKey(TWDefaultsKeys::backgroundColor(QStringLiteral("My Journal"))).isValid());
    editor->closeAction();
}

void TestTWHeaderAndTitlePref::theEditorRunsModallyAndAnyCloseEndsTheRun()
{
    int going = 0;
    int ending = 0;
    QObject observer;
    PlNotificationCenter::defaultCenter().addObserver(&observer, PlModal::goingModalNotification(),
                                                      [&going](const PlNotification&) { ++going; });
    PlNotificationCenter::defaultCenter().addObserver(&observer, PlModal::endingModalNotification(),
                                                      [&ending](const PlNotification&) { ++ending; });
    // These pointers turn null when their objects are destroyed, which is how the end of the test
    // sees the editor go.
    QPointer<TWHeaderPref> editor;
    QPointer<QWidget> window;
    // This runs inside the modal run that the click below starts. A failing QVERIFY leaves just
    // the lambda and not the test, so the window is checked again after the click.
    QTimer::singleShot(0, [&] {
        editor = m_prefs->prefs()->headerPref();
        window = editor ? editor->window() : nullptr;
        QVERIFY(window && PlModal::modalWindow() == window);
        window->close(); // the window's own close, not Close
    });
    // The click comes back because closing the window ended the run. One notification of each kind
    // shows that the run was neither started nor ended twice.
    m_prefs->control<QPushButton>(QStringLiteral("editHeaderButton"))->click();
    QVERIFY(window);
    QCOMPARE(going, 1);
    QCOMPARE(ending, 1);
    QVERIFY(!PlModal::modalWindow());
    // The editor may be destroyed a little after its window closes, so the check is repeated while
    // events are handled.
    QTRY_VERIFY(!editor);
    QVERIFY(!m_prefs->prefs()->headerPref());
}

// ---- The title page editor

void TestTWHeaderAndTitlePref::aJournalWithoutAPageShowsTheDefaultAndSavesItBack()
{
    TWTitlePref* editor = openTitleEditor();
    QVERIFY(editor);
    QVERIFY(editor->window()->isVisible());
    QCOMPARE(editor->titlePageView()->backgroundColor(), QColor(Qt::white));
    QColor none;
    // The expected page comes from the title utility itself, so a change of the default page's
    // wording does not break this test.
    const PlAttributedString expected =
        TWTitleUtil::sharedInstance().textForTitleWithName(QString(), QString(), &none);
    QCOMPARE(editor->titlePageView()->toPlainText(), expected.text());
    QVERIFY(!editor->saveButton()->isEnabled());

    // With no edits the Save button is disabled, so the action is called directly. It must write
    // the page all the same.
    QVERIFY(editor->saveAction());
    // The page is read back from the file and not from the view. Text, background and number of
    // attachments are compared, so a picture lost in writing would show.
    const std::optional<TWTitleUtil::TitlePage> saved =
        TWTitleUtil::readTitlePageFile(m_fixture->journal() + QStringLiteral("/PenloftTitlePage.plist"));
    QVERIFY(saved);
    QCOMPARE(saved->text.text(), expected.text());
    QCOMPARE(saved->backgroundColor, QColor(Qt::white));
    QCOMPARE(saved->text.allAttachments().size(), expected.allAttachments().size());
    editor->closeAction();
}

void TestTWHeaderAndTitlePref::anOldPageFileIsConvertedOnOpening()
{
    const QString old = m_fixture->journal() + QStringLiteral("/PenloftTitlePage.jnts");
    // The old file holds an archived attributed string and nothing else. It has no background
    // colour to carry over, which is why the converted page is expected to be white.
    QVERIFY(PlFileUtil::writeFileAtomically(
        old, PlArchive::archivedData(PlAttributedString(QStringLiteral("Old page")))));
    TWTitlePref* editor = openTitleEditor();
    QVERIFY(editor);
    // Nothing is saved in this test: opening the editor must by itself write the new file and
    // remove the old one.
    QVERIFY(!QFile::exists(old));
    QVERIFY(QFile::exists(m_fixture->journal() + QStringLiteral("/PenloftTitlePage.plist")));
    QVERIFY(editor->titlePageView()->toPlainText().contains(QStringLiteral("Old page")));
    QCOMPARE(editor->titlePageView()->backgroundColor(), QColor(Qt::white));
    editor->closeAction();
}

void TestTWHeaderAndTitlePref::savingRedisplaysOnlyWithoutASelectedEntry_data()
{
    QTest::addColumn<bool>("entrySelected");
    QTest::newRow("no entry selected") << false;
    QTest::newRow("an entry selected") << true;
}

void TestTWHeaderAndTitlePref::savingRedisplaysOnlyWithoutASelectedEntry()
{
    QFETCH(bool, entrySelected);
    if (entrySelected)
        m_fixture->select(m_fixture->makeEntry(QDate(2024, 1, 2), {QStringLiteral("the entry")}));
    else
        m_fixture->twJournal()->clearTextViewForNewSelection();
    // This text is taken before the editor opens, so that with an entry selected the main window
    // can be shown to be untouched by the save.
    const QString shownBefore = m_fixture->shownText(0);
    TWTitlePref* editor = openTitleEditor();
    QVERIFY(editor);
    editor->titlePageView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->titlePageView(), QStringLiteral("Our travels"));
    QVERIFY(editor->saveButton()->isEnabled());
    editor->saveButton()->click();
    QVERIFY(!editor->saveButton()->isEnabled());
    // Without a selected entry the main window must show the new title page after the save. With
    // one, redisplaying would replace the entry being read.
    if (entrySelected)
        QCOMPARE(m_fixture->shownText(0), shownBefore);
    else
        QVERIFY2(m_fixture->shownText(0).contains(QStringLiteral("Our travels")),
                 qPrintable(m_fixture->shownText(0)));
    editor->closeAction();
}

void TestTWHeaderAndTitlePref::aPageThatCannotBeWrittenIsReported()
{
    // A folder with the page file's name stands where the file should go, so the write fails
    // without any change of permissions.
    QVERIFY(QDir().mkpath(m_fixture->journal() + QStringLiteral("/PenloftTitlePage.plist")));
    TWTitlePref* editor = openTitleEditor();
    QVERIFY(editor);
    QTest::keyClicks(editor->titlePageView(), QStringLiteral("x"));
    PlAlertResponder alerts;
    // The answer is queued before the click, so that the alert finds it waiting when the save
    // fails.
    alerts.queueButton(QStringLiteral("OK"));
    editor->saveButton()->click();
    QCOMPARE(alerts.count(), 1);
    QCOMPARE(alerts.last().title, QStringLiteral("Could Not Save Title Page"));
    // A failed save leaves the page marked as edited, so the user can try again.
    QVERIFY(editor->saveButton()->isEnabled());
    editor->closeAction();
}

void TestTWHeaderAndTitlePref::picturesArePasted()
{
    TWTitlePref* editor = openTitleEditor();
    QVERIFY(editor);
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QApplication::clipboard()->setImage(picture);
    editor->titlePageView()->moveCursor(QTextCursor::End);
    // The default page may hold attachments of its own, so the count is taken first and one more
    // is expected.
    const int before =
        int(PlRichText::fromTextDocument(editor->titlePageView()->document()).allAttachments().size());
    editor->titlePageView()->paste();
    const PlAttributedString text = PlRichText::fromTextDocument(editor->titlePageView()->document());
    QCOMPARE(int(text.allAttachments().size()), before + 1);
    QVERIFY(editor->saveButton()->isEnabled());
    QVERIFY(editor->saveAction());
    // Reading the file back shows that the pasted picture was written with the page and not just
    // held by the view.
    const std::optional<TWTitleUtil::TitlePage> saved =
        TWTitleUtil::readTitlePageFile(m_fixture->journal() + QStringLiteral("/PenloftTitlePage.plist"));
    QVERIFY(saved);
    QCOMPARE(int(saved->text.allAttachments().size()), before + 1);
    editor->closeAction();
}

void TestTWHeaderAndTitlePref::theEditorIsNotModalAndGoesWithItsWindow()
{
    QPointer<TWTitlePref> editor = openTitleEditor();
    QVERIFY(editor);
    QVERIFY(!PlModal::modalWindow());
    QVERIFY(editor->window()->windowModality() == Qt::NonModal);
    // Another journal's page replaces unsaved changes.
    QTest::keyClicks(editor->titlePageView(), QStringLiteral("unsaved"));
    // Index 1 is Travel. Its page is loaded over the typed text without a question, and Save is
    // disabled again because nothing of the new page has been edited.
    editor->journalNamePopup()->setCurrentIndex(1);
    editor->selectJournal();
    QCOMPARE(editor->pathStart(), m_fixture->root() + QStringLiteral("/Travel"));
    QVERIFY(!editor->titlePageView()->toPlainText().contains(QStringLiteral("unsaved")));
    QVERIFY(!editor->saveButton()->isEnabled());
    editor->window()->close();
    QTRY_VERIFY(!editor);
    QVERIFY(!m_prefs->prefs()->titlePref());
}

void TestTWHeaderAndTitlePref::closingThePreferencesKeepsAPageBeingWritten()
{
    // The last check needs a main window without a selected entry, because saving redisplays the
    // title page in that case alone.
    m_fixture->twJournal()->clearTextViewForNewSelection();
    QPointer<TWTitlePref> editor = openTitleEditor();
    QVERIFY(editor);
    editor->titlePageView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->titlePageView(), QStringLiteral("Still here"));
    m_prefs->close();
    // Whatever the close left in the event queue is handled first, so the checks below see the
    // state after it.
    QCoreApplication::processEvents();
    QVERIFY(editor);
    QVERIFY(editor->window()->isVisible());
    QVERIFY(editor->titlePageView()->toPlainText().contains(QStringLiteral("Still here")));
    // The editor must still work with the preferences closed: saving writes the page and brings
    // the main window up to date.
    QVERIFY(editor->saveAction());
    QVERIFY(m_fixture->shownText(0).contains(QStringLiteral("Still here")));
    editor->closeAction();
    QTRY_VERIFY(!editor);
}

PENLOFT_TEST_MAIN(TestTWHeaderAndTitlePref)
#include "tst_twheaderandtitlepref.moc"
