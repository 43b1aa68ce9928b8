#include "HTSRTabBarClippedPopUpBtn.h"
#include "HTSRTabBarItemCell.h"
#include "PenloftTest.h"
#include "PlUserDefaults.h"
#include "PlWindowStyle.h"
#include "TWKSRTBISafariStyleCell.h"
#include "TWKSRTabBarView.h"
#include "TWKSRTabView.h"
#include "TWKSRTabViewItem.h"
#include "TWKSplitView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include <functional>
#include <memory>

namespace {

// Records what the view and its strip tell the delegate, in order.
class RecordingDelegate : public QObject, public TWKSRTabViewDelegate
{
public:
    QStringList log;
    QList<QObject*> newSessionSenders;
    std::function<void(TWKSRTabView*)> onDidSelect;
    // The tabs asked about before a selection, and the answer.
    QStringList shouldSelectAsked;
    bool allowSelection = true;

    bool srTabViewShouldSelectTabViewItem(TWKSRTabView*, TWKSRTabViewItem* item) override
    {
        shouldSelectAsked.append(item->label());
        return allowSelection;
    }
    void srTabViewWillSelectTabViewItem(TWKSRTabView* view, TWKSRTabViewItem* item) override
    {
        log.append(QStringLiteral("will ") + item->label());
    }
    void srTabViewDidSelectTabViewItem(TWKSRTabView* view, TWKSRTabViewItem* item) override
    {
        log.append(QStringLiteral("did ") + item->label());
        if (onDidSelect)
            onDidSelect(view);
    }
    void newSessionAction(QObject* sender) override
    {
        log.append(QStringLiteral("new session"));
        newSessionSenders.append(sender);
    }
    void deleteSessionAtIndex(int index) override { log.append(QStringLiteral("delete %1").arg(index)); }
};

// A window holding a session tab view with `count` tabs named "T0", "T1", ..., the first selected.
struct Fixture
{
    explicit Fixture(int count, int width = 600, bool textured = false)
    {
        window.resize(width, 200);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(236, 236, 236));
        palette.setColor(QPalette::Mid, QColor(160, 160, 160));
        palette.setColor(QPalette::WindowText, Qt::black);
        window.setPalette(palette);
        PlWindowStyle::setTexturedBackground(&window, textured);
        view = new TWKSRTabView(&window);
        view->setGeometry(0, 0, width, 200);
        for (int i = 0; i < count; ++i)
            view->addItemWithLabel(QStringLiteral("T%1").arg(i), nullptr);
        view->setDelegate(&recorder);
        window.show();
    }
    TWKSRTabBarView* bar() const { return view->tabBarView(); }
    QRectF frame(int cell) const { return bar()->cells().at(size_t(cell))->frame(); }
    QPoint body(int cell) const { return QPointF(frame(cell).right() - 8, 11).toPoint(); }
    QPoint close(int cell) const { return QPointF(frame(cell).x() + 10, 10).toPoint(); }
    const HTSRTabBarItemCell* cell(int index) const { return bar()->cells().at(size_t(index)).get(); }
    QImage shot() { return window.grab().toImage(); }

    QWidget window;
    TWKSRTabView* view = nullptr;
    RecordingDelegate recorder;
};

void click(QWidget* widget, const QPoint& press, const QPoint& release)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, press);
    if (release != press)
        QTest::mouseMove(widget, release);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, release);
}

QAccessibleInterface* accessibleTab(TWKSRTabBarView* bar, int index)
{
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(bar);
    return strip ? strip->child(index) : nullptr;
}

QAccessibleInterface* accessibleWidget(QAccessibleInterface* parent, const QObject* object)
{
    for (int index = 0; index < parent->childCount(); ++index)
        if (parent->child(index)->object() == object)
            return parent->child(index);
    return nullptr;
}

int grey(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

} // namespace

