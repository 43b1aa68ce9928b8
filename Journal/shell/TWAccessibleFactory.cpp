/*
 * Answers Qt's accessibility queries for a handful of widgets that paint themselves. install()
 * registers factory(), which picks a builder by class name. Tag buttons, thumbnails, dock buttons
 * and a field's clear button share one adapter, filled with small functions that read the widget
 * on demand, so no copy of its state can go stale. The library view instead gets an interface of
 * its own, which splices in a child for a disclosure button that has no widget behind it. Presses
 * on these controls go out through TWKAccessibility::actLater instead of being run directly.
 */
#include "TWAccessibleFactory.h"

#include "RolloverImageView.h"
#include "TWDockButton.h"
#include "TWFullScreenControl.h"
#include "TWKAccessibility.h"
#include "TWLibraryView.h"
#include "TWTagButton.h"
#include "TWTagContainerView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QToolButton>

#include <functional>

namespace {

// A hand-drawn widget that acts as one button: its role, a name and state read from the widget
// each time they are asked for, and a press that does what a click does.
class DrawnButtonAccessible : public QAccessibleWidget
{
public:
    // Any function may be left empty, and the adapter tests for that before calling. The
    // thumbnail, dock and clear buttons fill this struct by position, so the order of the members
    // matters.
    struct Behaviour
    {
        std::function<QString()> name;
        std::function<QString()> description;
        std::function<void(QAccessible::State&)> state;
        std::function<void()> press;
        // For a widget that is one of two kinds of control depending on where it stands.
        std::function<QAccessible::Role()> role;
    };

    DrawnButtonAccessible(QWidget* widget, QAccessible::Role role, Behaviour behaviour)
        : QAccessibleWidget(widget, role), m_behaviour(std::move(behaviour))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget itself wins, as it does for Qt's own controls.
        const QString own = QAccessibleWidget::text(t);
        // For a description the base class also falls back on the widget's tool tip, so a tool tip
        // takes precedence over the behaviour's description.
        if (!own.isEmpty())
            return own;
        if (t == QAccessible::Name && m_behaviour.name)
            return m_behaviour.name();
        if (t == QAccessible::Description && m_behaviour.description)
            return m_behaviour.description();
        return own;
    }

    QAccessible::Role role() const override
    {
        return m_behaviour.role ? m_behaviour.role() : QAccessibleWidget::role();
    }

