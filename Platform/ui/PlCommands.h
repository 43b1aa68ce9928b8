#pragma once

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;

// Menu commands by action. A menu item names the command it sends, its action ("print:"), in the
// dynamic property "action" (in its window description, or set in code), and may carry a tag in
// the property "tag". The object that carries an action out registers itself as the action's
// receiver, with the function that does the work and, when it has rules, the function that says
// whether the item may be used now. A single item may instead have a target of its own, which
// wins over the action's receiver while it lives.
//
// Qt enables nothing by itself. Every installed menu is validated just before it opens, and the
// owner of the rules calls validate() whenever one of their inputs changes, so that a shortcut
// never runs a disabled command; send() checks once more before it runs one. An item whose action
// has no receiver (not built yet, or gone) is disabled, and sending it does nothing and logs one
// line. Items without an action are left alone. Main thread only.
namespace PlCommands {

// The sender is the menu item, or whatever else sends the action (a toolbar button).
using Perform = std::function<void(QObject* sender)>;
using Validate = std::function<bool(QAction* item)>;

QString actionOf(const QAction* item);
void setAction(QAction* item, const QString& action);
int tagOf(const QAction* item); // 0 when the item has none
void setTag(QAction* item, int tag);

// The receiver of every item that sends `action`, for as long as `receiver` lives; registering
// again replaces it. `validate` may be empty: the item is then enabled whenever it has a receiver.
void setReceiver(const QString& action, QObject* receiver, Perform perform, Validate validate = {});
// Forgets the action's receiver when it is `receiver`.
void removeReceiver(const QString& action, const QObject* receiver);
// One item's own target; a null target takes it away. The item is validated at once.
void setTarget(QAction* item, QObject* target, Perform perform, Validate validate = {});
QObject* targetOf(const QAction* item);
// The object the item's action would go to now: its own target, else the action's receiver.
QObject* receiverFor(const QAction* item);

// Whether anything carries out the action now, and carrying it out for another sender (a
// toolbar button, which has rules of its own): false, with nothing done, without a receiver.
bool hasReceiver(const QString& action);
bool perform(const QString& action, QObject* sender);

// Whether the item may be used now (its receiver exists and allows it).
bool isValid(QAction* item);
// Sends the item's action; false, and nothing done, when it is not valid now.
bool send(QAction* item);

// Makes every item of the menu bar (and of its submenus, now and later) send its action when
// triggered, and validates each menu just before it opens. Installing twice does nothing more.
void install(QMenuBar* menuBar);
void install(QMenu* menu);
void install(QAction* item);

// Makes the shortcuts of the menu bar's items (those of its submenus, now) work in another window
// of the application too, as they do in the menu bar's window: the items are added to that
// window, so a shortcut still needs its window active (never behind a modal window or a sheet)
// and the item enabled.
void addShortcutsToWindow(QMenuBar* menuBar, QWidget* window);

// Enables or disables every item with an action in the menu and its submenus.
void validate(QMenu* menu);
void validate(QMenuBar* menuBar);

} // namespace PlCommands
