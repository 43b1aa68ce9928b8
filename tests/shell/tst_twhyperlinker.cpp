// The link sheet through the real main window and editor: the three kinds of link with their
// colours, escaping and tool tip, the entries list (what it holds, its order, the sheet growing
// once), and the one undo step that gives the text back as it was.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlDefaultResponder.h"
#include "PlFilePanel.h"
#include "TWHyperlinker.h"
#include "TWJSessionDelegate.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTextBlock>

using namespace EditorTest;

namespace {

// The shown entry's first view, focused, with characters [start, end) selected.
TWEntryView* selectInView(Fixture& f, int start, int end)
{
    // The window is activated before the view takes the focus, because openSheet() waits until
    // this view is the window's focus widget. The changed cursor is a copy and selects nothing
    // until it is set on the view.
    TWEntryView* view = f.view(0);
    f.window()->activateWindow();
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    return view;
}

template <typename Widget> Widget* visibleTopLevel()
{
    // Hidden windows can stay among the top level widgets, so visibility is checked as well as
    // type. The result is null when none fits, which lets callers repeat the search until a window
    // appears.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* widget = qobject_cast<Widget*>(window); widget && widget->isVisible())
            return widget;
    }
    return nullptr;
}

TWHyperlinker* openSheet(Fixture& f)
{
    // The wait is needed because the focus may arrive after setFocus() has returned. Null means
    // that the focus never came or that no sheet opened, so callers check the result before using
    // it.
    if (!QTest::qWaitFor([&f] { return f.window()->focusWidget() == f.view(0); }))
        return nullptr;
    f.twJournal()->openHyperlinkWindow();
    TWHyperlinker* sheet = f.twJournal()->hyperlinker();
    return sheet && sheet->isSheetOpen() ? sheet : nullptr;
}

// The sheet opened over the first word of a new entry's text.
TWHyperlinker* openSheetOnAnEntry(Fixture& f)
{
    f.select(f.makeEntry(QDate(2008, 3, 5), {"Text"}));
    selectInView(f, 0, 4);
    return openSheet(f);
}

QTextCharFormat formatAt(TWEntryView* view, int position)
{
    QTextCursor cursor(view->document());
    // charFormat() describes the character before the cursor, hence the step of one. For position
    // 3 the cursor is put at 4 and the format of character 3 is read.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// An entry package folder, without its contents, as the library finds packages.
void makePackage(const QString& root, const QString& relative)
{
    // mkpath() makes the parent folders too, so one call creates the journal, year and month. A
    // failing QVERIFY returns from this helper and marks the test as failed, but does not stop the
    // caller.
    QVERIFY(QDir().mkpath(root + QLatin1Char('/') + relative));
}

} // namespace

class TestTWHyperlinker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void linkKindsGetTheirColoursAddressesAndToolTips_data();
    void linkKindsGetTheirColoursAddressesAndToolTips();
    void entriesListHoldsEveryJournalsEntriesInOrder();
    void theEntriesListIsReadOncePerOpeningAndGrowsTheSheetOnce();
    void theFileFieldFollowsThePanelsSelection();
    void oneUndoGivesEveryCharacterItsOwnAttributes();

private:
    // This folder lies outside the fixture's journals folder, so what it holds can enter the
    // entries list just through the link made to it.
    QTemporaryDir m_linkTarget;
};

