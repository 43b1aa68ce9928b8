/*
 * Tests the two template sheets, the one that names a new template and the one that manages the
 * list, together with the shared template manager behind them. Each test sets a TWTemplateSheets
 * object as the manager's presenter and then asks the manager to open a sheet. The widgets are
 * worked as a user would, and the results are read from the manager, the disk and the counts kept
 * by a TemplateDelegate. Alerts are answered from a queue, so an answer has to be queued before
 * the click that raises its alert. The manager outlives each test, so cleanup takes the presenter
 * away again.
 */
#include "PFEntry.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlAttributedString.h"
#include "PlLog.h"
#include "TWEntryTemplateManager.h"
#include "TWTemplateSheets.h"
#include "TemplateTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

using TemplateTest::TemplateDelegate;

// Types `name` into the name cell's editor of `row`, as a user does, and confirms it with Return.
// False when no editor opened.
bool editName(QTableWidget* table, int row, const QString& name)
{
    // Column 1 holds the names. A row that does not exist has no item, and the caller gets false.
    QTableWidgetItem* item = table->item(row, 1);
    if (!item)
        return false;
    table->setCurrentItem(item);
    table->editItem(item);
    QLineEdit* editor = nullptr;
    // An item view makes its editors children of the viewport. One that has closed may still be
    // there until the event loop deletes it, so only a visible one is taken.
    for (QLineEdit* candidate : table->viewport()->findChildren<QLineEdit*>()) {
        if (candidate->isVisible())
            editor = candidate;
    }
    if (!editor)
        return false;
    // The keys typed next must replace the old name, not be added to it.
    editor->selectAll();
    QTest::keyClicks(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits the editor's text from the event loop,
    QApplication::processEvents(); // and the sheet acts on it once the editor has closed
    return true;
}

class TestTWTemplateSheets : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nameSheet();
    void managerSheet();
    void sheetsThatCannotBeBuiltShowNothing_data();
    void sheetsThatCannotBeBuiltShowNothing();

private:
    QString journal() const { return m_root->path() + QStringLiteral("/My Journal"); }
    std::shared_ptr<PFEntry> savedEntry(const QDate& day, const QString& title, const QString& body);
    // A null entry gives an empty string, so a template that was not made fails the comparison
    // instead of crashing the test.
    static QString mainText(const std::shared_ptr<PFEntry>& entry)
    {
        return entry ? entry->dataForMainEntry().value<PlAttributedString>().text() : QString();
    }
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<PlAlertResponder> m_responder;
};

// Runs before each test function and each data row, so each of them starts with an empty journals
// folder and a fresh alert responder.
void TestTWTemplateSheets::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    TemplateTest::useJournalsFolder(m_root->path(), journal());
    m_responder = std::make_unique<PlAlertResponder>();
}

// An alert that no test had queued an answer for fails the test here, even if all its own checks
// passed.
void TestTWTemplateSheets::cleanup()
{
    QVERIFY(m_responder->unexpectedAlerts().isEmpty());
    m_responder.reset();
    // The sheets object is a local of the test and is gone by now, while the manager lives on and
    // would keep a pointer to it.
    TWEntryTemplateManager::sharedManager()->setTemplateSheetPresenter(nullptr);
}

// Gives an entry that is on disk, or null if saving failed. The templates in these tests are
// copied from such entries.
std::shared_ptr<PFEntry> TestTWTemplateSheets::savedEntry(const QDate& day, const QString& title,
                                                          const QString& body)
{
    auto entry = PFEntry::entryWithDate(day, journal(), title);
    entry->setMainEntryData(QVariant::fromValue(PlAttributedString(body)));
    return entry->saveEntryData() ? entry : nullptr;
}

