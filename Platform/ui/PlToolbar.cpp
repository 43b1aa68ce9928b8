/*
 * Keeps a toolbar in step with an ordered list of items named by identifiers, which a delegate
 * makes. Changes to that list end in changed(), which puts the actions on the toolbar again, saves
 * the configuration, validates the buttons and then emits itemsChanged(). A delegate has to be set
 * first, since without one canInsert() refuses every identifier; setting it fills the toolbar from
 * the stored configuration or the default set. An item owns the QAction that stands for it, while
 * a view is only lent, so actions are taken off the toolbar before their items are deleted.
 */
#include "PlToolbar.h"

#include "PlLog.h"
#include "PlToolbarCustomizationPalette.h"
#include "PlUserDefaults.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QSizePolicy>
#include <QToolButton>
#include <QWidgetAction>

namespace {

const QString kItemIdentifiersKey = QStringLiteral("TB Item Identifiers");

// Lends an item's view to the toolbar and takes it back to its own parent when the toolbar lets
// it go, so that the view outlives the action.
class ViewAction : public QWidgetAction
{
public:
    ViewAction(QWidget* view, const QSize& size, QObject* parent)
        : QWidgetAction(parent), m_view(view), m_size(size)
    {
    }

    // A view whose home went away while the toolbar had it has nobody else to delete it.
    ~ViewAction() override
    {
        if (m_view && !m_view->parent())
            delete m_view.data();
    }

protected:
    QWidget* createWidget(QWidget* parent) override
    {
        // A widget can have one parent at a time, so a second container asking for the view while
        // it is lent gets nothing.
        if (!m_view || m_lent)
            return nullptr;
        m_lent = true;
        // The view goes home to where it was before any toolbar had it.
        if (!qobject_cast<QToolBar*>(m_view->parentWidget()))
            m_home = m_view->parentWidget();
        // The home is read above because this call replaces the parent; it also hides the widget,
        // hence the show() below.
        m_view->setParent(parent);
        if (m_size.isValid())
            m_view->setFixedSize(m_size);
        m_view->show();
        return m_view;
    }

    void deleteWidget(QWidget* widget) override
    {
        if (widget != m_view)
            return;
        m_lent = false;
        widget->hide();
        // If the home has been destroyed, m_home is null and the view is left without a parent;
        // the destructor recognises it by that.
        widget->setParent(m_home);
    }

private:
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_home;
    QSize m_size;
    bool m_lent = false;
};

QWidget* makeSpace(bool flexible)
{
    auto* space = new QWidget;
    if (flexible)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        space->setFixedWidth(16);
    return space;
}

} // namespace

// ---- PlToolbarItem

PlToolbarItem::PlToolbarItem(const QString& itemIdentifier, QObject* parent)
    : QObject(parent), m_identifier(itemIdentifier)
{
}

PlToolbarItem::~PlToolbarItem()
{
    delete m_qAction.data();
}

void PlToolbarItem::setLabel(const QString& label)
{
    m_label = label;
    updateAction();
}

void PlToolbarItem::setToolTip(const QString& toolTip)
{
    m_toolTip = toolTip;
    updateAction();
}

void PlToolbarItem::setImage(const QIcon& image)
{
    m_image = image;
    updateAction();
}

// The view has to be set before the item is put on a toolbar: rebuildActions() looks at it when it
// makes the item's action, and keeps that action afterwards.
void PlToolbarItem::setView(QWidget* view)
{
    m_view = view;
}

void PlToolbarItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    updateAction();
}

bool PlToolbarItem::performAction()
{
    if (!m_enabled || !m_handler)
        return false;
    m_handler(this);
    return true;
}

// Until the toolbar has made the action, the setters only store their values; rebuildActions()
// calls this once the action exists. For a view item only the tips are passed on.
void PlToolbarItem::updateAction()
{
    if (!m_qAction || m_qAction->isSeparator())
        return;
    if (!m_view) {
        m_qAction->setText(m_label);
        m_qAction->setIcon(m_image);
        m_qAction->setEnabled(m_enabled && bool(m_handler));
    }
    m_qAction->setToolTip(m_toolTip.isEmpty() ? m_label : m_toolTip);
    m_qAction->setStatusTip(m_toolTip);
}

