/*
 * Loads window descriptions by name and checks the widget trees, outlets, log lines and owner
 * callbacks that result, for good and bad descriptions alike. A fake owner records its callbacks
 * in a list of steps, so the order of a load can be compared as a whole. Search folders and class
 * registrations are static state of the loader, which is why initTestCase sets them up before the
 * other slots use them. Log lines are gathered by a PlLog::Capture, and the point where a test
 * creates it decides which messages its checks see.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlWindowDescriptionLoader.h"
#include "TWKSplitView.h"
#include "TWKThinSplitView.h"

#include <QLabel>
#include <QPointer>

#include <memory>

// A class that descriptions may name, registered with a factory that builds something else:
// the load must notice.
class TestLyingPane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// A controller following the running-accessory convention: its one-time set-up runs from
// awakeFromNib, which returns at once while an auxiliary description is being loaded for it.
class FakeMainController
{
public:
    // Switched by the loader through setIsRunningAccessory and read by awakeFromNib. It has to be
    // false again after a load, failed or not, or the owner's next awake would skip its set-up.
    bool isRunningAccessory = false;
    // Counts completed set-ups, not calls of awakeFromNib: 1 after a main load, 0 after an
    // auxiliary one.
    int setUps = 0;
    // The callbacks append here in the order the loader makes them, so one list comparison checks
    // order, repeats and omissions together.
    QStringList steps;

    // Logs the call before looking at the flag, so an awake that skips its set-up still shows in
    // the steps.
    void awakeFromNib()
    {
        steps << QStringLiteral("owner awake");
        if (isRunningAccessory)
            return;
        ++setUps;
    }
    // The callbacks capture this, so the controller must outlive the load they are passed to.
    // Without accessory, setIsRunningAccessory stays empty; the load then logs no flag steps and
    // awakeFromNib does its set-up.
    PlWindowDescriptionLoader::Owner owner(bool accessory)
    {
        PlWindowDescriptionLoader::Owner result;
        result.connectOutlets = [this](QWidget* root) {
            steps << QStringLiteral("outlets");
            // The split view has no divider rectangles until it is awake, so an empty list dates
            // this callback before that. If the outlet is missing, no step is logged and the
            // comparison of the steps fails.
            auto* split =
                PlWindowDescriptionLoader::outlet<TWKThinSplitView>(root, QStringLiteral("mainSplitView"));
            // The widgets' own awakeFromNib has not run yet.
            if (split && split->dividerRects().isEmpty())
                steps << QStringLiteral("split view not awake yet");
        };
        result.awakeFromNib = [this] { awakeFromNib(); };
        if (accessory) {
            result.setIsRunningAccessory = [this](bool running) {
                steps << (running ? QStringLiteral("accessory on") : QStringLiteral("accessory off"));
                isRunningAccessory = running;
            };
        }
        return result;
    }
};

class TestPlWindowDescriptionLoader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buildsKitClassesByNameAndFindsOutlets();
    void outletOfAnotherClassIsMissing();
    void failedLoadLogsAndGivesNothing_data();
    void failedLoadLogsAndGivesNothing();
    void auxiliaryLoadBracketsTheOwnersAwake_data();
    void auxiliaryLoadBracketsTheOwnersAwake();
};

// Qt Test calls this once, before the first test slot. The loads below find their descriptions
// through this folder.
void TestPlWindowDescriptionLoader::initTestCase()
{
    PlWindowDescriptionLoader::addSearchFolder(QStringLiteral(PENLOFT_FIXTURES_DIR "/window-descriptions"));
    // The parent is handed on even though the class is wrong, so the widget hangs in the tree
    // under construction and must be removed with it when the load fails.
    PlWindowDescriptionLoader::registerClass(TestLyingPane::staticMetaObject,
                                             [](QWidget* parent) { return new QWidget(parent); });
    // The kit registers its classes by itself when it is loaded.
    QVERIFY(PlWindowDescriptionLoader::isClassRegistered(QStringLiteral("TWKSplitView")));
    QVERIFY(PlWindowDescriptionLoader::isClassRegistered(QStringLiteral("TWKThinSplitView")));
}

void TestPlWindowDescriptionLoader::buildsKitClassesByNameAndFindsOutlets()
{
    // Capturing starts ahead of the load, so the empty log at the end covers both the load and the
    // outlet lookups.
    PlLog::Capture log;
    // Loaded without a parent, the root belongs to the caller; the unique_ptr deletes it and its
    // children, also when a check returns early.
    std::unique_ptr<QWidget> root(PlWindowDescriptionLoader::load(QStringLiteral("TestSplitWindow")));
    QVERIFY(root);
    QCOMPARE(root->objectName(), QStringLiteral("TestSplitWindow"));

    auto* mainSplit =
        PlWindowDescriptionLoader::outlet<TWKThinSplitView>(root.get(), QStringLiteral("mainSplitView"));
    QVERIFY(mainSplit);
    QVERIFY(mainSplit->isVertical());
    QVERIFY(mainSplit->canDragFromOutside());
    // This split view is itself a subview of mainSplitView, so finding it takes a search below the
    // root's direct children.
    auto* entrySplit =
        PlWindowDescriptionLoader::outlet<TWKSplitView>(root.get(), QStringLiteral("entrySplitView"));
    QVERIFY(entrySplit);
    QCOMPARE(mainSplit->subviews(),
             (QList<QWidget*>{root->findChild<QWidget*>(QStringLiteral("libraryPane")), entrySplit}));
    // awakeFromNib ran: the divider is known before the first layout.
    QCOMPARE(mainSplit->dividerRects(), (QList<QRect>{QRect(150, 0, 1, 280)}));

    auto* status = PlWindowDescriptionLoader::outlet<QLabel>(root.get(), QStringLiteral("statusLabel"));
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("Ready"));
    QVERIFY(log.lines().isEmpty());
}

void TestPlWindowDescriptionLoader::outletOfAnotherClassIsMissing()
{
    std::unique_ptr<QWidget> root(PlWindowDescriptionLoader::load(QStringLiteral("TestSplitWindow")));
    QVERIFY(root);
    // Created after the load, so the exact list below has to hold just the three outlet messages,
    // in the order of the lookups.
    PlLog::Capture log;
    // Exact classes only: a thin split view is not taken for a plain one, nor the other way.
    QVERIFY(!PlWindowDescriptionLoader::outlet<TWKSplitView>(root.get(), QStringLiteral("mainSplitView")));
    QVERIFY(
        !PlWindowDescriptionLoader::outlet<TWKThinSplitView>(root.get(), QStringLiteral("entrySplitView")));
    QVERIFY(!PlWindowDescriptionLoader::outlet<QLabel>(root.get(), QStringLiteral("noSuchOutlet")));
    QCOMPARE(log.lines(), (QStringList{QStringLiteral("Missing outlet mainSplitView (TWKSplitView)"),
                                       QStringLiteral("Missing outlet entrySplitView (TWKThinSplitView)"),
                                       QStringLiteral("Missing outlet noSuchOutlet (QLabel)")}));
}

// Each row gives a name to load and the text that ends the first log line. An empty reason means
// that only the general failure line is checked.
void TestPlWindowDescriptionLoader::failedLoadLogsAndGivesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown class") << QStringLiteral("TestUnknownClass")
                                   << QStringLiteral("unknown class TWKNoSuchView");
    QTest::newRow("built as another class")
        << QStringLiteral("TestWrongClass") << QStringLiteral("TestLyingPane was built as a QWidget");
    QTest::newRow("malformed") << QStringLiteral("TestBroken") << QString();
    QTest::newRow("missing") << QStringLiteral("NoSuchWindow") << QStringLiteral("no such description");
    // The path leads back to a description that loads under its plain name, so the refusal comes
    // from the form of the name and not from a missing file.
    QTest::newRow("path in the name")
        << QStringLiteral("../window-descriptions/TestSplitWindow") << QStringLiteral("not a valid name");
}

void TestPlWindowDescriptionLoader::failedLoadLogsAndGivesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // With a parent given, widgets left over from a failed load would show up as its children. The
    // owner is an accessory one, so that resetting the flag after a failure is checked too.
    QWidget parent;
    FakeMainController controller;
    PlLog::Capture log;
    QWidget* root = PlWindowDescriptionLoader::load(name, &parent, controller.owner(true));
    QVERIFY(!root);
    QVERIFY(log.lines().contains(QStringLiteral("Failed to load %1.nib").arg(name)));
    // The specific reason is logged first; the general line may stand anywhere in the log.
    if (!reason.isEmpty())
        QVERIFY2(log.lines().first().endsWith(reason), qPrintable(log.lines().first()));
    // Nothing half-built is left behind, no owner set-up ran, and the accessory flag is back off.
    QVERIFY(parent.findChildren<QWidget*>().isEmpty());
    QCOMPARE(controller.steps,
             (QStringList{QStringLiteral("accessory on"), QStringLiteral("accessory off")}));
    QVERIFY(!controller.isRunningAccessory);
}

void TestPlWindowDescriptionLoader::auxiliaryLoadBracketsTheOwnersAwake_data()
{
    QTest::addColumn<bool>("accessory");
    QTest::addColumn<int>("setUps");
    QTest::newRow("main description") << false << 1;
    QTest::newRow("auxiliary description") << true << 0;
}

void TestPlWindowDescriptionLoader::auxiliaryLoadBracketsTheOwnersAwake()
{
    QFETCH(bool, accessory);
    QFETCH(int, setUps);
    FakeMainController controller;
    std::unique_ptr<QWidget> root(PlWindowDescriptionLoader::load(QStringLiteral("TestSplitWindow"), nullptr,
                                                                  controller.owner(accessory)));
    QVERIFY(root);
    QCOMPARE(controller.setUps, setUps);
    QStringList expected{QStringLiteral("outlets"), QStringLiteral("split view not awake yet"),
                         QStringLiteral("owner awake")};
    // The flag steps enclose the whole sequence: set before the outlets are connected, cleared
    // after the owner is awake. Cleared any earlier, awakeFromNib would run its set-up a second
    // time for the same owner.
    if (accessory)
        expected = QStringList{QStringLiteral("accessory on")} + expected +
                   QStringList{QStringLiteral("accessory off")};
    QCOMPARE(controller.steps, expected);
    QVERIFY(!controller.isRunningAccessory);
}

// moc writes the meta-objects of Q_OBJECT classes in a .cpp to a .moc file. It is included last
// because it needs the full class definitions above.
PENLOFT_TEST_MAIN(TestPlWindowDescriptionLoader)
#include "tst_plwindowdescriptionloader.moc"
