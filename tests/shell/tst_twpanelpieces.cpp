// The pieces detached panels are made of: the drag tabs, the placeholder, the clear window, the
// window with modifier steps, the thin split view and child windows.
#include "PenloftTest.h"
#include "PlChildWindow.h"
#include "PlWindowDescriptionLoader.h"
#include "TWCalendarCloseTab.h"
#include "TWCalendarTab.h"
#include "TWKButtonCalendarView.h"
#include "TWPanelClasses.h"
#include "TWPlaceholderView.h"
#include "TWResizeTab.h"
#include "TWWindow.h"
#include "ThinSplitView.h"
#include "TransparentWindow.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>

using KeyPresses = QList<QPair<int, bool>>; // key, pressed

namespace {

// A mouse event at a global position over `widget`.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
{
    // The local position is worked out from the global one at the moment of sending, so callers
    // can keep using fixed global points while the panel under the pointer moves or changes size.
    const QPointF local = widget->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A borderless panel with one tab at its left edge.
struct Panel
{
    // The caller creates the tab, but from setParent on it belongs to the window. Deleting the
    // window deletes the tab too, which is why the tests do not delete it themselves.
    explicit Panel(TWPanelTab* tab, const QRect& frame = QRect(300, 300, 200, 150))
    {
        window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        window->setMinimumSize(120, 90);
        window->setGeometry(frame);
        // The tab becomes a child before the window is shown, because Qt shows existing children
        // together with their parent. One added later needs a show() of its own.
        tab->setParent(window.get());
        tab->setGeometry(0, 20, 24, 40);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<QWidget> window;
};

// Gives the global point for where the tab is now. A drag has to take it once and add offsets to
// it, since the tab travels with its panel and a second call would give another point.
QPoint tabCentre(QWidget* tab)
{
    return tab->mapToGlobal(tab->rect().center());
}

// The colour of `tab` over the pixel's background, as drawn.
QColor blend(const QColor& over, const QColor& under)
{
    // Each channel is mixed by the upper colour's alpha, and the lower colour counts as opaque.
    // Red 0.7 at alpha 0.55 over white gives 0.7 * 0.55 + 1 * 0.45 = 0.835.
    const qreal a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a),
                            over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a));
}

// Compares channel by channel and ignores alpha. Painting rounds to whole steps, so an exact
// comparison with a computed blend could fail. With the default tolerance 100 against 103 passes,
// 100 against 104 does not.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class RecordingDelegate : public TWEditWindowDelegate
{
public:
    bool closeEditWindow(QObject* sender) override
    {
        senders.append(sender);
        return true;
    }
    QList<QObject*> senders;
};

} // namespace

// Qt Test runs the private slots in the order declared here and feeds a function its rows from the
// slot of the same name ending in _data. cleanup runs after each function and each row.
class TestTWPanelPieces : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void resizedFrames_data();
    void resizedFrames();
    void dragginTheResizeTabResizesThePanel();
    void movedOrigins_data();
    void movedOrigins();
    void draggingTheMoveTabDetachesThenMovesWithinTheScreen();
    void childWindowsMoveWithTheirParentUntilRemoved();
    void modifierKeysChooseTheCalendarSteps_data();
    void modifierKeysChooseTheCalendarSteps();
    void tabColoursFollowTheMouse_data();
    void tabColoursFollowTheMouse();
    void theCloseTabAsksThePanelsDelegate();
    void placeholderWithAndWithoutTitle();
    void thinSplitViewDrawsAOnePixelGreyDivider();
    void aClickClosesTheClearWindow();
    void aDescriptionWithTheTabsAndAPlaceholder();
};

void TestTWPanelPieces::initTestCase()
{
    TWRegisterPanelClasses();
    PlWindowDescriptionLoader::addSearchFolder(QStringLiteral(PENLOFT_FIXTURES_DIR "/panel-pieces"));
}

