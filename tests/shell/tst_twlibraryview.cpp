/*
 * Checks the library view's pane frames, its choice of entries view by mode, and its title bar
 * clicks. Each test builds a view with makeView and gives it ModeViews as delegate, which supplies
 * one widget per mode, can refuse a switch and records the calls. The view takes its starting mode
 * from the user defaults, so init clears that key first. The delegate and the journals model
 * belong to the test object and the view only points to them, so a view has to be gone before
 * either is replaced.
 */
#include "LibraryTestSupport.h"
#include "PenloftTest.h"
#include "PlNotificationCenter.h"
#include "PlUserDefaults.h"
#include "TWKResizingTableView.h"
#include "TWKSegmentedControl.h"
#include "TWLibraryView.h"

#include <QPointer>
#include <QStringListModel>

#include <memory>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Hands out one plain widget per mode and writes down the switches. A library view owns the
// views it shows.
class ModeViews : public TWLibraryViewDelegate
{
public:
    ModeViews()
    {
        for (QPointer<QWidget>& view : owned)
            view = new QWidget;
        for (int i = 0; i < 3; ++i)
            views[i] = owned[i];
    }
    // Deletes the widgets that no library view has destroyed. For the others the QPointer is
    // already null, and deleting null does nothing.
    ~ModeViews() override
    {
        for (QPointer<QWidget>& view : owned)
            delete view;
    }
    QPointer<QWidget> owned[3];
    // Plain addresses for comparing. Unlike `owned` they are not cleared when a widget dies, so
    // they may be dereferenced only while the view that took them is alive.
    QWidget* views[3];
    bool allowSwitch = true;
    QList<int> asked;
    QList<QWidget*> switched;

    QWidget* entriesViewAtIndex(int mode, TWLibraryView*) override
    {
        asked.append(mode);
        // A mode outside 0 to 2 gets no view.
        return mode >= 0 && mode < 3 ? views[mode] : nullptr;
    }
    bool libraryViewShouldSwitchToMode(TWLibraryView*, int) override { return allowSwitch; }
    void libraryViewDidSwitchViewsToNewView(TWLibraryView*, QWidget* view) override { switched.append(view); }
};

} // namespace

class TestTWLibraryView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void layout_data();
    void layout();
    void modeComesFromTheDefaultsAndSwitchesAreKept();
    void refusedSwitchKeepsTheMode();
    void titleBarClicks_data();
    void titleBarClicks();

private:
    std::unique_ptr<TWLibraryView> makeView(int journals);
    std::unique_ptr<QStringListModel> m_model;
    std::unique_ptr<ModeViews> m_views;
};

void TestTWLibraryView::init()
{
    // A click in an earlier test leaves its mode in the shared defaults, and the next view would
    // start in it.
    defaults().removeObjectForKey(QStringLiteral("TWLibraryViewMode"));
    m_views = std::make_unique<ModeViews>();
}

// A library view 260 x 600 with a journals table of `journals` rows (none: no journals pane).
std::unique_ptr<TWLibraryView> TestTWLibraryView::makeView(int journals)
{
    auto view = std::make_unique<TWLibraryView>();
    view->resize(260, 600);
    view->setDelegate(m_views.get());
    // Zero would still give a journals pane, with an empty table; only a negative number leaves
    // the pane out.
    if (journals >= 0) {
        // Makes `journals` equal strings; only their number matters, as it sets the row count.
        m_model = std::make_unique<QStringListModel>(QStringList(journals, QStringLiteral("journal")));
        auto* table = new TWKResizingTableView;
        table->setModel(m_model.get());
        view->setJournalsView(table);
    }
    // Child widgets report isVisible() as false until their window is shown, and the tests rely on
    // that answer.
    view->show();
    return view;
}