void TestTWHyperlinker::init()
{
    // Month and weekday names are part of the package paths, so the expected paths and links hold
    // in this locale only.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

void TestTWHyperlinker::linkKindsGetTheirColoursAddressesAndToolTips_data()
{
    // The kind is the index in the sheet's popup: 0 for a web address, 1 for a file, 2 for an
    // entry.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed"); // the field's text for a web link, the chosen file for a file link
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QColor>("colour");
    // The link has its space escaped while its query and fragment marks are kept. The tool tip
    // shows the address as it was typed.
    QTest::newRow("web, with a space")
        << 0 << "http://example.com/a b?x=1&y=2#top"
        << "http://example.com/a%20b?x=1&y=2#top"
        << "Go to http://example.com/a b?x=1&y=2#top" << QColor::fromRgbF(0.0f, 0.0f, 1.0f);
    QTest::newRow("file from the panel")
        << 1 << "/tmp/some notes.txt"
        << "file:///tmp/some%20notes.txt"
        << "Go to file:///tmp/some notes.txt" << QColor::fromRgbF(0.1f, 0.6f, 0.1f);
    // Nothing is typed or chosen for this kind, as the address comes from the row selected in the
    // table.
    QTest::newRow("entry of the current journal")
        << 2 << ""
        << "jrnl:///2008/March/05%20Wednesday"
        << "Go to jrnl:///2008/March/05 Wednesday" << QColor::fromRgbF(0.8f, 0.0f, 0.0f);
}

void TestTWHyperlinker::linkKindsGetTheirColoursAddressesAndToolTips()
{
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(QString, link);
    QFETCH(QString, toolTip);
    QFETCH(QColor, colour);
    Fixture f;
    const auto entry = f.makeEntry(QDate(2008, 3, 5), {"Go there now"});
    f.select(entry);
    // In "Go there now" the range from 3 to 8 is the word "there", so characters 3 to 7 must
    // become the link.
    TWEntryView* view = selectInView(f, 3, 8);
    TWHyperlinker* sheet = openSheet(f);
    QVERIFY(sheet);
    QCOMPARE(sheet->urlField()->text(), QStringLiteral("http://"));

    PlFilePanelResponder panels;
    if (kind == 1)
        panels.queuePath(typed);
    // The popup's index is set and the handler is then called directly with the same kind, so the
    // sheet changes in the same way whatever the popup is connected to.
    sheet->urlPopUp()->setCurrentIndex(kind);
    sheet->linkTypeChanged(kind);
    if (kind == 0)
        sheet->urlField()->setText(typed);
    if (kind == 1) {
        // The chosen path arrives through the event loop, so the field is checked repeatedly until
        // it does.
        QTRY_COMPARE(sheet->urlField()->text(), QStringLiteral("file://") + typed);
        QCOMPARE(panels.panels().first().panel.prompt(), QStringLiteral("Link"));
    }
    if (kind == 2) {
        QCOMPARE(sheet->fileSelectTable()->rowCount(), 1);
        // The field shows the entry's address with plain spaces. They are escaped when the link is
        // added, as the expected link shows.
        sheet->fileSelectTable()->selectRow(0);
        QCOMPARE(sheet->urlField()->text(), QStringLiteral("jrnl:///2008/March/05 Wednesday"));
    }
    sheet->window()->findChild<QPushButton*>(QStringLiteral("addButton"))->click();
    QVERIFY(!sheet->isSheetOpen());

    // Both ends are checked: 3 and 7 are the first and last linked characters, while the spaces at
    // 2 and 8 must stay free of the link.
    const QTextCharFormat linked = formatAt(view, 3);
    QCOMPARE(linked.anchorHref(), link);
    QCOMPARE(linked.toolTip(), toolTip);
    QCOMPARE(linked.foreground().color(), colour);
    QVERIFY(linked.fontUnderline());
    QCOMPARE(formatAt(view, 7).anchorHref(), link);
    QVERIFY(!formatAt(view, 2).isAnchor());
    QVERIFY(!formatAt(view, 8).isAnchor());
    QVERIFY(f.marked());
    // The session keeps the link when saved.
    QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    // The entry is loaded anew from its package, so the link is read from what was written and not
    // from the open view. Index 4 lies inside the linked word.
    const auto stored = PFEntry::entryWithContentsOfFile(entry->packagePath());
    stored->loadEntryData();
    QCOMPARE(stored->dataForSessionAtIndex(0).value<PlAttributedString>().attributesAt(4).link, link);
    // An entry link leads back to the entry.
    if (kind == 2)
        QCOMPARE(TWJSessionDelegate::entryPackagePathForLink(link, f.root(), f.journal()),
                 entry->packagePath());
}

void TestTWHyperlinker::entriesListHoldsEveryJournalsEntriesInOrder()
{
    Fixture f;
    const auto shown = f.makeEntry(QDate(2008, 3, 5), {"Shown"});
    f.makeEntry(QDate(2009, 1, 2), {"Later"});
    const QString root = f.root();
    makePackage(root, QStringLiteral("Zebra Journal/2007/July/04 Wednesday.pfentry"));
    makePackage(root, QStringLiteral("Apple Journal/2006/May/01 Monday.pfentry"));
    // Folders that hold no journal's entries, a package too shallow, one whose folders name no
    // day, and one reached only through a link.
    makePackage(root, QStringLiteral("DropBox/x/2005/May/02 Monday.pfentry"));
    makePackage(root, QStringLiteral("Gallery Storage/j/2005/May/02 Monday.pfentry"));
    makePackage(root, QStringLiteral("penloft_temp_files/j/2005/May/02 Monday.pfentry"));
    makePackage(root, QStringLiteral("_entry_templates/j/2005/May/02 Monday.pfentry"));
    makePackage(root, QStringLiteral("Shallow/05 Monday.pfentry"));
    makePackage(root, QStringLiteral("Odd Journal/2005/Smarch/99 Someday.pfentry"));
    // This package is well formed and would be listed if the search followed links. Its absence
    // from the rows below shows that it does not.
    makePackage(m_linkTarget.path(), QStringLiteral("2001/May/01 Tuesday.pfentry"));
    QVERIFY(QFile::link(m_linkTarget.path(), root + QStringLiteral("/Linked Journal")));

    f.select(shown);
    selectInView(f, 0, 5);
    TWHyperlinker* sheet = openSheet(f);
    QVERIFY(sheet);
    sheet->linkTypeChanged(2);
    // Journal and path are joined into one string for each record, so a single comparison covers
    // what is found, its order and how its path is written.
    QStringList rows;
    for (const TWHyperlinker::EntryRecord& record : sheet->foundFiles())
        rows.append(record.journal + QStringLiteral(" | ") + record.path);
    // Journals come in descending order of name, and inside My Journal the later entry comes
    // first. Entries of the current journal have paths relative to it, while those of other
    // journals start with the journal's name.
    QCOMPARE(rows, (QStringList{"Zebra Journal | Zebra Journal/2007/July/04 Wednesday",
                                "My Journal | 2009/January/02 Friday", "My Journal | 2008/March/05 Wednesday",
                                "Apple Journal | Apple Journal/2006/May/01 Monday"}));
    QCOMPARE(sheet->fileSelectTable()->item(1, 0)->text(), QStringLiteral("My Journal"));
    // The table writes the path's separators as spaces, while the record keeps them for building
    // the link.
    QCOMPARE(sheet->fileSelectTable()->item(1, 1)->text(), QStringLiteral("2009 January 02 Friday"));
    // An entry of another journal is linked relative to the journals folder.
    sheet->fileSelectTable()->selectRow(0);
    QCOMPARE(sheet->urlField()->text(), QStringLiteral("jrnl:///Zebra Journal/2007/July/04 Wednesday"));
    sheet->cancelHyperlink();
}

void TestTWHyperlinker::theEntriesListIsReadOncePerOpeningAndGrowsTheSheetOnce()
{
    Fixture f;
    TWHyperlinker* sheet = openSheetOnAnEntry(f);
    QVERIFY(sheet);
    // The height before the list is shown is kept, because going back to a web link must restore
    // it exactly.
    const int height = sheet->window()->height();
    sheet->linkTypeChanged(2);
    const int grown = sheet->window()->height();
    QVERIFY(grown > height);
    QVERIFY(sheet->isFileSelectViewShown());
    QCOMPARE(sheet->fileSelectTable()->rowCount(), 1);
    // Switching kinds back and forth neither walks the journals again nor grows the sheet twice.
    makePackage(f.root(), QStringLiteral("Other Journal/2009/May/01 Friday.pfentry"));
    // The same kind is chosen twice in a row, so a sheet that added the list's height at each call
    // would be taller here.
    sheet->linkTypeChanged(2);
    QCOMPARE(sheet->window()->height(), grown);
    sheet->linkTypeChanged(0);
    QCOMPARE(sheet->window()->height(), height);
    QVERIFY(!sheet->isFileSelectViewShown());
    QCOMPARE(sheet->urlField()->text(), QStringLiteral("http://"));
    sheet->linkTypeChanged(2);
    // The package made above is on disk by now, yet the count is still one: the list read at the
    // first change serves until the sheet closes.
    QCOMPARE(sheet->fileSelectTable()->rowCount(), 1);
    sheet->cancelHyperlink();

    // The next opening reads the list anew.
    selectInView(f, 0, 4);
    sheet = openSheet(f);
    QVERIFY(sheet);
    sheet->linkTypeChanged(0);
    sheet->linkTypeChanged(2);
    // The count is two now, the shown entry and the package added during the first opening.
    QCOMPARE(sheet->fileSelectTable()->rowCount(), 2);
    sheet->cancelHyperlink();
}

void TestTWHyperlinker::theFileFieldFollowsThePanelsSelection()
{
    Fixture f;
    TWHyperlinker* sheet = openSheetOnAnEntry(f);
    QVERIFY(sheet);
    const QString folder = m_linkTarget.filePath(QStringLiteral("browse"));
    QVERIFY(QDir().mkpath(folder));
    for (const char* name : {"first.txt", "second.txt"}) {
        QFile file(folder + QLatin1Char('/') + QString::fromUtf8(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // The real panel, worked as a person works it.
    PlDefaultResponder* const testResponder = PlDefaultResponder::installed();
    // The test responder would answer the panel in place of a person, so it is taken out to let
    // the real dialog appear. The guard puts it back even when a check below returns early.
    PlDefaultResponder::install(nullptr);
    const auto restore = qScopeGuard([testResponder] { PlDefaultResponder::install(testResponder); });
    sheet->urlPopUp()->setCurrentIndex(1);
    sheet->linkTypeChanged(1);
    QFileDialog* panel = nullptr;
    // The dialog opens through the event loop, so the search is repeated. The assignment inside
    // the condition keeps the dialog that was found for the steps after it.
    QTRY_VERIFY((panel = visibleTopLevel<QFileDialog>()));
    panel->setDirectory(folder);
    // This is the name Qt gives the list inside its own file dialog, so the test depends on that
    // dialog being shown and not the platform's.
    auto* list = panel->findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(list);
    // The search goes through the rows of the folder being shown and makes the matching one
    // current, as a click or an arrow key would. It returns false when the name is not there, so
    // that it can be tried again.
    const auto moveTo = [list](const QString& name) {
        const QAbstractItemModel* model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, list->rootIndex());
            if (index.data().toString() == name) {
                list->setCurrentIndex(index);
                return true;
            }
        }
        return false;
    };
    // Qt's file dialog reads folders in the background, so the first file may not be listed at
    // once.
    QTRY_VERIFY(moveTo(QStringLiteral("first.txt")));
    QCOMPARE(sheet->urlField()->text(), QStringLiteral("file://") + folder + QStringLiteral("/first.txt"));
    QVERIFY(moveTo(QStringLiteral("second.txt")));
    QCOMPARE(sheet->urlField()->text(), QStringLiteral("file://") + folder + QStringLiteral("/second.txt"));
    // Cancelled, the field goes back to the bare start.
    panel->reject();
    QTRY_COMPARE(sheet->urlField()->text(), QStringLiteral("file://"));
    sheet->cancelHyperlink();
}

void TestTWHyperlinker::oneUndoGivesEveryCharacterItsOwnAttributes()
{
    Fixture f;
    const auto made = f.makeEntry(QDate(2008, 3, 5), {""});
    {
        // The fixture makes plain entries, so the mixed text is written into the package here. The
        // entry is selected after this block, so the view loads the finished text.
        const auto entry = PFEntry::entryWithContentsOfFile(made->packagePath());
        entry->loadEntryData();
        PlAttributedString text(QStringLiteral("plain "));
        PlCharAttributes bold;
        bold.bold = true;
        text.append(PlAttributedString(QStringLiteral("bold"), bold));
        text.append(PlAttributedString(QStringLiteral(" words")));
        entry->setData(QVariant::fromValue(text), 0);
        QVERIFY(entry->saveEntryData());
    }
    f.select(made);
    // "plain " has 6 characters, "bold" 4 and " words" 6, so 0 to 16 selects everything. Position
    // 7 is the second letter of the bold word.
    TWEntryView* view = selectInView(f, 0, 16);
    // This copy holds attributes as well as characters, so the comparison after the undo would
    // notice a colour or underline left behind by the link.
    const PlAttributedString before = view->attributedText();
    TWHyperlinker* sheet = openSheet(f);
    QVERIFY(sheet);
    sheet->urlField()->setText(QStringLiteral("http://example.com"));
    sheet->addHyperlink();
    QVERIFY(formatAt(view, 0).isAnchor());
    QVERIFY(formatAt(view, 7).fontWeight() >= QFont::Bold); // the link keeps the bold word bold
    // One undo must take back the whole link. Putting a single format over the full selection
    // would fail here, since the plain and the bold parts had different attributes before.
    view->undo();
    QCOMPARE(view->attributedText(), before);
    QVERIFY(formatAt(view, 7).fontWeight() >= QFont::Bold);
    QVERIFY(!formatAt(view, 0).isAnchor());
}

PENLOFT_TEST_MAIN(TestTWHyperlinker)
#include "tst_twhyperlinker.moc"
