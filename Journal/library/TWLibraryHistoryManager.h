#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>

class PFEntry;
class QAbstractButton;
class QAction;
class QMenu;
class TWLibraryManager;

// The entries the user has looked at, newest first, kept in "Entries History" across restarts:
// shown in the history menu (three fixed items before them, two after), and stepped through with
// the back (older) and forward (newer) buttons and menu items. An item is opened through the
// hub's showEntryAtPath, which saves first; a jump through the history does not reorder it.
//
// The position is the index of the item the history reached (0 the newest, -1 none). Every step
// and every choice moves it, also to an item whose entry or journal is gone (the item stays, and
// the next step goes beyond it); only a refused save leaves it, and a step past either end does
// nothing. Choosing an item from the menu and clearing the list set the buttons up at once, and
// the menu items follow their buttons.
class TWLibraryHistoryManager : public QObject
{
    Q_OBJECT

public:
    // The menu items' and buttons' tags of the two steps.
    static constexpr int backTag = 101;
    static constexpr int forwardTag = 102;
    // The fixed items of the history menu before and after the history items.
    static constexpr int fixedItemsBefore = 3;
    static constexpr int fixedItemsAfter = 2;
    // The maximum while "Number of History Items" holds none.
    static constexpr int defaultMaximum = 10;

    explicit TWLibraryHistoryManager(QObject* parent = nullptr);
    ~TWLibraryHistoryManager() override;

    // Outlets.
    QMenu* historyMenu() const { return m_historyMenu; }
    void setHistoryMenu(QMenu* menu) { m_historyMenu = menu; }
    void setNavigateButtons(QAbstractButton* back, QAbstractButton* forward);
    QAbstractButton* navigateBackButton() const { return m_navigateBackButton; }
    QAbstractButton* navigateForwardButton() const { return m_navigateForwardButton; }
    void setNavigateMenuItems(QAction* back, QAction* forward);
    QAction* navigateBackMenuItem() const { return m_navigateBackMenuItem; }
    QAction* navigateForwardMenuItem() const { return m_navigateForwardMenuItem; }
    TWLibraryManager* libraryManager() const;
    void setLibraryManager(TWLibraryManager* manager);

    // Builds the menu from "Entries History" and registers the history's commands.
    void awakeFromNib();

    // An entry was shown by the library (not by the history itself): it goes on top.
    virtual void updateHistoryWithEntry(const std::shared_ptr<PFEntry>& entry);
    // Empties the list, keeping the maximum.
    void clearRecentEntries();
    // backTag steps to the older item, forwardTag to the newer one.
    void navigateOneStep(int tag);
    // A history item of the menu was chosen.
    void chooseHistoryItem(QAction* item);

    int historyCounter() const { return m_historyCounter; }
    bool canStepBack() const { return m_canStepBack; }
    bool canStepForward() const { return m_canStepForward; }
    // {"displayName", "fullPath"} maps, newest first.
    QVariantList historyItems() const;
    int maxHistoryItems() const;
    // The history items of the menu, in menu order.
    QList<QAction*> historyMenuItems() const;

    // The name an entry package goes by in the history: its journal folder (without "__pfm_"),
    // year, month and day parts joined with spaces.
    static QString displayNameForPath(const QString& packagePath);

private:
    void setupNavControls();
    // Whether the position may move: false only when the save check said no.
    bool goToHistoryItem(const QString& displayName);
    void addNewHistoryItem(const QString& packagePath);
    void buildHistoryMenu();
    QAction* makeHistoryMenuItem(const QString& displayName);
    void writeHistory(const QVariantList& items) const;

    QPointer<QMenu> m_historyMenu;
    QPointer<QAbstractButton> m_navigateBackButton;
    QPointer<QAbstractButton> m_navigateForwardButton;
    QPointer<QAction> m_navigateBackMenuItem;
    QPointer<QAction> m_navigateForwardMenuItem;
    QPointer<TWLibraryManager> m_libraryManager;
    int m_historyCounter = -1;
    bool m_selectionIsFromHistory = false;
    // Whether a step back or forward can be made; the buttons and items show it. Off until the
    // first entry is recorded.
    bool m_canStepBack = false;
    bool m_canStepForward = false;
};
