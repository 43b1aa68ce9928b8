/*
 * Lets the user edit a toolbar in a dialog with two lists: what may be added above, what is on the
 * toolbar below. Adding, removing and moving change the toolbar itself at once, so there is
 * nothing left to apply at the end. The toolbar answers with itemsChanged(), and reload() then
 * fills the lower list again and greys out what cannot be added twice. The lower list's row
 * numbers serve as indexes into the toolbar's items, so both must keep the same order.
 */
#include "PlToolbarCustomizationPalette.h"

#include "PlToolbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kIdentifierRole = Qt::UserRole;
// The room for an item's picture in the lists: wide enough that a field (a search field) stays
// recognisable, as high as a button's image.
constexpr QSize kPictureSize(80, 32);

// The picture of an item in the lists: its image, a picture of its view, or a sketch of the
// standard item.
QIcon pictureOfItem(PlToolbarItem* item)
{
    if (!item)
        return {};
    if (!item->image().isNull())
        return item->image();
    if (QWidget* view = item->view()) {
        const QSize size = item->minSize().isValid() ? item->minSize() : view->size();
        QPixmap rendered(size);
        rendered.fill(Qt::transparent);
        view->render(&rendered);
        // Scaled into the picture's room and centred in it, so its label lines up with the others.
        const QPixmap scaled = rendered.scaled(kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmap picture(kPictureSize);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        // A view of 160 by 32 is scaled by half to 80 by 16 and drawn at x 0, y 8; one smaller
        // than the room is enlarged to fit.
        painter.drawPixmap((kPictureSize.width() - scaled.width()) / 2,
                           (kPictureSize.height() - scaled.height()) / 2, scaled);
        return QIcon(picture);
    }
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    const QString identifier = item->itemIdentifier();
    // The last case covers the flexible space and also any other item that has neither an image
    // nor a view.
    if (identifier == PlToolbar::separatorItemIdentifier)
        painter.drawLine(16, 4, 16, 28);
    else if (identifier == PlToolbar::spaceItemIdentifier)
        painter.drawRect(8, 8, 16, 16);
    else
        painter.drawRect(2, 8, 28, 16);
    return QIcon(picture);
}

QListWidget* makeList(const QString& name)
{
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setViewMode(QListView::IconMode);
    list->setFlow(QListView::LeftToRight);
    // Static keeps the user from dragging icons about, which icon mode otherwise allows; the icons
    // would then no longer show the order of the items.
    list->setMovement(QListView::Static);
    list->setIconSize(kPictureSize);
    list->setGridSize(QSize(96, 64));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setWordWrap(true);
    return list;
}

} // namespace

PlToolbarCustomizationPalette::PlToolbarCustomizationPalette(PlToolbar* toolbar)
    : QDialog(toolbar ? toolbar->window() : nullptr), m_toolbar(toolbar)
{
    setObjectName(QStringLiteral("plToolbarCustomizationPalette"));
    setWindowTitle(QStringLiteral("Customize Toolbar"));
    setWindowModality(Qt::WindowModal);
    // Closing deletes the dialog, and with it the copies of the items it owns; the toolbar makes a
    // new one next time.
    setAttribute(Qt::WA_DeleteOnClose);

    m_paletteList = makeList(QStringLiteral("paletteItems"));
    m_paletteList->setWrapping(true);
    m_paletteList->setMinimumSize(QSize(520, 150));
    m_toolbarList = makeList(QStringLiteral("toolbarItems"));
    m_toolbarList->setWrapping(false);
    m_toolbarList->setMinimumHeight(90);

    auto button = [this](const QString& title, const QString& name) {
        auto* pushButton = new QPushButton(title, this);
        pushButton->setObjectName(name);
        // Buttons in a dialog are auto-default, so Enter would press the one with the focus; with
        // this off it goes to Done.
        pushButton->setAutoDefault(false);
        return pushButton;
    };
    m_addButton = button(QStringLiteral("Add"), QStringLiteral("addButton"));
    m_removeButton = button(QStringLiteral("Remove"), QStringLiteral("removeButton"));
    m_moveLeftButton = button(QStringLiteral("Move Left"), QStringLiteral("moveLeftButton"));
    m_moveRightButton = button(QStringLiteral("Move Right"), QStringLiteral("moveRightButton"));
    QPushButton* defaultSet = button(QStringLiteral("Use Default Set"), QStringLiteral("defaultSetButton"));
    QPushButton* done = button(QStringLiteral("Done"), QStringLiteral("doneButton"));
    done->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose items to add to the toolbar:")));
    layout->addWidget(m_paletteList, 1);
    layout->addWidget(new QLabel(QStringLiteral("The toolbar:")));
    layout->addWidget(m_toolbarList);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* each : {m_addButton, m_removeButton, m_moveLeftButton, m_moveRightButton})
        buttons->addWidget(each);
    buttons->addStretch(1);
    buttons->addWidget(defaultSet);
    buttons->addWidget(done);
    layout->addLayout(buttons);

    connect(m_addButton, &QPushButton::clicked, this, &PlToolbarCustomizationPalette::addChosenItem);
    connect(m_removeButton, &QPushButton::clicked, this, &PlToolbarCustomizationPalette::removeChosenItem);
    connect(m_moveLeftButton, &QPushButton::clicked, this, [this] { moveChosenItem(-1); });
    connect(m_moveRightButton, &QPushButton::clicked, this, [this] { moveChosenItem(1); });
    connect(defaultSet, &QPushButton::clicked, this, &PlToolbarCustomizationPalette::useDefaultSet);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_paletteList, &QListWidget::itemDoubleClicked, this, [this] { addChosenItem(); });
    connect(m_paletteList, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(m_toolbarList, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });

    if (m_toolbar) {
        PlToolbarDelegate* delegate = m_toolbar->delegate();
        const QStringList allowed =
            delegate ? delegate->toolbarAllowedItemIdentifiers(m_toolbar) : QStringList();
        // The allowed identifiers are read once, here; reload() later changes only whether these
        // rows can be chosen.
        for (const QString& identifier : allowed) {
            // The palette's own copy, for its picture and label; it goes with the palette.
            PlToolbarItem* item = m_toolbar->newItem(identifier, false);
            if (!item)
                continue;
            item->setParent(this);
            auto* row = new QListWidgetItem(pictureOfItem(item), item->paletteLabel(), m_paletteList);
            row->setData(kIdentifierRole, identifier);
            row->setToolTip(item->toolTip());
        }
        connect(m_toolbar, &PlToolbar::itemsChanged, this, &PlToolbarCustomizationPalette::reload);
    }
    // No signal has come yet, so the lower list and the buttons are brought up to date directly
    // the first time.
    reload();
}

