/*
 * Makes controls that draw their own tabs, segments or days readable and operable by assistive
 * technology. Qt calls the factory with a widget's class name; a control with drawn parts gets an
 * interface that hands out part objects by integer key, while image and menu buttons get a simpler
 * one without parts. A part stores just its control and key and puts its questions to the
 * control's interface, which reads the live control. Actions pass through actLater, so they run
 * from the event loop. The remaining functions help the controls with focus drawing, keys and
 * change events.
 */
#include "TWKAccessibility.h"

#include "HTSRTabBarClippedPopUpBtn.h"
#include "HTSRTabBarItemCell.h"
#include "TWKActionMenuButtonCell.h"
#include "TWKCalendarView.h"
#include "TWKGradientButton.h"
#include "TWKSRTabBarView.h"
#include "TWKSegmentedControl.h"

#include "PlModal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// Tabs offer this name in partActions and doPartAction compares against it, so both must use this
// one constant.
const QString kCloseAction = QStringLiteral("close");

// Whether a modal window in front of the control's window blocks it, as it blocks a click:
// another window's application-modal run, or a sheet on the window itself.
bool isBlockedByModal(const QWidget* control)
{
    const QWidget* window = control->window();
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->windowModality() == Qt::ApplicationModal && modal != window &&
        !modal->isAncestorOf(window))
        return true;
    return !PlModal::sheetsOf(window).isEmpty();
}

