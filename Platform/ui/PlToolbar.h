#pragma once

#include "PlDelegatePointer.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QVariantMap>

#include <functional>

class PlToolbar;
class PlToolbarCustomizationPalette;
class QAction;

// One item of a toolbar: a button with an image that runs a handler, or a view (a search field,
// a pair of arrows) shown at a fixed size. The toolbar's delegate makes the items.
class PlToolbarItem : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(PlToolbarItem* sender)>;

    explicit PlToolbarItem(const QString& itemIdentifier, QObject* parent = nullptr);
    ~PlToolbarItem() override;

    QString itemIdentifier() const { return m_identifier; }
    QString label() const { return m_label; }
    void setLabel(const QString& label);
    // The name in the customisation palette; the label when none is set.
    QString paletteLabel() const { return m_paletteLabel.isEmpty() ? m_label : m_paletteLabel; }
    void setPaletteLabel(const QString& label) { m_paletteLabel = label; }
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip);
    QIcon image() const { return m_image; }
    void setImage(const QIcon& image);

    // A view item shows this widget instead of a button. It is not owned: the toolbar borrows it
    // while the item is on the toolbar and gives it back to its own parent, hidden, afterwards.
    QWidget* view() const { return m_view; }
    void setView(QWidget* view);
    QSize minSize() const { return m_minSize; }
    void setMinSize(const QSize& size) { m_minSize = size; }
    QSize maxSize() const { return m_maxSize; }
    void setMaxSize(const QSize& size) { m_maxSize = size; }

    // The command the button sends ("runNewEntry:"): what validation looks at.
    QString action() const { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    // Runs when the button is pressed (the target's action). A button without one is disabled.
    bool hasHandler() const { return bool(m_handler); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Presses the button: runs the handler when the item is enabled; false otherwise.
    bool performAction();

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The QAction that stands for the item on its toolbar (made by the toolbar).
    QAction* qAction() const { return m_qAction; }
    PlToolbar* toolbar() const { return m_toolbar; }

private:
    friend class PlToolbar;
    void updateAction();

    QString m_identifier;
    QString m_label;
    QString m_paletteLabel;
    QString m_toolTip;
    QIcon m_image;
    QPointer<QWidget> m_view;
    QSize m_minSize;
    QSize m_maxSize;
    QString m_action;
    Handler m_handler;
    bool m_enabled = true;
    QPointer<QAction> m_qAction;
    QPointer<PlToolbar> m_toolbar;
};

// Makes the toolbar's items and says which may be on it.
class PlToolbarDelegate
{
public:
    virtual ~PlToolbarDelegate() = default;
    // A new item for the identifier, or nullptr. `willBeInserted` is false for the palette's
    // copies. The toolbar takes ownership.
    virtual PlToolbarItem* toolbarItemForItemIdentifier(PlToolbar* toolbar, const QString& identifier,
                                                        bool willBeInserted) = 0;
    // Every identifier the user may put on the toolbar, in the palette's order.
    virtual QStringList toolbarAllowedItemIdentifiers(PlToolbar* toolbar) = 0;
    // The items of a new toolbar and of "Use Default Set".
    virtual QStringList toolbarDefaultItemIdentifiers(PlToolbar* toolbar) = 0;
    // Whether a button may be pressed now; asked by validateVisibleItems().
    virtual bool validateToolbarItem(PlToolbarItem* item) { return true; }
};

// A window's toolbar whose items come from a delegate by identifier. The user may add, remove
// and reorder the items in a customisation palette ("Customize Toolbar..." in the toolbar's
// context menu, or runCustomizationPalette()), and the toolbar keeps its configuration in the
// user defaults under its identifier: the key "NSToolbar Configuration <identifier>", a
// dictionary whose "TB Item Identifiers" is the array of item identifiers in order. A stored
// configuration that is not of that form gives the default set; an identifier the delegate no
// longer allows is dropped.
//
// The three standard items may appear any number of times; every other item at most once.
class PlToolbar : public QToolBar
{
    Q_OBJECT

public:
    static const QString flexibleSpaceItemIdentifier; // "PlToolbarFlexibleSpaceItem"
    static const QString spaceItemIdentifier;         // "PlToolbarSpaceItem"
    static const QString separatorItemIdentifier;     // "PlToolbarSeparatorItem"
    static bool isStandardItemIdentifier(const QString& identifier);
    // The standard items' names in the palette.
    static QString standardItemLabel(const QString& identifier);

    enum class DisplayMode
    {
        Default,
        IconAndLabel,
        IconOnly,
        LabelOnly
    };
    enum class SizeMode
    {
        Default,
        Regular,
        Small
    };

    explicit PlToolbar(const QString& identifier, QWidget* parent = nullptr);
    ~PlToolbar() override;

    QString identifier() const { return m_identifier; }

    PlToolbarDelegate* delegate() const { return m_delegate; }
    // Builds the items: the stored configuration when the toolbar autosaves it, else the default
    // set.
    void setDelegate(PlToolbarDelegate* delegate);

    DisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(DisplayMode mode);
    SizeMode sizeMode() const { return m_sizeMode; }
    void setSizeMode(SizeMode mode);
    bool allowsUserCustomization() const { return m_allowsUserCustomization; }
    void setAllowsUserCustomization(bool allows) { m_allowsUserCustomization = allows; }
    bool autosavesConfiguration() const { return m_autosavesConfiguration; }
    // Turning it on takes the stored configuration at once, when there is a usable one.
    void setAutosavesConfiguration(bool autosaves);
    bool showsBaselineSeparator() const { return m_showsBaselineSeparator; }
    void setShowsBaselineSeparator(bool shows);

    QList<PlToolbarItem*> items() const { return m_items; }
    QStringList itemIdentifiers() const;
    PlToolbarItem* itemWithIdentifier(const QString& identifier) const;

    // Changes of the item list; each one is saved when the toolbar autosaves. An identifier that
    // is not allowed, or a second copy of a non-standard item, is refused (false).
    bool insertItemWithItemIdentifier(const QString& identifier, int index);
    bool removeItemAtIndex(int index);
    bool moveItem(int from, int to);
    void setItemIdentifiers(const QStringList& identifiers);
    void useDefaultSet();

    // The configuration as stored; and applied from a stored form: false, with nothing changed,
    // when it is not a dictionary with an array of strings.
    QVariantMap configurationDictionary() const;
    bool setConfigurationFromDictionary(const QVariantMap& configuration);
    static QString configurationKey(const QString& identifier);

    // Asks the delegate about every button and enables or disables it.
    void validateVisibleItems();

    // Opens the customisation palette beside the window (or raises it when it is open).
    void runCustomizationPalette();
    PlToolbarCustomizationPalette* customizationPalette() const;
    bool customizationPaletteIsRunning() const { return customizationPalette() != nullptr; }

signals:
    void itemsChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class PlToolbarCustomizationPalette;
    bool canInsert(const QString& identifier) const;
    // A new item for the identifier: a standard item, or the delegate's; not yet the toolbar's.
    PlToolbarItem* newItem(const QString& identifier, bool willBeInserted);
    // newItem(), owned by the toolbar; a missing item is logged.
    PlToolbarItem* makeItem(const QString& identifier, bool willBeInserted);
    void rebuildActions();
    void saveConfiguration();
    void changed();

    QString m_identifier;
    PlDelegatePointer<PlToolbarDelegate> m_delegate;
    DisplayMode m_displayMode = DisplayMode::Default;
    SizeMode m_sizeMode = SizeMode::Default;
    bool m_allowsUserCustomization = false;
    bool m_autosavesConfiguration = false;
    bool m_showsBaselineSeparator = true;
    QList<PlToolbarItem*> m_items;
    QPointer<PlToolbarCustomizationPalette> m_palette;
};
