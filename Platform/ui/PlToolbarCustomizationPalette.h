#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

class PlToolbar;
class QListWidget;
class QPushButton;

// The palette that customises a toolbar: the items that may be on it (with the standard spaces
// and the separator), the toolbar's items in order, and buttons that add the chosen item after
// the chosen toolbar item (or at the end), remove one, move one left or right, and put back the
// default set. A double click on an item adds it; Delete removes the chosen toolbar item. Every
// change goes to the toolbar at once (and is saved there). The palette is window-modal on the
// toolbar's window and deletes itself when closed ("Done").
class PlToolbarCustomizationPalette : public QDialog
{
    Q_OBJECT

public:
    explicit PlToolbarCustomizationPalette(PlToolbar* toolbar);
    ~PlToolbarCustomizationPalette() override;

    PlToolbar* toolbar() const { return m_toolbar; }
    // The identifiers in the palette, in the delegate's order.
    QStringList paletteIdentifiers() const;
    // Whether the palette's item may be added now (a non-standard item already on the toolbar
    // may not).
    bool canAdd(const QString& identifier) const;

    QListWidget* paletteList() const { return m_paletteList; }
    QListWidget* toolbarList() const { return m_toolbarList; }

    // What the buttons do.
    void addChosenItem();
    void removeChosenItem();
    void moveChosenItem(int offset);
    void useDefaultSet();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reload();
    void updateButtons();

    QPointer<PlToolbar> m_toolbar;
    QListWidget* m_paletteList = nullptr;
    QListWidget* m_toolbarList = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_moveLeftButton = nullptr;
    QPushButton* m_moveRightButton = nullptr;
};
