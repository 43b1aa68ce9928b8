/*
 * Drives menu items through the command layer: an item carries an action name such as
 * "testPrint:", and whether it is enabled and where its trigger goes depend on the receiver
 * registered under that name, or on a target set on the item itself. Registrations are made by
 * name and not per menu, so the tests use different names and receivers that live on the stack. A
 * change in a rule's answer shows on an item after a validation, an opening menu or a send. The
 * last test runs the standard edit commands against real fields, so it needs an active window and
 * keyboard focus.
 */
#include "PenloftTest.h"
#include "PlCommands.h"
#include "PlLog.h"
#include "PlStandardCommands.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <QVBoxLayout>

class TestPlCommands : public QObject
{
    Q_OBJECT

private slots:
    void itemsFollowTheirReceiverAndItsRules();
    void anItemsOwnTargetWinsWhileItLives();
    void menusAreValidatedBeforeTheyOpen();
    void standardEditCommandsWorkOnTheFocusedField();
};

void TestPlCommands::itemsFollowTheirReceiverAndItsRules()
{
    QMenuBar menuBar;
    QMenu* menu = menuBar.addMenu(QStringLiteral("File"));
    QAction* item = menu->addAction(QStringLiteral("Print"));
    PlCommands::setAction(item, QStringLiteral("testPrint:"));
    PlCommands::setTag(item, 3);
    QAction* plain = menu->addAction(QStringLiteral("Plain"));
    // Installing on the menu bar reaches the items of its menus. "Print" has an action name but
    // nobody to receive it, so it ends up disabled; "Plain" has no action name and stays enabled.
    PlCommands::install(&menuBar);

    // No receiver: disabled, and sending does nothing but log.
    QVERIFY(!item->isEnabled());
    QVERIFY(plain->isEnabled());
    {
        // The capture starts after the install, so the one line counted belongs to the send alone.
        PlLog::Capture log;
        QVERIFY(!PlCommands::send(item));
        QCOMPARE(log.lines().size(), 1);
    }

    QList<int> received;
    bool allowed = true;
    {
        // The inner scope ends the receiver's life before the last checks. What its lambdas
        // capture by reference is declared outside and outlives it.
        QObject receiver;
        PlCommands::setReceiver(
            QStringLiteral("testPrint:"), &receiver,
            [&](QObject* sender) { received << PlCommands::tagOf(qobject_cast<QAction*>(sender)); },
            [&](QAction*) { return allowed; });
        PlCommands::validate(&menuBar);
        QVERIFY(item->isEnabled());
        item->trigger();
        QCOMPARE(received, QList<int>{3});
        // Another sender (a toolbar button) reaches the same receiver, with rules of its own.
        QVERIFY(PlCommands::hasReceiver(QStringLiteral("testPrint:")));
        // The sender here is a plain QObject, so the cast in the handler gives null and
        // tagOf(nullptr) is recorded as 0, next to the item's own tag 3. The 0 is then removed, so
        // that a size of 1 further down means the refused send added nothing.
        QVERIFY(PlCommands::perform(QStringLiteral("testPrint:"), &receiver));
        QCOMPARE(received, (QList<int>{3, 0}));
        received.removeLast();

        // The rules say no: disabled, and a send that comes anyway does nothing.
        allowed = false;
        // The item is still enabled from the last validation, since nothing has validated it after
        // the flag changed. The send asks the rule again, refuses, and leaves the item disabled as
        // well.
        QVERIFY(!PlCommands::send(item));
        QVERIFY(!item->isEnabled());
        QCOMPARE(received.size(), 1);
        allowed = true;
        PlCommands::validate(menu);
        QVERIFY(item->isEnabled());
    }
    // The receiver is gone.
    PlCommands::validate(&menuBar);
    QVERIFY(!item->isEnabled());
    // Destroying the receiver was enough: no removeReceiver call was made, yet neither the lookup
    // nor a send by name finds it.
    QVERIFY(!PlCommands::receiverFor(item));
    QVERIFY(!PlCommands::perform(QStringLiteral("testPrint:"), nullptr));
}

