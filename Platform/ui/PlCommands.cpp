/*
 * Routes a menu item's action name to the function that carries it out. Receivers sit in one table
 * keyed by action name, and an item's own target hangs on the item as a child object. liveReceiver
 * looks at the target first and then at the table; validating and sending both go through it.
 * install() connects an item's triggered signal to send(), which asks the rules again before it
 * runs the work.
 */
#include "PlCommands.h"

#include "PlLog.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

const char kActionProperty[] = "action";
const char kTagProperty[] = "tag";
// Marks items and menus that are already installed, so that a second install() does not connect
// them again and run a command twice per click.
const char kInstalledProperty[] = "plCommandsInstalled";

struct Receiver
{
    QPointer<QObject> object;
    PlCommands::Perform perform;
    PlCommands::Validate validate;
};

QHash<QString, Receiver>& receivers()
{
    static QHash<QString, Receiver> table;
    return table;
}

// An item's own target, kept as a child of the item so it goes with it.
class ItemTarget : public QObject
{
public:
    ItemTarget(QAction* item, QObject* target, PlCommands::Perform perform, PlCommands::Validate validate)
        : QObject(item), receiver{target, std::move(perform), std::move(validate)}
    {
        setObjectName(QStringLiteral("plCommandTarget"));
    }
    Receiver receiver;
};

ItemTarget* itemTargetOf(const QAction* item)
{
    for (QObject* child : item->children()) {
        // ItemTarget has no Q_OBJECT macro, so qobject_cast could not tell it apart and
        // dynamic_cast is used.
        if (auto* target = dynamic_cast<ItemTarget*>(child))
            return target;
    }
    return nullptr;
}

// The receiver an item's action goes to now, or nothing.
const Receiver* liveReceiver(const QAction* item)
{
    // The result points into the target or the table, so it holds only until either changes. A
    // target whose object has been destroyed is passed over in favour of the action's receiver.
    if (const ItemTarget* target = itemTargetOf(item); target && target->receiver.object)
        return &target->receiver;
    const auto it = receivers().constFind(PlCommands::actionOf(item));
    if (it != receivers().constEnd() && it->object)
        return &*it;
    return nullptr;
}

} // namespace