void TestTWTemplateSheets::nameSheet()
{
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    TWTemplateSheets sheets;
    // The manager opens its sheets through the presenter, so this has to come before the first
    // request.
    manager->setTemplateSheetPresenter(&sheets);
    QWidget window;
    window.show();
    TemplateDelegate delegate;
    auto one = savedEntry(QDate(2009, 3, 5), QStringLiteral("X"), QStringLiteral("one\n"));
    // This overload takes no name, so it opens the name sheet and creates nothing yet. The entry
    // waits in the manager until the sheet is saved or cancelled.
    manager->createTemplateFromEntry(one, journal(), &window, &delegate);
    QDialog* sheet = sheets.titleWindow();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->parentWidget(), &window);
    QCOMPARE(sheets.titleField()->text(), QStringLiteral("untitled template")); // title of one character
    // The whole suggestion is selected, so the first key typed replaces it.
    QCOMPARE(sheets.titleField()->selectedText(), sheets.titleField()->text());
    sheets.titleField()->clear();
    QVERIFY(!sheets.titleSaveButton()->isEnabled());
    sheets.titleField()->setText(QStringLiteral("Daily"));
    QVERIFY(sheets.titleSaveButton()->isEnabled());
    // Turned off here so that the saved template can be checked for having no preview.jpg.
    sheets.titleCreatePreviewCheckbox()->setChecked(false);
    sheets.titleSaveButton()->click();
    QVERIFY(!sheet->isVisible());
    // Saving reports to the delegate once. Neither of the cancelled attempts further down may
    // raise this count.
    QCOMPARE(delegate.menus, 1);
    QVERIFY(mainText(manager->entryFromTemplateWithName(QStringLiteral("Daily")))
                .endsWith(QStringLiteral("one\n")));
    QVERIFY(!QFileInfo::exists(m_root->path() + QStringLiteral("/_entry_templates/Daily/preview.jpg")));

    // A refused name keeps the sheet open with the name; Cancel and Escape close it unsaved.
    manager->createTemplateFromEntry(one, journal(), &window, &delegate);
    sheets.titleField()->setText(QStringLiteral(".hidden"));
    // The click below returns only after the alert has been answered, so the answer must be
    // waiting by then.
    m_responder->queueButton(QStringLiteral("OK"));
    sheets.titleSaveButton()->click();
    QCOMPARE(m_responder->last().title, QStringLiteral("Invalid Template Name"));
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheets.titleField()->text(), QStringLiteral(".hidden"));
    sheet->findChild<QPushButton*>(QStringLiteral("titleCancelButton"))->click();
    QVERIFY(!sheet->isVisible());
    // Cancelling must also make the manager forget the entry, or it would still hold one to copy
    // with no sheet open.
    QVERIFY(!manager->entryToCopy());
    manager->createTemplateFromEntry(one, journal(), &window, &delegate);
    // QDialog calls reject() for the Escape key, so this takes the same way without sending a key.
    sheet->reject();
    QVERIFY(!sheet->isVisible());
    QVERIFY(!manager->entryToCopy());
    QCOMPARE(manager->availableTemplates(), QStringList{QStringLiteral("Daily")});
    QCOMPARE(delegate.menus, 1);
}

