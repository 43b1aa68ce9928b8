/*
 * Runs two window-modal sheets, one listing the entry templates and one asking for a new
 * template's name, and passes what the user does to the template manager. Both come from one
 * window description that loadSheets builds on first use and whose dialogs it moves onto the given
 * window. Each run method remembers the manager before opening its sheet without blocking; the
 * outcome arrives later through the connected buttons. reloadManagerSheet copies the manager's
 * list into m_listedNames and the table in the same order, and a rename goes through the manager
 * before the list is shown again.
 */
#include "TWTemplateSheets.h"

#include "PlLog.h"
#include "PlModal.h"
#include "PlWindowDescriptionLoader.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <functional>

namespace {

constexpr int kIconColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kDefaultColumn = 2;

// The pictures of the manager's list and of a template without a preview, drawn here since they
// need no artwork of their own.
QPixmap defaultTemplateMark()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2E, 0x9E, 0x44));
    painter.setPen(Qt::NoPen);
    // Starting at 1 and 14 wide, the circle ends at 15 and leaves a clear pixel on each side of
    // the 16, so its smoothed edge is not cut off.
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
    return pixmap;
}

// The name column's delegate: every confirmed edit goes to the sheet, also one that leaves the
// name as it was (the table itself reports only changed cells, and renaming a template to its own
// name must still be refused). The sheet renames and lists again; the cell is not written here.
class NameEditDelegate : public QStyledItemDelegate
{
public:
    NameEditDelegate(std::function<void(int row, const QString& name)> committed, QObject* parent)
        : QStyledItemDelegate(parent), m_committed(std::move(committed))
    {
    }

    void setModelData(QWidget* editor, QAbstractItemModel* /*model*/, const QModelIndex& index) const override
    {
        if (auto* field = qobject_cast<QLineEdit*>(editor))
            m_committed(index.row(), field->text());
    }

private:
    std::function<void(int row, const QString& name)> m_committed;
};

QImage noPreviewImage()
{
    QImage image(350, 450, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xF2, 0xF2));
    QPainter painter(&image);
    painter.setPen(QColor(0x99, 0x99, 0x99));
    // A one-pixel pen draws the right and bottom edges at x + width and y + height. Unadjusted
    // they would fall on column 350 and row 450, while the last ones are 349 and 449.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("No Preview"));
    return image;
}

} // namespace

TWTemplateSheets::TWTemplateSheets(const QString& descriptionName, QObject* parent)
    : QObject(parent), m_descriptionName(descriptionName)
{
}

TWTemplateSheets::~TWTemplateSheets()
{
    // The sheets hang on the windows they were attached to, apart from the description's root.
    delete m_managerWindow.data();
    delete m_titleWindow.data();
    delete m_sheetsRoot.data();
}

