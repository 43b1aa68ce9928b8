/*
 * Keeps the list of viewed entries in the user defaults, mirrors it in the history menu and steps
 * through it. The stored list is read again for each lookup, so the menu and the position
 * m_historyCounter must be kept in step with it. A shown entry goes to the front of list and menu
 * and sets the position to 0. A step or menu choice goes through goToHistoryItem, which has the
 * library manager show the stored path while recording is switched off. The menu has to be set
 * before awakeFromNib, which fills it.
 */
#include "TWLibraryHistoryManager.h"

#include "PFEntry.h"
#include "PlCommands.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWLibraryManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QMenu>

namespace {

const QString kDisplayName = QStringLiteral("displayName");
const QString kFullPath = QStringLiteral("fullPath");
const QString kPhonePrefix = QStringLiteral("__pfm_");

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

QVariantMap historyDictionary()
{
    return defaults().dictionaryForKey(TWAppDefaultsKeys::entriesHistory);
}

// The display name is the identity of an item: two packages whose names come out equal share one
// place in the list. Gives the first match, or -1.
int indexOfName(const QVariantList& items, const QString& name)
{
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).toMap().value(kDisplayName).toString() == name)
            return i;
    return -1;
}

// A title shown in a menu: an "&" of the user's text is a character, not a mnemonic.
QString menuTitle(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TWLibraryHistoryManager::TWLibraryHistoryManager(QObject* parent) : QObject(parent) {}

TWLibraryHistoryManager::~TWLibraryHistoryManager() = default;

TWLibraryManager* TWLibraryHistoryManager::libraryManager() const
{
    return m_libraryManager;
}

void TWLibraryHistoryManager::setLibraryManager(TWLibraryManager* manager)
{
    m_libraryManager = manager;
}

void TWLibraryHistoryManager::setNavigateButtons(QAbstractButton* back, QAbstractButton* forward)
{
    // The old buttons are disconnected first; the same button set twice would otherwise move two
    // steps with one click.
    for (QAbstractButton* old : {m_navigateBackButton.data(), m_navigateForwardButton.data()})
        if (old)
            disconnect(old, nullptr, this, nullptr);
    m_navigateBackButton = back;
    m_navigateForwardButton = forward;
    if (back)
        connect(back, &QAbstractButton::clicked, this, [this] { navigateOneStep(backTag); });
    if (forward)
        connect(forward, &QAbstractButton::clicked, this, [this] { navigateOneStep(forwardTag); });
}

void TWLibraryHistoryManager::setNavigateMenuItems(QAction* back, QAction* forward)
{
    m_navigateBackMenuItem = back;
    m_navigateForwardMenuItem = forward;
}

QString TWLibraryHistoryManager::displayNameForPath(const QString& packagePath)
{
    // For example "/lib/__pfm_Work/2024/3/15.ext" loses ".ext", keeps its last four parts and
    // becomes "Work 2024 3 15".
    QString path = QDir::cleanPath(packagePath);
    const int dot = int(path.lastIndexOf(QLatin1Char('.')));
    // A dot counts as the start of an extension only after the last slash, so a dot in a folder
    // name cuts nothing. With neither in the path both are -1 and the path stays whole.
    if (dot > path.lastIndexOf(QLatin1Char('/')))
        path.truncate(dot);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.mid(qMax(0, int(parts.size()) - 4)).join(QLatin1Char(' ')).remove(kPhonePrefix);
}

QVariantList TWLibraryHistoryManager::historyItems() const
{
    return historyDictionary().value(TWAppDefaultsKeys::historyItems).toList();
}

int TWLibraryHistoryManager::maxHistoryItems() const
{
    bool ok = false;
    const int maximum =
        historyDictionary().value(TWAppDefaultsKeys::numberOfHistoryItems).toString().toInt(&ok);
    // Text that is no number, zero and negative values all fall back to 10.
    return ok && maximum > 0 ? maximum : defaultMaximum;
}

void TWLibraryHistoryManager::writeHistory(const QVariantList& items) const
{
    // The whole dictionary is replaced, so the maximum has to be written along with the items or
    // it would be lost.
    defaults().setObject(
        QVariantMap{{TWAppDefaultsKeys::historyItems, items},
                    {TWAppDefaultsKeys::numberOfHistoryItems, QString::number(maxHistoryItems())}},
        TWAppDefaultsKeys::entriesHistory);
}

QList<QAction*> TWLibraryHistoryManager::historyMenuItems() const
{
    QList<QAction*> items;
    if (!m_historyMenu)
        return items;
    const QList<QAction*> all = m_historyMenu->actions();
    // A menu of 9 actions gives those at 3 to 6; with 5 or fewer there are none.
    for (int i = fixedItemsBefore; i < all.size() - fixedItemsAfter; ++i)
        items.append(all.at(i));
    return items;
}

// ---------------------------------------------------------------------------------------------
// Start

void TWLibraryHistoryManager::awakeFromNib()
{
    // "Entries History" is written with the first entry recorded: a launch that ends before the
    // window (a refused password, a missing folder) leaves the settings as they were.
    buildHistoryMenu();
    // The back and forward items are enabled as their buttons are.
    PlCommands::setReceiver(
        QStringLiteral("navigateOneStep:"), this,
        [this](QObject* sender) {
            auto* item = qobject_cast<QAction*>(sender);
            navigateOneStep(item ? PlCommands::tagOf(item) : backTag);
        },
        [this](QAction* item) {
            return PlCommands::tagOf(item) == backTag ? m_canStepBack : m_canStepForward;
        });
    PlCommands::setReceiver(QStringLiteral("clearRecentEntries:"), this,
                            [this](QObject*) { clearRecentEntries(); });
}

QAction* TWLibraryHistoryManager::makeHistoryMenuItem(const QString& displayName)
{
    auto* item = new QAction(menuTitle(displayName), m_historyMenu);
    // The raw name is kept as data because the shown text has its "&" doubled and would not match
    // the stored name.
    item->setData(displayName);
    connect(item, &QAction::triggered, this, [this, item] { chooseHistoryItem(item); });
    return item;
}

void TWLibraryHistoryManager::buildHistoryMenu()
{
    // No item is reached yet, so the first step back goes to index 0, the newest.
    m_historyCounter = -1;
    if (!m_historyMenu)
        return;
    for (QAction* old : historyMenuItems()) {
        m_historyMenu->removeAction(old);
        old->deleteLater();
    }
    const QVariantList items = historyItems();
    for (int i = 0; i < items.size(); ++i) {
        const QList<QAction*> all = m_historyMenu->actions();
        // Past the end this is null and insertAction appends. Otherwise each item lands before the
        // trailing fixed ones, in list order.
        QAction* before = all.value(fixedItemsBefore + i);
        m_historyMenu->insertAction(before,
                                    makeHistoryMenuItem(items.at(i).toMap().value(kDisplayName).toString()));
    }
}

// ---------------------------------------------------------------------------------------------
// Recording

void TWLibraryHistoryManager::updateHistoryWithEntry(const std::shared_ptr<PFEntry>& entry)
{
    if (m_selectionIsFromHistory || !entry)
        return;
    m_historyCounter = 0;
    addNewHistoryItem(entry->packagePath());
}

void TWLibraryHistoryManager::addNewHistoryItem(const QString& packagePath)
{
    const QString name = displayNameForPath(packagePath);
    QVariantList items = historyItems();
    const int old = indexOfName(items, name);
    // An entry seen before moves to the top instead of standing twice, and the list does not grow.
    if (old >= 0)
        items.removeAt(old);
    items.prepend(QVariantMap{{kDisplayName, name}, {kFullPath, packagePath}});
    if (m_historyMenu) {
        for (QAction* item : historyMenuItems())
            if (item->data().toString() == name) {
                m_historyMenu->removeAction(item);
                item->deleteLater();
            }
        m_historyMenu->insertAction(m_historyMenu->actions().value(fixedItemsBefore),
                                    makeHistoryMenuItem(name));
    }
    // One item goes per addition, also when the maximum was lowered by more.
    if (items.size() > maxHistoryItems()) {
        items.removeLast();
        const QList<QAction*> shown = historyMenuItems();
        if (!shown.isEmpty()) {
            m_historyMenu->removeAction(shown.constLast());
            shown.constLast()->deleteLater();
        }
    }
    writeHistory(items);
    setupNavControls();
}

void TWLibraryHistoryManager::clearRecentEntries()
{
    if (m_historyMenu)
        for (QAction* item : historyMenuItems()) {
            m_historyMenu->removeAction(item);
            item->deleteLater();
        }
    writeHistory({});
    m_historyCounter = -1;
    setupNavControls();
}

// ---------------------------------------------------------------------------------------------
// Moving

void TWLibraryHistoryManager::setupNavControls()
{
    const bool forward = m_historyCounter >= 1;
    // With 3 items, position 0 allows back but not forward, and position 2 the reverse. At -1 back
    // is possible as soon as there is one item.
    const bool back = m_historyCounter + 1 < historyItems().size();
    m_canStepForward = forward;
    m_canStepBack = back;
    if (m_navigateForwardButton)
        m_navigateForwardButton->setEnabled(forward);
    if (m_navigateBackButton)
        m_navigateBackButton->setEnabled(back);
    if (m_navigateForwardMenuItem)
        m_navigateForwardMenuItem->setEnabled(forward);
    if (m_navigateBackMenuItem)
        m_navigateBackMenuItem->setEnabled(back);
}

void TWLibraryHistoryManager::navigateOneStep(int tag)
{
    // Older items have higher indexes, so back adds one. Any tag other than backTag counts as
    // forward.
    const int position = m_historyCounter + (tag == backTag ? 1 : -1);
    const QVariantList items = historyItems();
    if (position < 0 || position >= items.size())
        return;
    if (goToHistoryItem(items.at(position).toMap().value(kDisplayName).toString()))
        m_historyCounter = position;
    setupNavControls();
}

void TWLibraryHistoryManager::chooseHistoryItem(QAction* item)
{
    if (!item)
        return;
    const QString name = item->data().toString();
    // The place is looked up in the stored list by name, not taken from the menu.
    const int position = indexOfName(historyItems(), name);
    if (position >= 0 && goToHistoryItem(name))
        m_historyCounter = position;
    setupNavControls();
}

bool TWLibraryHistoryManager::goToHistoryItem(const QString& displayName)
{
    const QVariantList items = historyItems();
    const int index = indexOfName(items, displayName);
    // A name not in the list, or no library manager, shows nothing but still lets the position
    // move.
    if (index < 0 || !m_libraryManager)
        return true;
    // Showing the entry reports back to updateHistoryWithEntry. Without this flag the jump would
    // put the item on top and set the position to 0.
    m_selectionIsFromHistory = true;
    const TWLibraryManager::EntrySelection selection =
        m_libraryManager->showEntryAtPath(items.at(index).toMap().value(kFullPath).toString());
    m_selectionIsFromHistory = false;
    // An entry or journal that is gone (or stayed locked) is passed: the next step goes beyond it.
    return selection != TWLibraryManager::EntrySelection::SaveRefused;
}