namespace PlCommands {

QString actionOf(const QAction* item)
{
    return item ? item->property(kActionProperty).toString() : QString();
}

void setAction(QAction* item, const QString& action)
{
    if (item)
        item->setProperty(kActionProperty, action);
}

int tagOf(const QAction* item)
{
    return item ? item->property(kTagProperty).toInt() : 0;
}

void setTag(QAction* item, int tag)
{
    if (item)
        item->setProperty(kTagProperty, tag);
}

void setReceiver(const QString& action, QObject* receiver, Perform perform, Validate validate)
{
    // An entry under the empty name would be found for every item without an action, since
    // actionOf() gives an empty string for those.
    if (action.isEmpty() || !receiver || !perform)
        return;
    receivers().insert(action, Receiver{receiver, std::move(perform), std::move(validate)});
}

void removeReceiver(const QString& action, const QObject* receiver)
{
    const auto it = receivers().find(action);
    // A newer receiver under the same name stays: an object that leaves late takes away only its
    // own entry, or one whose object is already destroyed.
    if (it != receivers().end() && (!it->object || it->object == receiver))
        receivers().erase(it);
}

void setTarget(QAction* item, QObject* target, Perform perform, Validate validate)
{
    if (!item)
        return;
    // An item has at most one target. With a null target or no function the old one is just
    // removed, and the item falls back to the action's receiver.
    delete itemTargetOf(item);
    if (target && perform)
        new ItemTarget(item, target, std::move(perform), std::move(validate));
    if (!actionOf(item).isEmpty())
        item->setEnabled(isValid(item));
}

QObject* targetOf(const QAction* item)
{
    const ItemTarget* target = item ? itemTargetOf(item) : nullptr;
    return target ? target->receiver.object.data() : nullptr;
}

QObject* receiverFor(const QAction* item)
{
    const Receiver* receiver = item ? liveReceiver(item) : nullptr;
    return receiver ? receiver->object.data() : nullptr;
}

bool hasReceiver(const QString& action)
{
    const auto it = receivers().constFind(action);
    return it != receivers().constEnd() && it->object;
}

bool perform(const QString& action, QObject* sender)
{
    const auto it = receivers().constFind(action);
    if (it == receivers().constEnd() || !it->object)
        return false;
    // Copied, since the work may change the table while it runs. Unlike send(), this asks no
    // validate function.
    const Receiver chosen = *it;
    chosen.perform(sender);
    return true;
}

bool isValid(QAction* item)
{
    if (!item)
        return false;
    const Receiver* receiver = liveReceiver(item);
    if (!receiver)
        return false;
    return !receiver->validate || receiver->validate(item);
}

bool send(QAction* item)
{
    if (!item)
        return false;
    const Receiver* receiver = liveReceiver(item);
    if (!receiver) {
        PlLog::log(QStringLiteral("The menu item \"%1\" sends %2, which nothing carries out")
                       .arg(item->text(), actionOf(item)));
        item->setEnabled(false);
        return false;
    }
    // Copied: the work may replace or remove the receiver.
    const Receiver chosen = *receiver;
    // The rules may have changed since the last validation, so an item that still looks enabled is
    // refused and disabled here.
    if (chosen.validate && !chosen.validate(item)) {
        item->setEnabled(false);
        return false;
    }
    chosen.perform(item);
    return true;
}

void install(QAction* item)
{
    if (!item || item->property(kInstalledProperty).toBool())
        return;
    // Marked before the check for an action, so the action name has to be set before the item is
    // installed.
    item->setProperty(kInstalledProperty, true);
    if (QMenu* submenu = item->menu()) {
        install(submenu);
        return;
    }
    if (actionOf(item).isEmpty())
        return;
    // The item is also the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(item, &QAction::triggered, item, [item] { send(item); });
    item->setEnabled(isValid(item));
}

void install(QMenu* menu)
{
    if (!menu || menu->property(kInstalledProperty).toBool())
        return;
    menu->setProperty(kInstalledProperty, true);
    // Items added later are installed when the menu next opens.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* item : menu->actions())
            install(item);
        validate(menu);
    });
    for (QAction* item : menu->actions())
        install(item);
}

void install(QMenuBar* menuBar)
{
    if (!menuBar)
        return;
    // The bar itself carries no mark: calling this again installs the menus added since, while the
    // marked ones are skipped.
    for (QAction* item : menuBar->actions())
        install(item);
}

namespace {

void collectItems(const QList<QAction*>& actions, QList<QAction*>& items)
{
    for (QAction* item : actions) {
        if (QMenu* submenu = item->menu())
            collectItems(submenu->actions(), items);
        else if (!item->isSeparator())
            items.append(item);
    }
}

} // namespace

void addShortcutsToWindow(QMenuBar* menuBar, QWidget* window)
{
    if (!menuBar || !window)
        return;
    QList<QAction*> items;
    collectItems(menuBar->actions(), items);
    // The list holds the items as they are now. After adding some, call this again; those already
    // in the window are passed over.
    for (QAction* item : std::as_const(items)) {
        if (!window->actions().contains(item))
            window->addAction(item);
    }
}

void validate(QMenu* menu)
{
    if (!menu)
        return;
    for (QAction* item : menu->actions()) {
        if (QMenu* submenu = item->menu())
            validate(submenu);
        else if (!actionOf(item).isEmpty())
            item->setEnabled(isValid(item));
    }
}

void validate(QMenuBar* menuBar)
{
    if (!menuBar)
        return;
    for (QAction* item : menuBar->actions()) {
        if (QMenu* submenu = item->menu())
            validate(submenu);
    }
}

} // namespace PlCommands
