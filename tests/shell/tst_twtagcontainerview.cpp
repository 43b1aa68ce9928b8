/*
 * Drives live tag strips with synthesised mouse events and checks button states, reported actions,
 * frames and rendered pixels. Before a test runs, init() points the save directory at a fresh
 * temporary folder, so the shared tag manager starts again from its starter tags. The tests filter
 * records out of that manager with tagList() and hand them to a strip. Clicks come back through
 * the callbacks that record() installs, which append to m_reports and m_modes, so record() has to
 * run before the clicks a test wants to see. Button states are 1 for on, 0 for off and -1 for
 * mixed.
 */
#include "PenloftTest.h"
#include "PlUserDefaults.h"
#include "TWKImageExtensions.h"
#include "TWTagButton.h"
#include "TWTagContainerView.h"
#include "TWTagManager.h"
#include "WidgetPixels.h"

#include <QEnterEvent>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>

namespace {

// A click as the user makes it: press and release on the button.
void click(TWTagButton* button)
{
    // The centre is taken in floating point: a 22 by 22 button gives (11, 11), where
    // QRect::center() would round down to (10, 10).
    const QPointF centre = QRectF(button->rect()).center();
    // sendEvent() delivers at once and takes no ownership, so the events can live on the stack.
    // The last button argument is the set still held after the event: the left button for the
    // press, none for the release.
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

// Sends the events straight to the button, so the result doesn't depend on where the real pointer
// is. Entering needs a QEnterEvent because it carries positions; leaving is a plain QEvent.
void hover(TWTagButton* button, bool entering)
{
    if (entering) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(button, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(button, &event);
    }
}

// The records come out in the manager's order, not in the order of ids, and an ID that the manager
// doesn't hold is dropped without a warning. A test that needs a certain number of buttons must
// therefore ask for existing tags.
QVariantList tagList(const QList<qint64>& ids)
{
    QVariantList records;
    for (const QVariant& record : TWTagManager::sharedManager()->tags())
        if (ids.contains(record.toMap().value(QStringLiteral("tagID")).toLongLong()))
            records.append(record);
    return records;
}

QList<int> states(const TWTagContainerView& strip)
{
    QList<int> list;
    for (TWTagButton* button : strip.buttons())
        list.append(button->state());
    return list;
}

} // namespace

// The tag strip in both of its modes: what a click does to a button and reports, the states that
// settings give, the buttons following the tags, the hover label, the layout and the drawing.
class TestTWTagContainerView : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void libraryButtonCyclesOnOffMixedReportingEachClick();
    void panelButtonGoesOnAndMixedOnly();
    void modeButtonTogglesOrAndAnd();
    void buttonsFollowTheTags();
    void actionsStopWithTheirTarget();
    void statesFromSettings_data();
    void statesFromSettings();
    void hoverNamesTheTag();
    void layout_data();
    void layout();
    void drawsGradientEdgesAndDots();

private:
    // Has to live as long as the test, because the tag store works in this folder. On reassignment
    // the new directory is made before the old one is deleted, so two successive tests never get
    // the same path.
    std::unique_ptr<QTemporaryDir> m_root;
    // Tag ID and new state of the clicked tag buttons, in click order.
    QList<QPair<qint64, int>> m_reports;
    // New states of the mode button, kept apart so that a report through the wrong callback shows
    // up.
    QList<int> m_modes;
    void record(TWTagContainerView& strip);
};

void TestTWTagContainerView::init()
{
    // A journals folder of its own: the tag store makes its four starter tags, 1001 to 1004.
    m_root = std::make_unique<QTemporaryDir>();
    // This must come before the manager is asked for its tags. The comparison below then proves
    // that the shared manager went over to the new folder; if it fails, Qt Test skips the test
    // function.
    PlUserDefaults::standard().setString(m_root->path(), QStringLiteral("Save Directory"));
    QCOMPARE(TWTagManager::sharedManager()->tagIDs(), (QList<qint64>{1001, 1002, 1003, 1004}));
    m_reports.clear();
    m_modes.clear();
}