void TestTWPanelPieces::cleanup()
{
    // The area override is static and would outlast the test that set it. Clearing it here also
    // covers a test that stopped early, since a failed check returns at once.
    TWCalendarTab::setAvailableAreaForTesting({});
}

void TestTWPanelPieces::resizedFrames_data()
{
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<QRect>("frame");
    const QRect pressed(100, 100, 200, 150);
    // Qt's y grows downwards: 5 down is +5 (the bottom-left origin's -5, converted once here).
    QTest::newRow("10 right, 5 down") << QPoint(10, 5) << QRect(100, 100, 210, 155);
    QTest::newRow("up and left") << QPoint(-30, -20) << QRect(100, 100, 170, 130);
    // 200 - 500 and 150 - 500 are negative, so each side stops at its minimum, 120 by 90, and the
    // origin stays where it was.
    QTest::newRow("past the minimum") << QPoint(-500, -500) << QRect(100, 100, 120, 90);
}

void TestTWPanelPieces::resizedFrames()
{
    QFETCH(QPoint, move);
    QFETCH(QRect, frame);
    const QPoint pressedAt(120, 130);
    QCOMPARE(
        TWResizeTab::resizedFrame(QRect(100, 100, 200, 150), pressedAt, pressedAt + move, QSize(120, 90)),
        frame);
}

void TestTWPanelPieces::dragginTheResizeTabResizesThePanel()
{
    auto* tab = new TWResizeTab;
    Panel panel(tab);
    const QRect before = panel.window->geometry();
    const QPoint start = tabCentre(tab);
    sendMouse(tab, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Two moves, each measured from the press. The panel must end 10 by 5 larger, which is the
    // last offset, and not 14 by 7, which adding up both offsets would give.
    sendMouse(tab, QEvent::MouseMove, start + QPoint(4, 2), Qt::LeftButton);
    sendMouse(tab, QEvent::MouseMove, start + QPoint(10, 5), Qt::LeftButton);
    sendMouse(tab, QEvent::MouseButtonRelease, start + QPoint(10, 5), Qt::NoButton);
    QCOMPARE(panel.window->geometry(), QRect(before.topLeft(), before.size() + QSize(10, 5)));
}

void TestTWPanelPieces::movedOrigins_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("origin");
    const QRect screen(0, 30, 1280, 770);
    QTest::newRow("down and right") << QRect(100, 100, 50, 50) << QPoint(10, 20) << screen
                                    << QPoint(110, 120);
    // 100 - 70 = 30 is exactly the top of the area and still allowed.
    QTest::newRow("up to the top") << QRect(100, 100, 50, 50) << QPoint(-5, -70) << screen << QPoint(95, 30);
    // 100 - 71 = 29 is one pixel too high. The vertical part is then dropped as a whole, leaving y
    // at 100 and not at the limit of 30, while the 7 sideways still count.
    QTest::newRow("past the top: only sideways")
        << QRect(100, 100, 50, 50) << QPoint(7, -71) << screen << QPoint(107, 100);
    // The limit is the area's own top, not zero: 100 - 400 = -300 is negative but still lower on
    // the screen than -800.
    QTest::newRow("a screen above the first")
        << QRect(100, 100, 50, 50) << QPoint(0, -400) << QRect(0, -800, 1280, 800) << QPoint(100, -300);
}

void TestTWPanelPieces::movedOrigins()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, move);
    QFETCH(QRect, available);
    QFETCH(QPoint, origin);
    QCOMPARE(TWCalendarTab::movedOrigin(frame, move, available), origin);
}

