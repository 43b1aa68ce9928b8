/*
 * Runs PlAlert along two routes and checks the codes, records and notifications that come back. On
 * the scripted route a PlAlertResponder holds queued answers and replies in place of a user; in
 * ShowWidgets mode a real PlAlertDialog appears, and whenDialogShows operates it from inside the
 * modal loop. Either way the responder has to exist before the alert runs, and it keeps a record
 * of what was shown and answered. Sheets differ from modal runs in that beginning one returns at
 * once and the completion comes later from the event loop. The last test builds a dialog directly
 * to measure its layout.
 */
#include "PenloftTest.h"
#include "PlAlert.h"
#include "PlAlertDialog.h"
#include "PlAlertResponder.h"
#include "PlHelpViewer.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlNotificationCenter.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>

// Qt Test calls the private slots in the order of declaration. A slot whose name ends in _data
// only supplies rows for the slot of the same name without the suffix, which then runs once per
// row.
class TestPlAlert : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buttonCodes_data();
    void buttonCodes();
    void recordCarriesWhatWasShown();
    void unfittingAnswersAreFlaggedAndGetTheDefault_data();
    void unfittingAnswersAreFlaggedAndGetTheDefault();
    void buttonsAreLimitedToFourOrThreeInAPanelAndDefaultToOk();
    void newestResponderAnswersAndTheOuterResumes();
    void scriptedSheetCompletesFromTheEventLoop();
    void sheetOnAWindowClosedBeforeItsEndCallsNothing();
    void modalRunsAndSheetsAnnounceThemselves_data();
    void modalRunsAndSheetsAnnounceThemselves();

    void dialogShowsTheAlertAndAClickGivesItsCode_data();
    void dialogShowsTheAlertAndAClickGivesItsCode();
    void escapePressesCancelOnly_data();
    void escapePressesCancelOnly();
    void helpButtonOpensTheAnchorAndSuppressionIsReported();
    void sheetOnAWindowCallsItsCompletionOnceTheDialogIsGone();
    void aLongMessageLeavesNoEmptyBandAboveTheButtons();
};

namespace {

// QStringList::value gives an empty string past the end of the list, so a short or empty list is
// allowed for a panel, where an empty title means that the button is absent.
PlAlert makeAlert(bool panel, const QStringList& titles)
{
    if (panel)
        return PlAlert::panel(QStringLiteral("Title"), QStringLiteral("Message"), titles.value(0),
                              titles.value(1), titles.value(2));
    return PlAlert(QStringLiteral("Title"), QStringLiteral("Message"), titles);
}

// Runs `interact` on the alert dialog once it is up (from inside its modal loop). Each look that
// finds no dialog schedules the next one; no function holds itself, so nothing is left behind.
void whenDialogShows(std::function<void(PlAlertDialog*)> interact, int delay = 0)
{
    // Call this before runModal, which blocks until the dialog is answered. The lambda holds its
    // own copy of interact because this function returns before the timer fires. Locals that
    // interact captures by reference stay valid as long as the caller is still waiting inside
    // runModal.
    QTimer::singleShot(delay, [interact] {
        // The cast gives null both when no modal widget is up and when the active one is of
        // another type; either case counts as not ready and is tried again after 10 ms.
        auto* dialog = qobject_cast<PlAlertDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            whenDialogShows(interact, 10);
            return;
        }
        interact(dialog);
    });
}

} // namespace

void TestPlAlert::initTestCase()
{
    // The help button opens the test's own small book, kept where the platform looks for the
    // book of a program of this name.
    QCoreApplication::setApplicationName(QStringLiteral("PlatformTest"));
    // The folder name is the application name in lower case, so PlatformTest leads to
    // platformtest. This check fails early if the name was not picked up, before the help button
    // test depends on it.
    QCOMPARE(PlHelpViewer::helpBookFolder(), QStringLiteral(":/platformtest/help"));
}