class TestTWKSRTabBarView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rebuildDividesTheCellSpace_data();
    void rebuildDividesTheCellSpace();
    void labelWidthModeCutsTheTabThatDoesNotFit();
    void tabStatesMarkThePlaceOfEachTab_data();
    void tabStatesMarkThePlaceOfEachTab();
    void theOverflowMenuListsTheHiddenTabs();
    void closeButtonsOnAllButTheFirstTab();
    void aClickSelectsWithTheCellsUpToDate();
    void aReleaseElsewhereOrOnTheSelectedTabOnlyRebuilds();
    void releasingInsideACloseButtonAsksToDeleteThatSession();
    void theGestureKeepsThePressedTabWhenTheSelectionMoves();
    void aRebuildDuringAPressSelectsAndDeletesNothing();
    void aRebuildWithTheMenuOpenKeepsTheMenuUntilItCloses();
    void restingOnACloseButtonShowsTheRollover();
    void plusAndCreateNewSessionAskForANewSession();
    void theGripDragsTheDividerOfTheSplitView();
    void theLinesLookIsDrawnOnTheWindowBackground_data();
    void theLinesLookIsDrawnOnTheWindowBackground();
    void theGradientLookFillsTheTabs();
    void aScreenReaderFindsEveryTabItsCloseButtonAndTheButtons();
    void aTabPressedThroughItsActionGoesTheRoadOfAClick_data();
    void aTabPressedThroughItsActionGoesTheRoadOfAClick();
    void closingThroughTheTabOrItsButtonAsksToDeleteThatSession_data();
    void closingThroughTheTabOrItsButtonAsksToDeleteThatSession();
    void theArrowKeysSelectTabsOnlyAfterTabGaveTheStripTheFocus();
    void aClosedTabsPartAndTheStripsPartsGoAway();
};

void TestTWKSRTabBarView::init()
{
    // The view's widths come from the defaults; these tests use the fallbacks 180 and 60.
    PlUserDefaults::standard().removeObjectForKey(QStringLiteral("tabDefaultWidth"));
    PlUserDefaults::standard().removeObjectForKey(QStringLiteral("tabMinWidth"));
    PlUserDefaults::standard().removeObjectForKey(QStringLiteral("tabStyleClassName"));
}

void TestTWKSRTabBarView::rebuildDividesTheCellSpace_data()
{
    QTest::addColumn<int>("stripWidth");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("visible");
    QTest::addColumn<double>("tabWidth");
    // The cell space is the strip less 24 for the buttons; the default width is 180.
    QTest::newRow("three tabs at the default width") << 600 << 60 << 3 << 3 << 180.0;
    QTest::newRow("twelve tabs: nine of 63.8") << 600 << 60 << 12 << 9 << 63.8;
    QTest::newRow("one tab") << 600 << 60 << 1 << 1 << 180.0;
    QTest::newRow("the minimum wins over the share") << 524 << 100 << 7 << 5 << 100.0;
    QTest::newRow("space below the minimum: one tab as wide as the space") << 74 << 60 << 4 << 1 << 50.0;
    QTest::newRow("no tabs") << 600 << 60 << 0 << 0 << 0.0;
}

void TestTWKSRTabBarView::rebuildDividesTheCellSpace()
{
    QFETCH(int, stripWidth);
    QFETCH(int, minimum);
    QFETCH(int, tabs);
    QFETCH(int, visible);
    QFETCH(double, tabWidth);
    Fixture fixture(tabs, stripWidth);
    TWKSRTabBarView* bar = fixture.bar();
    bar->setTabMinWidth(minimum);
    bar->updateMatrixAndMenu();

    QCOMPARE(bar->cellSpaceWidth(), stripWidth - 24.0);
    QCOMPARE(int(bar->cells().size()), visible);
    qreal x = 0;
    for (int i = 0; i < visible; ++i) {
        QVERIFY2(qAbs(fixture.frame(i).width() - tabWidth) < 1e-4,
                 qPrintable(QString::number(fixture.frame(i).width())));
        QCOMPARE(fixture.frame(i).x(), x);
        QCOMPARE(fixture.frame(i).height(), 22.0);
        QCOMPARE(fixture.cell(i)->tag(), i);
        x += fixture.frame(i).width();
    }
    if (visible < tabs) {
        // The rest are in the menu; the overflow button stands at the right, "+" is gone.
        QVERIFY(bar->clippedMenu());
        QCOMPARE(bar->clippedMenu()->actions().size(), tabs - visible + 2);
        QVERIFY(bar->clippedPopUpButton()->isVisible());
        QCOMPARE(bar->clippedPopUpButton()->geometry(), QRect(stripWidth - 23, -1, 24, 24));
        QVERIFY(!bar->newTabButton()->isVisible());
    } else {
        // "+" sits 4 right of the last tab, its top from the strip's height and its own.
        QCOMPARE(bar->clippedMenu(), nullptr);
        QVERIFY(!bar->clippedPopUpButton()->isVisible());
        QVERIFY(bar->newTabButton()->isVisible());
        const QSize size = bar->newTabButton()->size();
        QCOMPARE(size, QSize(18, 18)); // the 14 x 14 image and 4
        QCOMPARE(bar->newTabButton()->geometry(),
                 QRect(qRound(x + 4), (22 - size.height()) / 2 + 1, size.width(), size.height()));
    }
}

