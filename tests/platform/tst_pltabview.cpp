#include "PenloftTest.h"
#include "PlTabView.h"
#include "PlTabViewItem.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace {

// Records every delegate message as "should A", "will A", "did A", "count 3".
class RecordingDelegate : public QObject, public PlTabViewDelegate
{
public:
    QStringList log;
    bool allowSelection = true;
    std::function<void(PlTabView*, PlTabViewItem*)> onShould;

    bool tabViewShouldSelectTabViewItem(PlTabView* view, PlTabViewItem* item) override
    {
        log.append(QStringLiteral("should ") + item->label());
        if (onShould)
            onShould(view, item);
        return allowSelection;
    }
    void tabViewWillSelectTabViewItem(PlTabView*, PlTabViewItem* item) override
    {
        log.append(QStringLiteral("will ") + item->label());
    }
    void tabViewDidSelectTabViewItem(PlTabView*, PlTabViewItem* item) override
    {
        log.append(QStringLiteral("did ") + item->label());
    }
    void tabViewDidChangeNumberOfTabViewItems(PlTabView* view) override
    {
        log.append(QStringLiteral("count %1").arg(view->numberOfTabViewItems()));
    }
};

PlTabViewItem* addItem(PlTabView& tabView, const QString& label, QWidget* view = nullptr)
{
    auto item = std::make_unique<PlTabViewItem>(label.toLower());
    item->setLabel(label);
    item->setView(view);
    return tabView.addTabViewItem(std::move(item));
}

} // namespace

class TestPlTabView : public QObject
{
    Q_OBJECT

private slots:
    void itemsAreFoundByIndexAndIdentifier();
    void selectionRunsShouldWillDidOnlyForAChange();
    void aDelegateThatSaysNoKeepsTheSelection();
    void removingTheSelectedItemLeavesNothingSelected();
    void onlyTheSelectedViewIsShownAndFillsTheTabView();
    void removedViewsAreDeletedAndReplacedViewsKept();
    void aDelegateThatChangesTheItemsWhileAskedIsSurvived();
    void aDestroyedDelegateIsNoLongerCalled();
};

void TestPlTabView::itemsAreFoundByIndexAndIdentifier()
{
    PlTabView tabView;
    RecordingDelegate recorder;
    tabView.setDelegate(&recorder);
    PlTabViewItem* a = addItem(tabView, QStringLiteral("A"));
    PlTabViewItem* b = addItem(tabView, QStringLiteral("B"));
    QCOMPARE(recorder.log, QStringList({QStringLiteral("count 1"), QStringLiteral("count 2")}));
    QCOMPARE(tabView.numberOfTabViewItems(), 2);
    QCOMPARE(tabView.tabViewItems(), QList<PlTabViewItem*>({a, b}));
    QCOMPARE(tabView.tabViewItemAtIndex(1), b);
    QCOMPARE(tabView.tabViewItemAtIndex(2), nullptr);
    QCOMPARE(tabView.tabViewItemAtIndex(-1), nullptr);
    QCOMPARE(tabView.indexOfTabViewItem(b), 1);
    QCOMPARE(tabView.indexOfTabViewItemWithIdentifier(QStringLiteral("a")), 0);
    QCOMPARE(tabView.indexOfTabViewItemWithIdentifier(QStringLiteral("z")), -1);
    QCOMPARE(a->tabView(), &tabView);
    // Adding selects nothing.
    QCOMPARE(tabView.selectedTabViewItem(), nullptr);

    // An item of another tab view is neither found nor removed here.
    PlTabView other;
    PlTabViewItem* foreign = addItem(other, QStringLiteral("F"));
    QCOMPARE(tabView.indexOfTabViewItem(foreign), -1);
    QCOMPARE(tabView.indexOfTabViewItem(nullptr), -1);
    tabView.removeTabViewItem(foreign);
    QCOMPARE(other.numberOfTabViewItems(), 1);
    QCOMPARE(tabView.numberOfTabViewItems(), 2);
}

void TestPlTabView::selectionRunsShouldWillDidOnlyForAChange()
{
    PlTabView tabView;
    RecordingDelegate recorder;
    PlTabViewItem* a = addItem(tabView, QStringLiteral("A"));
    PlTabViewItem* b = addItem(tabView, QStringLiteral("B"));
    tabView.setDelegate(&recorder);

    tabView.selectTabViewItem(a);
    tabView.selectTabViewItemAtIndex(1);
    tabView.selectTabViewItem(b);        // already selected: nothing
    tabView.selectTabViewItemAtIndex(7); // no such item: nothing
    tabView.selectTabViewItem(nullptr);  // nothing
    QCOMPARE(recorder.log,
             QStringList({QStringLiteral("should A"), QStringLiteral("will A"), QStringLiteral("did A"),
                          QStringLiteral("should B"), QStringLiteral("will B"), QStringLiteral("did B")}));
    QCOMPARE(tabView.selectedTabViewItem(), b);
}