void TestTWPanelPieces::draggingTheMoveTabDetachesThenMovesWithinTheScreen()
{
    QWidget parent;
    parent.setGeometry(100, 100, 600, 500);
    parent.show();
    auto* tab = new TWCalendarTab;
    Panel panel(tab, QRect(300, 300, 200, 150));
    auto* resize = new TWResizeTab(panel.window.get());
    resize->setGeometry(0, 80, 24, 40);
    // The panel is already on screen, so a child added now stays hidden until shown. Without this
    // call the tab would be absent for a reason unrelated to being attached.
    resize->show();
    PlChildWindow::addChildWindow(&parent, panel.window.get());
    // Takes the place of the real screen's area, which depends on the machine. Its top of 250
    // leaves 50 pixels above the panel at y = 300.
    const QRect area(0, 250, 1280, 550);
    TWCalendarTab::setAvailableAreaForTesting([area](const QWidget*) { return area; });
    // Attached, the resize tab does not show.
    const QColor background = resize->grab().toImage().pixelColor(2, 2);
    QCOMPARE(panel.window->grab().toImage().pixelColor(resize->geometry().topLeft() + QPoint(2, 20)),
             panel.window->grab().toImage().pixelColor(QPoint(100, 140)));

    const QPoint start = tabCentre(tab);
    sendMouse(tab, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // 300 - 30 = 270 is within the area, so both parts of the move are taken. The same event must
    // also end the link to the parent.
    sendMouse(tab, QEvent::MouseMove, start + QPoint(20, -30), Qt::LeftButton);
    QVERIFY(!PlChildWindow::parentWindow(panel.window.get()));
    QCOMPARE(panel.window->pos(), QPoint(320, 270));
    // 30 more up would put the top above the area: only the sideways part is taken.
    sendMouse(tab, QEvent::MouseMove, start + QPoint(25, -60), Qt::LeftButton);
    // Since the last move the pointer has gone 5 right and 30 up. 270 - 30 = 240 is less than the
    // top of 250, so y keeps its present 270 and does not fall back to the 300 of the press.
    QCOMPARE(panel.window->pos(), QPoint(325, 270));
    sendMouse(tab, QEvent::MouseButtonRelease, start + QPoint(25, -60), Qt::NoButton);
    // Detached, the resize tab draws itself.
    const QImage drawn = panel.window->grab().toImage();
    QVERIFY(drawn.pixelColor(resize->geometry().topLeft() + QPoint(2, 20)) !=
            drawn.pixelColor(QPoint(100, 140)));
    Q_UNUSED(background);
    // The parent moving no longer moves the panel.
    parent.move(parent.pos() + QPoint(40, 0));
    // A panel still attached would have followed to (365, 270).
    QCOMPARE(panel.window->pos(), QPoint(325, 270));
}

void TestTWPanelPieces::childWindowsMoveWithTheirParentUntilRemoved()
{
    QWidget parent;
    parent.setGeometry(100, 100, 400, 300);
    parent.show();
    // The child is a window without a Qt parent; the link tested here is the one PlChildWindow
    // keeps.
    QWidget child(nullptr, Qt::Tool);
    child.setGeometry(520, 120, 100, 100);
    child.show();
    PlChildWindow::addChildWindow(&parent, &child);
    QCOMPARE(PlChildWindow::parentWindow(&child), &parent);
    QCOMPARE(PlChildWindow::childWindows(&parent), QList<QWidget*>{&child});
    // The parent moves by (50, -10) and the child by the same: 520 + 50 = 570, 120 - 10 = 110.
    parent.move(150, 90);
    QCOMPARE(child.pos(), QPoint(570, 110));
    PlChildWindow::removeChildWindow(&parent, &child);
    parent.move(100, 100);
    QCOMPARE(child.pos(), QPoint(570, 110));
    QVERIFY(!PlChildWindow::parentWindow(&child));
}

void TestTWPanelPieces::modifierKeysChooseTheCalendarSteps_data()
{
    using Calendar = TWKCalendarView;
    QTest::addColumn<KeyPresses>("keys");
    QTest::addColumn<QString>("steps");
    using Keys = KeyPresses;
    QTest::newRow("Ctrl") << Keys{{Qt::Key_Control, true}} << "year";
    QTest::newRow("Ctrl and Shift") << Keys{{Qt::Key_Control, true}, {Qt::Key_Shift, true}} << "decade";
    QTest::newRow("then Shift released")
        << Keys{{Qt::Key_Control, true}, {Qt::Key_Shift, true}, {Qt::Key_Shift, false}} << "year";
    QTest::newRow("then Ctrl released") << Keys{{Qt::Key_Control, true}, {Qt::Key_Control, false}} << "month";
    QTest::newRow("Shift alone") << Keys{{Qt::Key_Shift, true}} << "month";
    QTest::newRow("Alt alone") << Keys{{Qt::Key_Alt, true}} << "month";
    Q_UNUSED(sizeof(Calendar));
}

void TestTWPanelPieces::modifierKeysChooseTheCalendarSteps()
{
    // The alias is needed here: written out, the type has a comma between its template arguments,
    // and the macro would take it for two arguments.
    QFETCH(KeyPresses, keys);
    QFETCH(QString, steps);
    using Calendar = TWKCalendarView;
    TWWindow window;
    auto* calendar = new TWKButtonCalendarView(&window);
    window.setCalendarView(calendar);
    Qt::KeyboardModifiers held;
    const QMap<int, Qt::KeyboardModifier> modifier{{Qt::Key_Control, Qt::ControlModifier},
                                                   {Qt::Key_Shift, Qt::ShiftModifier},
                                                   {Qt::Key_Alt, Qt::AltModifier}};
    for (const auto& [key, pressed] : keys) {
        // As the window system reports them: the modifiers held before the key changed (QKeyEvent
        // gives the state after it).
        QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, key, held);
        // Updated only after the event is built. For Ctrl pressed, Shift pressed, Shift released,
        // the three events carry no modifier, then Ctrl, then Ctrl with Shift, and Ctrl alone
        // remains held.
        held.setFlag(modifier.value(key), pressed);
        QVERIFY(QApplication::sendEvent(&window, &event));
    }
    const QMap<QString,
               QPair<TWKButtonCalendarView::NavigationAction, TWKButtonCalendarView::NavigationAction>>
        actions{{QStringLiteral("month"), {&Calendar::previousMonth, &Calendar::nextMonth}},
                {QStringLiteral("year"), {&Calendar::previousYear, &Calendar::nextYear}},
                {QStringLiteral("decade"), {&Calendar::previousDecade, &Calendar::nextDecade}}};
    QVERIFY(calendar->navButtonAction(0) == actions.value(steps).first);
    QVERIFY(calendar->navButtonAction(2) == actions.value(steps).second);
}