void TestTWKSRTabBarView::labelWidthModeCutsTheTabThatDoesNotFit()
{
    const auto needs = [](const QString& label) {
        return std::min<qreal>(TWKSRTBISafariStyleCell::displayWidthOfString(label), 320);
    };
    const QString longLabel =
        QStringLiteral("An afternoon spent writing a very long letter to an old friend");
    QVERIFY(TWKSRTBISafariStyleCell::displayWidthOfString(longLabel) > 320);

    Fixture fixture(0, 600);
    const QString cut = QStringLiteral("Night at the harbour");
    for (const QString& label :
         {QStringLiteral("Morning"), QStringLiteral("Evening"), longLabel, cut, QStringLiteral("Dawn")})
        fixture.view->addItemWithLabel(label, nullptr);
    fixture.view->setAccordingToStringWidth(true);
    TWKSRTabBarView* bar = fixture.bar();
    QVERIFY(bar->accordingToLabelWidth());

    // Morning and Evening at their own widths, the long label at the 320 cap, then the fourth tab
    // gets the room that is left, being at least the minimum; Dawn goes to the menu.
    const qreal first = needs(QStringLiteral("Morning"));
    const qreal second = needs(QStringLiteral("Evening"));
    const qreal left = 576 - first - second - 320;
    QVERIFY(left >= 60 && left < needs(cut));
    QCOMPARE(int(bar->cells().size()), 4);
    QCOMPARE(fixture.frame(0).width(), first);
    QCOMPARE(fixture.frame(2).width(), 320.0);
    QVERIFY(qFuzzyCompare(fixture.frame(3).width(), left));
    QCOMPARE(bar->clippedMenu()->actions().first()->text(), QStringLiteral("Dawn"));

    // With less room left than the minimum, the cut tab is not shown at all.
    bar->setTabMinWidth(int(left) + 1);
    bar->updateMatrixAndMenu();
    QCOMPARE(int(bar->cells().size()), 3);
    QCOMPARE(bar->clippedMenu()->actions().first()->text(), cut);
}

void TestTWKSRTabBarView::tabStatesMarkThePlaceOfEachTab_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<int>>("states");
    QTest::newRow("middle tab selected") << 5 << 2 << QList<int>{0x10, 0x08, 0x02, 0x04, 0x00};
    QTest::newRow("first tab selected") << 3 << 0 << QList<int>{0x12, 0x04, 0x00};
    QTest::newRow("the only tab") << 1 << 0 << QList<int>{0xD2};
    // The last visible tab left of a selected tab in the menu draws its own right side.
    QTest::newRow("selected tab in the menu") << 12 << 9 << QList<int>{0x10, 0, 0, 0, 0, 0, 0, 0, 0};
}

void TestTWKSRTabBarView::tabStatesMarkThePlaceOfEachTab()
{
    QFETCH(int, tabs);
    QFETCH(int, selected);
    QFETCH(QList<int>, states);
    Fixture fixture(tabs);
    fixture.view->selectItemAtIndex(selected);
    for (int check = 0; check < 2; ++check) {
        // Once after the selection change, once after a rebuild: the same states.
        QList<int> actual;
        for (const auto& cell : fixture.bar()->cells()) {
            actual.append(cell->tabState());
            QCOMPARE(cell->state(), cell->tag() == selected ? 1 : 0);
        }
        QCOMPARE(actual, states);
        QCOMPARE(fixture.bar()->selectedCellIndex(), selected < int(states.size()) ? selected : -1);
        fixture.bar()->updateMatrixAndMenu();
    }
}

void TestTWKSRTabBarView::theOverflowMenuListsTheHiddenTabs()
{
    Fixture fixture(9);
    fixture.view->addItemWithLabel(QStringLiteral("Notes & plans"), nullptr);
    fixture.view->addItemWithLabel(QStringLiteral("Eleven"), nullptr);
    fixture.view->selectItemAtIndex(10);
    QMenu* menu = fixture.bar()->clippedMenu();
    QVERIFY(menu);
    QCOMPARE(fixture.bar()->clippedPopUpButton()->pullDownMenu(), menu);
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 4); // no title item: the two tabs, a separator, the new session
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Notes && plans"));
    QCOMPARE(actions.at(0)->property("tag").toInt(), 9);
    QVERIFY(!actions.at(0)->isChecked());
    QCOMPARE(actions.at(1)->property("tag").toInt(), 10);
    QVERIFY(actions.at(1)->isChecked());
    QVERIFY(actions.at(2)->isSeparator());
    QCOMPARE(actions.at(3)->text(), QStringLiteral("Create New Session"));
    QCOMPARE(actions.at(3)->property("tag").toInt(), 0);
    // The selected tab lives only in the menu: no cell is on.
    for (const auto& cell : fixture.bar()->cells())
        QCOMPARE(cell->state(), 0);

    // Choosing an item selects its tab.
    fixture.recorder.log.clear();
    actions.at(0)->trigger();
    QCOMPARE(fixture.view->selectedIndex(), 9);
    QCOMPARE(fixture.recorder.log,
             QStringList({QStringLiteral("will Notes & plans"), QStringLiteral("did Notes & plans")}));
    QVERIFY(fixture.bar()->clippedMenu()->actions().at(0)->isChecked());
}

