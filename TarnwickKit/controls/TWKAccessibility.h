#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>

class QKeyEvent;
class QObject;
class QPainter;
class QRectF;
class QWidget;

// What a screen reader finds in the kit's controls that draw their parts themselves. Qt sees
// such a control as one plain widget; the kit's factory (installed with the kit's window
// classes) gives the session tab strip, the segmented control, the month calendar and the
// image-only buttons interfaces of their own, whose parts (tabs and their close buttons,
// segments, days) are children with a name, a role, a state and the actions a click has.
namespace TWKAccessibility {

// The kit's interface factory for QAccessible::installFactory: an interface for the kit's
// custom-drawn controls, nullptr for every other class.
QAccessibleInterface* factory(const QString& className, QObject* object);

// The ring around a control, or the part of it, that has the keyboard focus: 2 points wide inside
// `rect`, with rounded corners, in the palette's highlight colour. For the kit's controls and
// the application's hand-drawn ones alike.
void drawFocusRing(QPainter& painter, const QRectF& rect, const QWidget* widget, qreal radius = 3);

// A key that presses a focused button-like control: Space, Return or Enter, not repeated.
bool isPressKey(const QKeyEvent* event);

// A key that opens a focused menu button's menu: a press key or the down arrow, without modifiers
// (the keypad's allowed).
bool isMenuOpeningKey(const QKeyEvent* event);

// The step of a left (-1) or right (1) arrow without modifiers (the keypad's allowed) that moves
// a strip's selection; 0 for any other key.
int horizontalArrowStep(const QKeyEvent* event);

// Tells assistive technology that the control's current part (its selected tab or segment, its
// keyboard's day) changed: that part's selection changed, and it has the focus when the control
// has it. Nothing while no screen reader listens (QAccessible::isActive()) or the control is
// hidden.
void notifyCurrentPart(QWidget* control);

// Runs an action an assistive technology asked of the control from the event loop, once the
// request has been answered: it may open a modal alert, and the screen reader waits for the answer
// meanwhile. Nothing runs if by then the control is gone, disabled or hidden, or a modal window
// blocks its window (a click would not reach it either).
void actLater(QWidget* control, std::function<void()> action);

// The name of an image-only button: its accessible name, else its tool tip.
QString imageButtonName(const QWidget* button);

} // namespace TWKAccessibility

// A control whose parts are drawn, not widgets. Each part has a key that stays the same while
// the control lives (a tab's index, a day's place in the grid); the part's interface reads the
// control each time it is asked, so a rebuilt control never leaves it pointing at a deleted
// cell. The parts' interfaces are registered with QAccessible once and deleted with this one,
// which Qt deletes when the control goes. Subclasses say which parts there are and what they
// are; the control's own child widgets follow its parts among its children.
class TWKAccessibleControl : public QAccessibleWidget
{
public:
    TWKAccessibleControl(QWidget* control, QAccessible::Role role);
    ~TWKAccessibleControl() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

    // The interface of a part, made and registered the first time it is asked for.
    QAccessibleInterface* part(int key) const;

    // The parts that are children of the control, in order.
    virtual QList<int> topParts() const = 0;
    // The parts inside a part (a tab's close button); the part a part lies in, -1 for the control.
    virtual QList<int> partChildren(int key) const;
    virtual int partParent(int key) const;
    // False once the part is gone (a tab closed, a segment count lowered).
    virtual bool partIsValid(int key) const = 0;
    virtual QAccessible::Role partRole(int key) const = 0;
    virtual QString partText(int key, QAccessible::Text text) const = 0;
    // The part's own state; the control's visibility and focus are added to it.
    virtual QAccessible::State partState(int key) const = 0;
    // In the control's coordinates.
    virtual QRect partRect(int key) const = 0;
    virtual QStringList partActions(int key) const = 0;
    virtual void doPartAction(int key, const QString& action) = 0;
    // The part that has the keyboard focus while the control has it; -1 for none.
    virtual int focusedPart() const { return -1; }

    QWidget* control() const { return widget(); }

private:
    mutable QHash<int, QAccessible::Id> m_partIds;
};
