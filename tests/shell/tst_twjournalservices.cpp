// The Services as another program uses them: method calls on the session bus, from a connection
// of their own, to the running program's main controller.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlApplicationLifecycle.h"
#include "PlDefaultResponder.h"
#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "TWAppDefaultsKeys.h"
#include "TWJournalApplication.h"
#include "TWKOutlineView.h"
#include "TWLibraryViewManager.h"
#include "TWNewEntry.h"
#include "TWPassProtection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using namespace EditorTest;

namespace {

using Pasteboard = QMap<QString, QByteArray>;

// Key under which Qt keeps the second bus connection. initTestCase opens it, call() looks it up by
// this name for each request, and cleanupTestCase drops it.
const QString kCaller = QStringLiteral("services-test-caller");

// Calls a method of the Services from another connection and waits for the answer.
QDBusMessage call(const QString& method, const QVariant& argument)
{
    // The destination is the unique bus name of this process's own default connection: caller and
    // controller share one process, and differ only in the connection they use.
    QDBusMessage message = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                          TWJournalApplication::servicesObjectPath(),
                                                          TWJournalApplication::servicesInterface(), method);
    message << argument;
    // Asynchronous, because the receiver runs in this same process: a blocking call would stop the
    // event loop that has to answer it.
    QDBusPendingCall pending = QDBusConnection(kCaller).asyncCall(message, 5000);
    // The wait is a second longer than the D-Bus timeout, so a silent receiver normally yields an
    // error reply. The empty message is of type InvalidMessage, which passes neither for a reply
    // nor for an error.
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000))
        return QDBusMessage();
    return pending.reply();
}

// Packs the map as the single argument, which works only after initTestCase has registered its
// type with QtDBus. The QVariant overload stays reachable for sending an argument of the wrong
// type.
QDBusMessage call(const QString& method, const Pasteboard& pasteboard)
{
    return call(method, QVariant::fromValue(pasteboard));
}

// The handlers of the calls answered so far run from the event loop: let them.
void settle()
{
    // Several passes, since an event handled in one may queue work for the next. Tests that expect
    // nothing to happen rely on this, having no condition to poll for.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Reads as "from RTF" with only the last word bold. The tests depend on both the text and the bold
// end.
const QByteArray kRtf = QByteArrayLiteral("{\\rtf1\\ansi {\\fonttbl\\f0 Helvetica;}\\f0 from {\\b RTF}}");

} // namespace

// Each test builds its own Fixture and registers the Services on that fixture's controller before
// calling them. A reply shows only that the call was accepted; its effect comes later from the
// event loop, so the tests poll for it or call settle() before checking that nothing happened.
class TestTWJournalServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void refusalsComeBeforeThePasteboardIsRead_data();
    void refusalsComeBeforeThePasteboardIsRead();
    void newEntryTakesTheRichestTextOffered_data();
    void newEntryTakesTheRichestTextOffered();
    void addedSelectionJoinsTheShownSession();
    void callsThatAreNotServicesAreRefused();
    void nothingIsShownWhileLockedOut();
    void addedTextWaitsForTheSheetAndIsSaved_data();
    void addedTextWaitsForTheSheetAndIsSaved();
    void requestDuringThePasswordWindow_data();
    void requestDuringThePasswordWindow();
    void theServicesGoWithTheProgram();
};

void TestTWJournalServices::initTestCase()
{
    // A skip here skips every test of the class, so a machine without a session bus reports no
    // failures.
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus: run the tests through scripts/test-env.sh");
    // Must precede the first call(): QtDBus cannot marshal a map of strings to byte arrays until
    // the type is registered.
    qDBusRegisterMetaType<Pasteboard>();
    // A connection with a unique name of its own makes the calls cross the bus as those of another
    // program do.
    QVERIFY(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kCaller).isConnected());
}

void TestTWJournalServices::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(kCaller);
}

