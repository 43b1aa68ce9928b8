/*
 * Places content widgets in a container, paints small views into images and checks geometry,
 * ownership and single pixels. The views are never painted on a screen for this: render returns a
 * QImage over a chosen backdrop colour, and the checks read pixels from it. A backdrop that
 * differs from the view's own colours tells painted pixels from untouched ones. Views made with
 * new belong to the container once they are its content, so the container's destruction frees
 * them.
 */
#include "PenloftTest.h"
#include "TWKContainerView.h"
#include "TWKWhiteTabView.h"
#include "TWKWhiteView.h"
#include "WidgetPixels.h"

#include <QImage>
#include <QPointer>

namespace {

using WidgetPixels::near;
using WidgetPixels::render;

// Dark grey is expected on the top and left edges, the lighter grey on the bottom and right ones,
// which gives the sunken look.
const QColor darkGrey(85, 85, 85);
const QColor grey(128, 128, 128);

} // namespace

class TestContainerViews : public QObject
{
    Q_OBJECT

private slots:
    void containerPlacesContentAboveTheMiddle_data()
    {
        // The content gets half the free width on its left and a third of the free height above
        // it. The border reaches 40 pixels further left and right and 20 further up and down,
        // hence 80 and 40 more in size.
        QTest::addColumn<QSize>("container");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QRect>("contentFrame");
        QTest::addColumn<QRect>("border");
        QTest::newRow("the usual case")
            << QSize(600, 400) << QSize(300, 100) << QRect(150, 100, 300, 100) << QRect(110, 80, 380, 140);
        // Half of 301 is 150.5 and becomes 151; a third of 301 is 100.33 and becomes 100, so the
        // spare pixel goes below.
        QTest::newRow("odd free space rounds towards the right and the bottom")
            << QSize(601, 401) << QSize(300, 100) << QRect(151, 100, 300, 100) << QRect(111, 80, 380, 140);
        // Negative free space follows the same rule: -100 / 2 is -50, and -100 / 3 is rounded down
        // to -34, not towards zero.
        QTest::newRow("oversized content overflows on both sides")
            << QSize(200, 100) << QSize(300, 200) << QRect(-50, -34, 300, 200) << QRect(-90, -54, 380, 240);
        QTest::newRow("content as large as the container")
            << QSize(300, 100) << QSize(300, 100) << QRect(0, 0, 300, 100) << QRect(-40, -20, 380, 140);
    }
    void containerPlacesContentAboveTheMiddle()
    {
        QFETCH(QSize, container);
        QFETCH(QSize, content);
        QFETCH(QRect, contentFrame);
        QFETCH(QRect, border);
        auto* view = new QWidget;
        view->resize(content);
        TWKContainerView containerView(view, nullptr);
        containerView.resize(container);
        containerView.show(); // a hidden widget hears of its new size when shown
        QCOMPARE(view->parentWidget(), &containerView);
        QCOMPARE(view->geometry(), contentFrame);
        QCOMPARE(containerView.borderRect(), border);
    }

    void containerFollowsItsOwnResize()
    {
        TWKContainerView container;
        container.resize(600, 400);
        auto* view = new QWidget;
        view->resize(300, 100);
        // The container is still hidden here, so setting the content has to place it at once,
        // without waiting for a resize event.
        container.setContentSubview(view);
        QCOMPARE(view->pos(), QPoint(150, 100));
        container.show();
        container.resize(800, 700);
        // Free space is now 500 by 600, which gives 250 and 200; the border moves along with the
        // content.
        QCOMPARE(view->pos(), QPoint(250, 200));
        QCOMPARE(container.borderRect(), QRect(210, 180, 380, 140));
    }