// One drawn part of a control. Everything it says comes from the control's interface, asked
// with the part's key, so it holds no pointer into the control's cells.
class TWKAccessiblePart : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TWKAccessiblePart(QWidget* control, int key) : m_control(control), m_key(key) {}

    // A part can outlive what it stands for, since it stays registered until the control's
    // interface goes. With three tabs, key 4 is the third; when one tab is closed, index 2 is out
    // of range and the part reports itself invalid.
    bool isValid() const override
    {
        const TWKAccessibleControl* owner = this->owner();
        return owner && owner->partIsValid(m_key);
    }
    // No QObject stands behind a part, so Qt cannot find it from an object; part() registers it by
    // id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_control ? m_control->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override
    {
        TWKAccessibleControl* owner = this->owner();
        if (!owner)
            return nullptr;
        // A negative parent key means the control itself. For the close button with key 5 the
        // answer is 4, the tab it sits on.
        const int parentKey = owner->partParent(m_key);
        return parentKey < 0 ? owner : owner->part(parentKey);
    }
    int childCount() const override
    {
        const TWKAccessibleControl* owner = this->owner();
        return owner ? int(owner->partChildren(m_key).size()) : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        const TWKAccessibleControl* owner = this->owner();
        // Without an owner the list is empty, so the range test below fails before the owner is
        // dereferenced.
        const QList<int> keys = owner ? owner->partChildren(m_key) : QList<int>();
        return index >= 0 && index < keys.size() ? owner->part(keys.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* part = dynamic_cast<const TWKAccessiblePart*>(child);
        const TWKAccessibleControl* owner = this->owner();
        // Keys are unique only within one control, so a part of another control with an equal key
        // must be turned away here.
        if (!part || !owner || part->m_control != m_control)
            return -1;
        return int(owner->partChildren(m_key).indexOf(part->m_key));
    }
    // The point is in screen coordinates, as is each child's rect(). Only direct children are
    // tried, and a point outside them gives nullptr.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int index = 0; index < childCount(); ++index) {
            QAccessibleInterface* part = child(index);
            if (part && part->rect().contains(x, y))
                return part;
        }
        return nullptr;
    }

    QString text(QAccessible::Text text) const override
    {
        const TWKAccessibleControl* owner = this->owner();
        return owner ? owner->partText(m_key, text) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const TWKAccessibleControl* owner = this->owner();
        if (!owner || !m_control)
            return {};
        // partRect answers in the control's own coordinates while clients expect screen
        // coordinates, so the corner is mapped and the size kept.
        const QRect local = owner->partRect(m_key);
        return QRect(m_control->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        const TWKAccessibleControl* owner = this->owner();
        return owner ? owner->partRole(m_key) : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        const TWKAccessibleControl* owner = this->owner();
        if (!owner || !m_control) {
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        QAccessible::State state = owner->partState(m_key);
        // A part inherits the control's invisible, offscreen and disabled flags. They are OR-ed
        // in, so the control can add a flag but never clear one the part has set itself.
        const QAccessible::State controlState = owner->state();
        state.invisible = state.invisible || controlState.invisible;
        state.offscreen = state.offscreen || controlState.offscreen;
        state.disabled = state.disabled || controlState.disabled;
        // Focus belongs to the widget, so a part is focused only while its control has the
        // keyboard focus and names this key as its current part.
        if (m_control->hasFocus() && owner->focusedPart() == m_key)
            state.focused = true;
        return state;
    }

    // Clients reach the action methods through this cast; without it the part would look like
    // something that cannot be pressed.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override
    {
        const TWKAccessibleControl* owner = this->owner();
        return owner ? owner->partActions(m_key) : QStringList();
    }
    void doAction(const QString& action) override
    {
        const TWKAccessibleControl* owner = this->owner();
        if (!owner || !owner->partActions(m_key).contains(action))
            return;
        // The lambda holds a copy of the part, not this, because the part may be deleted together
        // with the control's interface before the event loop gets to it. The action is looked up
        // again at that point, since the control may have stopped offering it in the meantime.
        TWKAccessibility::actLater(m_control, [part = TWKAccessiblePart(m_control, m_key), action] {
            if (TWKAccessibleControl* owner = part.owner();
                owner && owner->partActions(part.m_key).contains(action))
                owner->doPartAction(part.m_key, action);
        });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Looks the control's interface up afresh for each question instead of storing a pointer that
    // could dangle. The result is null once the widget is destroyed, because the QPointer clears
    // itself, or when the widget's interface is not one with parts, so every caller has to test
    // it.
    TWKAccessibleControl* owner() const
    {
        return m_control
                   ? dynamic_cast<TWKAccessibleControl*>(QAccessible::queryAccessibleInterface(m_control))
                   : nullptr;
    }

    QPointer<QWidget> m_control;
    int m_key;
};

QStringList pressOnly()
{
    return {QAccessibleActionInterface::pressAction()};
}

// ---- The session tab strip: its tabs, each with its close button, then its buttons ----

class TWKAccessibleTabBar : public TWKAccessibleControl
{
public:
    explicit TWKAccessibleTabBar(TWKSRTabBarView* bar) : TWKAccessibleControl(bar, QAccessible::PageTabList)
    {
    }

    // Lists the tabs alone, with keys 0, 2, 4 and so on; close buttons are reached as children of
    // their tabs through partChildren.
    QList<int> topParts() const override
    {
        QList<int> keys;
        for (int index = 0; index < int(bar()->cells().size()); ++index)
            keys.append(tabKey(index));
        return keys;
    }
    QList<int> partChildren(int key) const override
    {
        if (isCloseButton(key) || !bar()->tabHasCloseButton(indexOf(key)))
            return {};
        return {key + 1};
    }
    int partParent(int key) const override { return isCloseButton(key) ? key - 1 : -1; }
    // A close button's key is valid only while its tab exists and has a close button, so the
    // answer can change for a key already handed out.
    bool partIsValid(int key) const override
    {
        const int index = indexOf(key);
        if (index < 0 || index >= int(bar()->cells().size()))
            return false;
        return !isCloseButton(key) || bar()->tabHasCloseButton(index);
    }
    QAccessible::Role partRole(int key) const override
    {
        return isCloseButton(key) ? QAccessible::PushButton : QAccessible::PageTab;
    }
    QString partText(int key, QAccessible::Text text) const override
    {
        const HTSRTabBarItemCell* cell = cellOf(key);
        if (!cell || text != QAccessible::Name)
            return {};
        // The label is included so that the buttons can be told apart: for a tab labelled "Log"
        // the button reads "Close Log".
        return isCloseButton(key) ? QStringLiteral("Close %1").arg(cell->stringValue()) : cell->stringValue();
    }
    QAccessible::State partState(int key) const override
    {
        QAccessible::State state;
        const HTSRTabBarItemCell* cell = cellOf(key);
        // A close button adds no flags of its own; the part still merges in those of the whole
        // bar.
        if (!cell || isCloseButton(key))
            return state;
        state.selectable = true;
        state.focusable = true;
        // The owner's selection, not the cell's look: a refused click leaves the pressed tab drawn
        // selected until the next rebuild.
        state.selected = indexOf(key) == bar()->selectedTabIndex();
        return state;
    }
    QRect partRect(int key) const override
    {
        const HTSRTabBarItemCell* cell = cellOf(key);
        if (!cell)
            return {};
        // Both rectangles are in the bar's coordinates. The cell works the button's place out from
        // its current frame, so the two stay in step after a new layout.
        return (isCloseButton(key) ? cell->closeBtnRectForFrame(cell->frame()) : cell->frame()).toRect();
    }
    QStringList partActions(int key) const override
    {
        if (!partIsValid(key))
            return {};
        if (isCloseButton(key))
            return pressOnly();
        // Closing is offered on the tab as well as on its button, so a client can close a tab
        // without going down to the child.
        QStringList actions = pressOnly();
        if (bar()->tabHasCloseButton(indexOf(key)))
            actions.append(kCloseAction);
        return actions;
    }
    void doPartAction(int key, const QString& action) override
    {
        // Both routes lead to the same index: a press on key 5 and a close on key 4 each press the
        // close button of tab 2.
        if (isCloseButton(key) || action == kCloseAction)
            bar()->pressCloseButtonOfTabAtIndex(indexOf(key));
        else
            bar()->pressTabAtIndex(indexOf(key));
    }
    // The selected tab counts as the focused part. With no selection the result is -1, which is
    // not a key, so callers must test the sign before using it.
    int focusedPart() const override
    {
        const int selected = bar()->selectedTabIndex();
        return selected >= 0 ? tabKey(selected) : -1;
    }

private:
    // A tab's key is twice its index, its close button's the next one.
    static int tabKey(int index) { return 2 * index; }
    // Integer division drops the button's extra one: keys 4 and 5 both give index 2.
    static int indexOf(int key) { return key / 2; }
    static bool isCloseButton(int key) { return key % 2 == 1; }

    TWKSRTabBarView* bar() const { return static_cast<TWKSRTabBarView*>(control()); }
    // The bar owns the cell and makes new ones at every rebuild, so the pointer is for use within
    // the current call and must not be stored. An invalid key gives nullptr.
    const HTSRTabBarItemCell* cellOf(int key) const
    {
        return partIsValid(key) ? bar()->cells()[size_t(indexOf(key))].get() : nullptr;
    }
};

// ---- The segmented control: one radio button per segment ----

class TWKAccessibleSegmentedControl : public TWKAccessibleControl
{
public:
    explicit TWKAccessibleSegmentedControl(TWKSegmentedControl* segments)
        : TWKAccessibleControl(segments, QAccessible::Grouping)
    {
    }

    // The key is the segment's index itself. Segments have no children, so the flat defaults of
    // partChildren and partParent are enough.
    QList<int> topParts() const override
    {
        QList<int> keys;
        for (int segment = 0; segment < segments()->segmentCount(); ++segment)
            keys.append(segment);
        return keys;
    }
    bool partIsValid(int key) const override { return key >= 0 && key < segments()->segmentCount(); }
    QAccessible::Role partRole(int) const override { return QAccessible::RadioButton; }
    QString partText(int key, QAccessible::Text text) const override
    {
        if (!partIsValid(key))
            return {};
        if (text == QAccessible::Name)
            return segments()->segmentAccessibleName(key);
        if (text == QAccessible::Description) {
            // A tool tip that only repeats the name adds nothing.
            const QString tip = segments()->toolTipForSegment(key);
            return tip == segments()->segmentAccessibleName(key) ? QString() : tip;
        }
        return {};
    }
    QAccessible::State partState(int key) const override
    {
        QAccessible::State state;
        state.checkable = true;
        state.focusable = true;
        // Exactly the segment the control reports as selected is checked, which gives the group
        // its radio button behaviour.
        state.checked = key == segments()->selectedSegment();
        return state;
    }
    QRect partRect(int key) const override { return segments()->cellFrame(key).toRect(); }
    QStringList partActions(int key) const override { return partIsValid(key) ? pressOnly() : QStringList(); }
    void doPartAction(int key, const QString&) override { segments()->pressSegment(key); }
    // The selected segment also stands for the keyboard focus, so after a change of selection
    // notifyCurrentPart reports both on the same part.
    int focusedPart() const override { return segments()->selectedSegment(); }

private:
    TWKSegmentedControl* segments() const { return static_cast<TWKSegmentedControl*>(control()); }
};

// ---- The month calendar: its days as buttons, after its title band ----

class TWKAccessibleCalendar : public TWKAccessibleControl
{
public:
    explicit TWKAccessibleCalendar(TWKCalendarView* calendar)
        : TWKAccessibleControl(calendar, QAccessible::Client)
    {
    }

    // A name set on the widget wins; otherwise the title of the month is used, so the calendar is
    // not left nameless.
    QString text(QAccessible::Text text) const override
    {
        const QString own = TWKAccessibleControl::text(text);
        if (text == QAccessible::Name && own.isEmpty())
            return calendar()->monthAndYearTitle();
        return own;
    }

    QList<int> topParts() const override
    {
        QList<int> keys;
        // The key is the place in the grid, and places without a date are skipped, so child index
        // and key can differ: if the first date is at place 3, child 0 has key 3.
        for (int place = 0; place < TWKCalendarView::dayPlaces; ++place)
            if (calendar()->dateAtPlace(place).isValid())
                keys.append(place);
        return keys;
    }
    bool partIsValid(int key) const override { return calendar()->dateAtPlace(key).isValid(); }
    QAccessible::Role partRole(int) const override { return QAccessible::PushButton; }
    QString partText(int key, QAccessible::Text text) const override
    {
        // A key names a place, not a day, so the date is asked for in each call and not kept with
        // the part.
        const QDate date = calendar()->dateAtPlace(key);
        if (!date.isValid())
            return {};
        if (text == QAccessible::Name)
            return TWKCalendarView::accessibleNameOfDate(date);
        if (text == QAccessible::Description)
            return calendar()->accessibleDescriptionOfDate(date);
        return {};
    }
    QAccessible::State partState(int key) const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.focusable = true;
        // Several days can be selected at once, so this is independent of the focused part, which
        // follows the keyboard day.
        state.selected = calendar()->selectedDays().contains(calendar()->dateAtPlace(key));
        return state;
    }
    QRect partRect(int key) const override { return calendar()->rectOfPlace(key).toRect(); }
    QStringList partActions(int key) const override { return partIsValid(key) ? pressOnly() : QStringList(); }
    void doPartAction(int key, const QString&) override
    {
        calendar()->pressDay(calendar()->dateAtPlace(key));
    }
    int focusedPart() const override { return calendar()->placeOfDate(calendar()->keyboardDay()); }

private:
    TWKCalendarView* calendar() const { return static_cast<TWKCalendarView*>(control()); }
};

// ---- Buttons that show only an image ----

class TWKAccessibleImageButton : public QAccessibleWidget
{
public:
    explicit TWKAccessibleImageButton(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::PushButton)
    {
    }

    QString text(QAccessible::Text text) const override
    {
        if (text == QAccessible::Name)
            return TWKAccessibility::imageButtonName(widget());
        // The tool tip serves as description only when no description is set and the tip is not
        // already the name. A button with just the tip "Add" is named "Add" and has no
        // description; with the name "Add" and the tip "Add a folder" the tip becomes the
        // description.
        if (text == QAccessible::Description) {
            const QString description = widget()->accessibleDescription();
            return description.isEmpty() && widget()->toolTip() != TWKAccessibility::imageButtonName(widget())
                       ? widget()->toolTip()
                       : description;
        }
        return QAccessibleWidget::text(text);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The base state is completed with the button's own down flag, so clients can follow a
        // press while it lasts.
        state.pressed = static_cast<QAbstractButton*>(widget())->isDown();
        return state;
    }
    QStringList actionNames() const override { return pressOnly() + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        // Capturing the bare button pointer is enough, because actLater is given the same widget
        // and does not call the action once that widget is gone. Other actions go to the base
        // class, as actionNames lists them too.
        if (action == QAccessibleActionInterface::pressAction())
            TWKAccessibility::actLater(
                widget(), [button = static_cast<QAbstractButton*>(widget())] { button->click(); });
        else
            QAccessibleWidget::doAction(action);
    }
};

// A button that opens its menu on the press, not on a click (the strip's overflow button, the
// action menu button): named like an image button, its press and show-menu actions open the menu.
template <typename Button> class TWKAccessibleMenuButton : public QAccessibleWidget
{
public:
    // Button decides which showMenu overload below is called; the role announces that a press
    // brings up a menu.
    explicit TWKAccessibleMenuButton(Button* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text text) const override
    {
        if (text == QAccessible::Name)
            return TWKAccessibility::imageButtonName(widget());
        return QAccessibleWidget::text(text);
    }
    QStringList actionNames() const override
    {
        return QStringList{QAccessibleActionInterface::showMenuAction(),
                           QAccessibleActionInterface::pressAction()} +
               QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        // Both names do the same thing, since a click alone would not open the menu of these
        // buttons.
        if (action == QAccessibleActionInterface::showMenuAction() ||
            action == QAccessibleActionInterface::pressAction())
            TWKAccessibility::actLater(widget(),
                                       [button = static_cast<Button*>(widget())] { showMenu(button); });
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // The overloads bridge the different method names of the two button classes. Using the
    // template with a further class needs an overload here.
    static void showMenu(HTSRTabBarClippedPopUpBtn* button) { button->showPullDownMenu(); }
    static void showMenu(TWKActionMenuButtonCell* button) { button->showMenu(); }
};

} // namespace

// ---- The control with parts ----

TWKAccessibleControl::TWKAccessibleControl(QWidget* control, QAccessible::Role role)
    : QAccessibleWidget(control, role)
{
}

// Registered parts belong to Qt's accessibility cache and have no QObject whose destruction would
// remove them, so they are deleted here by id.
TWKAccessibleControl::~TWKAccessibleControl()
{
    for (const QAccessible::Id id : std::as_const(m_partIds))
        QAccessible::deleteAccessibleInterface(id);
}

// Returns the same object for the same key as long as Qt still knows its id, which indexOfChild
// relies on when it compares pointers. If the id no longer resolves, a new part is made and its id
// replaces the old one. Qt's cache owns the part once it is registered, so callers must not delete
// it.
QAccessibleInterface* TWKAccessibleControl::part(int key) const
{
    const auto found = m_partIds.constFind(key);
    if (found != m_partIds.cend()) {
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found))
            return known;
    }
    auto* made = new TWKAccessiblePart(widget(), key);
    m_partIds.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