// The callbacks capture the test object, not the strip, so the recorded lists can still be read
// after the strip is gone.
void TestTWTagContainerView::record(TWTagContainerView& strip)
{
    strip.setButtonAction([this](qint64 tagID, int state) { m_reports.append({tagID, state}); });
    strip.setModeAction([this](int state) { m_modes.append(state); });
}

void TestTWTagContainerView::libraryButtonCyclesOnOffMixedReportingEachClick()
{
    TWTagContainerView strip;
    record(strip);
    strip.setTags(tagList({1001, 1002}));
    // The second button is used so that a report carrying the first tag's ID would be noticed.
    TWTagButton* button = strip.buttons().at(1);
    QCOMPARE(button->state(), -1);
    // Starting from mixed, the clicks give on, off and mixed, and the fourth gives on again, which
    // shows that the cycle wraps.
    const QList<int> expected{1, 0, -1, 1};
    for (int state : expected) {
        click(button);
        QCOMPARE(button->state(), state);
        QCOMPARE(m_reports.last(), qMakePair(qint64(1002), state));
    }
    // The loop looks only at the last report, so a click that reported twice would pass there. The
    // total of four catches it.
    QCOMPARE(m_reports.size(), expected.size());
    QCOMPARE(strip.buttons().at(0)->state(), -1);
    QVERIFY(m_modes.isEmpty());
    // Each state has its own dot: ring, cross, plain.
    const TWTagButtonCell& cell = button->cell();
    // image() is the picture for off, the one that panel mode leaves null; in this mode all three
    // have to exist.
    QVERIFY(!cell.image().isNull() && !cell.alternateImage().isNull() && !cell.mixedStateImage().isNull());
    QVERIFY(cell.image() != cell.alternateImage() && cell.image() != cell.mixedStateImage());
}

void TestTWTagContainerView::panelButtonGoesOnAndMixedOnly()
{
    // The 1 selects panel mode; a default-constructed strip is in library mode.
    TWTagContainerView strip(1, nullptr);
    record(strip);
    strip.setTags(tagList({1001, 1002, 1003}));
    // Panel mode has no mode button, so code that serves both modes must test the pointer before
    // using it.
    QVERIFY(!strip.modeButton());
    TWTagButton* button = strip.buttons().at(0);
    QVERIFY(!button->allowsOffState());
    QVERIFY(button->cell().image().isNull()); // no off picture at all
    // The button starts mixed, and with off left out the cycle has two steps: on, mixed, on,
    // mixed.
    for (int state : {1, -1, 1, -1}) {
        click(button);
        QCOMPARE(button->state(), state);
        QCOMPARE(m_reports.last(), qMakePair(qint64(1001), state));
    }
    QCOMPARE(m_reports.size(), 4);
}

void TestTWTagContainerView::modeButtonTogglesOrAndAnd()
{
    TWTagContainerView strip;
    record(strip);
    strip.setTags(tagList({1001}));
    TWTagButton* mode = strip.modeButton();
    QVERIFY(mode);
    const QImage orImage = TWKImageExtensions::imageNamed(QStringLiteral("tags_OR"));
    const QImage andImage = TWKImageExtensions::imageNamed(QStringLiteral("tags_AND"));
    // Guards the comparisons below: two null images are equal, so without this check a failed load
    // of both pictures would let them pass.
    QVERIFY(!orImage.isNull() && !andImage.isNull() && orImage != andImage);
    QCOMPARE(mode->state(), 0);
    QCOMPARE(mode->cell().imageForState(), orImage);
    click(mode);
    QCOMPARE(mode->state(), 1);
    QCOMPARE(mode->cell().imageForState(), andImage);
    click(mode);
    QCOMPARE(mode->state(), 0);
    QCOMPARE(mode->cell().imageForState(), orImage);
    QCOMPARE(m_modes, (QList<int>{1, 0}));
    QVERIFY(m_reports.isEmpty()); // never the tag buttons' action
}