void TestPlTabView::aDelegateThatSaysNoKeepsTheSelection()
{
    PlTabView tabView;
    RecordingDelegate recorder;
    PlTabViewItem* a = addItem(tabView, QStringLiteral("A"));
    addItem(tabView, QStringLiteral("B"));
    tabView.selectTabViewItem(a);
    tabView.setDelegate(&recorder);
    recorder.allowSelection = false;
    tabView.selectTabViewItemAtIndex(1);
    QCOMPARE(recorder.log, QStringList({QStringLiteral("should B")}));
    QCOMPARE(tabView.selectedTabViewItem(), a);
}

void TestPlTabView::removingTheSelectedItemLeavesNothingSelected()
{
    PlTabView tabView;
    RecordingDelegate recorder;
    PlTabViewItem* a = addItem(tabView, QStringLiteral("A"));
    PlTabViewItem* b = addItem(tabView, QStringLiteral("B"));
    tabView.selectTabViewItem(b);
    tabView.setDelegate(&recorder);

    tabView.removeTabViewItem(a); // not selected: the selection stays
    QCOMPARE(tabView.selectedTabViewItem(), b);
    tabView.removeTabViewItem(b);
    QCOMPARE(tabView.selectedTabViewItem(), nullptr);
    QCOMPARE(tabView.numberOfTabViewItems(), 0);
    QCOMPARE(recorder.log, QStringList({QStringLiteral("count 1"), QStringLiteral("count 0")}));
}

void TestPlTabView::onlyTheSelectedViewIsShownAndFillsTheTabView()
{
    QWidget window;
    auto* tabView = new PlTabView(&window);
    tabView->setGeometry(10, 20, 300, 200);
    auto* first = new QWidget;
    auto* second = new QWidget;
    addItem(*tabView, QStringLiteral("A"), first);
    addItem(*tabView, QStringLiteral("B"), second);
    window.show();
    QCOMPARE(first->parentWidget(), tabView);
    QVERIFY(!first->isVisible());
    QVERIFY(!second->isVisible());

    tabView->selectTabViewItemAtIndex(1);
    QVERIFY(second->isVisible());
    QVERIFY(!first->isVisible());
    QCOMPARE(second->geometry(), QRect(0, 0, 300, 200));
    tabView->resize(320, 150);
    QCOMPARE(second->geometry(), QRect(0, 0, 320, 150));

    tabView->selectTabViewItemAtIndex(0);
    QVERIFY(first->isVisible());
    QVERIFY(!second->isVisible());
    QCOMPARE(first->geometry(), QRect(0, 0, 320, 150));
}

void TestPlTabView::removedViewsAreDeletedAndReplacedViewsKept()
{
    QWidget window;
    auto* tabView = new PlTabView(&window);
    tabView->resize(200, 100);
    QPointer<QWidget> original = new QWidget;
    PlTabViewItem* item = addItem(*tabView, QStringLiteral("A"), original);
    tabView->selectTabViewItem(item);
    window.show();
    QVERIFY(original->isVisible());

    // A replaced view is hidden and kept for the caller; the new one takes its place.
    QPointer<QWidget> replacement = new QWidget;
    item->setView(replacement);
    QVERIFY(original);
    QVERIFY(!original->isVisible());
    QCOMPARE(replacement->parentWidget(), tabView);
    QVERIFY(replacement->isVisible());
    QCOMPARE(replacement->geometry(), QRect(0, 0, 200, 100));

    // The view an item has when it is removed goes with it, once the event loop runs.
    tabView->removeTabViewItem(item);
    QVERIFY(replacement);
    QVERIFY(!replacement->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!replacement);
    QVERIFY(original);
    delete original.data();
}

void TestPlTabView::aDelegateThatChangesTheItemsWhileAskedIsSurvived()
{
    PlTabView tabView;
    RecordingDelegate recorder;
    PlTabViewItem* a = addItem(tabView, QStringLiteral("A"));
    addItem(tabView, QStringLiteral("B"));
    tabView.setDelegate(&recorder);
    // The delegate removes the very item it is asked about.
    recorder.onShould = [](PlTabView* view, PlTabViewItem* item) { view->removeTabViewItem(item); };
    tabView.selectTabViewItem(a);
    QCOMPARE(tabView.selectedTabViewItem(), nullptr);
    QCOMPARE(tabView.numberOfTabViewItems(), 1);
    QCOMPARE(recorder.log, QStringList({QStringLiteral("should A"), QStringLiteral("count 1")}));
}

void TestPlTabView::aDestroyedDelegateIsNoLongerCalled()
{
    PlTabView tabView;
    auto recorder = std::make_unique<RecordingDelegate>();
    tabView.setDelegate(recorder.get());
    recorder.reset();
    QCOMPARE(tabView.delegate(), nullptr);
    tabView.selectTabViewItem(addItem(tabView, QStringLiteral("A")));
    QCOMPARE(tabView.selectedTabViewItem()->label(), QStringLiteral("A"));
}

PENLOFT_TEST_MAIN(TestPlTabView)
#include "tst_pltabview.moc"