bool TWTemplateSheets::loadSheets(QWidget* window)
{
    // Both run methods come through here; while the root and both dialogs exist, the connections
    // below are not made a second time.
    if (m_sheetsRoot && m_managerWindow && m_titleWindow)
        return true;
    PlWindowDescriptionLoader::Owner owner;
    bool complete = false;
    QPushButton* addButton = nullptr;
    QPushButton* cancelButton = nullptr;
    // It writes to locals by reference, so it must run inside load() and not be kept for later.
    owner.connectOutlets = [&](QWidget* root) {
        using L = PlWindowDescriptionLoader;
        m_managerWindow = L::outlet<QDialog>(root, QStringLiteral("managerWindow"));
        m_managerTableView = L::outlet<QTableWidget>(root, QStringLiteral("managerTableView"));
        m_managerDeleteButton = L::outlet<QPushButton>(root, QStringLiteral("managerDeleteButton"));
        m_managerCloseButton = L::outlet<QPushButton>(root, QStringLiteral("managerCloseButton"));
        m_managerTemplatePreview = L::outlet<QLabel>(root, QStringLiteral("managerTemplatePreview"));
        m_managerDefaultCheckbox = L::outlet<QCheckBox>(root, QStringLiteral("managerDefaultCheckbox"));
        m_titleWindow = L::outlet<QDialog>(root, QStringLiteral("titleWindow"));
        m_titleField = L::outlet<QLineEdit>(root, QStringLiteral("titleField"));
        m_titleSaveButton = L::outlet<QPushButton>(root, QStringLiteral("titleSaveButton"));
        m_titleCreatePreviewCheckbox =
            L::outlet<QCheckBox>(root, QStringLiteral("titleCreatePreviewCheckbox"));
        addButton = L::outlet<QPushButton>(root, QStringLiteral("managerAddButton"));
        cancelButton = L::outlet<QPushButton>(root, QStringLiteral("titleCancelButton"));
        complete = m_managerWindow && m_managerTableView && m_managerDeleteButton && m_managerCloseButton &&
                   m_managerTemplatePreview && m_managerDefaultCheckbox && m_titleWindow && m_titleField &&
                   m_titleSaveButton && m_titleCreatePreviewCheckbox && addButton && cancelButton;
    };
    QWidget* root = PlWindowDescriptionLoader::load(m_descriptionName, window, owner);
    if (!root || !complete) {
        // A failed load only logs: nothing is shown and the outlets stay empty.
        if (root)
            PlLog::log(QStringLiteral("Failed to load %1.nib").arg(m_descriptionName));
        delete root;
        return false;
    }
    root->hide();
    m_sheetsRoot = root;
    for (QDialog* dialog : {m_managerWindow.data(), m_titleWindow.data()}) {
        // Taken out of the root, the dialogs can show while it stays hidden. setParent() replaces
        // the window flags, so Qt::Dialog is passed to keep each a window of its own; without it
        // they would become plain child widgets inside the window.
        dialog->setParent(window, Qt::Dialog);
        dialog->setWindowModality(Qt::WindowModal);
    }
    m_managerTableView->setColumnCount(3);
    m_managerTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_managerTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_managerTableView->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    connect(m_managerTableView, &QTableWidget::itemSelectionChanged, this,
            &TWTemplateSheets::tableViewSelectionDidChange);
    // The table does not take ownership of a column's delegate, so the table is given as its
    // parent too.
    m_managerTableView->setItemDelegateForColumn(
        kNameColumn,
        new NameEditDelegate([this](int row, const QString& name) { nameEditCommitted(row, name); },
                             m_managerTableView));
    connect(addButton, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->addTemplateAction();
    });
    connect(m_managerDeleteButton, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->deleteTemplateAction(selectedTemplateName());
    });
    // clicked is not emitted by setChecked(). With toggled, tableViewSelectionDidChange would set
    // or clear the default template merely by showing another row.
    connect(m_managerDefaultCheckbox, &QCheckBox::clicked, this, [this] {
        if (m_manager)
            m_manager->defaultTemplateAction(selectedTemplateName(), m_managerDefaultCheckbox->isChecked());
    });
    const auto closeManager = [this] {
        if (m_manager)
            m_manager->closeTemplateEditingWindow();
    };
    connect(m_managerCloseButton, &QPushButton::clicked, this, closeManager);
    connect(m_managerWindow, &QDialog::rejected, this, closeManager);
    connect(m_titleField, &QLineEdit::textChanged, this, &TWTemplateSheets::controlTextDidChange);
    connect(m_titleSaveButton, &QPushButton::clicked, this, [this] {
        if (m_manager)
            m_manager->saveNewTemplate(m_titleField->text(), m_titleCreatePreviewCheckbox->isChecked());
    });
    const auto cancelName = [this] {
        if (m_manager)
            m_manager->cancelNewTemplate();
    };
    connect(cancelButton, &QPushButton::clicked, this, cancelName);
    connect(m_titleWindow, &QDialog::rejected, this, cancelName);
    return true;
}

void TWTemplateSheets::attachToWindow(QDialog* sheet, QWidget* window)
{
    // setParent() hides the widget and sets new flags, so it is skipped when the parent already
    // fits, and the sheet's own flags are handed back to keep it a window. Without a window the
    // sheet stays where it was.
    if (window && sheet->parentWidget() != window)
        sheet->setParent(window, sheet->windowFlags());
}

QDialog* TWTemplateSheets::managerWindow() const
{
    return m_managerWindow;
}

QTableWidget* TWTemplateSheets::managerTableView() const
{
    return m_managerTableView;
}

QPushButton* TWTemplateSheets::managerDeleteButton() const
{
    return m_managerDeleteButton;
}

QLabel* TWTemplateSheets::managerTemplatePreview() const
{
    return m_managerTemplatePreview;
}

QCheckBox* TWTemplateSheets::managerDefaultCheckbox() const
{
    return m_managerDefaultCheckbox;
}

QDialog* TWTemplateSheets::titleWindow() const
{
    return m_titleWindow;
}

QLineEdit* TWTemplateSheets::titleField() const
{
    return m_titleField;
}

QPushButton* TWTemplateSheets::titleSaveButton() const
{
    return m_titleSaveButton;
}

QCheckBox* TWTemplateSheets::titleCreatePreviewCheckbox() const
{
    return m_titleCreatePreviewCheckbox;
}

// ---- the name sheet ----

bool TWTemplateSheets::runNameSheet(TWEntryTemplateManager& manager, QWidget* window,
                                    const QString& proposedName)
{
    if (!loadSheets(window))
        return false;
    m_manager = &manager;
    m_titleField->setText(proposedName);
    m_titleField->selectAll();
    m_titleField->setFocus();
    m_titleSaveButton->setEnabled(true);
    attachToWindow(m_titleWindow, window);
    PlModal::postGoingModal();
    // Returns at once; the answer comes later as saveNewTemplate or cancelNewTemplate on the
    // manager.
    m_titleWindow->open();
    return true;
}

void TWTemplateSheets::closeNameSheet()
{
    // hide() emits no rejected(), so the manager's cancel runs once.
    if (m_titleWindow)
        m_titleWindow->hide();
}

