/*
 * Opens the tag editing sheet through the shared tag manager and works its widgets as a user
 * would, checking that edits reach the manager, that the list shows what the manager holds, and
 * that the delegate hears of changes once the sheet closes. A test installs its own editor as the
 * manager's presenter before opening the sheet. It takes the editor out again at the end, because
 * the manager outlives the editor on the stack.
 */
#include "HostileFiles.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWTagEditorSheet.h"
#include "TWTagManager.h"
#include "TagTestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

using TagTest::TagDelegate;

class TestTWTagEditorSheet : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void editingThroughTheSheet();
    void sheetThatCannotBeBuiltShowsNothing();
    void aChangeThatCannotBeSavedIsShownUndone();

private:
    // Holds the tag store's folder for the length of one test; replacing it in init() gives the
    // next test new starter tags.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestTWTagEditorSheet::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    PlUserDefaults::standard().setString(m_root->path(), QStringLiteral("Save Directory"));
}

void TestTWTagEditorSheet::editingThroughTheSheet()
{
    TWTagManager* manager = TWTagManager::sharedManager();
    TWTagEditorSheet editor;
    manager->setTagSheetPresenter(&editor);
    QWidget window;
    window.resize(500, 400);
    window.show();
    TagDelegate delegate;
    // The manager doesn't build the sheet itself: it goes through the presenter set above, so the
    // editor has a window only after this call.
    manager->runEditingPanelAttachedToWindow(&window, &delegate);
    QDialog* sheet = editor.editingWindow();
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->parentWidget(), &window);
    QTableWidget* table = editor.tagsTableView();
    QCOMPARE(table->rowCount(), 4);
    // Rows follow the tag order, so row 2 is tag 1003. Column 1 holds the name and column 0 the
    // colour.
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("untitled tag 3"));
    // Nothing is selected when the sheet opens, so there is nothing to delete.
    QVERIFY(!editor.tagDeleteButton()->isEnabled());

    // Add through the sheet's button.
    auto* addButton = sheet->findChild<QPushButton*>(QStringLiteral("tagAddButton"));
    QVERIFY(addButton);
    addButton->click();
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(table->item(4, 1)->text(), QStringLiteral("untitled tag"));
    // Remembered by ID because the new tag's row changes when a tag above it is deleted.
    const qint64 addedID = manager->tagIDs().last();

    // Rename in the list.
    table->item(0, 1)->setText(QStringLiteral("Family"));
    QCOMPARE(manager->nameForTagWithID(1001), QStringLiteral("Family"));

    // Recolour through the colour panel, which reports every change.
    table->selectRow(1);
    QVERIFY(editor.tagDeleteButton()->isEnabled());
    // A click on the colour cell is imitated by emitting the table's signal directly, which needs
    // no mouse position.
    emit table->cellClicked(1, 0);
    QVERIFY(editor.colorPanel() && editor.colorPanel()->isVisible());
    QCOMPARE(editor.colorPanel()->currentColor(), manager->colorForTagWithID(1002));
    // Two colours in a row, with the panel left open, show that a change is stored at once and
    // doesn't wait for the panel to be accepted.
    editor.colorPanel()->setCurrentColor(QColor(1, 2, 3));
    QCOMPARE(manager->colorForTagWithID(1002), QColor(1, 2, 3));
    editor.colorPanel()->setCurrentColor(QColor(4, 5, 6));
    QCOMPARE(manager->colorForTagWithID(1002), QColor(4, 5, 6));
    QCOMPARE(table->item(1, 0)->data(Qt::UserRole).value<QColor>(), QColor(4, 5, 6));
    QVERIFY(table->selectionModel()->isRowSelected(1, {})); // the row stays selected

    // Delete the selected tag: "Cancel" keeps it, "Delete" removes it.
    PlAlertResponder responder;
    // The answer must be queued before the click, because the alert is raised and answered while
    // click() is still running.
    responder.queueButton(QStringLiteral("Cancel"));
    editor.tagDeleteButton()->click();
    QCOMPARE(manager->tagIDs().size(), 5);
    responder.queueButton(QStringLiteral("Delete"));
    editor.tagDeleteButton()->click();
    QCOMPARE(responder.last().title, QStringLiteral("Delete Tag?"));
    QVERIFY(!manager->tagIDs().contains(1002));
    QCOMPARE(table->rowCount(), 4);
    QVERIFY(!editor.colorPanel()->isVisible()); // it was editing the deleted tag
    QVERIFY(responder.unexpectedAlerts().isEmpty());
    // With 1002 gone from row 1, the added tag moves up from row 4 to row 3.
    QCOMPARE(table->item(3, 1)->text(), manager->nameForTagWithID(addedID));

    auto* done = sheet->findChild<QPushButton*>(QStringLiteral("tagDoneButton"));
    done->click();
    QVERIFY(!sheet->isVisible());
    // An addition, a rename, two recolourings and a deletion add up to a single call, made when
    // the sheet closes.
    QCOMPARE(delegate.calls, 1);

    // Opening and closing without a change tells the delegate nothing; Escape closes the same way.
    manager->runEditingPanelAttachedToWindow(&window, &delegate);
    QVERIFY(sheet->isVisible());
    done->click();
    manager->runEditingPanelAttachedToWindow(&window, &delegate);
    // QDialog calls reject() for Escape, so no key event is needed. The same dialog object is
    // shown again on reopening, which is why the pointers from the first opening are still used.
    sheet->reject();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(delegate.calls, 1);
    manager->setTagSheetPresenter(nullptr);
}