void TestTWTagContainerView::buttonsFollowTheTags()
{
    TWTagContainerView strip;
    strip.resize(300, TWTagContainerView::stripHeight);
    strip.setTags(tagList({1001, 1002, 1003}));
    // Keeps the original pointers to check identity later. After the next setTags() only the first
    // may be used, since the other two buttons are removed.
    const QList<TWTagButton*> first = strip.buttons();
    QCOMPARE(first.size(), 3);
    // Switches all three on, so that a button that is kept can be told from a new one, which
    // starts mixed.
    for (TWTagButton* button : first)
        button->setState(1);

    // Fewer: the surplus goes from the right; the others stay and take the new tags.
    strip.setTags(tagList({1004}));
    // Compares pointers: the same button object has to survive and merely change its tag from 1001
    // to 1004.
    QCOMPARE(strip.buttons(), QList<TWTagButton*>{first.at(0)});
    QCOMPARE(strip.buttons().at(0)->tag(), qint64(1004));
    // Deferred deletions normally wait for the event loop. They are forced through here so that
    // findChildren(), which also sees children awaiting deletion, counts only the buttons that
    // remain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(strip.findChildren<TWTagButton*>().size(), 2); // the one left and the mode button

    // More: new buttons are mixed, laid out, and report to the action set now.
    record(strip);
    strip.setTags(tagList({1001, 1002, 1003, 1004}));
    QCOMPARE(strip.buttons().size(), 4);
    // The state stays with the button's position, not with the tag: the first button went from
    // 1001 to 1004 and back to 1001 and is still on.
    QCOMPARE(states(strip), (QList<int>{1, -1, -1, -1}));
    // Buttons are 22 wide with a gap of 3, so they repeat every 25; the fourth starts at 4 + 75 =
    // 79.
    QCOMPARE(strip.buttons().at(3)->geometry(), QRect(4 + 3 * 25, 0, 22, 22));
    click(strip.buttons().at(3));
    QCOMPARE(m_reports, (QList<QPair<qint64, int>>{{1004, 1}}));
}

void TestTWTagContainerView::actionsStopWithTheirTarget()
{
    TWTagContainerView strip;
    record(strip);
    strip.setTags(tagList({1001}));
    // Held by pointer so that it can be destroyed in mid-test while the strip and its callbacks
    // live on.
    auto target = std::make_unique<QObject>();
    strip.setButtonTarget(target.get());
    click(strip.buttons().at(0));
    QCOMPARE(m_reports.size(), 1);
    // From here neither callback may run, although both are still installed: the target's lifetime
    // governs the mode button's action as well as the tag buttons'.
    target.reset();
    click(strip.buttons().at(0));
    click(strip.modeButton());
    QCOMPARE(m_reports.size(), 1);
    QVERIFY(m_modes.isEmpty());
}

void TestTWTagContainerView::statesFromSettings_data()
{
    QTest::addColumn<int>("panelMode");
    QTest::addColumn<QVariantList>("in");
    QTest::addColumn<QVariantList>("out");
    // A QVariant rather than an int, so that an invalid value can stand for settings without a
    // mode entry.
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<int>("expectedMode");

    // 1001 is in the first list and becomes on, 1003 is in the second and becomes off, and 1002
    // and 1004 are in neither and become mixed.
    QTest::newRow("in, out, neither")
        << 0 << QVariantList{1001} << QVariantList{1003} << QVariant(0) << QList<int>{1, -1, 0, -1} << 0;
    // 1002 is in both lists and the first one wins, giving on; 1004 is only in the second and
    // becomes off.
    QTest::newRow("in both lists is on") << 0 << QVariantList{1002} << QVariantList{1002, 1004} << QVariant(1)
                                         << QList<int>{-1, 1, -1, 0} << 1;
    QTest::newRow("nothing given") << 0 << QVariantList() << QVariantList() << QVariant()
                                   << QList<int>{-1, -1, -1, -1} << 0;
    QTest::newRow("mode other than 1 is OR")
        << 0 << QVariantList() << QVariantList() << QVariant(7) << QList<int>{-1, -1, -1, -1} << 0;
    // 1001 is filtered out, but a panel button can't be off, so it ends up mixed. The -2 is no
    // button state; it is never compared, because this mode has no mode button.
    QTest::newRow("panel has no off")
        << 1 << QVariantList{1004} << QVariantList{1001} << QVariant() << QList<int>{-1, -1, -1, 1} << -2;
}

