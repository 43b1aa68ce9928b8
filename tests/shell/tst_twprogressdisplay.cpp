/*
 * Checks the progress window through what a caller of a long job can see: its text, its bar, its
 * current value and whether it is visible. A display is built with a limit, a text and a busy
 * flag, shown with setUpWindow(), fed with values and closed with finishAndClose(), while
 * changeLimit() starts a new phase in the same window. The rule behind most checks is that a value
 * counts only below the limit and only while the bar is not busy.
 */
#include "PenloftTest.h"
#include "TWProgressDisplay.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>

class TestTWProgressDisplay : public QObject
{
    Q_OBJECT
private slots:
    void determinateBarMovesBelowTheLimitOnly();
    void everyUpdateRepaintsAtOnce();
    void indeterminateBarIgnoresValuesUntilClosed();
    void changeLimitStartsANewPhase();
};

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    // The event is passed on to the base class, which lets it through, so the bar still paints
    // itself while it is being counted.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void TestTWProgressDisplay::determinateBarMovesBelowTheLimitOnly()
{
    TWProgressDisplay display(10, QStringLiteral("Encrypting your existing entries..."), false);
    display.setUpWindow();
    QVERIFY(display.window()->isVisible());
    QCOMPARE(display.taskText()->text(), QStringLiteral("Encrypting your existing entries..."));
    QCOMPARE(display.progressBar()->value(), 0);
    for (int value = 0; value < 10; ++value) {
        display.updateProgressBarWithNewValue(value);
        QCOMPARE(display.currentValue(), double(value));
    }
    // With a limit of 10 the last accepted value is 9. The values 10 and 11 must change neither
    // the number nor the bar.
    const int barAtNine = display.progressBar()->value();
    display.updateProgressBarWithNewValue(10);
    display.updateProgressBarWithNewValue(11);
    QCOMPARE(display.currentValue(), 9.0);
    QCOMPARE(display.progressBar()->value(), barAtNine);
    display.finishAndClose();
    QVERIFY(!display.window()->isVisible());
}

void TestTWProgressDisplay::everyUpdateRepaintsAtOnce()
{
    // A synchronous job never returns to the event loop: the bar must be drawn inside the call.
    TWProgressDisplay display(100, QStringLiteral("Decrypting your existing entries..."), false);
    display.setUpWindow();
    PaintCounter counter;
    display.progressBar()->installEventFilter(&counter);
    // No event loop runs between this call and the check, so a paint that was only posted would
    // not be counted.
    display.updateProgressBarWithNewValue(10);
    QVERIFY(counter.paints >= 1);
    const int before = counter.paints;
    display.updateProgressBarWithNewValue(20);
    QVERIFY(counter.paints > before);
}

void TestTWProgressDisplay::indeterminateBarIgnoresValuesUntilClosed()
{
    TWProgressDisplay display(0, QStringLiteral("Backing up journals..."), true);
    display.setUpWindow();
    QCOMPARE(display.progressBar()->maximum(), 0); // the busy bar
    display.updateProgressBarWithNewValue(0.5);
    display.updateProgressBarWithNewValue(-1);
    QCOMPARE(display.currentValue(), 0.0);
    QCOMPARE(display.progressBar()->maximum(), 0);
    display.finishAndClose();
    // A maximum of 0 makes QProgressBar show its busy state, so closing has to set another one to
    // end it.
    QVERIFY(display.progressBar()->maximum() != 0);
    QVERIFY(!display.window()->isVisible());
}

void TestTWProgressDisplay::changeLimitStartsANewPhase()
{
    TWProgressDisplay display(0, QStringLiteral("Copying Penloft folder..."), true);
    display.setUpWindow();
    display.changeLimit(25, QStringLiteral("Converting entries to new format..."), false);
    QCOMPARE(display.taskText()->text(), QStringLiteral("Converting entries to new format..."));
    QCOMPARE(display.progressBar()->value(), 0);
    QVERIFY(display.progressBar()->maximum() > 0);
    display.updateProgressBarWithNewValue(20);
    QCOMPARE(display.currentValue(), 20.0);
    // The new limit of 5 lies below the 20 already reached. The value has to start again from 0,
    // and 5 itself is then refused because it is not below the limit.
    display.changeLimit(5, QStringLiteral("Next"), false);
    QCOMPARE(display.currentValue(), 0.0);
    QCOMPARE(display.progressBar()->value(), 0);
    display.updateProgressBarWithNewValue(5);
    QCOMPARE(display.currentValue(), 0.0);
}

PENLOFT_TEST_MAIN(TestTWProgressDisplay)
#include "tst_twprogressdisplay.moc"