void TestPlAlert::buttonCodes_data()
{
    QTest::addColumn<bool>("panel");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<int>("code");
    const QStringList three{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
    // Alert codes are 1000 plus the button's position, so the second button gives 1001. Panels use
    // their own codes: 1 for the default button, 0 for the alternate one and -1 for the other one.
    QTest::newRow("alert first") << false << three << "One" << 1000;
    QTest::newRow("alert second") << false << three << "Two" << 1001;
    QTest::newRow("alert third") << false << three << "Three" << 1002;
    QTest::newRow("panel default") << true << three << "One" << 1;
    QTest::newRow("panel alternate") << true << three << "Two" << 0;
    QTest::newRow("panel other") << true << three << "Three" << -1;
    // An other button without an alternate one still answers as the other button.
    QTest::newRow("panel other without alternate")
        << true << QStringList{QStringLiteral("Cancel"), QString(), QStringLiteral("Update")} << "Update"
        << -1;
    QTest::newRow("panel without default shows OK") << true << QStringList{} << "OK" << 1;
}

void TestPlAlert::buttonCodes()
{
    QFETCH(bool, panel);
    QFETCH(QStringList, titles);
    QFETCH(QString, pressed);
    QFETCH(int, code);
    PlAlertResponder responder;
    // Queueing by title instead of by code leaves the translation into a code to the code under
    // test, so the expected number is not fed in.
    responder.queueButton(pressed);
    PlAlert alert = makeAlert(panel, titles);
    QCOMPARE(alert.runModal(), code);
    QCOMPARE(responder.count(), 1);
    QCOMPARE(responder.last().returnCode, code);
    QCOMPARE(responder.last().usesPanelCodes, panel);
    QVERIFY(responder.unexpectedAlerts().isEmpty());
}

void TestPlAlert::recordCarriesWhatWasShown()
{
    PlAlertResponder responder;
    // The second argument ticks the suppression check box along with the answer. It fits only
    // because the alert below shows that box; otherwise the whole answer would be flagged as
    // unexpected.
    responder.queueCode(PlAlert::SecondButtonReturn, true);
    PlAlert alert(QStringLiteral("Reminder"), QStringLiteral("Keep a copy."),
                  {QStringLiteral("OK"), QStringLiteral("Don't Show This Again")},
                  PlAlert::Style::Informational, QStringLiteral("EncryptionKeyHelp"));
    alert.setShowsSuppressionButton(true);
    QCOMPARE(alert.runModal(), 1001);
    // The tick is read from the alert itself after the run, while the record below holds a
    // separate account of it.
    QVERIFY(alert.suppressionButtonChecked());

    const PlAlertRecord shown = responder.last();
    QCOMPARE(shown.title, QStringLiteral("Reminder"));
    QCOMPARE(shown.message, QStringLiteral("Keep a copy."));
    QCOMPARE(shown.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Don't Show This Again")}));
    QCOMPARE(shown.style, PlAlert::Style::Informational);
    QCOMPARE(shown.helpAnchor, QStringLiteral("EncryptionKeyHelp"));
    QVERIFY(shown.showsSuppressionButton);
    QVERIFY(shown.suppressed);
    QVERIFY(!shown.sheet);
    // An answer is used up by the alert it was given to, so nothing is left over for a later one.
    QCOMPARE(responder.pendingAnswers(), 0);
}

void TestPlAlert::unfittingAnswersAreFlaggedAndGetTheDefault_data()
{
    QTest::addColumn<int>("kind"); // 0 nothing queued, 1 code, 2 button title, 3 suppression
    QTest::newRow("nothing queued") << 0;
    QTest::newRow("code the alert lacks") << 1;
    QTest::newRow("button the alert lacks") << 2;
    QTest::newRow("tick without a check box") << 3;
}

// In each row the alert has to end with its first button, 1000, and be listed as unexpected. In
// the suppression row the code 1001 alone would fit the Remove button, but the tick has no check
// box to go to. The answer is then rejected as a whole: the result is 1000 and the box stays
// unticked.
void TestPlAlert::unfittingAnswersAreFlaggedAndGetTheDefault()
{
    QFETCH(int, kind);
    PlAlertResponder responder;
    if (kind == 1)
        responder.queueCode(PlAlert::ThirdButtonReturn);
    else if (kind == 2)
        responder.queueButton(QStringLiteral("Delete"));
    else if (kind == 3)
        responder.queueCode(PlAlert::SecondButtonReturn, true);
    // The expected warning has to be announced before runModal logs it, and Qt Test fails the test
    // if it never comes. The question mark of the title is escaped because it is an operator in a
    // regular expression.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("unexpected alert \"Delete Session\\?\"")));
    PlAlert alert(QStringLiteral("Delete Session?"), QStringLiteral("Sure?"),
                  {QStringLiteral("Cancel"), QStringLiteral("Remove")}, PlAlert::Style::Critical);
    QCOMPARE(alert.runModal(), 1000);
    QVERIFY(!alert.suppressionButtonChecked());
    QCOMPARE(responder.unexpectedAlerts().size(), 1);
    // The record holds the code that was really returned, not the unfitting one that was queued.
    QCOMPARE(responder.last().returnCode, 1000);
}

void TestPlAlert::buttonsAreLimitedToFourOrThreeInAPanelAndDefaultToOk()
{
    // Without titles the alert gets a single OK button, so there is always a default code to fall
    // back on.
    PlAlert empty(QStringLiteral("Done"), QString());
    QCOMPARE(empty.buttons(), QStringList{QStringLiteral("OK")});
    QCOMPARE(empty.defaultCode(), 1000);

    // The capture has to start before the alert is built, because the fifth title is dropped and
    // logged during construction.
    PlLog::Capture log;
    PlAlert alert(QStringLiteral("Many"), QString(),
                  {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                   QStringLiteral("E")});
    QCOMPARE(alert.buttons().size(), 4);
    // The index is the code minus 1000: 1003 gives the fourth button at index 3, while 1004 would
    // need a fifth button and gives -1.
    QCOMPARE(alert.buttonIndexForCode(1003), 3);
    QVERIFY(log.contains(QStringLiteral("\"E\" left out")));
    QCOMPARE(alert.buttonIndexForCode(1004), -1);

    PlAlert panel = PlAlert::panel(QStringLiteral("Panel"), QString(), QStringLiteral("A"),
                                   QStringLiteral("B"), QStringLiteral("C"));
    // The three places of a panel are taken, so addButton refuses with false and leaves the
    // buttons as they were.
    QVERIFY(!panel.addButton(QStringLiteral("D")));
    QCOMPARE(panel.buttons().size(), 3);
}

void TestPlAlert::newestResponderAnswersAndTheOuterResumes()
{
    // Responders nest by lifetime. The inner one answers while it exists, and its destruction at
    // the closing brace puts the outer one back in charge with its queue untouched.
    PlAlertResponder outer;
    outer.queueCode(1001);
    {
        PlAlertResponder inner;
        inner.queueCode(1000);
        QCOMPARE(PlAlert(QStringLiteral("Inner"), {}, {QStringLiteral("A"), QStringLiteral("B")}).runModal(),
                 1000);
        QCOMPARE(inner.count(), 1);
    }
    // The result 1001 comes from the answer queued before the inner responder existed. The count
    // of one below shows that the inner alert was not recorded here.
    QCOMPARE(PlAlert(QStringLiteral("Outer"), {}, {QStringLiteral("A"), QStringLiteral("B")}).runModal(),
             1001);
    QCOMPARE(outer.count(), 1);
    QCOMPARE(outer.last().title, QStringLiteral("Outer"));
}

void TestPlAlert::scriptedSheetCompletesFromTheEventLoop()
{
    PlAlertResponder responder;
    responder.queueButton(QStringLiteral("Save"));
    QWidget window;
    // The starting value differs from both button codes, so it shows whether the completion has
    // run yet.
    int received = 12345;
    // The alert is a temporary that is destroyed at the end of this statement, while the
    // completion runs later. The sheet must therefore not rely on the caller keeping the alert.
    PlAlert(QStringLiteral("Could Not Save Entry"), QStringLiteral("Check permissions."),
            {QStringLiteral("OK"), QStringLiteral("Save")})
        .beginSheetModalForWindow(&window, [&received](int code) { received = code; });
    // Like a real sheet, beginning it returns before it ends.
    QCOMPARE(received, 12345);
    // This macro keeps processing events until the value matches or time runs out; a plain
    // comparison would give the completion no chance to run.
    QTRY_COMPARE(received, 1001);
    QVERIFY(responder.last().sheet);
}

void TestPlAlert::sheetOnAWindowClosedBeforeItsEndCallsNothing()
{
    PlAlertResponder responder;
    responder.queueCode(1000);
    bool called = false;
    // The window is on the heap so that it can be deleted between the start of the sheet and the
    // next turn of the event loop.
    auto* window = new QWidget;
    PlAlert(QStringLiteral("Word Count"), QStringLiteral("3 words"))
        .beginSheetModalForWindow(window, [&called](int) { called = true; });
    delete window;
    // A completion still waiting would be delivered here. Without this call the check below would
    // pass even if the window's deletion had not cancelled anything.
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void TestPlAlert::modalRunsAndSheetsAnnounceThemselves_data()
{
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("modal run") << false
                               << QStringList{PlModal::goingModalNotification(),
                                              PlModal::endingModalNotification()};
    // The end of a sheet posts nothing.
    QTest::newRow("sheet") << true << QStringList{PlModal::goingModalNotification()};
}

void TestPlAlert::modalRunsAndSheetsAnnounceThemselves()
{
    QFETCH(bool, sheet);
    QFETCH(QStringList, expected);
    QObject observer;
    QStringList seen;
    bool fromTheApplication = true;
    // Both names are watched in either row, so an ending notification posted by a sheet would
    // appear in seen and fail the comparison.
    for (const QString& name : {PlModal::goingModalNotification(), PlModal::endingModalNotification()}) {
        PlNotificationCenter::defaultCenter().addObserver(&observer, name, [&](const PlNotification& note) {
            seen.append(note.name);
            // One notification with another sender or with user info turns the flag false for
            // good, because each result is combined with the earlier ones. If nothing is posted
            // the flag stays true, and the comparison of names catches that case.
            fromTheApplication =
                fromTheApplication && note.sender == QCoreApplication::instance() && note.userInfo.isEmpty();
        });
    }
    PlAlertResponder responder;
    responder.queueCode(1000);
    PlAlert alert(QStringLiteral("Make backup?"), QString(),
                  {QStringLiteral("Cancel"), QStringLiteral("Backup")});
    if (sheet) {
        QWidget window;
        bool ended = false;
        alert.beginSheetModalForWindow(&window, [&ended](int) { ended = true; });
        // The wait has to happen inside this block. The window is destroyed at its end, and a
        // sheet whose window is gone never calls its completion.
        QTRY_VERIFY(ended);
    } else {
        QCOMPARE(alert.runModal(), 1000);
    }
    QCOMPARE(seen, expected);
    QVERIFY(fromTheApplication);
}

void TestPlAlert::dialogShowsTheAlertAndAClickGivesItsCode_data()
{
    QTest::addColumn<bool>("panel");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("code");
    QTest::newRow("alert first") << false << 0 << 1000;
    QTest::newRow("alert third") << false << 2 << 1002;
    QTest::newRow("panel alternate") << true << 1 << 0;
}

void TestPlAlert::dialogShowsTheAlertAndAClickGivesItsCode()
{
    QFETCH(bool, panel);
    QFETCH(int, clicked);
    QFETCH(int, code);
    // In this mode the responder leaves the answer to the real dialog but still records it, so no
    // answer is queued.
    PlAlertResponder responder(PlAlertResponder::Mode::ShowWidgets);
    // A message that carries a journal title must never be read as markup.
    const QString message = QStringLiteral("Delete <b>My Journal</b>?");
    PlAlert alert =
        panel ? PlAlert::panel(QStringLiteral("Sync Target Recorded"), message, QStringLiteral("Not Now"),
                               QStringLiteral("Update From Target..."), QStringLiteral("Update Target..."))
              : PlAlert(QStringLiteral("Sync Target Recorded"), message,
                        {QStringLiteral("Not Now"), QStringLiteral("Update From Target..."),
                         QStringLiteral("Update Target...")});

    QString title, shownMessage;
    // Starts with a format other than the expected one, so a missing label or an interaction that
    // never ran cannot pass as plain text. The initial values of the flags below serve the same
    // purpose.
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttonTitles;
    bool firstIsDefault = false, firstIsRightmost = false, hasHelp = true;
    // The lambda only collects values, and the comparisons follow after runModal. A failing
    // QCOMPARE would return from the lambda alone, before the click, and leave the dialog open
    // with runModal still waiting.
    whenDialogShows([&](PlAlertDialog* dialog) {
        auto* titleLabel = dialog->findChild<QLabel*>(QStringLiteral("PlAlertTitle"));
        auto* messageLabel = dialog->findChild<QLabel*>(QStringLiteral("PlAlertMessage"));
        title = titleLabel ? titleLabel->text() : QString();
        shownMessage = messageLabel ? messageLabel->text() : QString();
        format = messageLabel ? messageLabel->textFormat() : Qt::AutoText;
        // Asking for a button past the last one gives null, which ends the loop without a separate
        // count.
        for (int i = 0; dialog->button(i); ++i)
            buttonTitles.append(dialog->button(i)->text());
        firstIsDefault = dialog->button(0)->isDefault();
        // The buttons run from right to left, so their x positions must fall as the index rises.
        firstIsRightmost = dialog->button(0)->x() > dialog->button(1)->x() &&
                           dialog->button(1)->x() > dialog->button(2)->x();
        hasHelp = dialog->findChild<QPushButton*>(QStringLiteral("PlAlertHelpButton")) != nullptr;
        // The click comes last because it ends the dialog, and its widgets should not be read
        // after that.
        QTest::mouseClick(dialog->button(clicked), Qt::LeftButton);
    });
    QCOMPARE(alert.runModal(), code);
    QCOMPARE(title, QStringLiteral("Sync Target Recorded"));
    QCOMPARE(shownMessage, message);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(buttonTitles, (QStringList{QStringLiteral("Not Now"), QStringLiteral("Update From Target..."),
                                        QStringLiteral("Update Target...")}));
    QVERIFY(firstIsDefault);
    QVERIFY(firstIsRightmost);
    QVERIFY(!hasHelp);
    QCOMPARE(responder.last().returnCode, code);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestPlAlert::escapePressesCancelOnly_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("code");
    QTest::newRow("cancel second") << QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")} << 1001;
    // Without a Cancel button, Escape does nothing; the test then presses Return (the default).
    QTest::newRow("no cancel") << QStringList{QStringLiteral("Backup"), QStringLiteral("Don't Backup")}
                               << 1000;
}

void TestPlAlert::escapePressesCancelOnly()
{
    QFETCH(QStringList, titles);
    QFETCH(int, code);
    PlAlertResponder responder(PlAlertResponder::Mode::ShowWidgets);
    bool openAfterEscape = false;
    whenDialogShows([&](PlAlertDialog* dialog) {
        // Escape may close and delete the dialog while this lambda is still running. The guarded
        // pointer turns null in that case, where the plain pointer would be left dangling.
        QPointer<PlAlertDialog> guard(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        openAfterEscape = guard && guard->isVisible();
        // If Escape left the dialog open, something else has to end it, or runModal would never
        // return. Return on the first button gives the default code 1000.
        if (openAfterEscape)
            QTest::keyClick(dialog->button(0), Qt::Key_Return);
    });
    QCOMPARE(PlAlert(QStringLiteral("Question"), QString(), titles).runModal(), code);
    // The dialog should still be open exactly when no button is called Cancel. This separates a
    // 1000 that came from Return from one that Escape might have produced.
    QCOMPARE(openAfterEscape, !titles.contains(QStringLiteral("Cancel")));
}

void TestPlAlert::helpButtonOpensTheAnchorAndSuppressionIsReported()
{
    PlAlertResponder responder(PlAlertResponder::Mode::ShowWidgets);
    PlAlert alert(QStringLiteral("Incorrect Encryption Key"),
                  QStringLiteral("The key appears to be incorrect."), {QStringLiteral("OK")},
                  PlAlert::Style::Critical, QStringLiteral("EncryptionProblemsHelp"));
    alert.setShowsSuppressionButton(true);
    bool stillOpenAfterHelp = false;
    QUrl shownByHelp, shownAfterContents;
    whenDialogShows([&](PlAlertDialog* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("PlAlertHelpButton")),
                          Qt::LeftButton);
        // Help is the one button here that must not answer the alert, so the dialog has to remain
        // visible after the click.
        stillOpenAfterHelp = dialog->isVisible();
        PlHelpViewer* viewer = PlHelpViewer::sharedViewer();
        shownByHelp = viewer->browser()->source();
        // The help window must take clicks while the alert is up: click through the window
        // system, where windows blocked by a modal one lose their input.
        auto* contents = viewer->findChild<QToolButton*>(QStringLiteral("PlHelpContents"));
        // This overload takes the window, not a widget, so the centre of the button has to be
        // converted into the viewer's coordinates first.
        QTest::mouseClick(viewer->windowHandle(), Qt::LeftButton, {},
                          contents->mapTo(viewer, contents->rect().center()));
        shownAfterContents = viewer->browser()->source();
        viewer->close();
        // By default the click goes to the centre of the widget, which in a stretched check box
        // can lie outside the box and its text. A point near the left edge hits the indicator.
        QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("PlAlertSuppression")), Qt::LeftButton,
                          {}, QPoint(5, 5));
        QTest::mouseClick(dialog->button(0), Qt::LeftButton);
    });
    QCOMPARE(alert.runModal(), 1000);
    QVERIFY(stillOpenAfterHelp);
    // Compared with the address the viewer itself gives for the anchor, so the test does not
    // depend on how the book arranges its pages.
    QCOMPARE(shownByHelp, PlHelpViewer::urlForAnchor(QStringLiteral("EncryptionProblemsHelp")));
    QCOMPARE(shownAfterContents.fileName(), QStringLiteral("index.html"));
    QVERIFY(alert.suppressionButtonChecked());
    QVERIFY(responder.last().suppressed);
}