void TestPlCommands::anItemsOwnTargetWinsWhileItLives()
{
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("Slideshow"));
    PlCommands::setAction(item, QStringLiteral("testSlideshow:"));
    PlCommands::install(&menu);
    QStringList calls;
    QObject shared;
    // Without a rule lambda, having a receiver is enough to enable an item.
    PlCommands::setReceiver(QStringLiteral("testSlideshow:"), &shared,
                            [&](QObject*) { calls << QStringLiteral("shared"); });
    PlCommands::removeReceiver(QStringLiteral("testSlideshow:"), &menu); // not its receiver: kept
    {
        QObject own;
        // The target belongs to this one item and goes before the receiver registered for its
        // action name, which stays registered meanwhile.
        PlCommands::setTarget(item, &own, [&](QObject*) { calls << QStringLiteral("own"); });
        QCOMPARE(PlCommands::receiverFor(item), &own);
        QVERIFY(item->isEnabled());
        item->trigger();
    }
    // The target is gone: the action's receiver takes the item again.
    item->trigger();
    PlCommands::removeReceiver(QStringLiteral("testSlideshow:"), &shared);
    // With the target destroyed and the shared receiver removed, the send fails. The two entries
    // in the list are the earlier triggers, in order.
    PlLog::Capture log;
    QVERIFY(!PlCommands::send(item));
    QCOMPARE(calls, (QStringList{QStringLiteral("own"), QStringLiteral("shared")}));
}

void TestPlCommands::menusAreValidatedBeforeTheyOpen()
{
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("Lock"));
    PlCommands::setAction(item, QStringLiteral("testLock:"));
    PlCommands::install(&menu);
    bool allowed = false;
    QObject receiver;
    int runs = 0;
    PlCommands::setReceiver(
        QStringLiteral("testLock:"), &receiver, [&](QObject*) { ++runs; }, [&](QAction*) { return allowed; });
    // Emitting the signal runs the validation of an opening menu without a popup on the screen.
    emit menu.aboutToShow();
    QVERIFY(!item->isEnabled());
    allowed = true;
    // An item added after the install is taken in when the menu opens.
    QAction* later = menu.addAction(QStringLiteral("Lock Later"));
    PlCommands::setAction(later, QStringLiteral("testLock:"));
    emit menu.aboutToShow();
    QVERIFY(item->isEnabled());
    QVERIFY(later->isEnabled());
    later->trigger();
    // Only the trigger counts as a run; the two validations called the rule and never the command.
    QCOMPARE(runs, 1);
}

void TestPlCommands::standardEditCommandsWorkOnTheFocusedField()
{
    PlStandardCommands::install();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("hello"));
    auto* readOnly = new QLineEdit(QStringLiteral("fixed"));
    readOnly->setReadOnly(true);
    layout->addWidget(field);
    layout->addWidget(readOnly);
    QMenu menu;
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* cut = menu.addAction(QStringLiteral("Cut"));
    QAction* selectAll = menu.addAction(QStringLiteral("Select All"));
    PlCommands::setAction(copy, QStringLiteral("copy:"));
    PlCommands::setAction(cut, QStringLiteral("cut:"));
    PlCommands::setAction(selectAll, QStringLiteral("selectAll:"));
    PlCommands::install(&menu);
    window.show();
    window.activateWindow();
    // Widgets get keyboard focus only in an active window, and the edit commands go by the focused
    // field.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    field->deselect();
    // Copy needs a selection, and there is none yet; Select All only needs the text that is there.
    PlCommands::validate(&menu);
    QVERIFY(!copy->isEnabled());
    QVERIFY(selectAll->isEnabled());
    selectAll->trigger();
    QVERIFY(field->hasSelectedText());
    PlCommands::validate(&menu);
    QVERIFY(copy->isEnabled());
    QVERIFY(cut->isEnabled());
    cut->trigger();
    QVERIFY(field->text().isEmpty());

    // Both commands have a selection to work on here, so what disables Cut is that the field is
    // read-only.
    readOnly->setFocus();
    readOnly->selectAll();
    PlCommands::validate(&menu);
    QVERIFY(copy->isEnabled());
    QVERIFY(!cut->isEnabled());

    // Undo in a text view goes the keys' way (a view may have its own undo road).
    auto* text = new QTextEdit(&window);
    layout->addWidget(text);
    text->show();
    text->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), text);
    QTest::keyClicks(text, QStringLiteral("abc"));
    QAction* undo = menu.addAction(QStringLiteral("Undo"));
    PlCommands::setAction(undo, QStringLiteral("undo:"));
    PlCommands::install(undo);
    PlCommands::validate(&menu);
    QVERIFY(undo->isEnabled());
    // One undo has to empty the view: the three letters typed in a row form a single undo step.
    undo->trigger();
    QVERIFY(text->toPlainText().isEmpty());
}

PENLOFT_TEST_MAIN(TestPlCommands)
#include "tst_plcommands.moc"