    QAccessible::State state() const override
    {
        // The base class fills in the general flags such as disabled, invisible and focused; the
        // behaviour then adjusts that result.
        QAccessible::State st = QAccessibleWidget::state();
        if (m_behaviour.state)
            m_behaviour.state(st);
        return st;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction()) {
            // Without a press function the action ends here, since the base class does not know
            // it.
            if (m_behaviour.press)
                TWKAccessibility::actLater(widget(), m_behaviour.press);
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName == pressAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    Behaviour m_behaviour;
};

// The strip's AND/OR button shows the mode it is in, and a press switches to the other one; every
// other button of a strip is a tag's check box. The strip makes its mode button first and only
// then knows it as such, so which of the two a button is is asked each time.
QAccessibleInterface* tagButtonAccessible(TWTagButton* button)
{
    // Null when the button's parent is not a tag strip; the button then counts as a check box with
    // an empty name and no description from here.
    const auto strip = [button] { return qobject_cast<TWTagContainerView*>(button->parentWidget()); };
    const auto isModeButton = [button, strip] {
        const TWTagContainerView* container = strip();
        return container && container->modeButton() == button;
    };
    const auto isFilter = [strip] {
        const TWTagContainerView* container = strip();
        return container && container->isLibraryMode();
    };
    DrawnButtonAccessible::Behaviour behaviour;
    behaviour.role = [isModeButton] {
        return isModeButton() ? QAccessible::PushButton : QAccessible::CheckBox;
    };
    behaviour.name = [button, strip, isModeButton] {
        // Only the on state reads as AND; both other states read as OR.
        if (isModeButton())
            return button->state() == TWTagButtonCell::OnState ? QStringLiteral("AND") : QStringLiteral("OR");
        const TWTagContainerView* container = strip();
        return container ? container->tagNameOfButton(button) : QString();
    };
    behaviour.description = [button, isModeButton, isFilter] {
        // Tested before the filter case, because the mode button can stand in a filter strip too,
        // where its on state would otherwise be described as "entries with this tag".
        if (isModeButton())
            return TWTagContainerView::modeButtonHoverText();
        // In a filter strip each of the three states filters differently: say which.
        if (!isFilter())
            return QString();
        switch (button->state()) {
        case TWTagButtonCell::OnState:
            return QStringLiteral("entries with this tag");
        case TWTagButtonCell::OffState:
            return QStringLiteral("entries without this tag");
        default:
            return QStringLiteral("tag not used to filter");
        }
    };
    behaviour.state = [button, isModeButton, isFilter](QAccessible::State& st) {
        // Not made checkable: the mode button's name already tells its state.
        if (isModeButton())
            return;
        st.checkable = true;
        st.checked = button->state() == TWTagButtonCell::OnState;
        // The tag panel's buttons are only on or off; a filter strip's third state is mixed.
        st.checkStateMixed = button->state() == TWTagButtonCell::MixedState && isFilter();
    };
    behaviour.press = [button] { button->performClick(); };
    return new DrawnButtonAccessible(button, QAccessible::CheckBox, std::move(behaviour));
}

QAccessibleInterface* thumbnailAccessible(RolloverImageView* thumbnail)
{
    return new DrawnButtonAccessible(thumbnail, QAccessible::PushButton,
                                     {[thumbnail] { return thumbnail->fileName(); }, nullptr,
                                      [thumbnail](QAccessible::State& st) {
                                          // Checkable with a push button role makes this a toggle
                                          // button, whose checked flag follows isPressed().
                                          st.checkable = true;
                                          st.checked = thumbnail->isPressed();
                                      },
                                      [thumbnail] { thumbnail->mouseUp(); }, nullptr});
}

QAccessibleInterface* dockButtonAccessible(TWDockButton* button)
{
    return new DrawnButtonAccessible(button, QAccessible::PushButton,
                                     {[button] { return button->title(); }, nullptr, nullptr,
                                      [button] { button->performAction(); }, nullptr});
}

class LibraryViewAccessible;

// The journals pane's disclosure button, drawn in the library view's journals title bar.
class JournalsDisclosureAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // object() is null, so Qt cannot find this interface through an object; LibraryViewAccessible
    // creates and registers it. The QPointer turns null when the view is destroyed, which
    // isValid(), text() and rect() test for.
    explicit JournalsDisclosureAccessible(TWLibraryView* view) : m_view(view) {}

    bool isValid() const override { return m_view && m_view->journalsView(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!m_view)
            return {};
        if (t == QAccessible::Name)
            return m_view->journalsTitle();
        if (t == QAccessible::Description)
            return QStringLiteral("Shows or hides the journals list");
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!m_view)
            return {};
        const QRect frame = m_view->journalsButtonFrame();
        // Accessibility works in screen coordinates, the frame in the view's. With the view's
        // corner at (100, 50) on screen, a 16 by 16 frame at (4, 2) becomes (104, 52), still 16 by
        // 16.
        return QRect(m_view->mapToGlobal(frame.topLeft()), frame.size());
    }
    QAccessible::Role role() const override { return QAccessible::PushButton; }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.expandable = true;
        st.expanded = !m_view->journalsViewHidden();
        st.collapsed = m_view->journalsViewHidden();
        st.invisible = !m_view->isVisible();
        // The flag is one bit wide, and masking with Qt::TabFocus (1) gives 0 or 1: StrongFocus
        // (11) gives 1, ClickFocus (2) gives 0. The button has no focus of its own, so both focus
        // flags mirror the view's.
        st.focusable = m_view->focusPolicy() & Qt::TabFocus;
        st.focused = m_view->hasFocus();
        return st;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // With two base classes, the caller needs the address of the action part, which the cast
        // supplies; a plain "this" would point at the other base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& actionName) override
    {
        // Both action names toggle. The new value is worked out inside the function, from the
        // state when it runs and not when it was requested.
        if (isValid() && (actionName == pressAction() || actionName == toggleAction()))
            TWKAccessibility::actLater(
                m_view, [view = m_view] { view->setJournalsViewHidden(!view->journalsViewHidden()); });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("Space")}; }

private:
    QPointer<TWLibraryView> m_view;
};

