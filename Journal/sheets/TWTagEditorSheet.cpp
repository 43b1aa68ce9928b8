/*
 * Shows a tag manager's tags in a two-column table and turns clicks, edits and colour changes into
 * calls on that manager. runTagSheet builds the window once, remembers the manager, fills the
 * table and opens the dialog without blocking. The table holds copies: an action goes to the
 * manager, and reloadTagSheet reads names and colours back from it. Two flags keep the table's own
 * signals apart from the user's edits, and the colour panel is tied to a tag ID instead of a row.
 */
#include "TWTagEditorSheet.h"

#include "PlLog.h"
#include "PlModal.h"
#include "PlWindowDescriptionLoader.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QDialog>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTimer>

namespace {
constexpr int kColorColumn = 0;
constexpr int kNameColumn = 1;
} // namespace

TWTagEditorSheet::TWTagEditorSheet(const QString& descriptionName, QObject* parent)
    : QObject(parent), m_descriptionName(descriptionName)
{
}

TWTagEditorSheet::~TWTagEditorSheet()
{
    // The dialog hangs on the window it was first attached to; the colour panel on the dialog.
    delete m_editingWindow.data();
}

QDialog* TWTagEditorSheet::editingWindow() const
{
    return m_editingWindow;
}

QTableWidget* TWTagEditorSheet::tagsTableView() const
{
    return m_tagsTableView;
}

QPushButton* TWTagEditorSheet::tagDeleteButton() const
{
    return m_tagDeleteButton;
}

QColorDialog* TWTagEditorSheet::colorPanel() const
{
    return m_colorPanel;
}

bool TWTagEditorSheet::loadSheet(QWidget* window)
{
    // A sheet built earlier is used again, so its signals are connected once. The QPointers turn
    // null if the dialog was destroyed with its parent, and then it is built anew.
    if (m_editingWindow && m_tagsTableView && m_tagDeleteButton)
        return true;
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) {
        m_tagsTableView =
            PlWindowDescriptionLoader::outlet<QTableWidget>(root, QStringLiteral("tagsTableView"));
        m_tagDeleteButton =
            PlWindowDescriptionLoader::outlet<QPushButton>(root, QStringLiteral("tagDeleteButton"));
    };
    QWidget* loaded = PlWindowDescriptionLoader::load(m_descriptionName, window, owner);
    auto* dialog = qobject_cast<QDialog*>(loaded);
    auto* addButton =
        loaded ? PlWindowDescriptionLoader::outlet<QPushButton>(loaded, QStringLiteral("tagAddButton"))
               : nullptr;
    auto* doneButton =
        loaded ? PlWindowDescriptionLoader::outlet<QPushButton>(loaded, QStringLiteral("tagDoneButton"))
               : nullptr;
    if (!dialog || !m_tagsTableView || !m_tagDeleteButton || !addButton || !doneButton) {
        if (loaded)
            PlLog::log(QStringLiteral("Failed to load %1.nib").arg(m_descriptionName));
        delete loaded;
        return false;
    }
    m_editingWindow = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    m_tagsTableView->setColumnCount(2);
    m_tagsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tagsTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tagsTableView->horizontalHeader()->setStretchLastSection(true);
    connect(m_tagsTableView, &QTableWidget::itemSelectionChanged, this,
            &TWTagEditorSheet::tableViewSelectionDidChange);
    connect(m_tagsTableView, &QTableWidget::cellClicked, this, &TWTagEditorSheet::tableViewCellClicked);
    connect(m_tagsTableView, &QTableWidget::cellChanged, this, &TWTagEditorSheet::tableViewItemChanged);
    connect(addButton, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->addTagAction();
    });
    connect(m_tagDeleteButton, &QPushButton::clicked, this, &TWTagEditorSheet::deleteTagAction);
    const auto close = [this] {
        if (m_manager)
            m_manager->closeTagEditingWindow();
    };
    connect(doneButton, &QPushButton::clicked, this, close);
    // Escape closes the sheet the same way as the button.
    connect(dialog, &QDialog::rejected, this, close);
    return true;
}

bool TWTagEditorSheet::runTagSheet(TWTagManager& manager, QWidget* window)
{
    if (!loadSheet(window))
        return false;
    m_manager = &manager;
    reloadTagSheet();
    // A reload may select the former row again; the sheet opens with nothing selected.
    // clearSelection() signals only a change, so the delete button is then updated directly.
    m_tagsTableView->clearSelection();
    tableViewSelectionDidChange();
    PlModal::postGoingModal();
    m_editingWindow->open();
    return true;
}

void TWTagEditorSheet::closeTagSheet()
{
    if (m_colorPanel) {
        // Detached before hiding, so that a colour reported from now on changes no tag.
        m_colorPanelTagID = -1;
        m_colorPanel->hide();
    }
    // hide() ends the sheet without emitting rejected(), so the manager's close runs once.
    if (m_editingWindow)
        m_editingWindow->hide();
}