    void replacingContentDeletesTheOldViewAndNilKeepsTheFrame()
    {
        TWKContainerView container;
        container.resize(600, 400);
        // QPointer turns null when the widget is destroyed, so the deletion can be observed
        // without touching freed memory.
        QPointer<QWidget> first = new QWidget;
        first->resize(300, 100);
        container.setContentSubview(first);
        container.setContentSubview(first); // the same view again: nothing happens
        QCOMPARE(first->parentWidget(), &container);
        QVERIFY(first->isVisibleTo(&container));

        container.setContentSubview(nullptr);
        QCOMPARE(container.contentSubview(), nullptr);
        QCOMPARE(container.borderRect(), QRect(110, 80, 380, 140));
        // The old view is deleted through a posted event. No event loop runs inside the test, so
        // that event has to be delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());

        // A view the caller moved elsewhere first is not the container's to delete.
        QWidget keeper;
        QPointer<QWidget> second = new QWidget;
        container.setContentSubview(second);
        // Ownership goes by the current parent: keeper holds the view now, so replacing the
        // content must leave it alive.
        second->setParent(&keeper);
        container.setContentSubview(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second.isNull());
    }

    void containerDrawsTheRoundedFrame()
    {
        TWKContainerView container;
        container.resize(600, 400);
        auto* view = new QWidget;
        view->resize(300, 100);
        container.setContentSubview(view);
        const QImage image = render(&container, Qt::red);
        const QColor frame(204, 204, 204);
        QVERIFY(near(image.pixelColor(110, 150), frame, 8));    // left side of the frame
        QVERIFY(near(image.pixelColor(300, 80), frame, 8));     // its top
        // The border starts at y 80 and is 140 high, so its last row is 80 + 140 - 1 = 219.
        QVERIFY(near(image.pixelColor(300, 219), frame, 8));    // its bottom
        QCOMPARE(image.pixelColor(300, 40), QColor(Qt::white)); // outside it
        QVERIFY(image.pixelColor(111, 81) != frame);            // the corner is rounded
        QVERIFY(near(image.pixelColor(0, 200), darkGrey));      // the sunken edge
    }

    void whiteViewDrawsItsEdgeOnlyWhenRedrawnWhole()
    {
        TWKWhiteView view;
        view.resize(100, 60);
        const QImage whole = render(&view, Qt::red);
        QVERIFY(near(whole.pixelColor(50, 0), darkGrey));
        QVERIFY(near(whole.pixelColor(0, 30), darkGrey));
        QVERIFY(near(whole.pixelColor(50, 59), grey));
        QVERIFY(near(whole.pixelColor(99, 30), grey));
        QCOMPARE(whole.pixelColor(50, 30), QColor(Qt::white));

        // The region contains the left column and the top row, so their staying white shows that
        // the edge is left out, not merely clipped away.
        const QImage part = render(&view, Qt::red, QRegion(0, 0, 40, 60));
        QCOMPARE(part.pixelColor(0, 30), QColor(Qt::white)); // white without the edge line
        QCOMPARE(part.pixelColor(20, 0), QColor(Qt::white));
        QCOMPARE(part.pixelColor(60, 30), QColor(Qt::red)); // outside the redrawn part
    }

    void whiteTabViewIsATranslucentPanelOfOneType()
    {
        TWKWhiteTabView tabs;
        tabs.resize(80, 40);
        QCOMPARE(tabs.tabViewType(), TWKWhiteTabView::TabViewType::NoTabsNoBorder);
        tabs.setTabViewType(TWKWhiteTabView::TabViewType::TopTabsBezelBorder);
        // The setter has no effect: the view goes on reporting its one type.
        QCOMPARE(tabs.tabViewType(), TWKWhiteTabView::TabViewType::NoTabsNoBorder);
        QVERIFY(!tabs.testAttribute(Qt::WA_OpaquePaintEvent));
        QVERIFY(!tabs.autoFillBackground());

        const QImage whole = render(&tabs, Qt::black);
        QVERIFY(near(whole.pixelColor(40, 20), QColor(128, 128, 128))); // half white over black
        // The outline is black, so it is checked over white, where it stands out.
        const QImage overWhite = render(&tabs, Qt::white);
        QCOMPARE(overWhite.pixelColor(0, 20), QColor(Qt::black)); // the outline
        QCOMPARE(overWhite.pixelColor(79, 39), QColor(Qt::black));
        const QImage part = render(&tabs, Qt::white, QRegion(0, 0, 40, 40));
        QCOMPARE(part.pixelColor(0, 20), QColor(Qt::white)); // no outline in a part
    }
};

PENLOFT_TEST_MAIN(TestContainerViews)
#include "tst_twkcontainerviews.moc"