// The library view with the disclosure button as its first child, before its child widgets.
class LibraryViewAccessible : public QAccessibleWidget
{
public:
    explicit LibraryViewAccessible(TWLibraryView* view) : QAccessibleWidget(view, QAccessible::Pane) {}

    ~LibraryViewAccessible() override
    {
        // Qt's cache owns the registered interface, so it is deleted by its id. An id of 0 means
        // it was never created.
        if (m_disclosureId)
            QAccessible::deleteAccessibleInterface(m_disclosureId);
    }

    // childCount(), child() and indexOfChild() must agree: the button takes index 0 and the child
    // widgets move up by one. With two child widgets the count is 3, and index 2 is the base
    // class's index 1.
    int childCount() const override { return QAccessibleWidget::childCount() + (hasDisclosure() ? 1 : 0); }

    QAccessibleInterface* child(int index) const override
    {
        if (!hasDisclosure())
            return QAccessibleWidget::child(index);
        return index == 0 ? disclosure() : QAccessibleWidget::child(index - 1);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!hasDisclosure())
            return QAccessibleWidget::indexOfChild(child);
        // Compares with the stored pointer, so that asking does not create the interface.
        if (child && child == m_disclosure)
            return 0;
        const int index = QAccessibleWidget::indexOfChild(child);
        // A result of -1 (not a child) must stay -1; adding one would turn it into the button's
        // index.
        return index < 0 ? index : index + 1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Tested first, because the button is only drawn and the base class would find no child
        // widget there.
        if (hasDisclosure() && disclosure()->rect().contains(x, y))
            return disclosure();
        return QAccessibleWidget::childAt(x, y);
    }

    QAccessibleInterface* focusChild() const override
    {
        // Focus on the view itself is reported as the button's, matching the button's focused
        // flag; a focused child widget is left to the base class.
        if (hasDisclosure() && widget()->hasFocus())
            return disclosure();
        return QAccessibleWidget::focusChild();
    }

private:
    TWLibraryView* view() const { return static_cast<TWLibraryView*>(widget()); }
    bool hasDisclosure() const { return view()->journalsView() != nullptr; }

    // Made on first use and then kept, so that indexOfChild() can recognise the pointer child()
    // handed out. Registration must happen once per interface and gives it to Qt's cache. The
    // fields are mutable because const queries get here.
    QAccessibleInterface* disclosure() const
    {
        if (!m_disclosure) {
            m_disclosure = new JournalsDisclosureAccessible(view());
            m_disclosureId = QAccessible::registerAccessibleInterface(m_disclosure);
        }
        return m_disclosure;
    }

    mutable QAccessibleInterface* m_disclosure = nullptr;
    mutable QAccessible::Id m_disclosureId = 0;
};

// The clear button Qt puts in a field with clearButtonEnabled shows only an image.
QAccessibleInterface* clearButtonAccessible(QToolButton* button)
{
    QAction* action = button->defaultAction();
    // Other icon buttons of a field have the same class, so the action's object name tells the
    // clear button apart. Null leaves the others to Qt's own handling.
    if (!action || action->objectName() != QLatin1String("_q_qlineeditclearaction"))
        return nullptr;
    return new DrawnButtonAccessible(
        button, QAccessible::PushButton,
        {[] { return QStringLiteral("Clear"); }, nullptr, nullptr, [button] { button->click(); }, nullptr});
}

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Qt asks once per class, from the object's own class up; only the exact classes answer.
    if (className == QLatin1String("TWTagButton"))
        return tagButtonAccessible(static_cast<TWTagButton*>(object));
    if (className == QLatin1String("RolloverImageView"))
        return thumbnailAccessible(static_cast<RolloverImageView*>(object));
    if (className == QLatin1String("TWDockButton"))
        return dockButtonAccessible(static_cast<TWDockButton*>(object));
    // This class is private to Qt, hence the match by name and the cast to its public base,
    // QToolButton.
    if (className == QLatin1String("QLineEditIconButton"))
        return clearButtonAccessible(static_cast<QToolButton*>(object));
    if (className == QLatin1String("TWLibraryView"))
        return new LibraryViewAccessible(static_cast<TWLibraryView*>(object));
    return nullptr;
}

} // namespace

void TWAccessibleFactory::install()
{
    // installFactory() returns nothing, so the comma supplies a value to initialise the static
    // with; that happens once, on the first call.
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
}