// The defaults describe a flat control whose parts have no children and sit directly on it. A
// control with nested parts has to override this and partParent together, so that walking down and
// up agree.
QList<int> TWKAccessibleControl::partChildren(int) const
{
    return {};
}

int TWKAccessibleControl::partParent(int) const
{
    return -1;
}

// Drawn parts come first and real child widgets after them. child() and indexOfChild() depend on
// this order, so the three must change together.
int TWKAccessibleControl::childCount() const
{
    return int(topParts().size()) + QAccessibleWidget::childCount();
}

QAccessibleInterface* TWKAccessibleControl::child(int index) const
{
    const QList<int> parts = topParts();
    if (index < 0)
        return nullptr;
    if (index < parts.size())
        return part(parts.at(index));
    // With four parts, index 4 becomes the base class's child 0.
    return QAccessibleWidget::child(index - int(parts.size()));
}

int TWKAccessibleControl::indexOfChild(const QAccessibleInterface* child) const
{
    const QList<int> parts = topParts();
    for (int index = 0; index < parts.size(); ++index) {
        // Only parts already made are compared; one that has no id yet cannot be the child passed
        // in, so nothing is created during the search.
        const auto found = m_partIds.constFind(parts.at(index));
        if (found != m_partIds.cend() && QAccessible::accessibleInterface(*found) == child)
            return index;
    }
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    // The reverse of the shift in child(): widget 0 behind four parts is index 4. A miss must stay
    // -1 and not be shifted into a valid index.
    return widgetIndex < 0 ? -1 : widgetIndex + int(parts.size());
}

