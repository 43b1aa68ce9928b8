#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

// A search field that remembers the user's recent searches. Its magnifier button pops up a menu
// built from a template menu, whose items are placed by their "tag" property (an integer):
//   1000  the title above the recent searches (shown only when there are some),
//   1001  stands for the recent searches, one item per search (shown only when there are some),
//   1002  clears the recent searches (shown only when there are some),
//   1003  says that there are none (shown only when there are none),
// every other item appears as it is. An item's "indentationLevel" property indents its title.
// With an autosave name the recent searches are kept in the user defaults under that name.
class PlSearchField : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int RecentsTitleMenuItemTag = 1000;
    static constexpr int RecentsMenuItemTag = 1001;
    static constexpr int ClearRecentsMenuItemTag = 1002;
    static constexpr int NoRecentsMenuItemTag = 1003;

    explicit PlSearchField(QWidget* parent = nullptr);

    QString recentsAutosaveName() const { return m_recentsAutosaveName; }
    // From now on every change of the recent searches is stored under the name; an empty name
    // stops that. Reads nothing: callers set the stored searches with setRecentSearches().
    void setRecentsAutosaveName(const QString& name);

    QStringList recentSearches() const { return m_recentSearches; }
    // Keeps at most maximumRecents() of them, most recent first, without repeats.
    void setRecentSearches(const QStringList& searches);
    int maximumRecents() const { return m_maximumRecents; }
    void setMaximumRecents(int maximum);

    QMenu* searchMenuTemplate() const;
    void setSearchMenuTemplate(QMenu* menu);

    // The menu the magnifier shows now, as a new menu owned by `parent`; nothing without a
    // template.
    QMenu* makeSearchMenu(QWidget* parent) const;

    // Adds the text at the front of the recent searches (Return does this before searching).
    void recordSearch(const QString& text);

    static int tagOfAction(const QAction* action);

signals:
    // Return was pressed with text in the field, or a recent search was chosen from the menu.
    void searchRequested(const QString& text);

private:
    void showSearchMenu();

    QString m_recentsAutosaveName;
    QStringList m_recentSearches;
    int m_maximumRecents = 10;
    QPointer<QMenu> m_searchMenuTemplate;
    QAction* m_menuButton = nullptr;
};