void TestTWKSRTabBarView::closeButtonsOnAllButTheFirstTab()
{
    Fixture fixture(4);
    QList<bool> closeButtons;
    for (const auto& cell : fixture.bar()->cells())
        closeButtons.append(cell->hasCloseButton());
    QCOMPARE(closeButtons, QList<bool>({false, true, true, true}));
    QCOMPARE(fixture.cell(0)->closeBtnTrackingTag(), 0);
    QVERIFY(fixture.cell(1)->closeBtnTrackingTag() != 0);

    fixture.bar()->setHasCloseButton(false);
    for (const auto& cell : fixture.bar()->cells())
        QVERIFY(!cell->hasCloseButton());
}

void TestTWKSRTabBarView::aClickSelectsWithTheCellsUpToDate()
{
    Fixture fixture(4);
    QList<int> statesSeen;
    fixture.recorder.onDidSelect = [&](TWKSRTabView* view) {
        statesSeen = {view->tabBarView()->cells().at(2)->state(),
                      view->tabBarView()->cells().at(2)->tabState(),
                      view->tabBarView()->cells().at(0)->state()};
    };
    click(fixture.bar(), fixture.body(2), fixture.body(2));
    QCOMPARE(fixture.recorder.log, QStringList({QStringLiteral("will T2"), QStringLiteral("did T2")}));
    QCOMPARE(statesSeen, QList<int>({1, 0x02, 0}));
    QCOMPARE(fixture.view->selectedIndex(), 2);
    QCOMPARE(fixture.bar()->trackingMode(), int(TWKSRTabBarView::NotTracking));
}

void TestTWKSRTabBarView::aReleaseElsewhereOrOnTheSelectedTabOnlyRebuilds()
{
    Fixture fixture(4);
    // Every rebuild gives the close buttons new tracking tags.
    int tag = fixture.cell(1)->closeBtnTrackingTag();
    click(fixture.bar(), fixture.body(1), fixture.body(2));
    QCOMPARE(fixture.view->selectedIndex(), 0);
    QVERIFY(fixture.recorder.log.isEmpty());
    QVERIFY(fixture.cell(1)->closeBtnTrackingTag() > tag);

    tag = fixture.cell(1)->closeBtnTrackingTag();
    click(fixture.bar(), fixture.body(0), fixture.body(0));
    QCOMPARE(fixture.view->selectedIndex(), 0);
    QVERIFY(fixture.recorder.log.isEmpty());
    QVERIFY(fixture.cell(1)->closeBtnTrackingTag() > tag);

    // Outside every cell nothing is pressed.
    click(fixture.bar(), QPoint(590, 10), QPoint(590, 10));
    QCOMPARE(fixture.bar()->selectedCellIndex(), -1);
    QVERIFY(fixture.recorder.log.isEmpty());
}

void TestTWKSRTabBarView::releasingInsideACloseButtonAsksToDeleteThatSession()
{
    Fixture fixture(4);
    click(fixture.bar(), fixture.close(2), fixture.close(2) + QPoint(3, 3));
    QCOMPARE(fixture.recorder.log, QStringList({QStringLiteral("delete 2")}));
    QCOMPARE(fixture.view->selectedIndex(), 0);

    // Pressed, moved off and released: nothing.
    fixture.recorder.log.clear();
    click(fixture.bar(), fixture.close(3), fixture.body(3));
    QVERIFY(fixture.recorder.log.isEmpty());
    QCOMPARE(fixture.cell(3)->trackingHilite(), false);

    // The first tab has no close button: a press there is a click on the tab.
    click(fixture.bar(), fixture.close(0) + QPoint(0, 0), fixture.close(0));
    QVERIFY(fixture.recorder.log.isEmpty());
}