void TestTWTemplateSheets::managerSheet()
{
    auto entry = savedEntry(QDate(2009, 3, 5), QStringLiteral("Trip"), QStringLiteral("Hello\n"));
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    // With a name given, the template is made at once and no sheet opens. Two of them are needed
    // so that a taken name and a deletion can be tried.
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("Alpha"), journal(), true));
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("Beta"), journal(), false));
    TWTemplateSheets sheets;
    manager->setTemplateSheetPresenter(&sheets);
    QWidget window;
    window.resize(600, 400);
    window.show();
    TemplateDelegate delegate;
    manager->runEditingPanelAttachedToWindow(&window, &delegate);
    QVERIFY(sheets.managerWindow()->isVisible());
    QCOMPARE(sheets.managerWindow()->parentWidget(), &window);
    QTableWidget* table = sheets.managerTableView();
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(sheets.managerDeleteButton()->isEnabled()); // the first row is selected
    // The first row is Alpha, and the sheet already shows its preview without a click on the list.
    QVERIFY(!sheets.managerTemplatePreview()->pixmap().isNull());
    QVERIFY(!sheets.managerDefaultCheckbox()->isHidden());
    QVERIFY(!sheets.managerDefaultCheckbox()->isChecked());

    // The check box makes the selected template the default; that is no change of templates.
    sheets.managerDefaultCheckbox()->click();
    QCOMPARE(manager->defaultTemplateName(), QStringLiteral("Alpha"));
    // Column 2 marks the default template, with the flag kept as a bool in the item's user data.
    QVERIFY(table->item(0, 2)->data(Qt::UserRole).toBool());
    QVERIFY(!manager->templatesWereChanged());

    // Renaming in the list (typed into the cell's editor, confirmed with Return) keeps the default.
    QVERIFY(editName(table, 0, QStringLiteral("Gamma")));
    // Gamma stays in Alpha's place. The list is not sorted again by name, so the row numbers used
    // below still hold after the rename.
    QCOMPARE(manager->availableTemplates(), (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta")}));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Gamma"));
    QCOMPARE(manager->defaultTemplateName(), QStringLiteral("Gamma"));
    // A taken name is refused and the list shows the old one again.
    m_responder->queueButton(QStringLiteral("OK"));
    QVERIFY(editName(table, 1, QStringLiteral("Gamma")));
    QCOMPARE(m_responder->count(), 1);
    QCOMPARE(m_responder->last().title, QStringLiteral("Duplicate Title"));
    // The typed text was already in the cell when the manager refused it, so the sheet has to put
    // the stored name back.
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Beta"));
    // Confirming a name without changing it finds the template's own folder: the same alert,
    // and nothing changes.
    m_responder->queueButton(QStringLiteral("OK"));
    QVERIFY(editName(table, 1, QStringLiteral("Beta")));
    QCOMPARE(m_responder->count(), 2);
    QCOMPARE(m_responder->last().title, QStringLiteral("Duplicate Title"));
    QCOMPARE(m_responder->last().message,
             QStringLiteral("You already have a template called \"Beta\". Please choose a different name."));
    QCOMPARE(manager->availableTemplates(), (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta")}));

    // Delete the selected template: "Cancel" keeps, "Delete Template" removes.
    table->selectRow(1);
    m_responder->queueButton(QStringLiteral("Cancel"));
    sheets.managerDeleteButton()->click();
    QCOMPARE(table->rowCount(), 2);
    m_responder->queueButton(QStringLiteral("Delete Template"));
    sheets.managerDeleteButton()->click();
    QCOMPARE(m_responder->last().message,
             QStringLiteral(
                 "Are you sure you want to delete the template \"Beta\"? You cannot undo this action."));
    QCOMPARE(manager->availableTemplates(), QStringList{QStringLiteral("Gamma")});
    QCOMPARE(table->rowCount(), 1);

    m_responder->queueButton(QStringLiteral("OK"));
    // The button is found by its object name in the sheet, so findChild gives null if that name
    // changes. The click ends in an alert and adds no row.
    sheets.managerWindow()->findChild<QPushButton*>(QStringLiteral("managerAddButton"))->click();
    QCOMPARE(m_responder->last().title, QStringLiteral("Select an Entry"));

    // With no row selected there is nothing to delete or to make the default, so the button is
    // disabled and the check box hidden.
    table->clearSelection();
    QVERIFY(!sheets.managerDeleteButton()->isEnabled());
    QVERIFY(sheets.managerDefaultCheckbox()->isHidden());

    sheets.managerWindow()->findChild<QPushButton*>(QStringLiteral("managerCloseButton"))->click();
    QVERIFY(!sheets.managerWindow()->isVisible());
    // The rename and the deletion are reported together, once, when the sheet closes.
    QCOMPARE(delegate.changes, 1);
    // Opening and closing (here with Escape) without a change tells nothing.
    manager->runEditingPanelAttachedToWindow(&window, &delegate);
    sheets.managerWindow()->reject();
    QVERIFY(!sheets.managerWindow()->isVisible());
    QCOMPARE(delegate.changes, 1);
}

void TestTWTemplateSheets::sheetsThatCannotBeBuiltShowNothing_data()
{
    QTest::addColumn<QString>("description");
    QTest::newRow("missing description") << QStringLiteral("NoSuchTemplateManager");
    // A description without the sheets' outlets: the tag editor's.
    QTest::newRow("outlets missing") << QStringLiteral("TagWindow");
}

// Asks for both sheets with a description that cannot supply them. The rule is all or nothing: a
// sheet that fails to load leaves a log line and no window, no widget and no waiting entry.
void TestTWTemplateSheets::sheetsThatCannotBeBuiltShowNothing()
{
    QFETCH(QString, description);
    auto entry = savedEntry(QDate(2009, 3, 5), QStringLiteral("Trip"), QStringLiteral("Hello\n"));
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    TWTemplateSheets sheets(description);
    manager->setTemplateSheetPresenter(&sheets);
    QWidget window;
    window.show();
    // Counted after the parent window is shown, so a difference later can only come from what the
    // two requests left behind.
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    TemplateDelegate delegate;
    // Has to exist before the requests, since it collects the lines logged while it lives.
    PlLog::Capture log;
    manager->createTemplateFromEntry(entry, journal(), &window, &delegate);
    manager->runEditingPanelAttachedToWindow(&window, &delegate);
    // One line for the name sheet and one for the manager sheet: each request tries to load the
    // description for itself.
    QCOMPARE(log.lines().count(QStringLiteral("Failed to load %1.nib").arg(description)), 2);
    QVERIFY(!sheets.titleWindow() && !sheets.managerWindow() && !sheets.titleField());
    // A sheet built halfway would have been left as a child of the window it was to be attached
    // to.
    QVERIFY(window.findChildren<QWidget*>().isEmpty());
    QCOMPARE(int(QApplication::topLevelWidgets().size()), windowsBefore);
    QVERIFY(!manager->entryToCopy());
    // What the sheets would have sent does nothing either.
    manager->cancelNewTemplate();
    manager->closeTemplateEditingWindow();
    QCOMPARE(delegate.menus, 0);
    QCOMPARE(delegate.changes, 0);
    QVERIFY(manager->availableTemplates().isEmpty());
}

PENLOFT_TEST_MAIN(TestTWTemplateSheets)
#include "tst_twtemplatesheets.moc"
