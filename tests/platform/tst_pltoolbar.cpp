/*
 * Tests a toolbar from its first set of items to its customization palette, with a delegate that
 * makes the items and notes which were pressed. The toolbar fills itself when it gets its
 * delegate, so autosaving has to be turned on before that for a stored configuration to be read.
 * All toolbars here use one identifier and so one entry in the standard defaults. That entry is
 * cleared before each test, and within a test it is what carries a configuration from one toolbar
 * to the next.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlToolbar.h"
#include "PlToolbarCustomizationPalette.h"
#include "PlUserDefaults.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>

namespace {

const QString kIdentifier = QStringLiteral("Test Toolbar");
const QString kFlex = PlToolbar::flexibleSpaceItemIdentifier;
const QString kSeparator = PlToolbar::separatorItemIdentifier;
const QString kSpace = PlToolbar::spaceItemIdentifier;

// Items "new" and "print" (buttons) and "search" (a view), with a switch per button.
class Delegate : public PlToolbarDelegate
{
public:
    // The search field starts out as a child of viewHome, the parent it must return to whenever a
    // toolbar gives it back.
    Delegate() : search(new QLineEdit(&viewHome)) { search->resize(180, 24); }

    // Makes a new item on each call. The toolbar asks with willBeInserted true for an item it will
    // show and false for a copy in the palette, and the delegate counts the copies of button
    // items.
    PlToolbarItem* toolbarItemForItemIdentifier(PlToolbar*, const QString& identifier,
                                                bool willBeInserted) override
    {
        auto* item = new PlToolbarItem(identifier);
        item->setLabel(identifier.toUpper());
        item->setToolTip(QStringLiteral("Tip of ") + identifier);
        if (identifier == QLatin1String("search")) {
            // Every "search" item gets this same widget, so it can be in one place at a time.
            // Equal minimum and maximum sizes hold it at 180 by 24.
            item->setView(search);
            item->setMinSize(search->size());
            item->setMaxSize(search->size());
            return item;
        }
        if (!willBeInserted)
            ++paletteCopies;
        // The action is the identifier with a colon, so "print" becomes "print:", the form the
        // disabled list has to use.
        item->setAction(identifier + QLatin1Char(':'));
        // The item "dead" has an action but no handler, for the test that such an item stays
        // disabled. The handler captures this delegate, so the delegate must outlive the items it
        // made.
        if (identifier != QLatin1String("dead"))
            item->setHandler([this](PlToolbarItem* sender) { pressed << sender->itemIdentifier(); });
        return item;
    }
    QStringList toolbarAllowedItemIdentifiers(PlToolbar*) override
    {
        return {kFlex,
                kSeparator,
                kSpace,
                QStringLiteral("new"),
                QStringLiteral("print"),
                QStringLiteral("dead"),
                QStringLiteral("search")};
    }
    QStringList toolbarDefaultItemIdentifiers(PlToolbar*) override
    {
        return {QStringLiteral("search"), kSeparator, QStringLiteral("new"), kFlex};
    }
    bool validateToolbarItem(PlToolbarItem* item) override { return !disabled.contains(item->action()); }

    // Declared before search, because members are constructed in order of declaration and the
    // constructor passes this widget as the parent.
    QWidget viewHome;
    QPointer<QLineEdit> search;
    QStringList pressed;
    QStringList disabled;
    // Goes up when a button item is requested for display in the palette, which shows that the
    // palette asked for copies of its own.
    int paletteCopies = 0;
};

// Spelled out a second time, apart from the delegate's own list, so a change to the default items
// has to be made in both places.
QStringList defaultSet()
{
    return {QStringLiteral("search"), kSeparator, QStringLiteral("new"), kFlex};
}

} // namespace

class TestPlToolbar : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so a configuration saved by
    // one cannot decide what the next one shows.
    void init() { PlUserDefaults::standard().removeObjectForKey(PlToolbar::configurationKey(kIdentifier)); }

    void newToolbarShowsTheDefaultSet();
    void changesAreSavedAndComeBack();
    void storedConfigurationThatIsNotUsableGivesTheDefaultSet_data();
    void storedConfigurationThatIsNotUsableGivesTheDefaultSet();
    void onlyStandardItemsMayAppearTwice();
    void viewsAreLentAndGivenBack();
    void validationDisablesButtonsAndDisabledButtonsDoNothing();
    void paletteAddsRemovesMovesAndRestores();
};

void TestPlToolbar::newToolbarShowsTheDefaultSet()
{
    Delegate delegate;
    QMainWindow window;
    auto* toolbar = new PlToolbar(kIdentifier, &window);
    window.addToolBar(toolbar);
    toolbar->setDisplayMode(PlToolbar::DisplayMode::IconOnly);
    // Set before the delegate, since the items are chosen, and here also stored, when the delegate
    // arrives.
    toolbar->setAutosavesConfiguration(true);
    toolbar->setDelegate(&delegate);
    QCOMPARE(toolbar->itemIdentifiers(), defaultSet());
    QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(toolbar->actions().size(), 4);
    QCOMPARE(toolbar->actions().at(1)->isSeparator(), true);

    PlToolbarItem* newItem = toolbar->itemWithIdentifier(QStringLiteral("new"));
    QCOMPARE(newItem->qAction()->text(), QStringLiteral("NEW"));
    QCOMPARE(newItem->qAction()->toolTip(), QStringLiteral("Tip of new"));
    newItem->qAction()->trigger();
    QCOMPARE(delegate.pressed, QStringList{QStringLiteral("new")});
    // The default set is what is stored from the start.
    QCOMPARE(PlUserDefaults::standard()
                 .dictionaryForKey(PlToolbar::configurationKey(kIdentifier))
                 .value(QStringLiteral("TB Item Identifiers"))
                 .toStringList(),
             defaultSet());
    QCOMPARE(PlToolbar::configurationKey(kIdentifier),
             QStringLiteral("NSToolbar Configuration Test Toolbar"));
}

void TestPlToolbar::changesAreSavedAndComeBack()
{
    {
        Delegate delegate;
        PlToolbar toolbar(kIdentifier);
        toolbar.setAutosavesConfiguration(true);
        toolbar.setDelegate(&delegate);
        // The list goes from search, separator, new, flexible space to print, search, separator,
        // new, flexible space.
        QVERIFY(toolbar.insertItemWithItemIdentifier(QStringLiteral("print"), 0));
        QVERIFY(toolbar.removeItemAtIndex(2)); // the separator
        // The target index counts with the item already taken out: print leaves index 0 and ends
        // up last, at index 3 of four items.
        QVERIFY(toolbar.moveItem(0, 3));
        // Index 9 lies outside the four items, so the move is refused and the order stays as it
        // was.
        QVERIFY(!toolbar.moveItem(0, 9));
    }
    const QStringList expected{QStringLiteral("search"), QStringLiteral("new"), kFlex,
                               QStringLiteral("print")};
    Delegate delegate;
    PlToolbar again(kIdentifier);
    again.setAutosavesConfiguration(true);
    again.setDelegate(&delegate);
    QCOMPARE(again.itemIdentifiers(), expected);

    // A toolbar that does not autosave neither reads nor writes the configuration.
    Delegate plainDelegate;
    PlToolbar plain(kIdentifier);
    plain.setDelegate(&plainDelegate);
    QCOMPARE(plain.itemIdentifiers(), defaultSet());
    // This change must stay out of the store. If it were saved, the third toolbar below would not
    // come up with the expected list.
    plain.removeItemAtIndex(0);
    Delegate thirdDelegate;
    PlToolbar third(kIdentifier);
    third.setAutosavesConfiguration(true);
    third.setDelegate(&thirdDelegate);
    QCOMPARE(third.itemIdentifiers(), expected);
}

void TestPlToolbar::storedConfigurationThatIsNotUsableGivesTheDefaultSet_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("expected");
    const QString key = QStringLiteral("TB Item Identifiers");
    QTest::newRow("text instead of a dictionary") << QVariant(QStringLiteral("search new")) << defaultSet();
    QTest::newRow("no identifiers") << QVariant(QVariantMap{{QStringLiteral("Other"), 1}}) << defaultSet();
    QTest::newRow("identifiers not an array")
        << QVariant(QVariantMap{{key, QStringLiteral("new")}}) << defaultSet();
    // One entry that is not text spoils the whole list, even though "new" could be used by itself.
    QTest::newRow("a number among them")
        << QVariant(QVariantMap{{key, QVariantList{QStringLiteral("new"), 3}}}) << defaultSet();
    // An empty list is a valid choice by the user, unlike a missing one, so it does not bring back
    // the default set.
    QTest::newRow("empty toolbar is kept") << QVariant(QVariantMap{{key, QVariantList{}}}) << QStringList();
    // The delegate would make an item for any identifier, so "gone" can only be ruled out by its
    // absence from the allowed list.
    QTest::newRow("unknown identifier dropped")
        << QVariant(QVariantMap{{key, QVariantList{QStringLiteral("gone"), QStringLiteral("print")}}})
        << QStringList{QStringLiteral("print")};
}

void TestPlToolbar::storedConfigurationThatIsNotUsableGivesTheDefaultSet()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, expected);
    PlUserDefaults::standard().setObject(stored, PlToolbar::configurationKey(kIdentifier));
    Delegate delegate;
    PlLog::Capture log;
    PlToolbar toolbar(kIdentifier);
    toolbar.setAutosavesConfiguration(true);
    toolbar.setDelegate(&delegate);
    QCOMPARE(toolbar.itemIdentifiers(), expected);
}

void TestPlToolbar::onlyStandardItemsMayAppearTwice()
{
    Delegate delegate;
    PlToolbar toolbar(kIdentifier);
    toolbar.setDelegate(&delegate);
    // The default set already has "new", so a second one is refused.
    QVERIFY(!toolbar.insertItemWithItemIdentifier(QStringLiteral("new"), 0));
    QVERIFY(!toolbar.insertItemWithItemIdentifier(QStringLiteral("not allowed"), 0));
    // The default set has one flexible space, so this single insertion brings the count to two,
    // while the plain space needs two.
    QVERIFY(toolbar.insertItemWithItemIdentifier(kFlex, 0));
    QVERIFY(toolbar.insertItemWithItemIdentifier(kSpace, 0));
    QVERIFY(toolbar.insertItemWithItemIdentifier(kSpace, 0));
    QCOMPARE(toolbar.itemIdentifiers().count(kFlex), 2);
    QCOMPARE(toolbar.itemIdentifiers().count(kSpace), 2);
    PlLog::Capture log;
    // The first "new" stays, the repeat is dropped and the order of the rest is kept.
    toolbar.setItemIdentifiers({QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("print")});
    QCOMPARE(toolbar.itemIdentifiers(), (QStringList{QStringLiteral("new"), QStringLiteral("print")}));
}

void TestPlToolbar::viewsAreLentAndGivenBack()
{
    Delegate delegate;
    QMainWindow window;
    auto* toolbar = new PlToolbar(kIdentifier, &window);
    window.addToolBar(toolbar);
    toolbar->setDelegate(&delegate);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(delegate.search->parentWidget(), toolbar);
    QCOMPARE(delegate.search->size(), QSize(180, 24));
    QCOMPARE(delegate.search->minimumSize(), QSize(180, 24));
    QVERIFY(delegate.search->isVisible());

    // The search field is first in the default set, so index 0 takes it off the toolbar.
    QVERIFY(toolbar->removeItemAtIndex(0));
    QCOMPARE(delegate.search->parentWidget(), &delegate.viewHome);
    QVERIFY(toolbar->insertItemWithItemIdentifier(QStringLiteral("search"), 1));
    QCOMPARE(delegate.search->parentWidget(), toolbar);
    // Reordering keeps it on the toolbar, and the toolbar's end gives it back alive.
    QVERIFY(toolbar->moveItem(1, 0));
    QCOMPARE(delegate.search->parentWidget(), toolbar);
    // Qt deletes child widgets with their parent, and the field is a child of the toolbar at this
    // point. The toolbar must therefore hand it back before its children are destroyed, or the
    // pointer checked next would be null.
    delete toolbar;
    QVERIFY(delegate.search);
    QCOMPARE(delegate.search->parentWidget(), &delegate.viewHome);
}

void TestPlToolbar::validationDisablesButtonsAndDisabledButtonsDoNothing()
{
    Delegate delegate;
    PlToolbar toolbar(kIdentifier);
    toolbar.setDelegate(&delegate);
    toolbar.setItemIdentifiers({QStringLiteral("new"), QStringLiteral("print"), QStringLiteral("dead")});
    delegate.disabled = {QStringLiteral("print:")};
    // Called by hand after each change to the disabled list, because the list is a plain field and
    // changing it tells the toolbar nothing.
    toolbar.validateVisibleItems();
    PlToolbarItem* print = toolbar.itemWithIdentifier(QStringLiteral("print"));
    QVERIFY(toolbar.itemWithIdentifier(QStringLiteral("new"))->qAction()->isEnabled());
    QVERIFY(!print->qAction()->isEnabled());
    // An item without a handler has nothing to run.
    QVERIFY(!toolbar.itemWithIdentifier(QStringLiteral("dead"))->qAction()->isEnabled());

    // Both ways of pressing, the direct call and the QAction, must leave a disabled item alone.
    // The direct call reports this by returning false.
    QVERIFY(!print->performAction());
    print->qAction()->trigger();
    QVERIFY(delegate.pressed.isEmpty());
    delegate.disabled.clear();
    toolbar.validateVisibleItems();
    QVERIFY(print->performAction());
    QCOMPARE(delegate.pressed, QStringList{QStringLiteral("print")});
}

void TestPlToolbar::paletteAddsRemovesMovesAndRestores()
{
    Delegate delegate;
    QMainWindow window;
    auto* toolbar = new PlToolbar(kIdentifier, &window);
    window.addToolBar(toolbar);
    toolbar->setAutosavesConfiguration(true);
    toolbar->setDelegate(&delegate);
    // Asked for before it is allowed, so no palette may appear.
    toolbar->runCustomizationPalette();
    QVERIFY(!toolbar->customizationPalette()); // customisation is not allowed yet
    toolbar->setAllowsUserCustomization(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    toolbar->runCustomizationPalette();
    PlToolbarCustomizationPalette* palette = toolbar->customizationPalette();
    QVERIFY(palette);
    QCOMPARE(palette->paletteIdentifiers(), delegate.toolbarAllowedItemIdentifiers(toolbar));
    QVERIFY(delegate.paletteCopies > 0);
    // "new" is already on the toolbar, while a space may be added again and again.
    QVERIFY(!palette->canAdd(QStringLiteral("new")));
    QVERIFY(palette->canAdd(kSpace));

    // Presses a palette button found by its object name. A click on a disabled button does
    // nothing, so the enabled state is checked first to make the failure show here and not in a
    // later comparison.
    auto click = [palette](const char* name) {
        auto* button = palette->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        button->click();
    };
    // "print" after the chosen separator.
    palette->toolbarList()->setCurrentRow(1);
    // The rows of the palette list follow the order of paletteIdentifiers(), so an index there
    // serves as a row here.
    palette->paletteList()->setCurrentRow(
        int(palette->paletteIdentifiers().indexOf(QStringLiteral("print"))));
    click("addButton");
    QCOMPARE(toolbar->itemIdentifiers(),
             (QStringList{QStringLiteral("search"), kSeparator, QStringLiteral("print"),
                          QStringLiteral("new"), kFlex}));
    QVERIFY(!palette->canAdd(QStringLiteral("print")));
    // No row is chosen in between, so the item just added must be the selected one: "print" moves
    // from index 2 to 1, ahead of the separator.
    click("moveLeftButton");
    QCOMPARE(toolbar->itemIdentifiers().at(1), QStringLiteral("print"));
    // Row 0 is the search field, so removing it leaves print, separator, new and flexible space.
    palette->toolbarList()->setCurrentRow(0);
    click("removeButton");
    QCOMPARE(toolbar->itemIdentifiers(),
             (QStringList{QStringLiteral("print"), kSeparator, QStringLiteral("new"), kFlex}));
    QCOMPARE(palette->toolbarList()->count(), 4);
    QVERIFY(palette->canAdd(QStringLiteral("search")));

    click("defaultSetButton");
    QCOMPARE(toolbar->itemIdentifiers(), defaultSet());
    click("doneButton");
    // The palette may go away a little after the click, so this keeps processing events until it
    // has gone or the time is up.
    QTRY_VERIFY(!toolbar->customizationPalette());
    // Restoring the default set through the palette is autosaved like any other change, so the
    // store holds it too.
    QCOMPARE(PlUserDefaults::standard()
                 .dictionaryForKey(PlToolbar::configurationKey(kIdentifier))
                 .value(QStringLiteral("TB Item Identifiers"))
                 .toStringList(),
             defaultSet());
}

PENLOFT_TEST_MAIN(TestPlToolbar)
#include "tst_pltoolbar.moc"
