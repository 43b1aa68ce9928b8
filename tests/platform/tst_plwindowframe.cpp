/*
 * Checks that a window's frame is written to the user defaults as a line of numbers under a name,
 * and given to the next window that takes that name. The first test converts between text and
 * geometry without a window; the others attach names to widgets, where one name belongs to one
 * living window at a time.
 */
#include "PenloftTest.h"
#include "PlUserDefaults.h"
#include "PlWindowFrame.h"

#include <QWidget>

class TestPlWindowFrame : public QObject
{
    Q_OBJECT

private slots:
    void descriptorRoundTrip_data();
    void descriptorRoundTrip();
    void frameIsStoredAndRestoredUnderTheName();
    void nameUsedByAnotherWindowIsRefused();
};

void TestPlWindowFrame::descriptorRoundTrip_data()
{
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("frame") << QStringLiteral("40 60 900 600 0 0 1280 800") << QRect(40, 60, 900, 600);
    QTest::newRow("negative origin") << QStringLiteral("-20 -5 300 200 0 0 800 600")
                                     << QRect(-20, -5, 300, 200);
    // A width of zero makes the whole descriptor unusable, so the result is the null QRect and not
    // a partly filled one.
    QTest::newRow("empty size") << QStringLiteral("40 60 0 600 0 0 1280 800") << QRect();
    QTest::newRow("not numbers") << QStringLiteral("a b c d") << QRect();
    QTest::newRow("too short") << QStringLiteral("1 2 3") << QRect();
}

void TestPlWindowFrame::descriptorRoundTrip()
{
    QFETCH(QString, descriptor);
    QFETCH(QRect, geometry);
    QCOMPARE(PlWindowFrame::geometryFromDescriptor(descriptor), geometry);
    // Rows that give no geometry have nothing to write back. The screen passed here may differ
    // from the row's own, as for the negative origin, and the geometry still comes back the same.
    if (geometry.isValid())
        QCOMPARE(PlWindowFrame::geometryFromDescriptor(
                     PlWindowFrame::frameDescriptor(geometry, QRect(0, 0, 1280, 800))),
                 geometry);
}

void TestPlWindowFrame::frameIsStoredAndRestoredUnderTheName()
{
    const QString name = QStringLiteral("Test Window Frame");
    const QString key = PlWindowFrame::defaultsKeyForName(name);
    QCOMPARE(key, QStringLiteral("NSWindow Frame Test Window Frame"));
    // Stored before the name is set, because setting the name is what applies the frame.
    PlUserDefaults::standard().setString(QStringLiteral("30 40 320 240 0 0 800 800"), key);
    {
        QWidget window;
        QVERIFY(PlWindowFrame::setFrameAutosaveName(&window, name));
        QCOMPARE(window.pos(), QPoint(30, 40));
        QCOMPARE(window.size(), QSize(320, 240));
        // Shown first, since Qt holds back resize events for a hidden widget until it is shown.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(400, 300);
        QCOMPARE(PlWindowFrame::geometryFromDescriptor(PlUserDefaults::standard().stringForKey(key)).size(),
                 QSize(400, 300));
    }
    // The stored frame outlives the window and is given to the next one.
    QWidget next;
    // Succeeds because the first window was destroyed at the end of its block, which frees the
    // name.
    QVERIFY(PlWindowFrame::setFrameAutosaveName(&next, name));
    QCOMPARE(next.size(), QSize(400, 300));
}

void TestPlWindowFrame::nameUsedByAnotherWindowIsRefused()
{
    QWidget first;
    QWidget second;
    QVERIFY(PlWindowFrame::setFrameAutosaveName(&first, QStringLiteral("Shared")));
    QVERIFY(!PlWindowFrame::setFrameAutosaveName(&second, QStringLiteral("Shared")));
    QVERIFY(PlWindowFrame::frameAutosaveName(&second).isEmpty());
    // An empty name gives up the old one, so the second window can now take it.
    QVERIFY(PlWindowFrame::setFrameAutosaveName(&first, QString()));
    QVERIFY(PlWindowFrame::setFrameAutosaveName(&second, QStringLiteral("Shared")));
}

PENLOFT_TEST_MAIN(TestPlWindowFrame)
#include "tst_plwindowframe.moc"