// ---- PlToolbar

const QString PlToolbar::flexibleSpaceItemIdentifier = QStringLiteral("PlToolbarFlexibleSpaceItem");
const QString PlToolbar::spaceItemIdentifier = QStringLiteral("PlToolbarSpaceItem");
const QString PlToolbar::separatorItemIdentifier = QStringLiteral("PlToolbarSeparatorItem");

bool PlToolbar::isStandardItemIdentifier(const QString& identifier)
{
    return identifier == flexibleSpaceItemIdentifier || identifier == spaceItemIdentifier ||
           identifier == separatorItemIdentifier;
}

QString PlToolbar::standardItemLabel(const QString& identifier)
{
    if (identifier == flexibleSpaceItemIdentifier)
        return QStringLiteral("Flexible Space");
    if (identifier == spaceItemIdentifier)
        return QStringLiteral("Space");
    if (identifier == separatorItemIdentifier)
        return QStringLiteral("Separator");
    return {};
}

QString PlToolbar::configurationKey(const QString& identifier)
{
    return QStringLiteral("NSToolbar Configuration ") + identifier;
}

PlToolbar::PlToolbar(const QString& identifier, QWidget* parent) : QToolBar(parent), m_identifier(identifier)
{
    setObjectName(QStringLiteral("plToolbar"));
    setWindowTitle(QStringLiteral("Toolbar"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setDisplayMode(DisplayMode::Default);
    setSizeMode(SizeMode::Default);
    // Qt's button for the items that do not fit shows only an arrow.
    if (auto* more = findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(tr("More toolbar items"));
}

PlToolbar::~PlToolbar()
{
    // The palette's parent is the toolbar's window, so it could outlive the toolbar if it were not
    // deleted here.
    delete m_palette.data();
    // The items give their views back before the toolbar's widgets go.
    clear();
    qDeleteAll(m_items);
}

void PlToolbar::setDelegate(PlToolbarDelegate* delegate)
{
    m_delegate = delegate;
    if (!delegate)
        return;
    // A stored empty list counts as usable, so the toolbar then stays empty. The default set comes
    // in when autosaving is off, or when the stored value is missing or of another form.
    if (!m_autosavesConfiguration ||
        !setConfigurationFromDictionary(
            PlUserDefaults::standard().dictionaryForKey(configurationKey(m_identifier))))
        setItemIdentifiers(delegate->toolbarDefaultItemIdentifiers(this));
}

void PlToolbar::setDisplayMode(DisplayMode mode)
{
    m_displayMode = mode;
    switch (mode) {
    case DisplayMode::IconOnly:
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    case DisplayMode::LabelOnly:
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    case DisplayMode::Default:
    case DisplayMode::IconAndLabel:
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        break;
    }
}

void PlToolbar::setSizeMode(SizeMode mode)
{
    m_sizeMode = mode;
    const int side = mode == SizeMode::Small ? 24 : 32;
    setIconSize(QSize(side, side));
}

// The flag is set before the configuration is applied, so the applied list, less any identifiers
// that were refused, is saved straight back. Without a usable configuration the items stay as they
// are; without a delegate, setDelegate() reads it later.
void PlToolbar::setAutosavesConfiguration(bool autosaves)
{
    m_autosavesConfiguration = autosaves;
    if (autosaves && m_delegate)
        setConfigurationFromDictionary(
            PlUserDefaults::standard().dictionaryForKey(configurationKey(m_identifier)));
}

void PlToolbar::setShowsBaselineSeparator(bool shows)
{
    m_showsBaselineSeparator = shows;
    update();
}

QStringList PlToolbar::itemIdentifiers() const
{
    QStringList identifiers;
    for (const PlToolbarItem* item : m_items)
        identifiers.append(item->itemIdentifier());
    return identifiers;
}

PlToolbarItem* PlToolbar::itemWithIdentifier(const QString& identifier) const
{
    for (PlToolbarItem* item : m_items) {
        if (item->itemIdentifier() == identifier)
            return item;
    }
    return nullptr;
}

// The allowed list binds the standard items too. Once past it, a second separator is accepted,
// while a second copy of another item is refused.
bool PlToolbar::canInsert(const QString& identifier) const
{
    if (!m_delegate)
        return false;
    if (!m_delegate->toolbarAllowedItemIdentifiers(const_cast<PlToolbar*>(this)).contains(identifier))
        return false;
    return isStandardItemIdentifier(identifier) || !itemWithIdentifier(identifier);
}

PlToolbarItem* PlToolbar::newItem(const QString& identifier, bool willBeInserted)
{
    if (isStandardItemIdentifier(identifier)) {
        auto* item = new PlToolbarItem(identifier);
        item->setLabel(standardItemLabel(identifier));
        return item;
    }
    return m_delegate ? m_delegate->toolbarItemForItemIdentifier(this, identifier, willBeInserted) : nullptr;
}

PlToolbarItem* PlToolbar::makeItem(const QString& identifier, bool willBeInserted)
{
    PlToolbarItem* item = newItem(identifier, willBeInserted);
    if (!item) {
        PlLog::log(QStringLiteral("*** PlToolbar %1: no item for the identifier \"%2\"")
                       .arg(m_identifier, identifier));
        return nullptr;
    }
    item->setParent(this);
    item->m_toolbar = this;
    return item;
}

bool PlToolbar::insertItemWithItemIdentifier(const QString& identifier, int index)
{
    if (!canInsert(identifier))
        return false;
    PlToolbarItem* item = makeItem(identifier, true);
    if (!item)
        return false;
    // An index outside the list is moved to the nearest end: with three items, 9 becomes 3 and -2
    // becomes 0.
    m_items.insert(qBound(0, index, int(m_items.size())), item);
    changed();
    return true;
}

bool PlToolbar::removeItemAtIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        return false;
    PlToolbarItem* item = m_items.takeAt(index);
    // The action leaves the toolbar before the item is deleted, so that deleteWidget() sends a
    // lent view home; a QWidgetAction destroys the widgets it still has handed out when it goes.
    if (item->qAction())
        removeAction(item->qAction());
    delete item;
    changed();
    return true;
}

// The target is the item's index after the move: moving 0 to 2 turns A, B, C into B, C, A. A move
// onto the same place succeeds without saving or emitting itemsChanged().
bool PlToolbar::moveItem(int from, int to)
{
    if (from < 0 || from >= m_items.size() || to < 0 || to >= m_items.size())
        return false;
    if (from == to)
        return true;
    m_items.move(from, to);
    changed();
    return true;
}

// Replaces all items, so pointers to the old ones become invalid. Without a delegate every
// identifier is refused and the toolbar ends up empty.
void PlToolbar::setItemIdentifiers(const QStringList& identifiers)
{
    clear();
    qDeleteAll(m_items);
    m_items.clear();
    // Each accepted item joins m_items before the next identifier is checked, so a repeated
    // non-standard identifier is dropped at its second occurrence. The toolbar is rebuilt and
    // saved once, after the loop.
    for (const QString& identifier : identifiers) {
        if (!canInsert(identifier)) {
            PlLog::log(
                QStringLiteral("PlToolbar %1: the item \"%2\" is left out").arg(m_identifier, identifier));
            continue;
        }
        if (PlToolbarItem* item = makeItem(identifier, true))
            m_items.append(item);
    }
    changed();
}

void PlToolbar::useDefaultSet()
{
    if (m_delegate)
        setItemIdentifiers(m_delegate->toolbarDefaultItemIdentifiers(this));
}

QVariantMap PlToolbar::configurationDictionary() const
{
    return {{kItemIdentifiersKey, itemIdentifiers()}};
}

bool PlToolbar::setConfigurationFromDictionary(const QVariantMap& configuration)
{
    const QVariant stored = configuration.value(kItemIdentifiersKey);
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return false;
    QStringList identifiers;
    // The strings are collected before anything is touched, so one element of another type leaves
    // the toolbar unchanged.
    for (const QVariant& identifier : stored.toList()) {
        if (identifier.typeId() != QMetaType::QString)
            return false;
        identifiers.append(identifier.toString());
    }
    setItemIdentifiers(identifiers);
    return true;
}

// The signal comes last, so that its receivers find the new actions in place and the buttons
// validated.
void PlToolbar::changed()
{
    rebuildActions();
    saveConfiguration();
    validateVisibleItems();
    emit itemsChanged();
}

void PlToolbar::rebuildActions()
{
    // Taking every action off gives the views back; adding them again lends them anew.
    clear();
    for (PlToolbarItem* item : m_items) {
        // An action is made once and reused in later rebuilds; which kind it is follows from the
        // item's identifier and view at that time.
        if (!item->m_qAction) {
            const QString identifier = item->itemIdentifier();
            QAction* action = nullptr;
            if (identifier == separatorItemIdentifier) {
                action = new QAction(item);
                action->setSeparator(true);
            } else if (identifier == flexibleSpaceItemIdentifier || identifier == spaceItemIdentifier) {
                auto* space = new QWidgetAction(item);
                space->setDefaultWidget(makeSpace(identifier == flexibleSpaceItemIdentifier));
                action = space;
            } else if (item->view()) {
                // Only equal minimum and maximum sizes fix the view's size: 180 by 24 for both
                // does, widths of 100 and 200 do not. When neither is set, both are the invalid
                // QSize and the view keeps its own size.
                const QSize size = item->minSize() == item->maxSize() ? item->minSize() : QSize();
                action = new ViewAction(item->view(), size, item);
            } else {
                action = new QAction(item);
                QObject::connect(action, &QAction::triggered, item, [item] { item->performAction(); });
            }
            action->setObjectName(identifier);
            item->m_qAction = action;
            item->updateAction();
        }
        addAction(item->m_qAction);
        // A button that shows only its image is named after its tool tip. Tab reaches it (a
        // toolbar's buttons take no focus by default); a click leaves the focus where it was.
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(item->m_qAction))) {
            button->setFocusPolicy(Qt::TabFocus);
            if (item->m_qAction->text().isEmpty())
                button->setAccessibleName(item->m_qAction->toolTip());
        }
    }
}