void TestTWTagContainerView::statesFromSettings()
{
    QFETCH(int, panelMode);
    QFETCH(QVariantList, in);
    QFETCH(QVariantList, out);
    QFETCH(QVariant, mode);
    QFETCH(QList<int>, expected);
    QFETCH(int, expectedMode);
    TWTagContainerView strip(panelMode, nullptr);
    strip.setTags(tagList({1001, 1002, 1003, 1004}));
    // All buttons start on, and so does the mode button below, so that the call has to write the
    // mixed, off and OR states itself. Leftover states would fail the rows that expect -1 or 0.
    for (TWTagButton* button : strip.buttons())
        button->setState(1);
    QVariantMap settings{{QStringLiteral("tagsToFilterIn"), in}, {QStringLiteral("tagsToFilterOut"), out}};
    if (mode.isValid())
        settings.insert(QStringLiteral("tagFilterMode"), mode);
    if (strip.modeButton())
        strip.modeButton()->setState(1);
    strip.setButtonStatesWithSettings(settings);
    QCOMPARE(states(strip), expected);
    if (strip.modeButton())
        QCOMPARE(strip.modeButton()->state(), expectedMode);
}

// Entering a button fills the label and leaving it empties the label again. A null and an empty
// QString compare equal, so either counts as empty.
void TestTWTagContainerView::hoverNamesTheTag()
{
    TWTagManager::sharedManager()->setNameForTagWithID(1002, QStringLiteral("Travel"));
    TWTagContainerView strip;
    strip.resize(300, TWTagContainerView::stripHeight);
    strip.setTags(tagList({1001, 1002}));
    TWTagButton* button = strip.buttons().at(1);
    hover(button, true);
    QCOMPARE(strip.labelText(), QStringLiteral("Travel"));
    QVERIFY(button->cell().mouseInside());
    hover(button, false);
    QCOMPARE(strip.labelText(), QString());
    QVERIFY(!button->cell().mouseInside());
    // The mode button has no tag, so its label is a fixed hint instead of a tag name.
    hover(strip.modeButton(), true);
    QCOMPARE(strip.labelText(), QStringLiteral("Toggle AND/OR tag filtering modes"));
    hover(strip.modeButton(), false);
    QCOMPARE(strip.labelText(), QString());
}

void TestTWTagContainerView::layout_data()
{
    QTest::addColumn<int>("panelMode");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QList<QRect>>("buttonFrames");
    QTest::addColumn<QRect>("label");
    QTest::addColumn<QRect>("modeButton");
    QTest::addColumn<int>("alignment");

    // Library mode: the buttons on the top 22 points, the label and the mode button (36 points
    // less 6 on each side) in the 16 below.
    QTest::newRow("library 38") << 0 << QSize(200, 38) << 3
                                << QList<QRect>{{4, 0, 22, 22}, {29, 0, 22, 22}, {54, 0, 22, 22}}
                                << QRect(4, 24, 156, 12) << QRect(170, 22, 24, 16) << int(Qt::AlignLeft);
    // Panel mode: the buttons row is 26 points a button plus 8; the label right of it.
    QTest::newRow("panel 22") << 1 << QSize(400, 22) << 2 << QList<QRect>{{4, 0, 22, 22}, {29, 0, 22, 22}}
                              << QRect(64, 2, 332, 18) << QRect() << int(Qt::AlignRight);
    QTest::newRow("panel without tags") << 1 << QSize(100, 22) << 0 << QList<QRect>() << QRect(12, 2, 84, 18)
                                        << QRect() << int(Qt::AlignRight);
}