void TestTWLibraryView::layout_data()
{
    QTest::addColumn<int>("journals"); // -1: no journals pane
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QRect>("table");
    // Title, table and gap added up: 22 + 80 + 8 = 110 for two journals, 22 + 256 + 8 = 286 for
    // eight.
    QTest::addColumn<int>("entriesTitleTop");
    // 2 rows of 40: a 22-point title, the table right under it, 8 points before the entries pane.
    QTest::newRow("two journals") << 2 << false << QRect(0, 22, 260, 80) << 110;
    // 8 rows share 240 points, rounded down to 30, below 32: rows of 32.
    QTest::newRow("eight journals") << 8 << false << QRect(0, 22, 260, 256) << 286;
    // Without the table the title and the gap remain: 22 + 8 = 30.
    QTest::newRow("table hidden") << 2 << true << QRect() << 30;
    QTest::newRow("no journals pane") << -1 << false << QRect() << 0;
}

void TestTWLibraryView::layout()
{
    QFETCH(int, journals);
    QFETCH(bool, hidden);
    QFETCH(QRect, table);
    QFETCH(int, entriesTitleTop);
    const std::unique_ptr<TWLibraryView> view = makeView(journals);
    if (hidden)
        view->setJournalsViewHidden(true);
    if (journals >= 0) {
        // The journals title, its button and its grip keep their places even when the table is
        // hidden.
        QCOMPARE(view->journalsTitleFrame(), QRect(0, 0, 260, 22));
        QCOMPARE(view->journalsButtonFrame(), QRect(4, 4, 14, 14));
        QCOMPARE(view->journalsGripFrame(), QRect(246, 0, 14, 22));
        QCOMPARE(view->journalsView()->isVisible(), !hidden);
        if (!hidden)
            QCOMPARE(view->journalsView()->geometry(), table);
    }
    // The entries pane takes what is left of the 600 points. With two journals its title is at
    // 110, and the view starts at 132 and is 468 high.
    QCOMPARE(view->entriesTitleFrame(), QRect(0, entriesTitleTop, 260, 22));
    QCOMPARE(view->entriesViewFrame(), QRect(0, entriesTitleTop + 22, 260, 600 - entriesTitleTop - 22));
    QCOMPARE(view->currentEntriesView()->geometry(), view->entriesViewFrame());
    // The grip starts at 260 - 14 = 246. The chooser's left edge follows from it: 246 - 8 - 3 * 22
    // = 172.
    QCOMPARE(view->entriesGripFrame(), QRect(246, entriesTitleTop, 14, 22));
    // The chooser: three segments of 22, 16 high, ending 8 points before the grip.
    QCOMPARE(view->entriesButtonFrame(), QRect(172, entriesTitleTop + 3, 66, 16));
    QCOMPARE(view->entriesViewChooser()->geometry(), view->entriesButtonFrame());
}

void TestTWLibraryView::modeComesFromTheDefaultsAndSwitchesAreKept()
{
    {
        // The block destroys this view before its delegate is replaced below.
        const std::unique_ptr<TWLibraryView> view = makeView(1);
        QCOMPARE(view->libraryViewMode(), 0); // no key: list mode
        // The delegate is asked once, for the current mode; the other views are not fetched ahead
        // of need.
        QCOMPARE(m_views->asked, QList<int>{0});
        QCOMPARE(view->currentEntriesView(), m_views->views[0]);
    }
    defaults().setInteger(2, QStringLiteral("TWLibraryViewMode"));
    // A new set of widgets, because the first view owned the one it showed and took it along when
    // it was destroyed.
    m_views = std::make_unique<ModeViews>();
    const std::unique_ptr<TWLibraryView> view = makeView(1);
    QCOMPARE(view->libraryViewMode(), 2);
    QCOMPARE(view->entriesViewChooser()->selectedSegment(), 2);
    QCOMPARE(view->currentEntriesView(), m_views->views[2]);

    TWKSegmentedControl* chooser = view->entriesViewChooser();
    LibraryTest::click(chooser, chooser->cellFrame(1).center().toPoint());
    // The click also stores the mode, so the next view would start with it.
    QCOMPARE(defaults().integerForKey(QStringLiteral("TWLibraryViewMode")), 1);
    QCOMPARE(view->libraryViewMode(), 1);
    QCOMPARE(view->currentEntriesView(), m_views->views[1]);
    QVERIFY(m_views->views[1]->isVisible());
    // The earlier view is hidden but still alive, or this call could not be made.
    QVERIFY(!m_views->views[2]->isVisible());
    QCOMPARE(m_views->switched, QList<QWidget*>{m_views->views[1]});
    // The same segment again switches nothing.
    LibraryTest::click(chooser, chooser->cellFrame(1).center().toPoint());
    QCOMPARE(m_views->switched.size(), 1);
}