void PlToolbar::saveConfiguration()
{
    if (m_autosavesConfiguration)
        PlUserDefaults::standard().setObject(configurationDictionary(), configurationKey(m_identifier));
}

// Overwrites what setEnabled() was given before. Views and standard items are passed over, the
// delegate is asked only about items with a handler, and without a delegate the handler alone
// enables the button.
void PlToolbar::validateVisibleItems()
{
    for (PlToolbarItem* item : m_items) {
        if (item->view() || isStandardItemIdentifier(item->itemIdentifier()))
            continue;
        item->setEnabled(item->hasHandler() && (!m_delegate || m_delegate->validateToolbarItem(item)));
    }
}

// The palette deletes itself on closing, which clears the guarded pointer, so null means that no
// palette is open.
PlToolbarCustomizationPalette* PlToolbar::customizationPalette() const
{
    return m_palette;
}

void PlToolbar::runCustomizationPalette()
{
    if (!m_allowsUserCustomization || !m_delegate)
        return;
    if (!m_palette) {
        m_palette = new PlToolbarCustomizationPalette(this);
        m_palette->open();
    }
    m_palette->raise();
    m_palette->activateWindow();
}

void PlToolbar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu;
    QAction* customize = menu.addAction(QStringLiteral("Customize Toolbar..."));
    customize->setEnabled(m_allowsUserCustomization && m_delegate);
    connect(customize, &QAction::triggered, this, &PlToolbar::runCustomizationPalette);
    menu.exec(event->globalPos());
    event->accept();
}

void PlToolbar::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that the line lies on top of it. It runs along the last
    // pixel row: y is 39 for a height of 40.
    QToolBar::paintEvent(event);
    if (!m_showsBaselineSeparator)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