QAccessibleInterface* TWKAccessibleControl::focusChild() const
{
    // While the control has the focus, its current part is reported in its place. Without focus,
    // or without a valid current part, the base class answers.
    const int focused = widget()->hasFocus() ? focusedPart() : -1;
    if (focused >= 0 && partIsValid(focused))
        return part(focused);
    return QAccessibleWidget::focusChild();
}

// ---- The factory ----

namespace TWKAccessibility {

// Qt asks with the object's class name and then those of its base classes, so subclasses of these
// controls are served too. The strings must match the names in the meta-objects, which is also
// what justifies the static casts. A nullptr lets Qt try its other factories.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("TWKSRTabBarView"))
        return new TWKAccessibleTabBar(static_cast<TWKSRTabBarView*>(object));
    if (className == QLatin1String("TWKSegmentedControl"))
        return new TWKAccessibleSegmentedControl(static_cast<TWKSegmentedControl*>(object));
    if (className == QLatin1String("TWKCalendarView"))
        return new TWKAccessibleCalendar(static_cast<TWKCalendarView*>(object));
    if (className == QLatin1String("TWKGradientButton"))
        return new TWKAccessibleImageButton(static_cast<TWKGradientButton*>(object));
    // The template argument is deduced from the type of the cast, so the cast also selects how the
    // menu is opened.
    if (className == QLatin1String("HTSRTabBarClippedPopUpBtn"))
        return new TWKAccessibleMenuButton(static_cast<HTSRTabBarClippedPopUpBtn*>(object));
    if (className == QLatin1String("TWKActionMenuButtonCell"))
        return new TWKAccessibleMenuButton(static_cast<TWKActionMenuButtonCell*>(object));
    return nullptr;
}