// The two session services need exactly one selected entry, so 0 and 2 give the same alert. The
// rows with 1 get past that check and meet the unreadable pasteboard instead.
void TestTWJournalServices::refusalsComeBeforeThePasteboardIsRead_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("alert");

    QTest::newRow("new session, nothing selected") << "NewSessionFromSelection" << 0 << "No Entry Selected";
    QTest::newRow("new session, two entries") << "NewSessionFromSelection" << 2 << "No Entry Selected";
    QTest::newRow("new session, nothing readable")
        << "NewSessionFromSelection" << 1 << "Cannot Create Session";
    QTest::newRow("add, nothing selected") << "AddSelectionToCurrentSession" << 0 << "No Session Selected";
    QTest::newRow("add, two entries") << "AddSelectionToCurrentSession" << 2 << "No Session Selected";
    QTest::newRow("add, nothing readable") << "AddSelectionToCurrentSession" << 1 << "Cannot Read Data";
    QTest::newRow("new entry, nothing readable") << "NewEntryFromSelection" << 1 << "Cannot Create Entry";
}

void TestTWJournalServices::refusalsComeBeforeThePasteboardIsRead()
{
    QFETCH(QString, method);
    QFETCH(int, selected);
    QFETCH(QString, alert);
    Fixture f;
    // The whole list of alert titles is compared below, so an extra warning about two selected
    // entries would fail the test.
    defaults().setBool(true, TWAppDefaultsKeys::suppressMultiSelectionWarning);
    QVERIFY(f.twJournal()->registerServices());
    const auto first = f.makeEntry(QDate(2008, 3, 5), {"first"});
    const auto second = f.makeEntry(QDate(2008, 3, 6), {"second"});
    if (selected >= 1)
        f.select(first);
    if (selected == 2) {
        TWKOutlineView* outline = f.library()->libraryViewManager()->entriesOutlineView();
        // Extends the selection from the first entry to the row below it, for example from row 4
        // to rows 4 and 5. The count checked next proves that both rows are entries.
        const int row = outline->selectedRowIndexes().value(0);
        outline->selectRowIndexes({row, row + 1});
    }
    QCOMPARE(f.library()->numberOfSelectedEntries(), selected);
    // Taken after the entries are made and compared at the end: a refusal must leave the files as
    // they are.
    const auto before = snapshot(f.root());

    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    // Nothing in it can be read: a refusal for the selection comes first all the same.
    const QDBusMessage reply = call(method, Pasteboard{{QStringLiteral("image/png"), QByteArray("png")}});
    // A refused request still gets a normal reply. The user learns of the refusal from the alert,
    // which may come after the reply and is therefore polled for.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(alertTitles(alerts), QStringList{alert});
    QVERIFY(!f.twJournal()->newEntry());
    QCOMPARE(f.tabs()->numberOfItems(), 1);
    QCOMPARE(snapshot(f.root()), before);
}

void TestTWJournalServices::newEntryTakesTheRichestTextOffered_data()
{
    QTest::addColumn<Pasteboard>("pasteboard");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold"); // the last word

    PlAttributedString rich(QStringLiteral("from flat "));
    PlCharAttributes bold;
    bold.bold = true;
    rich.append(QStringLiteral("RTFD"), bold);
    const QByteArray flat = PlFlatRtfd::data(rich);
    const QString flatType = QString::fromLatin1(PlFlatRtfd::mimeType);
    const QString rtf = QStringLiteral("text/rtf");
    const QString plain = QStringLiteral("text/plain");

    QTest::newRow("RTF over plain") << Pasteboard{{rtf, kRtf}, {plain, "from plain"}} << "from RTF" << true;
    QTest::newRow("flat RTFD over RTF")
        << Pasteboard{{flatType, flat}, {rtf, kRtf}} << "from flat RTFD" << true;
    // The explicit length keeps the terminator: "from plain" has 10 characters and the NUL makes
    // 11. The expected text is without it.
    QTest::newRow("plain, as gdbus sends it")
        << Pasteboard{{plain, QByteArray("from plain\0", 11)}} << "from plain" << false;
    // Offering a richer type is not enough. When its bytes cannot be read, the next type offered
    // is used instead of an alert.
    QTest::newRow("RTF that does not read gives way")
        << Pasteboard{{rtf, "not rtf"}, {plain, "from plain"}} << "from plain" << false;
}

