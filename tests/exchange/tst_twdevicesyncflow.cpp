// A phone's whole transfer, on the in-memory network, into the real main window's library: the
// phone announces, the passcode is asked and stored, the data downloaded, checked and merged into
// phone journals, and the phone answered.

#include "PenloftTest.h"

#include "../shell/EditorTestSupport.h"
#include "HostileFiles.h"
#include "PlFileUtil.h"
#include "PlPropertyList.h"
#include "PlServiceDiscoveryMemory.h"
#include "TWAppDefaultsKeys.h"
#include "TWDeviceSync.h"
#include "TWJournalMarkers.h"
#include "TWJournalsDelegate.h"
#include "TWTagManager.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>

using EditorTest::Fixture;

namespace {

// The phone, the acknowledgement and the return offer are all announced and looked up under this
// one type. A service is found by name and type together, so both sides of each exchange have to
// use the same constant.
const QString kType = QStringLiteral("_penlo._tcp");
// The placeholder takes the run number in init(), so the first test's phone ends in 1 and the next
// one's in 2.
const QString kDevice = QStringLiteral("Anna's Phone %1");
// Passcodes lie in the keychain under the device name and this account. A test that stores one
// before open() makes the phone a known device, which is then served without a question.
const QString kAccount = QStringLiteral("Penloft M Passcodes");

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Builds a real picture in memory. The test that sends it later compares the gallery file with
// these bytes, so a picture encoded again on the way would be noticed.
QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Noon is as far as possible from both midnights, so a shift of a few hours between time zones
// while the date is written and read still leaves the entry on the same day.
QDateTime noonOf(const QDate& day)
{
    return QDateTime(day, QTime(12, 0));
}

// The time is a double here and a whole number in entry(), so a message carries both kinds of
// number.
QVariantMap session(const QString& id, const QString& title, const QString& text, double time)
{
    return {{"sessionID", id}, {"title", title}, {"text", text}, {"timeUpdated", time}};
}

// The default time equals the 8.0e8 that most sessions here are given, so an entry and its session
// agree unless a test sets them apart. The date is stored as noon of the day.
QVariantMap entry(const QDate& day, const QString& id, const QVariantList& sessions,
                  const QVariantList& images = {}, const QVariantList& tags = {}, qint64 time = 800000000)
{
    return {{"date", noonOf(day)},  {"entryID", id},    {"entryTags", tags},
            {"sessions", sessions}, {"images", images}, {"timeUpdated", time}};
}

QVariantMap journal(const QString& id, const QString& title, const QVariantList& entries)
{
    return {{"journalID", id}, {"title", title}, {"timeUpdated", 7.0e8}, {"entries", entries}};
}

// `lastSent` is the time against which later changes are measured. Left at 0 it lies before every
// time used here; the test with edits on both sides passes real values to put those edits after
// it.
QVariantMap message(const QVariantList& journals, const QVariantList& tags = {}, qint64 lastSent = 0)
{
    return {{"allTags", tags}, {"userData", journals}, {"lastSent", lastSent}};
}

// The phone: serves one property list to the first connection and closes, as the phone does.
class Phone : public QObject
{
public:
    // The payload is captured by value, because callers pass a temporary that is gone before the
    // first connection arrives. The network is used in the constructor alone and no reference to
    // it is kept.
    Phone(PlServiceDiscoveryMemory& network, const QByteArray& payload, const PlTxtRecord& txt,
          const QString& serviceName = QStringLiteral("Penloft M"))
    {
        // No port is given, so the system picks a free one. Listening has to come before the
        // announcement, since serverPort() is 0 until then.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this, payload] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                socket->write(payload);
                // The socket closes after the queued bytes have been written, so the whole payload
                // goes out first. With an empty payload the reader sees a connection that ends
                // without data.
                socket->disconnectFromHost();
            }
        });
        network.announce({serviceName, kType}, m_server.serverPort(), txt);
    }
    // Tests read this to learn whether the data was fetched at all, and whether it was fetched
    // more than once. A count of 0 after a wait means that the phone was seen but not yet served.
    int connections = 0;

private:
    // The server stops listening when the Phone is destroyed, but the announcement stays in the
    // network. A test that goes on afterwards has to withdraw it by name.
    QTcpServer m_server;
};

PlTxtRecord txt(const QString& device, const QByteArray& passcode, const QByteArray& extra = {})
{
    PlTxtRecord record{{QStringLiteral("deviceName"), device.toUtf8()},
                       {QStringLiteral("remotePasscode"), passcode}};
    // Without a value the key is left out altogether, so the reader meets a missing key and not an
    // empty one.
    if (!extra.isEmpty())
        record.insert(QStringLiteral("transmissionType"), extra);
    return record;
}

// The fields are numbered from 1 and the characters from 0: for "1299", field 1 gets the 1 and
// field 4 the last 9. No button is pressed afterwards; the fourth digit itself starts the check,
// so callers can look at the outcome at once.
void typePasscode(TWDeviceSync* sync, const QString& passcode)
{
    for (int i = 0; i < 4; ++i)
        QTest::keyClicks(sync->passcodeField(i + 1), passcode.mid(i, 1));
}

// Collects the return the way the phone does: connects to the offer, reads to the end and
// closes. The computer serves from this thread's event loop, so nothing here blocks.
QByteArray collect(PlServiceDiscoveryMemory& network)
{
    // The offer has to be announced already, as its port is read here once. Callers wait for the
    // announcement first.
    const PlResolvedService offer = network.announced({TWDeviceSync::returnServiceName(), kType});
    QTcpSocket socket;
    QByteArray data;
    bool ended = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { data += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { ended = true; });
    socket.connectToHost(QHostAddress::LocalHost, offer.port);
    // The state is tested as well as the flag, because a refused connection ends without a
    // disconnected signal. Such a connection gives an empty array, and so does one still open
    // after ten seconds.
    if (!QTest::qWaitFor([&] { return ended || socket.state() == QAbstractSocket::UnconnectedState; }, 10000))
        return {};
    // Takes whatever is still in the socket's buffer after the last readyRead, so the end of the
    // property list is not lost.
    data += socket.readAll();
    socket.close();
    return data;
}

} // namespace