PlToolbarCustomizationPalette::~PlToolbarCustomizationPalette() = default;

QStringList PlToolbarCustomizationPalette::paletteIdentifiers() const
{
    QStringList identifiers;
    for (int row = 0; row < m_paletteList->count(); ++row)
        identifiers.append(m_paletteList->item(row)->data(kIdentifierRole).toString());
    return identifiers;
}

// Whether the identifier is allowed is not asked here: the rows come from the allowed list, and
// the toolbar checks again on insertion.
bool PlToolbarCustomizationPalette::canAdd(const QString& identifier) const
{
    return m_toolbar &&
           (PlToolbar::isStandardItemIdentifier(identifier) || !m_toolbar->itemWithIdentifier(identifier));
}

void PlToolbarCustomizationPalette::reload()
{
    const int chosen = m_toolbarList->currentRow();
    m_toolbarList->clear();
    if (m_toolbar) {
        for (PlToolbarItem* item : m_toolbar->items()) {
            auto* row = new QListWidgetItem(pictureOfItem(item), item->paletteLabel(), m_toolbarList);
            row->setData(kIdentifierRole, item->itemIdentifier());
        }
    }
    for (int row = 0; row < m_paletteList->count(); ++row) {
        QListWidgetItem* item = m_paletteList->item(row);
        const bool addable = canAdd(item->data(kIdentifierRole).toString());
        item->setFlags(addable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
    }
    // Removing the last of four items leaves row 3 beyond the end; the minimum of 3 and 2 selects
    // the new last row. When nothing was chosen before, no row is set.
    if (chosen >= 0 && m_toolbarList->count() > 0)
        m_toolbarList->setCurrentRow(qMin(chosen, m_toolbarList->count() - 1));
    updateButtons();
}

// With three items on the toolbar, row 0 can only move right, row 2 only left and row 1 both ways;
// with no row chosen, -1 disables Remove and both moves.
void PlToolbarCustomizationPalette::updateButtons()
{
    const QListWidgetItem* paletteItem = m_paletteList->currentItem();
    const int chosen = m_toolbarList->currentRow();
    m_addButton->setEnabled(paletteItem && canAdd(paletteItem->data(kIdentifierRole).toString()));
    m_removeButton->setEnabled(chosen >= 0);
    m_moveLeftButton->setEnabled(chosen > 0);
    m_moveRightButton->setEnabled(chosen >= 0 && chosen < m_toolbarList->count() - 1);
}

void PlToolbarCustomizationPalette::addChosenItem()
{
    const QListWidgetItem* paletteItem = m_paletteList->currentItem();
    if (!m_toolbar || !paletteItem)
        return;
    // The row is read before the insertion because the toolbar's signal runs reload() during that
    // call. The new item goes behind the chosen one, or to the end: with row 1 chosen it gets
    // index 2 and is chosen in turn, so further additions follow it.
    const int chosen = m_toolbarList->currentRow();
    const int index = chosen >= 0 ? chosen + 1 : int(m_toolbar->items().size());
    if (m_toolbar->insertItemWithItemIdentifier(paletteItem->data(kIdentifierRole).toString(), index))
        m_toolbarList->setCurrentRow(index);
}

void PlToolbarCustomizationPalette::removeChosenItem()
{
    // With no row chosen the index is -1, which the toolbar refuses. After a removal reload()
    // chooses the row that moved into the gap, so repeated removals work on along the toolbar.
    if (m_toolbar)
        m_toolbar->removeItemAtIndex(m_toolbarList->currentRow());
}

void PlToolbarCustomizationPalette::moveChosenItem(int offset)
{
    // The toolbar checks both ends of the range. During the move reload() keeps the old row
    // number, so the choice has to follow the item: from row 2 with offset -1 to row 1.
    const int chosen = m_toolbarList->currentRow();
    if (m_toolbar && m_toolbar->moveItem(chosen, chosen + offset))
        m_toolbarList->setCurrentRow(chosen + offset);
}

void PlToolbarCustomizationPalette::useDefaultSet()
{
    if (m_toolbar)
        m_toolbar->useDefaultSet();
}

// Delete and Backspace remove an item only while the lower list has the focus, and then go no
// further; other keys, such as Escape, keep their meaning in QDialog.
void PlToolbarCustomizationPalette::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && m_toolbarList->hasFocus()) {
        removeChosenItem();
        return;
    }
    QDialog::keyPressEvent(event);
}