void TestTWTagContainerView::layout()
{
    QFETCH(int, panelMode);
    QFETCH(QSize, size);
    QFETCH(int, buttons);
    QFETCH(QList<QRect>, buttonFrames);
    QFETCH(QRect, label);
    QFETCH(QRect, modeButton);
    QFETCH(int, alignment);
    // The layout is a static calculation, so the frames are checked first without any widget.
    const TWTagContainerView::Layout computed =
        TWTagContainerView::layoutForSize(size, buttons, panelMode != 0);
    QCOMPARE(computed.buttons, buttonFrames);
    QCOMPARE(computed.label, label);
    QCOMPARE(computed.modeButton, modeButton);
    // Tests for the flag instead of equality, because a vertical alignment may be combined with
    // it.
    QVERIFY(computed.labelAlignment & Qt::Alignment(alignment));

    // The strip applies it when its buttons are rebuilt and when it is resized.
    TWTagContainerView strip(panelMode, nullptr);
    // A hidden widget gets its resize event only when it is shown, so the strip is shown first to
    // make the resizes below take effect.
    strip.show();
    // Starts 50 too wide so that the later resize is a real change; resizing to the current size
    // sends no event.
    strip.resize(size.width() + 50, size.height());
    // Only the first entries are used, three at most in the rows above, so 1005, which isn't a
    // starter tag, is never asked for.
    QList<qint64> ids{1001, 1002, 1003, 1004, 1005};
    strip.setTags(tagList(ids.mid(0, buttons)));
    strip.resize(size);
    for (int i = 0; i < buttons; ++i)
        QCOMPARE(strip.buttons().at(i)->geometry(), buttonFrames.at(i));
    QCOMPARE(strip.labelField()->geometry(), label);
    if (strip.modeButton())
        QCOMPARE(strip.modeButton()->geometry(), modeButton);
}

void TestTWTagContainerView::drawsGradientEdgesAndDots()
{
    TWTagContainerView strip;
    strip.resize(200, TWTagContainerView::stripHeight);
    strip.setTags(tagList({1001}));
    strip.buttons().at(0)->setState(1);
    // The magenta backdrop would show through wherever the strip failed to paint.
    const QImage image = WidgetPixels::render(&strip, Qt::magenta);
    // From the dark colour at the bottom to the light one at the top, with a dark grey edge line
    // on each.
    QVERIFY(WidgetPixels::near(image.pixelColor(150, 36), TWTagContainerView::bottomColor(), 6));
    QVERIFY(WidgetPixels::near(image.pixelColor(150, 1), TWTagContainerView::topColor(), 6));
    QVERIFY(WidgetPixels::near(image.pixelColor(150, 0), TWTagContainerView::edgeColor()));
    QVERIFY(WidgetPixels::near(image.pixelColor(150, 37), TWTagContainerView::edgeColor()));
    // The button's dot in the tag's colour, in the middle of its frame.
    const QColor tagColor = TWTagManager::sharedManager()->colorForTagWithID(1001);
    const QColor centre = image.pixelColor(strip.buttons().at(0)->geometry().center());
    // Hue is compared loosely because the dot may be shaded. The saturation check rules out a grey
    // pixel, whose hue says nothing.
    QVERIFY2(qAbs(centre.hsvHue() - tagColor.hsvHue()) < 15 && centre.hsvSaturation() > 80,
             qPrintable(centre.name()));
}

PENLOFT_TEST_MAIN(TestTWTagContainerView)
#include "tst_twtagcontainerview.moc"