void TWTagEditorSheet::reloadTagSheet()
{
    if (!m_tagsTableView || !m_manager)
        return;
    // setItem() deletes the item it replaces, and inside cellChanged the table is still working
    // with the edited one. Filling the table at this point would pull that item away.
    if (m_itemChanging) {
        // A name the manager could not save is shown again once the table has finished the edit.
        QTimer::singleShot(0, this, &TWTagEditorSheet::reloadTagSheet);
        return;
    }
    // Filling cells emits cellChanged too; with the flag up tableViewItemChanged does not send
    // those names back to the manager as edits.
    m_reloadingTable = true;
    const QList<qint64> ids = m_manager->tagIDs();
    const int selected = m_tagsTableView->currentRow();
    m_tagsTableView->setRowCount(int(ids.size()));
    const int rowHeight = m_tagsTableView->verticalHeader()->defaultSectionSize();
    // Two pixels less than the row: a row height of 30 gives a swatch of 20 by 28, and a height of
    // 2 or less still gives 1 rather than an empty image.
    const QSize swatchSize(20, qMax(1, rowHeight - 2));
    m_tagsTableView->setIconSize(swatchSize);
    for (int row = 0; row < ids.size(); ++row) {
        const qint64 tagID = ids.at(row);
        const QColor color = m_manager->colorForTagWithID(tagID);
        auto* colorItem = new QTableWidgetItem;
        colorItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        colorItem->setIcon(
            QIcon(QPixmap::fromImage(TWTagManager::colorSwatchImageWithColor(color, swatchSize, true))));
        colorItem->setData(Qt::UserRole, color);
        // The swatch shows no text: a screen reader says whose colour it is, and which.
        const QString name = m_manager->nameForTagWithID(tagID);
        colorItem->setData(Qt::AccessibleTextRole, QStringLiteral("%1 color").arg(name));
        colorItem->setData(Qt::AccessibleDescriptionRole, color.name());
        m_tagsTableView->setItem(row, kColorColumn, colorItem);
        auto* nameItem = new QTableWidgetItem(name);
        nameItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        // The ID travels with the name cell and is what tagIDAtRow reads; the colour cell uses the
        // same role for its QColor.
        nameItem->setData(Qt::UserRole, tagID);
        m_tagsTableView->setItem(row, kNameColumn, nameItem);
    }
    // The row number is kept, not the tag. With row 3 current before and three tags left, 3 < 3
    // fails and nothing is selected here.
    if (selected >= 0 && selected < ids.size())
        m_tagsTableView->selectRow(selected);
    m_reloadingTable = false;
    tableViewSelectionDidChange();
}

void TWTagEditorSheet::tagWasDeleted(qint64 tagID)
{
    if (m_colorPanelTagID == tagID) {
        m_colorPanelTagID = -1;
        if (m_colorPanel)
            m_colorPanel->hide();
    }
    if (m_tagsTableView)
        m_tagsTableView->clearSelection();
}

qint64 TWTagEditorSheet::tagIDAtRow(int row) const
{
    // item() gives null for a row outside the table, so such a row yields -1, which the callers
    // treat as no tag.
    const QTableWidgetItem* item = m_tagsTableView ? m_tagsTableView->item(row, kNameColumn) : nullptr;
    return item ? item->data(Qt::UserRole).toLongLong() : -1;
}

void TWTagEditorSheet::tableViewSelectionDidChange()
{
    if (!m_tagsTableView || !m_tagDeleteButton)
        return;
    // The button follows the selection, not the current row, because a current row can remain
    // after clearSelection().
    m_tagDeleteButton->setEnabled(!m_tagsTableView->selectionModel()->selectedRows().isEmpty());
}

void TWTagEditorSheet::tableViewCellClicked(int row, int column)
{
    if (column == kColorColumn)
        runColorPanelForTagAtRow(row);
}

void TWTagEditorSheet::tableViewItemChanged(int row, int column)
{
    if (m_reloadingTable || column != kNameColumn || !m_manager)
        return;
    const qint64 tagID = tagIDAtRow(row);
    if (tagID < 0)
        return;
    // Setting a name may make the manager reload the sheet before this call returns; the flag
    // makes reloadTagSheet put that off until the event loop runs again.
    m_itemChanging = true;
    m_manager->setNameForTagWithID(tagID, m_tagsTableView->item(row, kNameColumn)->text());
    m_itemChanging = false;
}

void TWTagEditorSheet::deleteTagAction()
{
    if (!m_tagsTableView || !m_manager)
        return;
    const QModelIndexList rows = m_tagsTableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const qint64 tagID = tagIDAtRow(rows.first().row());
    if (tagID >= 0)
        m_manager->deleteTagAction(tagID);
}

void TWTagEditorSheet::runColorPanelForTagAtRow(int row)
{
    const qint64 tagID = tagIDAtRow(row);
    if (tagID < 0 || !m_manager)
        return;
    if (!m_colorPanel) {
        m_colorPanel = new QColorDialog(m_editingWindow);
        m_colorPanel->setWindowTitle(QStringLiteral("Colors"));
        // Colours are applied as they change, so there is nothing to confirm and the panel has no
        // OK or Cancel.
        m_colorPanel->setOption(QColorDialog::NoButtons, true);
        m_colorPanel->setModal(false);
        m_colorPanel->setWindowModality(Qt::NonModal);
        connect(m_colorPanel, &QColorDialog::currentColorChanged, this,
                &TWTagEditorSheet::colorPanelChangedColor);
    }
    // The panel follows the tag, not the row, so that a deletion cannot turn it to another tag.
    m_colorPanelTagID = -1;
    // setCurrentColor() emits currentColorChanged when the colour differs. With the ID at -1
    // colorPanelChangedColor drops that signal; otherwise moving the panel from tag 4 to tag 7
    // would paint tag 4 in the colour of tag 7.
    m_colorPanel->setCurrentColor(m_manager->colorForTagWithID(tagID));
    m_colorPanelTagID = tagID;
    m_colorPanel->show();
    m_colorPanel->raise();
}

void TWTagEditorSheet::colorPanelChangedColor(const QColor& color)
{
    if (m_colorPanelTagID >= 0 && m_manager)
        m_manager->setColorForTagWithID(m_colorPanelTagID, color);
}