void TestTWKSRTabBarView::theGestureKeepsThePressedTabWhenTheSelectionMoves()
{
    Fixture fixture(4);
    QTest::mousePress(fixture.bar(), Qt::LeftButton, {}, fixture.close(3));
    QCOMPARE(fixture.bar()->trackingMode(), int(TWKSRTabBarView::TrackingCloseButton));
    // The program selects another tab while the button is held (no rebuild).
    fixture.view->selectItemAtIndex(1);
    QCOMPARE(fixture.bar()->selectedCellIndex(), 1);
    fixture.recorder.log.clear();
    QTest::mouseRelease(fixture.bar(), Qt::LeftButton, {}, fixture.close(3));
    QCOMPARE(fixture.recorder.log, QStringList({QStringLiteral("delete 3")}));

    // A body press likewise selects the tab it began on.
    fixture.recorder.log.clear();
    QTest::mousePress(fixture.bar(), Qt::LeftButton, {}, fixture.body(2));
    fixture.view->selectItemAtIndex(3);
    fixture.recorder.log.clear();
    QTest::mouseRelease(fixture.bar(), Qt::LeftButton, {}, fixture.body(2));
    QCOMPARE(fixture.recorder.log, QStringList({QStringLiteral("will T2"), QStringLiteral("did T2")}));
}

void TestTWKSRTabBarView::aRebuildDuringAPressSelectsAndDeletesNothing()
{
    Fixture fixture(4);
    // An autosave relabels a tab while the close button of tab 3 is held.
    QTest::mousePress(fixture.bar(), Qt::LeftButton, {}, fixture.close(3));
    fixture.view->setLabel(QStringLiteral("Renamed"), 0);
    QCOMPARE(fixture.bar()->trackingMode(), int(TWKSRTabBarView::NotTracking));
    QTest::mouseMove(fixture.bar(), fixture.close(3) + QPoint(1, 0));
    QTest::mouseRelease(fixture.bar(), Qt::LeftButton, {}, fixture.close(3));
    QVERIFY(fixture.recorder.log.isEmpty());

    // The same for a press on a tab body.
    QTest::mousePress(fixture.bar(), Qt::LeftButton, {}, fixture.body(2));
    fixture.view->setLabel(QStringLiteral("Again"), 0);
    QTest::mouseRelease(fixture.bar(), Qt::LeftButton, {}, fixture.body(2));
    QVERIFY(fixture.recorder.log.isEmpty());
    QCOMPARE(fixture.view->selectedIndex(), 0);

    // And when the pressed tab itself goes away.
    QTest::mousePress(fixture.bar(), Qt::LeftButton, {}, fixture.close(3));
    fixture.view->removeItemAtIndex(3);
    fixture.recorder.log.clear();
    QTest::mouseRelease(fixture.bar(), Qt::LeftButton, {}, fixture.close(2));
    QVERIFY(fixture.recorder.log.isEmpty());
}

void TestTWKSRTabBarView::aRebuildWithTheMenuOpenKeepsTheMenuUntilItCloses()
{
    Fixture fixture(12);
    HTSRTabBarClippedPopUpBtn* button = fixture.bar()->clippedPopUpButton();
    QPointer<QMenu> open = button->pullDownMenu();
    QVERIFY(open);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(open->isVisible());
    QPointer<QAction> stale = open->actions().at(1); // tab 10

    // A rebuild while the menu is open: the open menu stays, a new one waits.
    fixture.view->setLabel(QStringLiteral("Renamed"), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(open);
    QVERIFY(open->isVisible());
    QCOMPARE(button->pullDownMenu(), open.data());
    QVERIFY(fixture.bar()->clippedMenu() != open);

    // Its items are stale now: choosing one selects nothing and rebuilds.
    open->hide();
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    stale->trigger();
    QCOMPARE(fixture.view->selectedIndex(), 0);
    QVERIFY(fixture.recorder.log.isEmpty());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!open);
    QCOMPARE(button->pullDownMenu(), fixture.bar()->clippedMenu());
    QVERIFY(button->pullDownMenu());
}

void TestTWKSRTabBarView::restingOnACloseButtonShowsTheRollover()
{
    Fixture fixture(3);
    QTest::mouseMove(fixture.bar(), fixture.close(1));
    QCOMPARE(fixture.cell(1)->trackingMode(), int(HTSRTabBarItemCell::PointerOverCloseButton));
    QTest::mouseMove(fixture.bar(), fixture.body(1));
    QCOMPARE(fixture.cell(1)->trackingMode(), int(HTSRTabBarItemCell::NotTracking));

    // Leaving the strip leaves the button too; a rebuild keeps the look for the resting pointer.
    QTest::mouseMove(fixture.bar(), fixture.close(2));
    fixture.bar()->updateMatrixAndMenu();
    QCOMPARE(fixture.cell(2)->trackingMode(), int(HTSRTabBarItemCell::PointerOverCloseButton));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(fixture.bar(), &leave);
    QCOMPARE(fixture.cell(2)->trackingMode(), int(HTSRTabBarItemCell::NotTracking));
}