void TWTemplateSheets::controlTextDidChange()
{
    if (m_titleSaveButton && m_titleField)
        m_titleSaveButton->setEnabled(!m_titleField->text().isEmpty());
}

// ---- the manager sheet ----

bool TWTemplateSheets::runManagerSheet(TWEntryTemplateManager& manager, QWidget* window)
{
    if (!loadSheets(window))
        return false;
    m_manager = &manager;
    attachToWindow(m_managerWindow, window);
    reloadManagerSheet();
    if (m_managerTableView->rowCount() > 0)
        m_managerTableView->selectRow(0);
    else
        m_managerTableView->clearSelection();
    // selectRow() and clearSelection() signal only a change. The direct call brings preview,
    // checkbox and delete button up to date also when the selection was already right.
    tableViewSelectionDidChange();
    PlModal::postGoingModal();
    m_managerWindow->open();
    return true;
}

void TWTemplateSheets::closeManagerSheet()
{
    if (m_managerWindow)
        m_managerWindow->hide(); // hide() emits no rejected(), so the manager's close runs once
}

void TWTemplateSheets::reloadManagerSheet()
{
    if (!m_managerTableView || !m_manager)
        return;
    // Selection signals during the refill would reach a half-filled table;
    // tableViewSelectionDidChange ignores them while this is set and is called once at the end.
    m_reloadingTable = true;
    const QString selected = selectedTemplateName();
    // Row n of the table shows name n of this copy. nameEditCommitted relies on it to tell which
    // template a row stands for.
    m_listedNames = m_manager->availableTemplates();
    const QString defaultName = m_manager->defaultTemplateName();
    const QIcon entryIcon = qApp->style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon defaultIcon(defaultTemplateMark());
    m_managerTableView->setRowCount(int(m_listedNames.size()));
    for (int row = 0; row < m_listedNames.size(); ++row) {
        const QString& listed = m_listedNames.at(row);
        auto* icon = new QTableWidgetItem(entryIcon, QString());
        icon->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_managerTableView->setItem(row, kIconColumn, icon);
        auto* name = new QTableWidgetItem(listed);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        m_managerTableView->setItem(row, kNameColumn, name);
        auto* mark =
            listed == defaultName ? new QTableWidgetItem(defaultIcon, QString()) : new QTableWidgetItem;
        mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        mark->setData(Qt::UserRole, listed == defaultName);
        m_managerTableView->setItem(row, kDefaultColumn, mark);
    }
    // Found by name, as rows shift: with A, B, C listed and B selected, removing A moves B from
    // row 1 to row 0. A name that is gone gives -1; then whatever row the table still has selected
    // is taken by the call below.
    const int keep = int(m_listedNames.indexOf(selected));
    if (keep >= 0)
        m_managerTableView->selectRow(keep);
    // Cleared first, because tableViewSelectionDidChange does nothing while it is set.
    m_reloadingTable = false;
    tableViewSelectionDidChange();
}

// Empty when nothing is selected or the row has no name cell yet, so callers test the name instead
// of a row number.
QString TWTemplateSheets::selectedTemplateName() const
{
    if (!m_managerTableView || !m_managerTableView->selectionModel())
        return {};
    const QModelIndexList rows = m_managerTableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    const QTableWidgetItem* item = m_managerTableView->item(rows.first().row(), kNameColumn);
    return item ? item->text() : QString();
}

void TWTemplateSheets::tableViewSelectionDidChange()
{
    if (m_reloadingTable || !m_managerTableView || !m_manager)
        return;
    const QString name = selectedTemplateName();
    m_managerDeleteButton->setEnabled(!name.isEmpty());
    if (name.isEmpty()) {
        m_managerTemplatePreview->clear();
        m_managerDefaultCheckbox->hide();
        return;
    }
    QImage preview = m_manager->previewForTemplate(name);
    if (preview.isNull())
        preview = noPreviewImage();
    // Scaled to fit without distortion: the 350 by 450 placeholder in a label of 175 by 300 takes
    // the smaller factor, 0.5, and becomes 175 by 225.
    m_managerTemplatePreview->setPixmap(QPixmap::fromImage(
        preview.scaled(m_managerTemplatePreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_managerDefaultCheckbox->show();
    m_managerDefaultCheckbox->setChecked(m_manager->defaultTemplateName() == name);
}

void TWTemplateSheets::nameEditCommitted(int row, const QString& name)
{
    if (m_reloadingTable || row < 0 || row >= m_listedNames.size() || !m_manager)
        return;
    // Reached once the editor has closed, so that the alert of a refused name and the new list
    // never meet an editor still open.
    const QString oldName = m_listedNames.at(row);
    // The old name is copied beforehand, because by the time the queued call runs the row may show
    // another template. If the sheets object is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(
        this,
        [this, oldName, name] {
            if (!m_manager)
                return;
            m_manager->renameTemplate(oldName, name);
            // Listed again whether or not the rename succeeded: the cell still shows the old name,
            // and the order of names can have changed.
            reloadManagerSheet();
        },
        Qt::QueuedConnection);
}