void TestTWPanelPieces::tabColoursFollowTheMouse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<QColor>>("colours"); // resting, entered, pressed, released
    // Releasing does not lead back to the entered colour here: alpha is 0.8 on entering and 0.9
    // after a release. In the rows below the two are the same.
    QTest::newRow("close") << "close"
                           << QList<QColor>{QColor::fromRgbF(0.7f, 0.18f, 0.18f, 0.55f),
                                            QColor::fromRgbF(0.7f, 0.18f, 0.18f, 0.8f),
                                            QColor::fromRgbF(0.6f, 0.18f, 0.18f, 1.0f),
                                            QColor::fromRgbF(0.7f, 0.18f, 0.18f, 0.9f)};
    for (const char* kind : {"move", "resize"})
        QTest::newRow(kind) << kind
                            << QList<QColor>{QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.75f),
                                             QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.9f),
                                             QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f),
                                             QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.9f)};
}

void TestTWPanelPieces::tabColoursFollowTheMouse()
{
    QFETCH(QString, kind);
    QFETCH(QList<QColor>, colours);
    // The conditional operator needs one type for all its branches, hence each pointer is cast to
    // the shared base.
    TWPanelTab* tab = kind == QLatin1String("close")  ? static_cast<TWPanelTab*>(new TWCalendarCloseTab)
                      : kind == QLatin1String("move") ? static_cast<TWPanelTab*>(new TWCalendarTab)
                                                      : static_cast<TWPanelTab*>(new TWResizeTab);
    Panel panel(tab);
    // A pixel of the fill away from the icon and the rounded corners, over the panel's background.
    const QPoint inside(3, 4);
    const QColor under = panel.window->palette().color(QPalette::Window);
    // Grabs afresh on each call, so a check sees the tab's state at that moment.
    const auto drawnColour = [&] { return tab->grab().toImage().pixelColor(inside); };
    QVERIFY2(near(drawnColour(), blend(colours.at(0), under)), qPrintable(drawnColour().name()));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(tabCentre(tab)));
    QApplication::sendEvent(tab, &enter);
    QVERIFY2(near(drawnColour(), blend(colours.at(1), under)), qPrintable(drawnColour().name()));
    QCOMPARE(tab->iconColor().alphaF(), 1.0f);
    sendMouse(tab, QEvent::MouseButtonPress, tabCentre(tab), Qt::LeftButton);
    // Pressed is fully opaque, so the blend is the colour itself and the panel's background drops
    // out.
    QVERIFY2(near(drawnColour(), blend(colours.at(2), under)), qPrintable(drawnColour().name()));
    sendMouse(tab, QEvent::MouseButtonRelease, tabCentre(tab), Qt::NoButton);
    QVERIFY2(near(drawnColour(), blend(colours.at(3), under)), qPrintable(drawnColour().name()));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tab, &leave);
    QVERIFY2(near(drawnColour(), blend(colours.at(0), under)), qPrintable(drawnColour().name()));
    QCOMPARE(tab->iconColor().alphaF(), 0.75f);
    // The right corners are rounded, the left ones square.
    const QImage image = tab->grab().toImage();
    QVERIFY(near(image.pixelColor(tab->width() - 1, 0), under));
    // With the stricter tolerance, one channel that differs by 2 is enough to show that this
    // corner is filled.
    QVERIFY(!near(image.pixelColor(0, 0), under, 1));
}

