/*
 * Renders the gradient, pop-up and action menu buttons and compares pixels, sizes, titles and menu
 * positions with values worked out by hand. Buttons are made on a magenta background, so a pixel
 * that nothing painted is recognised by its colour. The pop-up title font is shared by the whole
 * process and fixed by the first pop-up drawn, so the test for it has to stay ahead of the others
 * that draw one. Further tests use real windows and the event loop to open menus, count repaints
 * and send accessibility actions.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlWindowDescriptionLoader.h"
#include "TWKActionMenuButtonCell.h"
#include "TWKBottomLeftGeometry.h"
#include "TWKButtonStyle.h"
#include "TWKGradientButton.h"
#include "TWKPopUpButton.h"

#include <QAccessible>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include <memory>

namespace {

// The magenta shows only through grab(), which paints the widget's own background first. The
// button is never shown and has no parent; the unique_ptr owns it.
template <class Button> std::unique_ptr<Button> makeButton(const QSize& size)
{
    auto button = std::make_unique<Button>();
    QPalette palette = button->palette();
    palette.setColor(QPalette::Window, Qt::magenta); // where nothing is drawn
    button->setPalette(palette);
    button->resize(size);
    return button;
}

// The colour a gradient paints at `point` of a widget of `size` (the beginning colour at the
// bottom, as on every widget).
QColor gradientColorAt(const TWKGradient& gradient, const QSize& size, const QPoint& point)
{
    // Drawing into an image of the button's size gives the gradient the same extent as on the
    // button, so the same point can be compared in both.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    gradient.fillRect(painter, QRectF(QPointF(0, 0), size), false);
    painter.end();
    return image.pixelColor(point);
}

// Compares red, green and blue separately and leaves alpha out. The default of 3 levels absorbs
// rounding between two ways of painting the same gradient.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
const QColor lightGrey = QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3);

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot with a _data partner once for
// each row. The slots ahead of popUpTitleFontIsMadeOnceAtTheFirstSize draw no pop-up button; a new
// test that does must come after it.
class TestTWKButtons : public QObject
{
    Q_OBJECT

private slots:
    void anImageButtonIsNamedByItsNameOrToolTip_data();
    void anImageButtonIsNamedByItsNameOrToolTip();
    void anActionMenuOpensForTheKeyboardAndAScreenReader_data();
    void anActionMenuOpensForTheKeyboardAndAScreenReader();
    void popUpTitleFontIsMadeOnceAtTheFirstSize();
    void gradientButtonFaceAndFrameByStyle_data();
    void gradientButtonFaceAndFrameByStyle();
    void gradientButtonDrawsItsImageNotItsTitle();
    void gradientButtonRedrawsOnlyForANewStyle();
    void popUpControlSizeFollowsTheHeight_data();
    void popUpControlSizeFollowsTheHeight();
    void popUpShortensALongTitleInTheMiddle();
    void popUpWithoutSelectionDrawsNoTitle();
    void popUpShapeByStyle_data();
    void popUpShapeByStyle();
    void actionMenuHeightCountsItems();
    void actionMenuOpensUpwardNearTheScreenBottom_data();
    void actionMenuOpensUpwardNearTheScreenBottom();
    void actionMenuPressShowsTheMenuAtItsPlace();
    void buildFromAWindowDescription();
};

// Must run first: the first pop-up button drawn in the process sets the title font for all.
void TestTWKButtons::popUpTitleFontIsMadeOnceAtTheFirstSize()
{
    // Until a pop-up has been drawn the title font is a default QFont. This fails if an earlier
    // slot has drawn one.
    QVERIFY(TWKPopUpButton::titleFont() == QFont());
    // 19 high makes a mini control, and drawing it fixes the font at 9 pixels. The regular button
    // drawn afterwards gets its own control size but keeps that font, since the font is not
    // remade.
    auto mini = makeButton<TWKPopUpButton>(QSize(120, 19));
    mini->addItem(QStringLiteral("Entries"));
    mini->grab();
    QCOMPARE(TWKPopUpButton::titleFont().pixelSize(), 9);
    auto regular = makeButton<TWKPopUpButton>(QSize(120, 24));
    regular->addItem(QStringLiteral("Entries"));
    regular->grab();
    QCOMPARE(regular->controlSize(), TWKControlSize::Regular);
    QCOMPARE(TWKPopUpButton::titleFont().pixelSize(), 9);
}

// The frame is grey for style 1003 and light grey for the others, pressed or not. Style 7 stands
// for a number without gradients: it still gets the light frame.
void TestTWKButtons::gradientButtonFaceAndFrameByStyle_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<QColor>("frameColor");

    for (int style : {1000, 1001, 1002, 1003}) {
        const QColor frame = style == 1003 ? grey : lightGrey;
        QTest::addRow("%d", style) << style << false << frame;
        QTest::addRow("%d pressed", style) << style << true << frame;
    }
    QTest::newRow("unknown style") << 7 << false << lightGrey;
    QTest::newRow("unknown style pressed") << 7 << true << lightGrey;
}

void TestTWKButtons::gradientButtonFaceAndFrameByStyle()
{
    QFETCH(int, style);
    QFETCH(bool, pressed);
    QFETCH(QColor, frameColor);
    const QSize size(40, 24);
    auto button = makeButton<TWKGradientButton>(size);
    QCOMPARE(button->buttonStyle(), int(TWKButtonStyle::Chalk));
    button->setButtonStyle(style);
    button->setDown(pressed);
    const QImage grab = button->grab().toImage();

    // One point in the middle of each side. The last column and row of a 40 x 24 button are 39 and
    // 23.
    for (const QPoint& edge : {QPoint(0, 12), QPoint(39, 12), QPoint(20, 0), QPoint(20, 23)})
        QVERIFY2(near(grab.pixelColor(edge), frameColor), qPrintable(grab.pixelColor(edge).name()));
    // For an unknown style the gradient is empty and must not be dereferenced; the face then stays
    // unpainted and shows the magenta background.
    const auto face =
        pressed ? TWKButtonStyle::selectedGradient(style) : TWKButtonStyle::normalGradient(style);
    // Three heights down the middle column, since a single point could match a flat colour or an
    // upside-down gradient.
    for (const QPoint& inside : {QPoint(20, 3), QPoint(20, 12), QPoint(20, 20)}) {
        const QColor seen = grab.pixelColor(inside);
        if (face)
            QVERIFY2(near(seen, gradientColorAt(*face, size, inside)), qPrintable(seen.name()));
        else
            QCOMPARE(seen, QColor(Qt::magenta));
    }
    if (face) {
        // The pressed face is not the normal one.
        const auto other =
            pressed ? TWKButtonStyle::normalGradient(style) : TWKButtonStyle::selectedGradient(style);
        // Near the bottom the two gradients differ by more than one level, so a button that
        // ignored its pressed state would fail here.
        QVERIFY(!near(grab.pixelColor(20, 20), gradientColorAt(*other, size, QPoint(20, 20)), 1));
    }
}

// A title has no effect on the drawing: a button with text and one without give identical images.
void TestTWKButtons::gradientButtonDrawsItsImageNotItsTitle()
{
    auto titled = makeButton<TWKGradientButton>(QSize(60, 24));
    auto plain = makeButton<TWKGradientButton>(QSize(60, 24));
    titled->setText(QStringLiteral("Back"));
    QCOMPARE(titled->grab().toImage(), plain->grab().toImage());

    // The 8 x 6 image is centred in 60 x 24, so it covers x from 26 to 33 and y from 9 to 14. The
    // checks take two opposite corners inside and one pixel beyond each side, which also shows
    // that it is not scaled.
    QImage glyph(8, 6, QImage::Format_ARGB32);
    glyph.fill(Qt::red);
    titled->setImage(glyph);
    const QImage grab = titled->grab().toImage();
    QCOMPARE(grab.pixelColor(26, 9), QColor(Qt::red));
    QCOMPARE(grab.pixelColor(33, 14), QColor(Qt::red));
    QVERIFY(grab.pixelColor(25, 9) != QColor(Qt::red));
    QVERIFY(grab.pixelColor(34, 14) != QColor(Qt::red));
    QVERIFY(grab.pixelColor(29, 8) != QColor(Qt::red));
    QVERIFY(grab.pixelColor(29, 15) != QColor(Qt::red));
}

void TestTWKButtons::gradientButtonRedrawsOnlyForANewStyle()
{
    // Counts paint events and passes them on. It adds no signals or slots, so it needs no Q_OBJECT
    // and can be local to the function.
    class CountingButton : public TWKGradientButton
    {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent* event) override
        {
            ++paints;
            TWKGradientButton::paintEvent(event);
        }
    };
    CountingButton button;
    button.resize(30, 20);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTRY_VERIFY(button.paints > 0);
    // Lets paints still pending from showing the window finish first; otherwise one of them could
    // arrive later and be counted against setButtonStyle.
    QCoreApplication::processEvents();
    const int paints = button.paints;
    // Chalk is already the style, so setting it again must not schedule a paint.
    button.setButtonStyle(TWKButtonStyle::Chalk);
    QCoreApplication::processEvents();
    QCOMPARE(button.paints, paints);
    button.setButtonStyle(TWKButtonStyle::SunkenAqua);
    QTRY_VERIFY(button.paints > paints);
}

// Neighbouring heights that fall on different sides of the limits: up to 19 is mini, 20 is small
// and 21 is regular.
void TestTWKButtons::popUpControlSizeFollowsTheHeight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<TWKControlSize>("expected");
    QTest::newRow("19: mini") << 19 << TWKControlSize::Mini;
    QTest::newRow("20: small") << 20 << TWKControlSize::Small;
    QTest::newRow("21: regular") << 21 << TWKControlSize::Regular;
}

void TestTWKButtons::popUpControlSizeFollowsTheHeight()
{
    QFETCH(int, height);
    QFETCH(TWKControlSize, expected);
    auto popUp = makeButton<TWKPopUpButton>(QSize(100, height));
    // The control size is worked out while drawing, not on resizing: until the first grab() it is
    // Small whatever the height.
    QCOMPARE(popUp->controlSize(), TWKControlSize::Small);
    QCOMPARE(popUp->buttonStyle(), int(TWKButtonStyle::Chalk));
    popUp->grab();
    QCOMPARE(popUp->controlSize(), expected);
}

void TestTWKButtons::popUpShortensALongTitleInTheMiddle()
{
    // 110 wide leaves 108 - 12 - 22 = 74 for the title, enough for the short one but not for the
    // long one.
    auto popUp = makeButton<TWKPopUpButton>(QSize(110, 20));
    const QString longTitle = QStringLiteral("A journal with a very long title indeed");
    popUp->addItems({QStringLiteral("Short"), longTitle});
    popUp->grab();
    // displayedTitle is what the last drawing showed, so each change of the current item is
    // followed by a grab() before it is read.
    QCOMPARE(popUp->displayedTitle(), QStringLiteral("Short"));

    popUp->setCurrentIndex(1);
    popUp->grab();
    const QString shown = popUp->displayedTitle();
    QVERIFY(shown.contains(QStringLiteral("...")));
    QVERIFY(shown.startsWith(QStringLiteral("A jo")));
    QVERIFY(shown.endsWith(QStringLiteral("ed")));
    const QRectF titleArea = TWKPopUpButton::titleAreaForFrame(QRectF(0, 0, 110, 20));
    QVERIFY(QFontMetricsF(TWKPopUpButton::titleFont()).horizontalAdvance(shown) <= titleArea.width());
    // The title area: after a left strip of ceil(18 / 1.5) = 12 and before the arrows' 22.
    QCOMPARE(titleArea, QRectF(13, 1, 108 - 12 - 22, 18));
    // The arrow area starts at 109 - 22 = 87, exactly where the title area ends: 13 + 74.
    QCOMPARE(TWKPopUpButton::arrowAreaForFrame(QRectF(0, 0, 110, 20)), QRectF(109 - 22, 1, 22, 18));
}

// An item that is not selected must leave no trace: with index -1 the picture equals that of a
// button without items, and the displayed title is empty.
void TestTWKButtons::popUpWithoutSelectionDrawsNoTitle()
{
    auto empty = makeButton<TWKPopUpButton>(QSize(110, 22));
    auto titled = makeButton<TWKPopUpButton>(QSize(110, 22));
    titled->addItem(QStringLiteral("Everything"));
    titled->setCurrentIndex(-1);
    QCOMPARE(titled->grab().toImage(), empty->grab().toImage());
    QCOMPARE(titled->displayedTitle(), QString());

    // Face, bezel and arrows are there: the arrows' dark grey in the arrow area.
    const QImage grab = empty->grab().toImage();
    const QRectF arrows = TWKPopUpButton::arrowAreaForFrame(QRectF(0, 0, 110, 22));
    // The arrows' exact shape is left open; one dark pixel anywhere in their area is enough.
    bool dark = false;
    for (int x = int(arrows.left()); x < int(arrows.right()); ++x)
        for (int y = int(arrows.top()); y < int(arrows.bottom()); ++y)
            dark = dark || grab.pixelColor(x, y).lightness() < 80;
    QVERIFY(dark);
}

void TestTWKButtons::popUpShapeByStyle_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("rounded");
    for (int style : {1000, 1001, 1002})
        QTest::addRow("%d: plate", style) << style << false;
    QTest::newRow("1003: rounded rectangle") << 1003 << true;
}

void TestTWKButtons::popUpShapeByStyle()
{
    QFETCH(int, style);
    QFETCH(bool, rounded);
    // 22 high: the shape is 20 high; a plate has ends of radius 10, the rounded rectangle corners
    // of radius max(2, ceil(20 / 6)) = 4.
    auto popUp = makeButton<TWKPopUpButton>(QSize(110, 22));
    popUp->setButtonStyle(style);
    const QImage grab = popUp->grab().toImage();
    // The corner pixel tells the shapes apart. The centre of (2, 2) is about 12 from the centre of
    // a plate's end at (11, 11), beyond radius 10, so it stays magenta. It is about 3.5 from the
    // rounded corner's centre at (5, 5), within radius 4, so it is painted.
    QCOMPARE(grab.pixelColor(2, 2) != QColor(Qt::magenta), rounded);
    QVERIFY(grab.pixelColor(0, 0) == QColor(Qt::magenta));
    QVERIFY(grab.pixelColor(12, 11) != QColor(Qt::magenta));
}

// The height is an estimate from the number of entries, 15 points each, and a separator counts
// like an item: 9 + 1 entries give 150. An empty menu and a null one both give 0.
void TestTWKButtons::actionMenuHeightCountsItems()
{
    QMenu menu;
    QCOMPARE(TWKActionMenuButtonCell::menuHeight(&menu), 0);
    for (int item = 0; item < 9; ++item)
        menu.addAction(QStringLiteral("Item %1").arg(item));
    menu.addSeparator();
    QCOMPARE(TWKActionMenuButtonCell::menuHeight(&menu), 150);
    QCOMPARE(TWKActionMenuButtonCell::menuHeight(nullptr), 0);
}

// The limit is tested from both sides: 162 points of room are one too few, while 163 are just
// enough for opening downward.
void TestTWKButtons::actionMenuOpensUpwardNearTheScreenBottom_data()
{
    QTest::addColumn<int>("bottomAboveScreenBottom");
    QTest::addColumn<bool>("upward");
    // A menu of 150 points needs 150 + 13 below the button.
    QTest::newRow("100 above the bottom") << 100 << true;
    QTest::newRow("162 above") << 162 << true;
    QTest::newRow("163 above") << 163 << false;
    QTest::newRow("400 above") << 400 << false;
}

void TestTWKButtons::actionMenuOpensUpwardNearTheScreenBottom()
{
    QFETCH(int, bottomAboveScreenBottom);
    QFETCH(bool, upward);
    // A screen 900 high whose available area leaves out a 4-point panel at the bottom and a
    // 22-point bar at the top, measured from the bottom left; a 20 x 20 button.
    const qreal screenHeight = 900;
    // Flipping y gives 900 - 4 - 874 = 22 for the top of the available area and 896 for its bottom
    // edge. In the first row the button lies at 900 - 104 - 20 = 776 and ends at 796, which leaves
    // the 100 points of the row.
    const QRectF available = TWKBottomLeftGeometry::rect(QRectF(0, 4, 1440, 874), screenHeight);
    const QRectF button =
        TWKBottomLeftGeometry::rect(QRectF(300, 4 + bottomAboveScreenBottom, 20, 20), screenHeight);
    QCOMPARE(available, QRectF(0, 22, 1440, 874));
    QCOMPARE(TWKActionMenuButtonCell::opensUpward(button.toRect(), 150, available.toRect()), upward);
    // An empty available area says nothing about the room below, and the menu then opens downward.
    QCOMPARE(TWKActionMenuButtonCell::opensUpward(button.toRect(), 150, QRect()), false);
}

void TestTWKButtons::actionMenuPressShowsTheMenuAtItsPlace()
{
    QWidget window;
    window.resize(200, 100);
    auto* button = new TWKActionMenuButtonCell(&window);
    button->setGeometry(20, 30, 24, 20);
    QMenu menu;
    for (int item = 0; item < 3; ++item)
        menu.addAction(QStringLiteral("Action %1").arg(item));
    button->setMenu(&menu);
    QImage normal(10, 10, QImage::Format_ARGB32);
    normal.fill(Qt::blue);
    QImage pressedImage = normal;
    // Filling detaches this image from normal, with which it shared its pixels after the copy, so
    // normal stays blue.
    pressedImage.fill(Qt::red);
    button->setImage(normal);
    button->setAlternateImage(pressedImage);

    // Positions are taken relative to the screen's available area, so the test does not depend on
    // a particular screen. Near its top there is room for the menu to open downward.
    const QRect available = window.screen()->availableGeometry();
    window.move(available.x() + 50, available.y() + 50);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The menu hangs 5 points below the button, which is 20 high. The window has to be exposed
    // first, because mapToGlobal depends on its final position.
    const QPoint below = button->mapToGlobal(QPoint(0, 25));
    QCOMPARE(button->menuPosition(), below);

    // The press alone opens the menu; no release is sent. While the menu is open the button stays
    // down and shows its alternate image.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(menu.isVisible());
    QVERIFY(button->isDown());
    QCOMPARE(button->grab().toImage().pixelColor(12, 10), QColor(Qt::red));
    menu.hide();
    // Hiding the menu releases the button at once, without waiting for the event loop.
    QVERIFY(!button->isDown());
    QCOMPARE(button->grab().toImage().pixelColor(12, 10), QColor(Qt::blue));

    // Near the bottom of the screen the menu ends on the button's top edge.
    window.move(available.x() + 50, available.bottom() - 70);
    QTRY_COMPARE(window.pos().y(), available.bottom() - 70);
    QCOMPARE(button->menuPosition(), button->mapToGlobal(QPoint(0, -menu.sizeHint().height())));
}

void TestTWKButtons::buildFromAWindowDescription()
{
    PlWindowDescriptionLoader::addSearchFolder(QStringLiteral(PENLOFT_FIXTURES_DIR "/window-descriptions"));
    PlLog::Capture log;
    std::unique_ptr<QWidget> root(PlWindowDescriptionLoader::load(QStringLiteral("TestCalendarControls")));
    QVERIFY(root);
    auto* popUp =
        PlWindowDescriptionLoader::outlet<TWKPopUpButton>(root.get(), QStringLiteral("journalPopUp"));
    QVERIFY(popUp);
    // The pop-up comes out with the default style and no items. The gradient button below has
    // SunkenAqua, which differs from the Chalk a new one starts with, so the load must have set
    // it.
    QCOMPARE(popUp->buttonStyle(), int(TWKButtonStyle::Chalk));
    QCOMPARE(popUp->count(), 0);
    QVERIFY(PlWindowDescriptionLoader::outlet<TWKActionMenuButtonCell>(root.get(),
                                                                       QStringLiteral("actionButton")));
    auto* gradient =
        PlWindowDescriptionLoader::outlet<TWKGradientButton>(root.get(), QStringLiteral("gradientButton"));
    QVERIFY(gradient);
    QCOMPARE(gradient->buttonStyle(), int(TWKButtonStyle::SunkenAqua));
    QVERIFY(log.lines().isEmpty());
}

// The name falls back on the tool tip when no accessible name is set. The tool tip then is not
// repeated as description; it becomes the description only when the name comes from elsewhere.
void TestTWKButtons::anImageButtonIsNamedByItsNameOrToolTip_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("tool tip only") << "Add a picture"
                                   << ""
                                   << "Add a picture"
                                   << "";
    QTest::newRow("its own name first") << "Adds a picture to the entry"
                                        << "Add picture"
                                        << "Add picture"
                                        << "Adds a picture to the entry";
}

void TestTWKButtons::anImageButtonIsNamedByItsNameOrToolTip()
{
    QFETCH(QString, toolTip);
    QFETCH(QString, accessibleName);
    QFETCH(QString, name);
    QFETCH(QString, description);
    TWKGradientButton button;
    button.setImage(QImage(10, 10, QImage::Format_ARGB32));
    button.setToolTip(toolTip);
    button.setAccessibleName(accessibleName);
    button.show(); // a hidden button takes no press
    // Counted through clicked, so the accessible press has to take the same path as a mouse click
    // and arrive exactly once.
    int clicks = 0;
    connect(&button, &QAbstractButton::clicked, this, [&clicks] { ++clicks; });
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&button);
    QCOMPARE(node->role(), QAccessible::PushButton);
    QCOMPARE(node->text(QAccessible::Name), name);
    QCOMPARE(node->text(QAccessible::Description), description);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents(); // the action runs from the event loop
    QCOMPARE(clicks, 1);
}

// Each row is one way to open the menu without a mouse: two keys and two accessibility actions.
void TestTWKButtons::anActionMenuOpensForTheKeyboardAndAScreenReader_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("space") << "space";
    QTest::newRow("return") << "return";
    QTest::newRow("show-menu action") << "showMenu";
    QTest::newRow("press action") << "press";
}

void TestTWKButtons::anActionMenuOpensForTheKeyboardAndAScreenReader()
{
    QFETCH(QString, how);
    QWidget window;
    window.resize(200, 100);
    auto* button = new TWKActionMenuButtonCell(&window);
    button->setGeometry(20, 30, 24, 20);
    button->setToolTip(QStringLiteral("Drop Box actions"));
    QMenu menu;
    menu.addAction(QStringLiteral("Reveal"));
    button->setMenu(&menu);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    // The role announces a button that opens a menu, unlike the plain PushButton of the gradient
    // button. The name comes from the tool tip, as no accessible name is set.
    QCOMPARE(node->role(), QAccessible::ButtonMenu);
    QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Drop Box actions"));
    if (how == QLatin1String("space") || how == QLatin1String("return")) {
        // The button is given the focus, as it would have for a keyboard user, before the key is
        // sent.
        button->setFocus();
        QTest::keyClick(button, how == QLatin1String("space") ? Qt::Key_Space : Qt::Key_Return);
    } else {
        node->actionInterface()->doAction(how == QLatin1String("press")
                                              ? QAccessibleActionInterface::pressAction()
                                              : QAccessibleActionInterface::showMenuAction());
    }
    // Polled because the menu need not be open when the key or action call returns. Hiding it
    // afterwards must leave the button up, whichever way it was opened.
    QTRY_VERIFY(menu.isVisible());
    menu.hide();
    QVERIFY(!button->isDown());
}

PENLOFT_TEST_MAIN(TestTWKButtons)
#include "tst_twkbuttons.moc"