void TestTWKSRTabBarView::plusAndCreateNewSessionAskForANewSession()
{
    Fixture fixture(2);
    QAbstractButton* plus = fixture.bar()->newTabButton();
    QTest::mouseClick(plus, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(fixture.recorder.log, QStringList({QStringLiteral("new session")}));
    QCOMPARE(fixture.recorder.newSessionSenders.last(), plus);
    QCOMPARE(plus->property("tag").toInt(), 0);

    for (int i = 0; i < 10; ++i)
        fixture.view->addItemWithLabel(QStringLiteral("More"), nullptr);
    QAction* create = fixture.bar()->clippedMenu()->actions().last();
    fixture.recorder.log.clear();
    create->trigger();
    QCOMPARE(fixture.recorder.log, QStringList({QStringLiteral("new session")}));
    QCOMPARE(fixture.recorder.newSessionSenders.last(), create);
}

void TestTWKSRTabBarView::theGripDragsTheDividerOfTheSplitView()
{
    QWidget window;
    window.resize(800, 300);
    auto* split = new TWKSplitView(&window);
    split->setVertical(true);
    auto* view = new TWKSRTabView(split);
    auto* pane = new QWidget(split);
    view->setGeometry(0, 0, 600, 300);
    pane->setGeometry(0, 0, 190, 300);
    split->setGeometry(0, 0, 800, 300);
    for (int i = 0; i < 12; ++i)
        view->addItemWithLabel(QStringLiteral("T%1").arg(i), nullptr);
    window.show();

    TWKSRTabBarView* bar = view->tabBarView();
    QVERIFY(bar->hasSplitViewGrip());
    QCOMPARE(bar->cellSpaceWidth(), 600 - 24 - 14.0);
    QCOMPARE(bar->gripRect(), QRectF(586, 0, 14, 22));
    QCOMPARE(bar->clippedPopUpButton()->x(), 600 - 23 - 14);

    // Pressing the grip without the split view's consent moves nothing.
    const QPoint grip(593, 11);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip);
    QCOMPARE(view->width(), 600);

    split->setCanDragFromOutside(true);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    const QPoint to(grip.x() - 100, grip.y());
    QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, bar->mapToGlobal(QPointF(to)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
    QCOMPARE(view->width(), 500);
    QCOMPARE(pane->x(), 500 + split->dividerThickness());

    // The last pane of a split view has no grip.
    auto* alone = new TWKSRTabView(split);
    alone->resize(100, 100);
    alone->tabBarView()->updateMatrixAndMenu();
    QVERIFY(!alone->tabBarView()->hasSplitViewGrip());
}

void TestTWKSRTabBarView::theLinesLookIsDrawnOnTheWindowBackground_data()
{
    QTest::addColumn<bool>("textured");
    QTest::addColumn<int>("line");       // dark grey in a textured window, the palette's Mid in others
    QTest::addColumn<int>("background"); // the window's 236 under black at 0.2 or 0.08
    QTest::addColumn<qreal>("closeOpacity");
    QTest::newRow("plain window") << false << 160 << 217 << 0.66;
    QTest::newRow("textured window") << true << 85 << 189 << 1.0;
}

void TestTWKSRTabBarView::theLinesLookIsDrawnOnTheWindowBackground()
{
    QFETCH(bool, textured);
    QFETCH(int, line);
    QFETCH(int, background);
    QFETCH(qreal, closeOpacity);
    Fixture fixture(3, 600, textured);
    fixture.view->selectItemAtIndex(1); // tabs at 0, 180, 360, each 180 wide
    const QImage image = fixture.shot();
    const auto near = [](int actual, int expected) { return qAbs(actual - expected) <= 2; };

    // The strip's background and its top and bottom lines, on a tab that is not selected.
    QVERIFY2(near(grey(image, 100, 12), background), qPrintable(QString::number(grey(image, 100, 12))));
    QVERIFY(near(grey(image, 100, 0), line));
    QVERIFY(near(grey(image, 100, 21), line));
    // The selected tab: window background from the top, its lower edge on row 19.
    QVERIFY(near(grey(image, 270, 0), 236));
    QVERIFY(near(grey(image, 270, 18), 236));
    QVERIFY(near(grey(image, 270, 19), line));
    // Its sides on columns 180 and 360 run down to the bevel only...
    QVERIFY(near(grey(image, 180, 10), line));
    QVERIFY(near(grey(image, 360, 10), line));
    // ...and the tab left of it draws no right side below that: on row 20 there is none.
    QVERIFY2(!near(grey(image, 180, 20), line), qPrintable(QString::number(grey(image, 180, 20))));
    // The tab right of the selected one does draw its right side down to the bottom.
    QVERIFY(near(grey(image, 540, 20), line));

    // The close image of tab 2, at its own opacity over the strip's background.
    const QColor imagePixel = QColor::fromRgba(gHTTabBarGeneralCloseBtn.pixel(2, 6));
    const int expected = qRound(imagePixel.red() * imagePixel.alphaF() * closeOpacity +
                                background * (1 - imagePixel.alphaF() * closeOpacity));
    QVERIFY2(near(grey(image, 360 + 5 + 2, 4 + 6), expected),
             qPrintable(QStringLiteral("%1 for %2").arg(grey(image, 367, 10)).arg(expected)));

    // The view's own border lines, on its first and last columns below the strip.
    QVERIFY(near(grey(image, 0, 100), 85));
    QVERIFY(near(grey(image, 599, 100), 85));
}

void TestTWKSRTabBarView::theGradientLookFillsTheTabs()
{
    Fixture fixture(3);
    fixture.view->setTabBarStyle(TWKSRTBISafariStyleCell::DarkAquaStyle);
    fixture.view->selectItemAtIndex(1);
    const QImage image = fixture.shot();
    // The dark aqua face: grey 0.933 at the bottom; the selected tab's face is bluish there.
    const QColor normal = image.pixelColor(100, 20);
    QVERIFY2(qAbs(normal.red() - 235) <= 4 && normal.red() == normal.blue(), qPrintable(normal.name()));
    const QColor selected = image.pixelColor(270, 20);
    QVERIFY2(selected.blue() > selected.red() + 10, qPrintable(selected.name()));
    // Above the hard edge in the middle the face is lighter than just below it.
    QVERIFY(grey(image, 100, 8) > grey(image, 100, 13));
}

void TestTWKSRTabBarView::aScreenReaderFindsEveryTabItsCloseButtonAndTheButtons()
{
    Fixture fixture(3);
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(fixture.bar());
    QCOMPARE(strip->role(), QAccessible::PageTabList);
    for (int index = 0; index < 3; ++index) {
        QAccessibleInterface* tab = strip->child(index);
        QVERIFY(tab && tab->isValid());
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->text(QAccessible::Name), QStringLiteral("T%1").arg(index));
        QCOMPARE(tab->state().selected, index == 0);
        QCOMPARE(tab->parent(), strip);
        QCOMPARE(strip->indexOfChild(tab), index);
        QCOMPARE(strip->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
        // The first tab has no close button; the others have one as their only child.
        QCOMPARE(tab->childCount(), index == 0 ? 0 : 1);
        QCOMPARE(tab->actionInterface()->actionNames().contains(QStringLiteral("close")), index > 0);
        if (index == 0)
            continue;
        QAccessibleInterface* closeButton = tab->child(0);
        QCOMPARE(closeButton->role(), QAccessible::PushButton);
        QCOMPARE(closeButton->text(QAccessible::Name), QStringLiteral("Close T%1").arg(index));
        QCOMPARE(closeButton->parent(), tab);
        QVERIFY(tab->rect().contains(closeButton->rect()));
    }
    // The same part is handed out every time it is asked for.
    QCOMPARE(strip->child(1), accessibleTab(fixture.bar(), 1));

    QAccessibleInterface* plus = accessibleWidget(strip, fixture.bar()->newTabButton());
    QVERIFY(plus);
    QCOMPARE(plus->text(QAccessible::Name), QStringLiteral("Create New Session"));
    QVERIFY(plus->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The name is not the title: with its image the button shows no text.
    QVERIFY(fixture.bar()->newTabButton()->text() != QStringLiteral("Create New Session"));
    QAccessibleInterface* overflow = accessibleWidget(strip, fixture.bar()->clippedPopUpButton());
    QVERIFY(overflow);
    QCOMPARE(overflow->text(QAccessible::Name), QStringLiteral("More sessions"));
    QCOMPARE(overflow->role(), QAccessible::ButtonMenu);
}

void TestTWKSRTabBarView::aTabPressedThroughItsActionGoesTheRoadOfAClick_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("allowed") << true << 2 << QStringList{QStringLiteral("will T2"), QStringLiteral("did T2")};
    QTest::newRow("refused by the delegate") << false << 0 << QStringList();
}

void TestTWKSRTabBarView::aTabPressedThroughItsActionGoesTheRoadOfAClick()
{
    QFETCH(bool, allowed);
    QFETCH(int, selected);
    QFETCH(QStringList, log);
    Fixture fixture(4);
    fixture.recorder.allowSelection = allowed;
    QAccessibleInterface* tab = accessibleTab(fixture.bar(), 2);
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents(); // the action runs from the event loop
    QCOMPARE(fixture.recorder.shouldSelectAsked, QStringList{QStringLiteral("T2")});
    QCOMPARE(fixture.recorder.log, log);
    QCOMPARE(fixture.view->selectedIndex(), selected);
    QCOMPARE(fixture.bar()->selectedTabIndex(), selected);
    QCOMPARE(tab->state().selected, allowed);
    QCOMPARE(accessibleTab(fixture.bar(), 0)->state().selected, !allowed);
}

void TestTWKSRTabBarView::closingThroughTheTabOrItsButtonAsksToDeleteThatSession_data()
{
    QTest::addColumn<bool>("throughTheButton");
    QTest::newRow("the tab's close action") << false;
    QTest::newRow("the close button's press") << true;
}

void TestTWKSRTabBarView::closingThroughTheTabOrItsButtonAsksToDeleteThatSession()
{
    QFETCH(bool, throughTheButton);
    Fixture fixture(3);
    QAccessibleInterface* tab = accessibleTab(fixture.bar(), 1);
    if (throughTheButton)
        tab->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    else
        tab->actionInterface()->doAction(QStringLiteral("close"));
    QCoreApplication::processEvents(); // the action runs from the event loop
    QCOMPARE(fixture.recorder.log, QStringList{QStringLiteral("delete 1")});
    QCOMPARE(fixture.view->selectedIndex(), 0);

    // The first tab cannot be closed, by a click or otherwise.
    fixture.recorder.log.clear();
    accessibleTab(fixture.bar(), 0)->actionInterface()->doAction(QStringLiteral("close"));
    QCoreApplication::processEvents(); // the action runs from the event loop
    fixture.bar()->pressCloseButtonOfTabAtIndex(0);
    QVERIFY(fixture.recorder.log.isEmpty());
}

void TestTWKSRTabBarView::theArrowKeysSelectTabsOnlyAfterTabGaveTheStripTheFocus()
{
    Fixture fixture(3);
    auto* text = new QLineEdit(&fixture.window);
    text->move(0, 100);
    text->show();
    fixture.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
    text->setFocus();
    // A click selects the tab but leaves the focus in the text.
    click(fixture.bar(), fixture.body(1), fixture.body(1));
    QCOMPARE(fixture.view->selectedIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), text);
    QTest::keyClick(text, Qt::Key_Right);
    QCOMPARE(fixture.view->selectedIndex(), 1);

    // Tab can reach the strip; then the arrows move the selection, the delegate asked each time.
    QVERIFY(fixture.bar()->focusPolicy() & Qt::TabFocus);
    fixture.bar()->setFocus(Qt::TabFocusReason);
    fixture.recorder.shouldSelectAsked.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(fixture.view->selectedIndex(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // the last tab stays
    QCOMPARE(fixture.view->selectedIndex(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(fixture.view->selectedIndex(), 1);
    QCOMPARE(fixture.recorder.shouldSelectAsked, (QStringList{QStringLiteral("T2"), QStringLiteral("T1")}));
    QCOMPARE(QAccessible::queryAccessibleInterface(fixture.bar())->focusChild(),
             accessibleTab(fixture.bar(), 1));
}

void TestTWKSRTabBarView::aClosedTabsPartAndTheStripsPartsGoAway()
{
    auto fixture = std::make_unique<Fixture>(3);
    QAccessibleInterface* last = accessibleTab(fixture->bar(), 2);
    const QAccessible::Id lastId = QAccessible::uniqueId(last);
    const int children = QAccessible::queryAccessibleInterface(fixture->bar())->childCount();
    fixture->view->removeItemAtIndex(2);
    // The part of a tab that is gone says nothing and does nothing.
    QVERIFY(!last->isValid());
    QVERIFY(last->text(QAccessible::Name).isEmpty());
    QVERIFY(last->actionInterface()->actionNames().isEmpty());
    QCOMPARE(QAccessible::queryAccessibleInterface(fixture->bar())->childCount(), children - 1);
    // With the strip, its parts are deleted (the sanitizer run catches a part that stays or is
    // used after that).
    fixture.reset();
    QCOMPARE(QAccessible::accessibleInterface(lastId), nullptr);
}

PENLOFT_TEST_MAIN(TestTWKSRTabBarView)
#include "tst_twksrtabbarview.moc"