void TestPlAlert::sheetOnAWindowCallsItsCompletionOnceTheDialogIsGone()
{
    PlAlertResponder responder(PlAlertResponder::Mode::ShowWidgets);
    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    int received = 0;
    // Turns null when the dialog is deleted, which lets the completion see whether it is already
    // gone. The completion captures it by reference, so assigning it after the sheet has begun is
    // early enough.
    QPointer<PlAlertDialog> dialog;
    bool dialogGone = false;
    PlAlert(QStringLiteral("Could Not Save Entry"), QStringLiteral("Check permissions."),
            {QStringLiteral("OK"), QStringLiteral("Retry")})
        .beginSheetModalForWindow(&window, [&](int code) {
            received = code;
            dialogGone = !dialog;
        });
    // The sheet's dialog is a child of the window and exists as soon as the call returns, though
    // it may become visible only later, hence the wait below.
    dialog = window.findChild<PlAlertDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(received, 0);
    // The second button has index 1 and so gives 1000 + 1 = 1001.
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    // The answer is recorded at once; the completion, which may open windows and nested loops,
    // runs from the event loop once the dialog that was still at work in the click is gone.
    QVERIFY(responder.last().sheet);
    QCOMPARE(responder.last().returnCode, 1001);
    QCOMPARE(received, 0);
    QTRY_COMPARE(received, 1001);
    QVERIFY(dialogGone);
}