void TestTWPanelPieces::theCloseTabAsksThePanelsDelegate()
{
    auto* tab = new TWCalendarCloseTab;
    Panel panel(tab);
    sendMouse(tab, QEvent::MouseButtonPress, tabCentre(tab), Qt::LeftButton);
    sendMouse(tab, QEvent::MouseButtonRelease, tabCentre(tab), Qt::NoButton);
    QVERIFY(panel.window->isVisible()); // nobody to ask: only the colours changed

    {
        // Lives for this block only; the checks after the block rely on it being destroyed there.
        RecordingDelegate delegate;
        TWEditWindowDelegate::setDelegateOfWindow(panel.window.get(), &delegate);
        sendMouse(tab, QEvent::MouseButtonPress, tabCentre(tab), Qt::LeftButton);
        sendMouse(tab, QEvent::MouseButtonRelease, tabCentre(tab), Qt::NoButton);
        // One press with its release makes one request, with the tab as sender. The click made
        // before a delegate was set must not turn up here.
        QCOMPARE(delegate.senders, QList<QObject*>{tab});
    }
    // A delegate that went away is not called.
    QVERIFY(!TWEditWindowDelegate::delegateOfWindow(panel.window.get()));
    sendMouse(tab, QEvent::MouseButtonPress, tabCentre(tab), Qt::LeftButton);
    sendMouse(tab, QEvent::MouseButtonRelease, tabCentre(tab), Qt::NoButton);
}