void TestTWLibraryView::refusedSwitchKeepsTheMode()
{
    const std::unique_ptr<TWLibraryView> view = makeView(1);
    // Refused only after the view is built, so the starting mode is set up as usual.
    m_views->allowSwitch = false;
    TWKSegmentedControl* chooser = view->entriesViewChooser();
    LibraryTest::click(chooser, chooser->cellFrame(2).center().toPoint());
    // The click landed on segment 2, yet the chooser must again agree with the mode that is still
    // in force.
    QCOMPARE(chooser->selectedSegment(), 0);
    QCOMPARE(view->libraryViewMode(), 0);
    QCOMPARE(view->currentEntriesView(), m_views->views[0]);
    // init removed the key, so an invalid value here means that the refused switch stored nothing.
    QVERIFY(!defaults().objectForKey(QStringLiteral("TWLibraryViewMode")).isValid());
    QVERIFY(m_views->switched.isEmpty());
}

void TestTWLibraryView::titleBarClicks_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("posts");
    QTest::addColumn<bool>("tableShown");
    QTest::newRow("plain click on the entries title") << "entries" << int(Qt::NoModifier) << 0 << true;
    QTest::newRow("Alt-click on the entries title") << "entries" << int(Qt::AltModifier) << 1 << true;
    // Shift posts the same notification as Alt, although the notification's name mentions only
    // Alt.
    QTest::newRow("Shift-click on the entries title") << "entries" << int(Qt::ShiftModifier) << 1 << true;
    // The grip lies inside the title's frame, so this row shows that the grip is tested first and
    // keeps the click from posting.
    QTest::newRow("Alt-click on the entries grip") << "grip" << int(Qt::AltModifier) << 0 << true;
    QTest::newRow("the journals button") << "button" << int(Qt::NoModifier) << 0 << false;
    QTest::newRow("the journals title beside the button") << "journals" << int(Qt::NoModifier) << 0 << true;
}

void TestTWLibraryView::titleBarClicks()
{
    QFETCH(QString, where);
    QFETCH(int, modifiers);
    QFETCH(int, posts);
    QFETCH(bool, tableShown);
    const std::unique_ptr<TWLibraryView> view = makeView(2);
    int posted = 0;
    QObject observer;
    PlNotificationCenter::defaultCenter().addObserver(&observer,
                                                      QStringLiteral("TWPFAltClickedInEntriesTitle"),
                                                      [&posted](const PlNotification&) { ++posted; });
    QPoint point;
    // The middle of the 260-point title is near x = 130, left of the chooser at 172 and the grip
    // at 246, so the click meets the bare title. The journals title's middle likewise misses its
    // button, which ends before x = 18.
    if (where == QLatin1String("entries"))
        point = view->entriesTitleFrame().center();
    else if (where == QLatin1String("grip"))
        point = view->entriesGripFrame().center();
    else if (where == QLatin1String("button"))
        point = view->journalsButtonFrame().center();
    else
        point = view->journalsTitleFrame().center();
    LibraryTest::click(view.get(), point, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(posted, posts);
    QCOMPARE(view->journalsView()->isVisible(), tableShown);
    if (!tableShown) {
        // Hidden, the journals area is 30 points; a second click shows the table again.
        QCOMPARE(view->entriesTitleFrame().top(), 30);
        LibraryTest::click(view.get(), point);
        QVERIFY(view->journalsView()->isVisible());
        QCOMPARE(view->entriesTitleFrame().top(), 110);
    }
}

PENLOFT_TEST_MAIN(TestTWLibraryView)
#include "tst_twlibraryview.moc"