void drawFocusRing(QPainter& painter, const QRectF& rect, const QWidget* widget, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = widget->palette().color(QPalette::Highlight);
    color.setAlphaF(0.8f);
    painter.setPen(QPen(color, 2.0));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on the path, so moving the path in by 1 keeps the ring inside
    // the rectangle: for 100 by 20 the path is 98 by 18 and the stroke ends at the edge.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

int horizontalArrowStep(const QKeyEvent* event)
{
    // The keypad modifier is let through because macOS sets it on ordinary arrow keys. With
    // another modifier, such as Shift+Left, the result is 0 and the key is left to other uses.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return 0;
    return event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
}

// Auto-repeat is excluded so that holding the key presses once. Modifiers are not looked at here;
// a caller that cares must test them itself, as isMenuOpeningKey does.
bool isPressKey(const QKeyEvent* event)
{
    const int key = event->key();
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat();
}

bool isMenuOpeningKey(const QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    return isPressKey(event) || event->key() == Qt::Key_Down;
}

void notifyCurrentPart(QWidget* control)
{
    // A hidden control is skipped, which also keeps a control under construction from caching an
    // interface.
    if (!QAccessible::isActive() || !control->isVisible())
        return;
    auto* interface = dynamic_cast<TWKAccessibleControl*>(QAccessible::queryAccessibleInterface(control));
    // A control whose interface has no parts gives a null pointer here and so -1, and the test
    // below returns before the pointer is used.
    const int key = interface ? interface->focusedPart() : -1;
    if (key < 0 || !interface->partIsValid(key))
        return;
    QAccessibleInterface* current = interface->part(key);
    // These flags say which states changed, not their new values. Both are set because tabs and
    // days use selected while segments use checked; clients then read the value from the part.
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = true;
    QAccessibleStateChangeEvent stateChange(current, changed);
    QAccessible::updateAccessibility(&stateChange);
    // The focus event is sent only when the control has the focus; otherwise a screen reader would
    // be drawn away from where the user is working.
    if (!control->hasFocus())
        return;
    QAccessibleEvent focus(current, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void actLater(QWidget* control, std::function<void()> action)
{
    // The delay lets the client's call return before the action starts, as an action may open a
    // menu that runs its own event loop. With the control as context, Qt drops the call if the
    // control is destroyed first.
    QTimer::singleShot(0, control, [control = QPointer<QWidget>(control), action = std::move(action)] {
        // Tested when the timer fires, not when the request came in, since the control may have
        // been disabled, hidden or covered by a modal window in between.
        if (control && control->isEnabled() && control->isVisible() && !isBlockedByModal(control))
            action();
    });
}

// Also used to decide whether the tool tip is left out of the description, so the fallback must
// stay the same in both uses.
QString imageButtonName(const QWidget* button)
{
    const QString name = button->accessibleName();
    return name.isEmpty() ? button->toolTip() : name;
}

} // namespace TWKAccessibility