void TestTWPanelPieces::placeholderWithAndWithoutTitle()
{
    TWPlaceholderView view;
    view.resize(300, 200);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    // Counts the pixels that differ from the one at (2, 2), which lies outside the dashed frame.
    // The area must lie within the view. A QRect includes its bottom() and right(), hence the <=.
    const auto colouredPixels = [&view](const QRect& area) {
        const QImage image = view.grab().toImage();
        const QColor background = image.pixelColor(2, 2);
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += image.pixelColor(x, y) != background;
        return count;
    };
    const QRect title = TWPlaceholderView::titleRect(view.rect()).toRect();
    QCOMPARE(colouredPixels(title), 0);
    // The left edge of the dashed frame: strokes and gaps.
    const int onLeftEdge = colouredPixels(QRect(9, 40, 1, 120));
    // The column has 120 pixels: a solid line would give 120 and a missing one 0. The bounds ask
    // for more stroke than gap, but some gap.
    QVERIFY2(onLeftEdge > 60 && onLeftEdge < 120, qPrintable(QString::number(onLeftEdge)));
    view.setTitle(QStringLiteral("Calendar"));
    QVERIFY(colouredPixels(title) > 20);
    // It always fills what it is given.
    QCOMPARE(view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(view.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

void TestTWPanelPieces::thinSplitViewDrawsAOnePixelGreyDivider()
{
    ThinSplitView split;
    // Vertical refers to the divider: the panes stand side by side, and the width of 201 leaves
    // 200 for them beside a divider of 1.
    split.setVertical(true);
    split.resize(201, 100);
    auto* left = new QWidget(&split);
    auto* right = new QWidget(&split);
    Q_UNUSED(left);
    Q_UNUSED(right);
    split.setAttribute(Qt::WA_DontShowOnScreen);
    split.show();
    split.adjustSubviews();
    QCOMPARE(split.dividerThickness(), 1);
    QCOMPARE(split.dividerRects().size(), 1);
    const QRect divider = split.dividerRects().first();
    QCOMPARE(divider.width(), 1);
    const QImage image = split.grab().toImage();
    QCOMPARE(image.pixelColor(divider.center()), QColor(170, 170, 170));
}

void TestTWPanelPieces::aClickClosesTheClearWindow()
{
    QPointer<TransparentWindow> window = new TransparentWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setGeometry(50, 50, 80, 60);
    window->show();
    QVERIFY(window->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10));
    // Closing with WA_DeleteOnClose deletes the window later, from the event loop, so this has to
    // keep processing events until the QPointer turns null.
    QTRY_VERIFY(!window);
}

void TestTWPanelPieces::aDescriptionWithTheTabsAndAPlaceholder()
{
    std::unique_ptr<QWidget> window(PlWindowDescriptionLoader::load(QStringLiteral("PanelPieces")));
    QVERIFY(window);
    QVERIFY(qobject_cast<TWWindow*>(window.get()));
    QVERIFY(window->findChild<TWCalendarCloseTab*>());
    QVERIFY(window->findChild<TWCalendarTab*>());
    QVERIFY(window->findChild<TWResizeTab*>());
    auto* placeholder = window->findChild<TWPlaceholderView*>();
    QVERIFY(placeholder);
    placeholder->setTitle(QStringLiteral("The calendar is in a window of its own"));
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    const QImage image = window->grab().toImage();
    // With this variable set to a folder the picture is kept for looking at. A failed save does
    // not fail the test.
    const QString path = qEnvironmentVariable("PENLOFT_GRAB_FOLDER");
    if (!path.isEmpty())
        image.save(path + QStringLiteral("/panel-pieces.png"));
    // The three tabs show (the resize tab too: the window has no parent), the placeholder's frame.
    const QColor background = image.pixelColor(30, 5);
    // These object names have to match the description. The probed point (3, 4) is the one the
    // colour test uses.
    for (const char* name : {"closeTab", "moveTab", "resizeTab"}) {
        auto* tab = window->findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(image.pixelColor(tab->geometry().topLeft() + QPoint(3, 4)) != background, name);
    }
    // Column 9 is the left edge of the dashed frame. The point has to fall on a stroke, so a
    // changed dash pattern can fail this check with the frame still drawn.
    QVERIFY(image.pixelColor(placeholder->geometry().topLeft() + QPoint(9, 100)) != background);
}

PENLOFT_TEST_MAIN(TestTWPanelPieces)
#include "tst_twpanelpieces.moc"