// The tests share objects that live as long as the process: the device manager, the discovery
// backend, the user defaults and the tag manager. init() and cleanup() put the first two into a
// known state around each test and each data row. Within a test the order is: store passcodes and
// settings, call open(), then create a Phone.
class TestTWDeviceSyncFlow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // The library as the program opens it: the journals folder known to the tag store too.
    void open(Fixture& f);
    void newDeviceIsAuthorisedAndItsJournalMergedOneWay();
    void changedPasscodeReplacesTheStoredOneAndTheDeviceIsListedOnce();
    void badMessagesChangeNoFile_data();
    void badMessagesChangeNoFile();
    void twoWayReturnsPhoneJournalsAndMarksThemSentOnlyWhenCollected();
    void aComputerJournalsIDStaysWithThePhoneJournalAndTwoEntriesOfADayBothSurvive();
    void aSessionKeptBothIsUpdatedByThePhonesNextChange();
    void tagsThatCannotBeSavedRefuseTheTransfer();
    void noEncryptionKeyWritesNothingAndGivesNoReply();
    void twoPhonesAreServedOneAfterTheOther();
    void anUncollectedReturnMarksNothing();
    void aPhoneFoundWhileAReturnWaitsIsServedAfterIt_data();
    void aPhoneFoundWhileAReturnWaitsIsServedAfterIt();
    void aPhoneFolderThatCannotBeMadeEndsWithAnError();
    void anEntryThatCannotBeSavedEndsWithAnErrorAndNoReply();
    void aLockedKeychainAsksAndStoresNothingButTheDataComes();

private:
    // One transfer of the test's phone, known with the passcode "1234", under the service
    // `name`: served, acknowledged, and its service withdrawn again.
    void transferAcknowledged(const QVariantMap& data, const QString& name);

    // Not owned: init() hands the network to PlServiceDiscovery and keeps this pointer to announce
    // and look up services. Use it only from init() until cleanup() removes the backend.
    PlServiceDiscoveryMemory* m_network = nullptr;
    // The same manager serves all the tests, so time limits and windows left by one would reach
    // the next if init() and cleanup() did not reset them.
    TWDeviceSync* sync() const { return TWDeviceSync::sharedDeviceManager(); }
    QString m_device;
    // Counts calls of init(), which Qt Test makes once for each data row too, so rows of one test
    // also get different phones.
    int m_run = 0;
};

void TestTWDeviceSyncFlow::init()
{
    auto network = std::make_unique<PlServiceDiscoveryMemory>();
    // The pointer is taken before the move, after which the local owner is empty.
    m_network = network.get();
    PlServiceDiscovery::setBackend(std::move(network));
    // Short enough for a test to wait until the acknowledgement is withdrawn, well within the five
    // seconds that the QTRY macros allow.
    sync()->setAcknowledgementLifetime(std::chrono::milliseconds(300));
    // Set again for every test, because some tests choose another limit on the shared manager.
    sync()->setReturnTimeLimit(std::chrono::seconds(3));
    // Every test is another phone, so that nothing stored by one decides another.
    m_device = kDevice.arg(++m_run);
}

// Qt Test does not run this slot as a test, because it takes an argument. The folder is set before
// the tags are reloaded, so that they belong to this fixture. The delegate is set before browsing
// starts, so that a phone found at once already has a library to be merged into.
void TestTWDeviceSyncFlow::open(Fixture& f)
{
    defaults().setString(f.root(), TWDefaultsKeys::saveDirectory);
    TWTagManager::sharedManager()->reloadTags();
    sync()->setDelegate(f.library());
    sync()->watchForRemoteDataInputs();
}

// The wait has the five seconds of QTRY_VERIFY, which covers the longest limit set in these tests,
// three seconds.
void TestTWDeviceSyncFlow::cleanup()
{
    // A return nobody collected ends by its time limit.
    QTRY_VERIFY(!sync()->isOfferingReturn());
    sync()->stopWatchingForRemoteDataInputs();
    sync()->closeDownAction();
    // Closing the window can start browsing again, so it is stopped a second time. Otherwise the
    // manager could still be browsing when the backend is taken away in the next step.
    sync()->stopWatchingForRemoteDataInputs();
    PlServiceDiscovery::setBackend(nullptr);
}

// The keychain must already hold "1234" for the test's phone, or the transfer would stop at the
// passcode question. A failed check in here leaves only this function, so callers test
// currentTestFailed() after each call.
void TestTWDeviceSyncFlow::transferAcknowledged(const QVariantMap& data, const QString& name)
{
    const PlServiceName acknowledgement{TWDeviceSync::acknowledgementServiceName(), kType};
    // An acknowledgement from an earlier transfer may still be announced. Unless it is gone first,
    // the wait below would accept it as the answer to this transfer.
    QTRY_VERIFY(!m_network->isAnnounced(acknowledgement));
    Phone phone(*m_network, PlPropertyList::toXml(data), txt(m_device, "1234"), name);
    QTRY_VERIFY(m_network->isAnnounced(acknowledgement));
    QCOMPARE(phone.connections, 1);
    // Puts the window away so that the next transfer begins as after a user's closing it.
    sync()->closeDownAction();
    // The phone's server ends with this function while its announcement would remain, so browsing
    // could find a service whose port nobody listens on.
    m_network->withdrawAnnounced({name, kType});
}