void TestTWJournalServices::newEntryTakesTheRichestTextOffered()
{
    QFETCH(Pasteboard, pasteboard);
    QFETCH(QString, text);
    QFETCH(bool, bold);
    Fixture f;
    QVERIFY(f.twJournal()->registerServices());

    QCOMPARE(call(QStringLiteral("NewEntryFromSelection"), pasteboard).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(f.twJournal()->newEntry() && f.twJournal()->newEntry()->isSheetVisible());
    TWNewEntry* sheet = f.twJournal()->newEntry();
    QVERIFY(sheet->textToCopy());
    QCOMPARE(sheet->textToCopy()->text(), text);
    // Looks at the last character, index 7 for the 8 characters of "from RTF", because only the
    // last word is bold in the rich samples.
    QCOMPARE(sheet->textToCopy()->attributesAt(text.size() - 1).bold, bold);
    QCOMPARE(sheet->initialDate(), QDate::currentDate());
    QVERIFY(f.twJournal()->newEntryButtonHighlighted());

    // The sheet starts at today's date; a fixed day makes the package path below predictable. No
    // entry was made for that day, so no question about replacing one is expected.
    sheet->newEntryField()->setText(TWNewEntry::textForDate(QDate(2008, 3, 9)));
    sheet->createButton()->click();
    // The new session begins with a newline before the text handed over, so "from RTF" is stored
    // as "\nfrom RTF".
    QCOMPARE(f.storedText(f.journal() + QStringLiteral("/2008/March/09 Sunday.pfentry"), 0),
             QStringLiteral("\n") + text);
}

void TestTWJournalServices::addedSelectionJoinsTheShownSession()
{
    Fixture f;
    QVERIFY(f.twJournal()->registerServices());
    const auto entry = f.makeEntry(QDate(2008, 3, 5), {"Dear diary"});
    f.select(entry);
    QVERIFY(!f.marked());

    call(QStringLiteral("AddSelectionToCurrentSession"), Pasteboard{{QStringLiteral("text/rtf"), kRtf}});
    // The selection is appended directly to the shown text, with no space or newline between them.
    QTRY_COMPARE(f.shownText(0), QStringLiteral("Dear diaryfrom RTF"));
    QVERIFY(f.marked());
    // Only the editor has changed so far: the file keeps the old text, and the mark shows that
    // there is something to save.
    QCOMPARE(f.storedText(entry->packagePath(), 0), QStringLiteral("Dear diary"));
}

void TestTWJournalServices::callsThatAreNotServicesAreRefused()
{
    Fixture f;
    QVERIFY(f.twJournal()->registerServices());
    const auto before = snapshot(f.root());

    // A plain string selects the QVariant overload and so reaches the bus with the wrong
    // signature. The method exists, hence the complaint about arguments.
    const QDBusMessage wrongArgument = call(QStringLiteral("NewEntryFromSelection"), QStringLiteral("text"));
    QCOMPARE(wrongArgument.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(wrongArgument.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    const QDBusMessage unknown = call(QStringLiteral("DeleteEverything"), Pasteboard{});
    QCOMPARE(unknown.type(), QDBusMessage::ErrorMessage);
    // An error reply alone does not prove that nothing was started, so queued work gets its chance
    // before the checks.
    settle();
    QVERIFY(!f.twJournal()->newEntry());
    QCOMPARE(snapshot(f.root()), before);
}

void TestTWJournalServices::nothingIsShownWhileLockedOut()
{
    Fixture f;
    QVERIFY(f.twJournal()->registerServices());
    f.twJournal()->setLockedOut(true);
    PlAlertResponder alerts;
    call(QStringLiteral("NewEntryFromSelection"), Pasteboard{{QStringLiteral("text/plain"), "text"}});
    // With nothing selected this request would raise an alert if the program were not locked, so
    // the empty list of alerts is a real check.
    call(QStringLiteral("NewSessionFromSelection"), Pasteboard{});
    settle();
    QVERIFY(alerts.alerts().isEmpty());
    QVERIFY(!f.twJournal()->newEntry());
    f.twJournal()->setLockedOut(false);
}

void TestTWJournalServices::addedTextWaitsForTheSheetAndIsSaved_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("Change Entry Date, Save") << QStringLiteral("change date");
    QTest::newRow("new entry on the shown day, Replace Existing Entry") << QStringLiteral("replace");
    QTest::newRow("during the question whether to replace") << QStringLiteral("replace question");
}

// The sheet's end writes the entry anew and shows it again: text added behind the sheet would be
// thrown away with what the editor held. The request waits and adds to what is shown afterwards.
void TestTWJournalServices::addedTextWaitsForTheSheetAndIsSaved()
{
    QFETCH(QString, road);
    Fixture f;
    QVERIFY(f.twJournal()->registerServices());
    const QDate shownDay(2008, 3, 5);
    const auto entry = f.makeEntry(shownDay, {QStringLiteral("Dear diary")});
    f.select(entry);
    const Pasteboard added{{QStringLiteral("text/plain"), QByteArray(" added")}};
    const bool changesDate = road == QLatin1String("change date");
    // March 9 is free, so changing the date asks nothing. The other roads aim at the occupied
    // March 5, which brings up the question whether to replace.
    const QDate day = changesDate ? QDate(2008, 3, 9) : shownDay;
    const QString package =
        changesDate ? f.journal() + QStringLiteral("/2008/March/09 Sunday.pfentry") : entry->packagePath();

    PlAlertResponder alerts;
    if (changesDate)
        f.twJournal()->changeDateOfEntry(entry);
    else
        f.twJournal()->runNewEntry();
    TWNewEntry* sheet = f.twJournal()->newEntry();
    QVERIFY(sheet && sheet->isSheetVisible());
    if (road == QLatin1String("replace question")) {
        // Runs inside the alert, while the click on the create button is still being handled, so
        // the request arrives between the question and its answer.
        alerts.queueCallback([&added](const PlAlertRecord&) {
            call(QStringLiteral("AddSelectionToCurrentSession"), added);
            settle();
            return PlAlertResponder::Answer{PlAlert::OtherReturn};
        });
    } else {
        QCOMPARE(call(QStringLiteral("AddSelectionToCurrentSession"), added).type(),
                 QDBusMessage::ReplyMessage);
        settle();
        // Nothing changes behind the sheet.
        QCOMPARE(f.shownText(0), QStringLiteral("Dear diary"));
        QVERIFY(!f.marked());
        if (!changesDate)
            alerts.queueButton(QStringLiteral("Replace Existing Entry"));
    }
    sheet->newEntryField()->setText(TWNewEntry::textForDate(day));
    sheet->createButton()->click();
    // The waiting request runs some time after the sheet has ended, so the text is polled for; the
    // macro prints what was shown if it never arrives.
    QTRY_VERIFY2(f.shownText(0).endsWith(QStringLiteral(" added")), qPrintable(f.shownText(0)));
    QVERIFY(!f.twJournal()->newEntry());
    QVERIFY(f.marked());

    f.twJournal()->saveEntryAction();
    QVERIFY(!f.marked());
    const QString stored = f.storedText(package, 0);
    // A changed date keeps the old session, so its full text is known. A replaced entry has new
    // contents, so the stored text is compared with what the editor shows.
    QCOMPARE(stored, changesDate ? QStringLiteral("Dear diary added") : f.shownText(0));
    QVERIFY(stored.endsWith(QStringLiteral(" added")));
    // The single alert is the question about replacing; the waiting request must add none of its
    // own.
    if (!changesDate)
        QCOMPARE(alertTitles(alerts).size(), 1);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWJournalServices::requestDuringThePasswordWindow_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<bool>("runs");
    QTest::newRow("lock-out: ignored") << -1 << false;
    QTest::newRow("launch: waits") << 0 << true;
    QTest::newRow("locked item: waits") << 1 << true;
}

void TestTWJournalServices::requestDuringThePasswordWindow()
{
    QFETCH(int, function);
    QFETCH(bool, runs);
    Fixture f;
    QVERIFY(f.twJournal()->registerServices());
    const QString secret = QStringLiteral("open sesame");
    // Only the locked item has a password of its own; lock-out and launch share the main one. The
    // stored secret must be the one the window checks, or the typed answer would not open it.
    QCOMPARE(PlKeychain::add(function > 0 ? TWKeychainNames::lockingPasswordService()
                                          : TWKeychainNames::mainPasswordService(),
                             TWKeychainNames::passwordsAccount(), secret),
             PlKeychainStatus::Ok);
    // Resets shared state on every way out, also when a check fails and returns early, so that
    // later tests start afresh.
    const auto lifecycle = qScopeGuard([] { PlApplicationLifecycle::shared().reset(); });
    if (function == -1)
        f.twJournal()->lockoutFire();
    PlLog::Capture log;

    // The real window, answered as a person answers it once the request has arrived.
    PlDefaultResponder* const testResponder = PlDefaultResponder::installed();
    // Without the test's responder the window really opens and waits for input. The guard puts the
    // responder back if the test leaves early.
    PlDefaultResponder::install(nullptr);
    auto restore = qScopeGuard([testResponder] { PlDefaultResponder::install(testResponder); });
    bool asked = false;
    // The password window blocks its caller, so the timer is set beforehand and fires from the
    // event loop that runs while the window is open. The captured locals outlive it for that
    // reason.
    QTimer::singleShot(0, f.twJournal(), [&] {
        TWPassProtection* protection = f.twJournal()->passProtection();
        if (!protection || !protection->window() || !protection->window()->isVisible())
            return;
        asked = call(QStringLiteral("NewEntryFromSelection"),
                     Pasteboard{{QStringLiteral("text/plain"), QByteArray("during the password")}})
                    .type() == QDBusMessage::ReplyMessage;
        settle();
        // Whether the request is to wait or be ignored, no sheet may appear while the password is
        // still being asked for.
        asked = asked && !f.twJournal()->newEntry();
        protection->passwordField()->setText(secret);
        protection->okButton()->click();
    });
    f.twJournal()->runPasswordWindowForFunction(function);
    // The responder is needed again for the rest of this test, so it goes back now and the guard
    // is disarmed.
    restore.dismiss();
    PlDefaultResponder::install(testResponder);
    QVERIFY(asked);
    QVERIFY(!f.twJournal()->lockedOut());

    // A request made now runs in its turn, after one that waited.
    call(QStringLiteral("NewEntryFromSelection"),
         Pasteboard{{QStringLiteral("text/plain"), QByteArray("after")}});
    QTRY_VERIFY(f.twJournal()->newEntry() && f.twJournal()->newEntry()->isSheetVisible());
    // The first sheet tells the cases apart: a request that waited comes before the later one,
    // while an ignored one leaves "after" as the first to run.
    QCOMPARE(f.twJournal()->newEntry()->textToCopy()->text(),
             runs ? QStringLiteral("during the password") : QStringLiteral("after"));
    QCOMPARE(
        log.contains(QStringLiteral("A Services request arrived while Penloft is locked; it was ignored")),
        !runs);
    f.twJournal()->newEntry()->closeNewEntryWindow();
}

void TestTWJournalServices::theServicesGoWithTheProgram()
{
    Fixture f;
    QVERIFY(f.twJournal()->registerServices());
    f.restart(); // the controller that offered them is gone; the new one offers nothing yet
    const QDBusMessage reply =
        call(QStringLiteral("NewEntryFromSelection"), Pasteboard{{QStringLiteral("text/plain"), "text"}});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    // The bus connection itself outlives the controller, so the call still arrives; the error
    // shows that no object is left at the path.
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
}

PENLOFT_TEST_MAIN(TestTWJournalServices)
#include "tst_twjournalservices.moc"