void TestPlAlert::aLongMessageLeavesNoEmptyBandAboveTheButtons()
{
    // A wrapped message is measured at the dialog's own width, not at a narrower guess whose
    // extra lines would stay behind as an empty band.
    PlAlert alert(QStringLiteral("Multiple Entries Selected"),
                  QStringLiteral("You have selected more than one entry. Multiple selection is intended for "
                                 "printing or exporting ranges of entries. Any changes you make to the "
                                 "entries' text while in this mode will NOT be saved. To make permanent, "
                                 "saveable changes to an entry, you must select that entry individually."),
                  {QStringLiteral("OK")});
    alert.setShowsSuppressionButton(true);
    // The dialog is built directly and shown without a modal run, so no responder is needed and
    // the layout can be measured at leisure.
    PlAlertDialog dialog(alert);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto* message = dialog.findChild<QLabel*>(QStringLiteral("PlAlertMessage"));
    const auto* suppression = dialog.findChild<QCheckBox*>(QStringLiteral("PlAlertSuppression"));
    QVERIFY(message && suppression);
    // A wrapped label needs a height that depends on its width. Equality means that the label has
    // just the lines it needs at its final width; a larger height would mean leftover lines.
    QCOMPARE(message->height(), message->heightForWidth(message->width()));
    // The suppression box is the last item above the buttons, so the distance between the two
    // shows any empty band. With a layout spacing of 6 the limit is 2 * 6 + 4 = 16 pixels, and the
    // measured gap is printed if it is exceeded.
    const int gap = dialog.button(0)->geometry().top() - suppression->geometry().bottom();
    QVERIFY2(gap <= 2 * dialog.layout()->spacing() + 4, qPrintable(QString::number(gap)));
}

PENLOFT_TEST_MAIN(TestPlAlert)
#include "tst_plalert.moc"