void TestTWDeviceSyncFlow::newDeviceIsAuthorisedAndItsJournalMergedOneWay()
{
    Fixture f;
    PlAlertResponder alerts;
    open(f);
    const QDate day(2026, 3, 14);
    const QVariantMap tag{{"tagID", qint64(4242)},
                          {"tagName", "Hiking"},
                          {"tagColorComponents", QVariantList{0.0, 0.5, 0.0, 1.0}},
                          {"timeUpdated", 1.0}};
    const QByteArray picture = jpeg(20, 10);
    const QVariantMap received = message(
        {journal("PJ1", "Travels",
                 {entry(day, "E1", {session("S1", "Summit", "We made it.", 8.0e8)},
                        {QVariantMap{
                            {"filename", "photos/peak.jpg"}, {"imageData", picture}, {"timeUpdated", 5.0}}},
                        {qint64(4242)})})},
        {tag});
    // Nothing is stored for this device, so the announcement must lead to the passcode page before
    // any connection is made.
    Phone phone(*m_network, PlPropertyList::toXml(received), txt(m_device, "1234"));

    QTRY_VERIFY(sync()->authorisationWindow() && sync()->authorisationWindow()->isVisible());
    QCOMPARE(sync()->tabView()->currentIndex(), 0);
    QCOMPARE(
        sync()->informationField()->text(),
        QStringLiteral("Incoming connection from Penloft M on device \"%1\". This device has not previously "
                       "been authorized.")
            .arg(m_device));
    // The first two digits are right and the last two wrong. The check must refuse the whole,
    // empty the fields for another try and leave the phone's data unfetched.
    typePasscode(sync(), QStringLiteral("1299"));
    QCOMPARE(sync()->incorrectField()->text(), QStringLiteral("Incorrect. Please try again."));
    QVERIFY(sync()->passcodeField(4)->text().isEmpty());
    QCOMPARE(phone.connections, 0);

    typePasscode(sync(), QStringLiteral("1234"));
    const PlServiceName acknowledgement{TWDeviceSync::acknowledgementServiceName(), kType};
    QTRY_VERIFY(m_network->isAnnounced(acknowledgement));
    // The phone's own passcode comes back in the acknowledgement's record, which tells it that the
    // answer is meant for it.
    QCOMPARE(m_network->announced(acknowledgement).txt.value(QStringLiteral("remotePasscode")),
             QByteArray("1234"));
    // Page 2 shows the outcome; page 0, seen above, asks for the passcode.
    QCOMPARE(sync()->tabView()->currentIndex(), 2);
    QCOMPARE(sync()->endField()->text(),
             QStringLiteral("Your entries were transferred successfully from Penloft M on device \"%1\".")
                 .arg(m_device));
    QCOMPARE(PlKeychain::find(m_device, kAccount).password, QStringLiteral("1234"));
    QCOMPARE(defaults().arrayForKey(TWAppDefaultsKeys::devices), QVariantList{m_device});

    // The phone journal comes last in the list, with the entry, its tag and its picture.
    const QList<QVariantMap> records = f.library()->journalsDelegate()->journalsArray();
    QCOMPARE(records.last().value(TWJournalsDelegate::titleStringValueKey).toString(),
             QStringLiteral("Travels"));
    QCOMPARE(records.last().value(TWJournalsDelegate::journalIDKey).toString(), QStringLiteral("PJ1"));
    // A phone journal's folder is its title with "__pfm_" in front, so "Travels" lies in
    // "__pfm_Travels", apart from a computer journal of the same title.
    const QString folder = f.root() + QStringLiteral("/__pfm_Travels");
    const QString package = folder + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(day);
    QVERIFY(f.storedText(package, 0).contains(QStringLiteral("We made it.")));
    const std::shared_ptr<PFEntry> stored = PFEntry::entryByReferencingFile(package);
    QCOMPARE(stored->entryID(), QStringLiteral("E1"));
    QCOMPARE(stored->entryTags(), QList<qint64>{4242});
    // The entry keeps the phone's time and not the moment of the import. Later transfers compare
    // these times to see which side changed.
    QCOMPARE(stored->timeLastSaved(), 8.0e8);
    // The phone sent "photos/peak.jpg": the folder part is dropped, and the bytes are stored as
    // they came.
    QCOMPARE(EditorTest::fileBytes(f.root() + QStringLiteral("/Gallery Storage/peak.jpg")), picture);
    QCOMPARE(stored->galleryInfo().value(0).toMap().value(QStringLiteral("filename")).toString(),
             QStringLiteral("peak.jpg"));
    QCOMPARE(TWTagManager::sharedManager()->nameForTagWithID(4242), QStringLiteral("Hiking"));

    // One-way: browsing goes on at once; the acknowledgement is withdrawn after its time.
    QVERIFY(sync()->watchingForDeviceInputs());
    QTRY_VERIFY(!m_network->isAnnounced(acknowledgement));
    // The phone is still announced and browsing has gone on, yet its data has not been fetched a
    // second time.
    QCOMPARE(phone.connections, 1);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::changedPasscodeReplacesTheStoredOneAndTheDeviceIsListedOnce()
{
    Fixture f;
    PlAlertResponder alerts;
    // The keychain knows "1111" while the phone announces "2222", so the device is known but its
    // passcode is not. Both this and the device list are set before open(), so that they are in
    // place when the phone is found.
    PlKeychain::add(m_device, kAccount, QStringLiteral("1111"));
    defaults().setObject(QVariantList{m_device}, TWAppDefaultsKeys::devices);
    open(f);
    Phone phone(*m_network, PlPropertyList::toXml(message({})), txt(m_device, "2222"));

    QTRY_VERIFY(sync()->authorisationWindow() && sync()->authorisationWindow()->isVisible() &&
                sync()->tabView()->currentIndex() == 0);
    // The wording differs from that for a new device: here the passcode is what is unknown.
    QVERIFY(sync()->informationField()->text().endsWith(
        QStringLiteral("The passcode used by this device has not previously been authorized.")));
    typePasscode(sync(), QStringLiteral("2222"));
    QTRY_VERIFY(m_network->isAnnounced({TWDeviceSync::acknowledgementServiceName(), kType}));
    QCOMPARE(PlKeychain::find(m_device, kAccount).password, QStringLiteral("2222"));
    // The device was already in the list, so authorising it again must not add a second item.
    QCOMPARE(defaults().arrayForKey(TWAppDefaultsKeys::devices), QVariantList{m_device});

    // Known now: the next transfer of the phone is not asked about.
    sync()->closeDownAction();
    m_network->withdrawAnnounced({QStringLiteral("Penloft M"), kType});
    // The same device and passcode under another service name, so this counts as a newly found
    // service from a known phone.
    Phone again(*m_network, PlPropertyList::toXml(message({})), txt(m_device, "2222"),
                QStringLiteral("Again"));
    // No passcode is typed for this transfer, so the connection itself shows that the stored
    // "2222" was accepted.
    QTRY_COMPARE(again.connections, 1);
    QTRY_COMPARE(sync()->tabView()->currentIndex(), 2);
    QVERIFY(!sync()->authorisationWindow()->isHidden());
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::badMessagesChangeNoFile_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reason");
    const QVariantMap wrongTitle = message({journal("PJ1", "T", {})});
    QVariantMap bad = wrongTitle;
    // Values taken out of a QVariantMap are copies. The journal is therefore taken out, changed
    // and put back, as a change to the copy alone would leave the message valid.
    QVariantMap j = bad.value("userData").toList().first().toMap();
    j.insert("title", qint64(5));
    bad.insert("userData", QVariantList{j});
    QTest::newRow("nothing sent") << QByteArray() << QString();
    QTest::newRow("not a property list") << QByteArray("garbage") << QString();
    QTest::newRow("top level an array") << PlPropertyList::toXml(QVariantList{1, 2}) << QString();
    // This row is written as a binary property list and the others as XML, so refusal is tried for
    // both forms. The message has to name the field at fault.
    QTest::newRow("title a number") << PlPropertyList::toBinary(bad) << QStringLiteral("title");
    // The day decides where an entry goes: one without it could be stored nowhere.
    QVariantMap undated = entry(QDate(2025, 1, 2), "E0", {session("S0", "t", "Lost?", 8e8)});
    undated.remove("date");
    // The error gives the entry's place in its list, counted from 0, so the first entry is
    // "entries 0".
    QTest::newRow("an entry without a date")
        << PlPropertyList::toXml(message({journal("PJ0", "NoDate", {undated})}))
        << QStringLiteral("entries 0 has no \"date\"");
}

// The phone is known and its data is fetched, so the refusal comes from the content alone. Rows
// without a reason are held only to the common beginning of the error text.
void TestTWDeviceSyncFlow::badMessagesChangeNoFile()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, reason);
    Fixture f;
    PlAlertResponder alerts;
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    open(f);
    // Taken after open(), so that files written while the library is opened do not count as
    // changes made by the transfer.
    const auto before = EditorTest::snapshot(f.root());
    Phone phone(*m_network, payload, txt(m_device, "1234"));
    QTRY_COMPARE(phone.connections, 1);
    // The connection is counted when the phone accepts it, before the data has been read and
    // checked, so the error has to be waited for.
    QTRY_VERIFY(
        sync()->progressField()->text().startsWith(QStringLiteral("Error deserialising data. Error: ")));
    QVERIFY(sync()->progressField()->text().contains(reason));
    QCOMPARE(EditorTest::snapshot(f.root()), before);
    QVERIFY(!m_network->isAnnounced({TWDeviceSync::acknowledgementServiceName(), kType}));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::twoWayReturnsPhoneJournalsAndMarksThemSentOnlyWhenCollected()
{
    Fixture f;
    PlAlertResponder alerts;
    // With this setting the merge is answered by an offer of data to collect, in place of the
    // plain acknowledgement.
    defaults().setBool(true, TWAppDefaultsKeys::devicesTwoWaySync);
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    open(f);
    const QDate day = QDate::currentDate().addDays(-3);
    Phone phone(*m_network,
                PlPropertyList::toXml(message(
                    {journal("PJ2", "Notes", {entry(day, "E2", {session("S2", "Walk", "Rain.", 8.0e8)})})})),
                txt(m_device, "1234"));

    const PlServiceName offer{TWDeviceSync::returnServiceName(), kType};
    QTRY_VERIFY(m_network->isAnnounced(offer));
    QCOMPARE(m_network->announced(offer).txt.value(QStringLiteral("dataToFollow")), QByteArray("YES"));
    QCOMPARE(m_network->announced(offer).txt.value(QStringLiteral("remotePasscode")), QByteArray("1234"));
    // Browsing goes on while the offer waits; a phone found meanwhile waits its turn.
    QVERIFY(sync()->watchingForDeviceInputs());
    const QString package =
        f.root() + QStringLiteral("/__pfm_Notes/") + PFEntry::localPathWithFileExtensionFromDate(day);
    // Merged, but not yet collected: neither the entry nor the device may carry a mark of sending,
    // or changes the phone never received would be left out of the next return.
    QVERIFY(!PFEntry::entryByReferencingFile(package)->hasBeenSentToDevice());
    QVERIFY(!defaults().objectForKey(TWAppDefaultsKeys::timeLastSentToDevice(m_device)).isValid());

    // Saved while the offer waits: the next return carries it again.
    const std::shared_ptr<PFEntry> edited = PFEntry::entryWithContentsOfFile(package);
    // The offer's data was put together before this edit. The collected text below is therefore
    // still "Rain.", while the file already says "Rain, then sun."
    edited->setData(QVariant::fromValue(PlAttributedString(QStringLiteral("Rain, then sun."))), 0);
    QVERIFY(edited->saveEntryData());
    const std::optional<QVariant> returned = PlPropertyList::parse(collect(*m_network));
    QVERIFY(returned);
    const QVariantList journals = returned->toMap().value(QStringLiteral("userData")).toList();
    // The library also holds the fixture's own journal, but just the phone journal is returned.
    QCOMPARE(journals.size(), 1);
    const QVariantMap notes = journals.first().toMap();
    QCOMPARE(notes.value("journalID").toString(), QStringLiteral("PJ2"));
    const QVariantMap sent = notes.value("entries").toList().value(0).toMap();
    QCOMPARE(sent.value("entryID").toString(), QStringLiteral("E2"));
    QCOMPARE(sent.value("date").toDateTime(), noonOf(day));
    QCOMPARE(sent.value("sessions").toList().value(0).toMap().value("text").toString(),
             QStringLiteral("Rain."));

    QTRY_VERIFY(!m_network->isAnnounced(offer));
    QTRY_COMPARE(sync()->tabView()->currentIndex(), 2);
    QVERIFY(PFEntry::entryByReferencingFile(package)->hasBeenSentToDevice());
    const double lastReturn =
        defaults().objectForKey(TWAppDefaultsKeys::timeLastSentToDevice(m_device)).toDouble();
    QVERIFY(lastReturn > 0);
    // The edit was saved before the collection, yet it has to count as later than the return. The
    // recorded time must therefore be that of gathering the data; with the time of collection, the
    // edit would look as if it had been sent.
    QVERIFY(PFEntry::entryByReferencingFile(package)->timeLastSaved() > lastReturn);
    // The computer's own journal is named to the user as one that was not returned.
    QVERIFY(sync()->excludedJournalsField()->text().contains(QStringLiteral(":\"My Journal\"")));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::aComputerJournalsIDStaysWithThePhoneJournalAndTwoEntriesOfADayBothSurvive()
{
    Fixture f;
    PlAlertResponder alerts;
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    open(f);
    const QDate day(2025, 11, 2);
    f.makeEntry(day, {QStringLiteral("Mine")});
    const QString idFile = f.journal() + QLatin1Char('/') + TWJournalsDelegate::journalIDFileName;
    auto before = EditorTest::snapshot(f.journal());
    // The ID file is expected to change, so it is left out of both snapshots and compared by
    // itself.
    before.remove(TWJournalsDelegate::journalIDFileName);
    // Finds a record by its path, because places in the list can shift when a phone journal is
    // added. If there is none, the result is an empty map, whose ID then fails the comparisons.
    const auto recordOf = [&](const QString& path) {
        for (const QVariantMap& record : f.library()->journalsDelegate()->journalsArray()) {
            if (record.value(TWJournalsDelegate::journalPathKey).toString() == path)
                return record;
        }
        return QVariantMap();
    };
    const QString computerID = recordOf(f.journal()).value(TWJournalsDelegate::journalIDKey).toString();
    QCOMPARE(EditorTest::fileBytes(idFile), TWJournalMarkers::markerFileContents(computerID));
    // The phone names the computer's journal by its ID, and sends two entries of one day.
    transferAcknowledged(message({journal(computerID, "My Journal",
                                          {entry(day, "A", {session("SA", "One", "First", 8e8)}),
                                           entry(day, "B", {session("SB", "Two", "Second", 8e8)})})}),
                         QStringLiteral("First"));
    // The helper's failed checks return from the helper alone, so the test has to stop here by
    // itself.
    if (QTest::currentTestFailed())
        return;

    // The phone journal has the phone's ID; the computer's journal, its entries as they were, a
    // new one of its own.
    const QString phoneFolder = f.root() + QStringLiteral("/__pfm_My Journal");
    // The phone will go on using the ID it sent, so its journal has to own that ID. The computer's
    // journal gives way and gets a new one, both in its record and in its ID file.
    QCOMPARE(recordOf(phoneFolder).value(TWJournalsDelegate::journalIDKey).toString(), computerID);
    const QString newID = recordOf(f.journal()).value(TWJournalsDelegate::journalIDKey).toString();
    QVERIFY(!newID.isEmpty() && newID != computerID);
    QCOMPARE(EditorTest::fileBytes(idFile), TWJournalMarkers::markerFileContents(newID));
    auto after = EditorTest::snapshot(f.journal());
    after.remove(TWJournalsDelegate::journalIDFileName);
    QCOMPARE(after, before);
    const QString package = phoneFolder + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(day);
    const std::shared_ptr<PFEntry> merged = PFEntry::entryWithContentsOfFile(package);
    QVERIFY(merged);
    // The file path depends on the day alone, so entries A and B fall into one package. They
    // become two sessions, in the order in which they were sent.
    QCOMPARE(merged->sessions().size(), 2);
    QVERIFY(f.storedText(package, 0).contains(QStringLiteral("First")));
    QVERIFY(f.storedText(package, 1).contains(QStringLiteral("Second")));

    // The phone's next transfer finds its journal by the same ID.
    const int records = int(f.library()->journalsDelegate()->journalsArray().size());
    const QDate next = day.addDays(1);
    transferAcknowledged(message({journal(computerID, "My Journal",
                                          {entry(next, "C", {session("SC", "Three", "Third", 8e8)})})}),
                         QStringLiteral("Second"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(
        f.storedText(phoneFolder + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(next), 0)
            .contains(QStringLiteral("Third")));
    QCOMPARE(f.library()->journalsDelegate()->journalsArray().size(), records);
    // The clash of IDs was settled by the first transfer, so the second must not give the
    // computer's journal yet another one.
    QCOMPARE(recordOf(f.journal()).value(TWJournalsDelegate::journalIDKey).toString(), newID);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::aSessionKeptBothIsUpdatedByThePhonesNextChange()
{
    Fixture f;
    PlAlertResponder alerts;
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    open(f);
    const QDate day(2025, 4, 4);
    // Journal, entry and session keep their IDs through all three transfers, so that each is
    // matched with what is stored. One time is used for both the entry and its session.
    const auto sent = [&](const QString& text, qint64 time, qint64 lastSent) {
        return message(
            {journal("PK", "Kept",
                     {entry(day, "EK", {session("S1", "Walk", text, double(time))}, {}, {}, time)})},
            {}, lastSent);
    };
    const QString package =
        f.root() + QStringLiteral("/__pfm_Kept/") + PFEntry::localPathWithFileExtensionFromDate(day);
    transferAcknowledged(sent(QStringLiteral("phone one"), 800000000, 0), QStringLiteral("First"));
    if (QTest::currentTestFailed())
        return;
    // Both sides change the session after the import at 850000000; the user keeps both.
    const std::shared_ptr<PFEntry> edited = PFEntry::entryWithContentsOfFile(package);
    edited->setData(QVariant::fromValue(PlAttributedString(QStringLiteral("computer words"))), 0);
    // The computer's change is at 900000000 and the phone's next one at 880000000. Both lie after
    // the 850000000 sent as `lastSent`, so neither side can simply replace the other and the user
    // is asked.
    edited->setTimeLastUpdated(9.0e8, 0);
    QVERIFY(edited->saveEntryDataAndRegisterTime(9.0e8));
    // The answer is queued before the transfer, because the question comes up in the middle of it.
    alerts.queueCode(PlAlert::FirstButtonReturn);
    transferAcknowledged(sent(QStringLiteral("phone two"), 880000000, 850000000), QStringLiteral("Second"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("Sessions Edited Independently")});

    // The phone's next change of its session updates the copy kept beside the computer's.
    transferAcknowledged(sent(QStringLiteral("phone three"), 950000000, 890000000), QStringLiteral("Third"));
    if (QTest::currentTestFailed())
        return;
    const std::shared_ptr<PFEntry> stored = PFEntry::entryWithContentsOfFile(package);
    QCOMPARE(stored->sessions().size(), 2);
    QVERIFY(f.storedText(package, 0).contains(QStringLiteral("computer words")));
    QVERIFY(f.storedText(package, 1).contains(QStringLiteral("phone three")));
    QCOMPARE(stored->idOfSessionAtIndex(1), QStringLiteral("S1"));
    // Keeping both gave the computer's session a new ID. If it still had S1, the phone's change
    // would be matched with the computer's words.
    QVERIFY(stored->idOfSessionAtIndex(0) != QStringLiteral("S1"));
    // Still the one question from the second transfer.
    QCOMPARE(alerts.alerts().size(), 1);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::tagsThatCannotBeSavedRefuseTheTransfer()
{
    Fixture f;
    PlAlertResponder alerts;
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    open(f);
    // Both the tags in memory and the files are recorded, since a failed save has to leave the two
    // as they were.
    const QVariantList tagsBefore = TWTagManager::sharedManager()->tags();
    const auto before = EditorTest::snapshot(f.root());
    const QVariantMap tag{{"tagID", qint64(4343)},
                          {"tagName", "Rowing"},
                          {"tagColorComponents", QVariantList{0.0, 0.0, 1.0, 1.0}},
                          {"timeUpdated", 1.0}};
    alerts.queueButton(QStringLiteral("OK"));
    {
        // The disk is full: the tag file cannot be written.
        HostileFiles::FileSizeLimit full(16);
        // Without the limit in force the tags would be saved and the test would show nothing.
        QVERIFY(full.isSet());
        Phone phone(*m_network,
                    PlPropertyList::toXml(
                        message({journal("PT", "Tagged",
                                         {entry(QDate(2025, 3, 3), "ET", {session("ST", "t", "Rowed.", 8e8)},
                                                {}, {qint64(4343)})})},
                                {tag})),
                    txt(m_device, "1234"));
        QTRY_VERIFY(sync()->progressField()->text().contains(
            QStringLiteral("the tags from Penloft M could not be saved")));
    }
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("Tags Not Saved")});
    QCOMPARE(TWTagManager::sharedManager()->tags(), tagsBefore);
    // The journal in the same message has not been written either. An entry stored without its
    // tags would refer to a tag ID that the library does not know.
    QCOMPARE(EditorTest::snapshot(f.root()), before);
    QVERIFY(!m_network->isAnnounced({TWDeviceSync::acknowledgementServiceName(), kType}));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::noEncryptionKeyWritesNothingAndGivesNoReply()
{
    Fixture f;
    PlAlertResponder alerts;
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    // Encryption is switched on but no key is stored, so the entry could be written only
    // unencrypted. The transfer must end before that.
    defaults().setBool(true, TWDefaultsKeys::encryptFiles);
    open(f);
    const auto before = EditorTest::snapshot(f.root());
    alerts.queueCode(PlAlert::FirstButtonReturn);
    Phone phone(
        *m_network,
        PlPropertyList::toXml(message({journal(
            "PJ3", "Secret", {entry(QDate(2025, 1, 1), "E3", {session("S3", "x", "Hidden", 8e8)})})})),
        txt(m_device, "1234"));
    QTRY_COMPARE(alerts.alerts().size(), 1);
    QCOMPARE(alerts.alerts().first().title, QStringLiteral("Cannot find your encryption key"));
    QTRY_VERIFY(sync()->progressField()->text().contains(QStringLiteral("encryption key")));
    // The snapshot also covers the phone journal's folder, so not even an empty "__pfm_Secret" may
    // remain.
    QCOMPARE(EditorTest::snapshot(f.root()), before);
    QVERIFY(!m_network->isAnnounced({TWDeviceSync::acknowledgementServiceName(), kType}));
}

void TestTWDeviceSyncFlow::twoPhonesAreServedOneAfterTheOther()
{
    Fixture f;
    PlAlertResponder alerts;
    // A second device with its own passcode, so each phone is checked against its own keychain
    // item.
    const QString second = m_device + QStringLiteral(" too");
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    PlKeychain::add(second, kAccount, QStringLiteral("5678"));
    open(f);
    const QDate day(2025, 8, 8);
    Phone first(*m_network,
                PlPropertyList::toXml(
                    message({journal("PA", "First", {entry(day, "EA", {session("SA", "a", "A", 8e8)})})})),
                txt(m_device, "1234"), QStringLiteral("First phone"));
    // Both phones are announced before the event loop runs again, so the second one is waiting
    // while the first is served.
    Phone other(*m_network,
                PlPropertyList::toXml(
                    message({journal("PB", "Second", {entry(day, "EB", {session("SB", "b", "B", 8e8)})})})),
                txt(second, "5678"), QStringLiteral("Second phone"));
    QTRY_COMPARE(other.connections, 1);
    // Compared without a wait: when the second phone is reached, the first must already have been
    // served, and once only.
    QCOMPARE(first.connections, 1);
    // The file appears some time after the connection, when the data has been read and merged, so
    // it is waited for.
    QTRY_VERIFY(QFileInfo::exists(f.root() + QStringLiteral("/__pfm_Second/") +
                                  PFEntry::localPathWithFileExtensionFromDate(day)));
    QVERIFY(QFileInfo::exists(f.root() + QStringLiteral("/__pfm_First/") +
                              PFEntry::localPathWithFileExtensionFromDate(day)));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::anUncollectedReturnMarksNothing()
{
    Fixture f;
    PlAlertResponder alerts;
    defaults().setBool(true, TWAppDefaultsKeys::devicesTwoWaySync);
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    // Comes after init() has set three seconds, and before open(), so that it applies to this
    // test's offer.
    sync()->setReturnTimeLimit(std::chrono::milliseconds(500));
    open(f);
    const QDate day = QDate::currentDate().addDays(-1);
    Phone phone(*m_network,
                PlPropertyList::toXml(message(
                    {journal("PJ4", "Left", {entry(day, "E4", {session("S4", "x", "Waiting.", 8.0e8)})})})),
                txt(m_device, "1234"));
    const PlServiceName offer{TWDeviceSync::returnServiceName(), kType};
    QTRY_VERIFY(m_network->isAnnounced(offer));
    // Nobody connects, so the offer can go only by its time limit.
    QTRY_VERIFY(!m_network->isAnnounced(offer));
    QVERIFY(sync()->progressField()->text().contains(QStringLiteral("did not collect")));
    const QString package =
        f.root() + QStringLiteral("/__pfm_Left/") + PFEntry::localPathWithFileExtensionFromDate(day);
    QVERIFY(!PFEntry::entryByReferencingFile(package)->hasBeenSentToDevice());
    // With no sending time recorded for the device, the next return cannot take this one as
    // received.
    QVERIFY(!defaults().objectForKey(TWAppDefaultsKeys::timeLastSentToDevice(m_device)).isValid());
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::aPhoneFoundWhileAReturnWaitsIsServedAfterIt_data()
{
    QTest::addColumn<bool>("collected");
    QTest::newRow("the first phone collects its return") << true;
    QTest::newRow("the first return ends by its time limit") << false;
}

void TestTWDeviceSyncFlow::aPhoneFoundWhileAReturnWaitsIsServedAfterIt()
{
    QFETCH(bool, collected);
    Fixture f;
    PlAlertResponder alerts;
    defaults().setBool(true, TWAppDefaultsKeys::devicesTwoWaySync);
    const QString second = m_device + QStringLiteral(" too");
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    PlKeychain::add(second, kAccount, QStringLiteral("5678"));
    // The uncollected offer has to outlast the 300 ms pause below, so that the second phone is
    // seen waiting, and still end soon enough for the later waits. The collected one gets more
    // time, since its end does not depend on the limit.
    sync()->setReturnTimeLimit(std::chrono::milliseconds(collected ? 3000 : 1500));
    open(f);
    const QDate day(2025, 9, 9);
    Phone first(*m_network,
                PlPropertyList::toXml(
                    message({journal("PW1", "Waiting", {entry(day, "W1", {session("S1", "a", "A", 8e8)})})})),
                txt(m_device, "1234"), QStringLiteral("First phone"));
    const PlServiceName offer{TWDeviceSync::returnServiceName(), kType};
    QTRY_VERIFY(m_network->isAnnounced(offer));

    // The first phone, answered, withdraws its announcement; the user closes the window while the
    // offer waits: browsing starts again, and a second phone announces its data.
    m_network->withdrawAnnounced({QStringLiteral("First phone"), kType});
    sync()->closeDownAction();
    Phone other(*m_network,
                PlPropertyList::toXml(
                    message({journal("PW2", "Later", {entry(day, "W2", {session("S2", "b", "B", 8e8)})})})),
                txt(second, "5678"), QStringLiteral("Second phone"));
    // A fixed pause is needed here, as the point is that nothing happens: there is no change to
    // wait for.
    QTest::qWait(300);
    QCOMPARE(other.connections, 0);
    const QString package =
        f.root() + QStringLiteral("/__pfm_Later/") + PFEntry::localPathWithFileExtensionFromDate(day);
    QVERIFY(!QFileInfo::exists(package));

    // In the other row the test does nothing, and the waits below last until the first offer has
    // run out.
    if (collected)
        QVERIFY(!collect(*m_network).isEmpty());
    // Then the second phone's data comes, is merged, and gets a return of its own.
    QTRY_COMPARE(other.connections, 1);
    QTRY_VERIFY(QFileInfo::exists(package));
    QVERIFY(f.storedText(package, 0).contains(QStringLiteral("B")));
    QTRY_VERIFY(m_network->isAnnounced(offer));
    // Both returns are offered under the same service name, and the first may still be announced
    // for a moment after its collection. The passcode tells them apart: "1234" for the first
    // phone, "5678" for the second.
    QTRY_COMPARE(m_network->announced(offer).txt.value(QStringLiteral("remotePasscode")), QByteArray("5678"));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::aPhoneFolderThatCannotBeMadeEndsWithAnError()
{
    Fixture f;
    PlAlertResponder alerts;
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    open(f);
    // A file stands where the phone journal's folder would go.
    QVERIFY(PlFileUtil::writeFileAtomically(f.root() + QStringLiteral("/__pfm_Blocked"), "a file"));
    // Counted before the transfer, so that a record left in the list for a folder that was not
    // made would show.
    const int records = int(f.library()->journalsDelegate()->journalsArray().size());
    Phone phone(
        *m_network,
        PlPropertyList::toXml(message({journal(
            "PJ5", "Blocked", {entry(QDate(2025, 2, 2), "E5", {session("S5", "x", "Lost?", 8e8)})})})),
        txt(m_device, "1234"));
    QTRY_VERIFY(sync()->progressField()->text().contains(QStringLiteral("could not be created")));
    QCOMPARE(f.library()->journalsDelegate()->journalsArray().size(), records);
    // Without an acknowledgement the phone has no ground to think that its entry arrived.
    QVERIFY(!m_network->isAnnounced({TWDeviceSync::acknowledgementServiceName(), kType}));
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::anEntryThatCannotBeSavedEndsWithAnErrorAndNoReply()
{
    Fixture f;
    PlAlertResponder alerts;
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    open(f);
    // A file stands where the entry's year folder would go, so the entry cannot be written; the
    // phone must not be told that its data arrived.
    QVERIFY(QDir().mkpath(f.root() + QStringLiteral("/__pfm_Partial")));
    QVERIFY(PlFileUtil::writeFileAtomically(f.root() + QStringLiteral("/__pfm_Partial/2025"), "a file"));
    Phone phone(*m_network,
                PlPropertyList::toXml(message({journal(
                    "PJ6", "Partial",
                    {entry(QDate(2025, 2, 2), "E6", {session("S6", "x", "Kept on the phone", 8e8)})})})),
                txt(m_device, "1234"));
    QTRY_VERIFY(sync()->progressField()->text().contains(QStringLiteral("could not be saved")));
    // The error names the day, so the user can tell which entry is missing.
    QVERIFY(sync()->progressField()->text().contains(QStringLiteral("2025-02-02")));
    QVERIFY(!m_network->isAnnounced({TWDeviceSync::acknowledgementServiceName(), kType}));
    // The folder was there before the transfer: it stays.
    QVERIFY(QFileInfo(f.root() + QStringLiteral("/__pfm_Partial/2025")).isFile());
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

void TestTWDeviceSyncFlow::aLockedKeychainAsksAndStoresNothingButTheDataComes()
{
    Fixture f;
    PlAlertResponder alerts;
    // The passcode is stored before the keychain is locked. It is there and correct, but cannot be
    // read.
    PlKeychain::add(m_device, kAccount, QStringLiteral("1234"));
    f.keychain()->setLocked(true);
    f.keychain()->setUnlockAccepted(false);
    // Two answers are queued because the keychain is needed twice: to look the passcode up when
    // the phone is found, and to store it after it has been typed.
    alerts.queueCode(PlAlert::FirstButtonReturn);
    alerts.queueCode(PlAlert::FirstButtonReturn);
    open(f);
    Phone phone(*m_network, PlPropertyList::toXml(message({})), txt(m_device, "1234"));
    QTRY_VERIFY(sync()->authorisationWindow() && sync()->authorisationWindow()->isVisible() &&
                sync()->tabView()->currentIndex() == 0);
    // Nothing could be looked up: the device counts as new.
    QVERIFY(sync()->informationField()->text().endsWith(
        QStringLiteral("This device has not previously been authorized.")));
    QCOMPARE(alerts.alerts().size(), 1);
    QCOMPARE(alerts.alerts().first().title, QStringLiteral("Could not unlock your keychain"));
    // The typed digits are compared with those the phone announced, so the check works without the
    // keychain.
    typePasscode(sync(), QStringLiteral("1234"));
    QTRY_VERIFY(m_network->isAnnounced({TWDeviceSync::acknowledgementServiceName(), kType}));
    QCOMPARE(phone.connections, 1);
    // The second alert came from the attempt to store the passcode. Its failure did not stop the
    // download.
    QCOMPARE(alerts.alerts().size(), 2);
    // The device is not listed either, as a listed device without a stored passcode would count as
    // authorised when it is not.
    QVERIFY(!defaults().objectForKey(TWAppDefaultsKeys::devices).isValid());
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
}

PENLOFT_TEST_MAIN(TestTWDeviceSyncFlow)
#include "tst_twdevicesyncflow.moc"