void TestTWTagEditorSheet::sheetThatCannotBeBuiltShowsNothing()
{
    TWTagManager* manager = TWTagManager::sharedManager();
    // The name selects the window description to load; this one doesn't exist, so building the
    // sheet fails.
    TWTagEditorSheet editor(QStringLiteral("NoSuchTagWindow"));
    manager->setTagSheetPresenter(&editor);
    QWidget window;
    window.show();
    // Counted after the parent window exists and before the attempt. The list includes hidden
    // top-level widgets, so a half-built sheet left behind would be noticed.
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    TagDelegate delegate;
    // Must exist before the sheet is opened, or the failure message would be missed.
    PlLog::Capture log;
    manager->runEditingPanelAttachedToWindow(&window, &delegate);
    QVERIFY(log.contains(QStringLiteral("Failed to load NoSuchTagWindow.nib")));
    QVERIFY(!editor.editingWindow());
    QVERIFY(window.findChildren<QDialog*>().isEmpty());
    QCOMPARE(int(QApplication::topLevelWidgets().size()), windowsBefore);
    // Closing after a failed opening has to be harmless and must not call the delegate.
    manager->closeTagEditingWindow();
    QCOMPARE(delegate.calls, 0);
    manager->setTagSheetPresenter(nullptr);
}

void TestTWTagEditorSheet::aChangeThatCannotBeSavedIsShownUndone()
{
    TWTagManager* manager = TWTagManager::sharedManager();
    TWTagEditorSheet editor;
    manager->setTagSheetPresenter(&editor);
    QWidget window;
    window.show();
    TagDelegate delegate;
    manager->runEditingPanelAttachedToWindow(&window, &delegate);
    QTableWidget* table = editor.tagsTableView();
    QVERIFY(table);
    // Starter colours aren't written out in this test, so the original is read here for comparison
    // after the failed save.
    const QColor colour = manager->colorForTagWithID(1002);

    PlAlertResponder responder;
    // One answer for the failed rename and one for the failed recolouring, queued before either
    // happens.
    responder.queueButton(QStringLiteral("OK"));
    responder.queueButton(QStringLiteral("OK"));
    {
        // The disk is full.
        HostileFiles::FileSizeLimit full(16);
        // If the limit couldn't be set, the saves would succeed and the rest would test nothing.
        // The limit ends with this block.
        QVERIFY(full.isSet());
        table->item(0, 1)->setText(QStringLiteral("Family"));
        emit table->cellClicked(1, 0);
        editor.colorPanel()->setCurrentColor(QColor(1, 2, 3));
    }
    QCOMPARE(responder.count(), 2);
    QCOMPARE(responder.last().title, QStringLiteral("Tags Not Saved"));
    // The list shows the tags as they are kept: the old name and colour.
    QCOMPARE(manager->nameForTagWithID(1001), QStringLiteral("untitled tag 1"));
    // The manager's name is checked at once, but the table's text is polled while events run,
    // since the list may put the old name back only after the edit has finished.
    QTRY_COMPARE(table->item(0, 1)->text(), QStringLiteral("untitled tag 1"));
    QCOMPARE(manager->colorForTagWithID(1002), colour);
    QCOMPARE(table->item(1, 0)->data(Qt::UserRole).value<QColor>(), colour);
    editor.closeTagSheet();
    manager->closeTagEditingWindow();
    // Both changes were undone, so closing counts as closing without a change and the delegate
    // isn't called.
    QCOMPARE(delegate.calls, 0);
    manager->setTagSheetPresenter(nullptr);
}

PENLOFT_TEST_MAIN(TestTWTagEditorSheet)
#include "tst_twtageditorsheet.moc"
