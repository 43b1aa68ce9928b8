/*
 * Tests how a device's announcement record is decoded, whether such a device may connect, and
 * which value types a sync message may hold. The announcement tests build a text record from raw
 * bytes, decode it and compare the fields; the admission tests decode one the same way and weigh
 * it against a stored passcode. The message tests start from one well-formed message, replace a
 * single value by its path, and check whether a problem is reported. Rows come from the data
 * slots, and no state is shared between them.
 */
#include "PenloftTest.h"
#include "TWDeviceSyncAnnouncement.h"
#include "TWDeviceSyncMessage.h"

#include <QDateTime>

// Lets the enum travel in a QVariant, which is how addColumn and QFETCH carry the expected
// admission. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TWDeviceSyncAdmission)

namespace {

using Admission = TWDeviceSyncAdmission;

// Absent is told from present-but-empty by a value no row uses.
const QByteArray kAbsent("\x01"
                         "absent");

PlTxtRecord record(const QByteArray& name, const QByteArray& passcode, const QByteArray& requiresAuth,
                   const QByteArray& transmissionType)
{
    PlTxtRecord txt;
    const auto put = [&](const char* key, const QByteArray& value) {
        // A key whose value is kAbsent is left out of the record altogether, while an empty value
        // is inserted as a present key.
        if (value != kAbsent)
            txt.insert(QString::fromLatin1(key), value);
    };
    put("deviceName", name);
    put("remotePasscode", passcode);
    put("requiresAuth", requiresAuth);
    put("transmissionType", transmissionType);
    return txt;
}

// A message as the phone sends it: one tag, one journal, one entry with a session and an image.
// Times are integers in one place and reals in others, as phones send both.
QVariantMap soundMessage()
{
    const QVariantMap session{
        {"sessionID", "S1"}, {"title", "Morning"}, {"text", "Hello"}, {"timeUpdated", 1.5}};
    const QVariantMap image{
        {"filename", "a.jpg"}, {"imageData", QByteArray("\xff\xd8")}, {"timeUpdated", qint64(3)}};
    // The entry names tag 1002, which allTags does not define. The "as sent" row still expects
    // acceptance, so only types are at stake here, not whether references resolve.
    const QVariantMap entry{{"date", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
                            {"entryID", "E1"},
                            {"entryTags", QVariantList{qint64(1001), qint64(1002)}},
                            {"sessions", QVariantList{session}},
                            {"images", QVariantList{image}},
                            {"timeUpdated", qint64(700000000)}};
    const QVariantMap journal{
        {"journalID", "J1"}, {"title", "Phone"}, {"timeUpdated", 7.0e8}, {"entries", QVariantList{entry}}};
    const QVariantMap tag{{"tagID", qint64(1001)},
                          {"tagName", "Red"},
                          {"tagColorComponents", QVariantList{1.0, 0.0, 0.0}},
                          {"timeUpdated", 0.0}};
    return {{"allTags", QVariantList{tag}}, {"userData", QVariantList{journal}}, {"lastSent", qint64(0)}};
}

// Replaces the value at a path of keys and array indexes ("userData/0/entries/0/date").
QVariant withValue(QVariant root, const QStringList& path, const QVariant& value)
{
    // The end of the path is where the new value goes in. For "userData/0/title" the calls descend
    // through the map, the list and the journal map, then return the value here, and each level
    // puts its changed child back on the way out.
    if (path.isEmpty())
        return value;
    const QString step = path.first();
    bool isIndex = false;
    // A step that parses as an integer is taken as an array index, so a dictionary key made of
    // digits cannot be addressed.
    const int index = step.toInt(&isIndex);
    if (isIndex) {
        QVariantList list = root.toList();
        // The index must already exist in the list, since nothing is appended. The list is a copy,
        // so the change reaches the message only through the return value.
        list[index] = withValue(list.at(index), path.mid(1), value);
        return list;
    }
    QVariantMap map = root.toMap();
    // A missing key yields an invalid QVariant, which becomes an empty map if the path goes on
    // with another key.
    map[step] = withValue(map.value(step), path.mid(1), value);
    return map;
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus "_data" and runs it once per row, so
// the two must be renamed together.
class TestTWDeviceSync : public QObject
{
    Q_OBJECT
private slots:
    void announcementIsDecodedKeyByKey_data();
    void announcementIsDecodedKeyByKey();
    void admission_data();
    void admission();
    void messageTypesAreChecked_data();
    void messageTypesAreChecked();
    void topLevelMustBeADictionary();
};

void TestTWDeviceSync::announcementIsDecodedKeyByKey_data()
{
    QTest::addColumn<PlTxtRecord>("txt");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<bool>("hasPasscode");
    QTest::addColumn<bool>("requiresAuth");
    QTest::addColumn<bool>("sendingAll");

    // The three bytes e2 80 99 are the UTF-8 form of U+2019, so this row fails if the name is
    // decoded as Latin-1.
    const QByteArray utf8Name("Ann\xe2\x80\x99s phone");
    QTest::newRow("named, YES, all") << record(utf8Name, "1234", "YES", "all")
                                     << QStringLiteral("Ann\u2019s phone") << true << true << true;
    QTest::newRow("no name") << record(kAbsent, "1234", kAbsent, kAbsent)
                             << QStringLiteral("<unidentified device>") << true << false << false;
    // An empty name gets the same placeholder as a missing one, and "new" does not count as
    // sending all.
    QTest::newRow("empty name") << record("", "1234", "0", "new") << QStringLiteral("<unidentified device>")
                                << true << false << false;
    // The transmission type is matched by case: "ALL" is expected to give false where "all" gives
    // true.
    QTest::newRow("true") << record("p", "1234", "true", "ALL") << QStringLiteral("p") << true << true
                          << false;
    QTest::newRow("1") << record("p", "1234", "1", kAbsent) << QStringLiteral("p") << true << true << false;
    // Leading zeros do not make the value false: "007" counts as true, while a plain "0" does not.
    QTest::newRow("007") << record("p", "1234", "007", kAbsent) << QStringLiteral("p") << true << true
                         << false;
    QTest::newRow("0") << record("p", "1234", "0", kAbsent) << QStringLiteral("p") << true << false << false;
    QTest::newRow("NO") << record("p", "1234", "NO", kAbsent) << QStringLiteral("p") << true << false
                        << false;
    QTest::newRow("no passcode") << record("p", kAbsent, "YES", "all") << QStringLiteral("p") << false << true
                                 << true;
    QTest::newRow("empty passcode") << record("p", "", kAbsent, kAbsent) << QStringLiteral("p") << false
                                    << false << false;
    // One byte outside ASCII voids the whole passcode; it is not cut down to "12".
    QTest::newRow("passcode not ASCII")
        << record("p", "12\xc3\xa9", kAbsent, kAbsent) << QStringLiteral("p") << false << false << false;
}

void TestTWDeviceSync::announcementIsDecodedKeyByKey()
{
    QFETCH(PlTxtRecord, txt);
    QFETCH(QString, deviceName);
    QFETCH(bool, hasPasscode);
    QFETCH(bool, requiresAuth);
    QFETCH(bool, sendingAll);

    const auto announcement = TWDeviceSyncAnnouncement::fromTxtRecord(txt);
    QCOMPARE(announcement.deviceName, deviceName);
    QCOMPARE(announcement.remotePasscode.has_value(), hasPasscode);
    // QCOMPARE leaves the function on a mismatch, so the optional is dereferenced only when it is
    // known to hold a value.
    if (hasPasscode)
        QVERIFY(*announcement.remotePasscode ==
                QString::fromLatin1(txt.value(QStringLiteral("remotePasscode"))));
    QCOMPARE(announcement.requiresAuth, requiresAuth);
    QCOMPARE(announcement.sendingAll, sendingAll);
}

void TestTWDeviceSync::admission_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("requiresAuth");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<Admission>("admission");

    QTest::newRow("no passcode") << kAbsent << QByteArray("NO") << QByteArray("1234")
                                 << Admission::NoPasscode;
    QTest::newRow("nothing stored") << QByteArray("1234") << QByteArray("NO") << kAbsent
                                    << Admission::AskNewDevice;
    QTest::newRow("another stored") << QByteArray("1234") << QByteArray("NO") << QByteArray("9999")
                                    << Admission::AskChangedPasscode;
    QTest::newRow("same stored") << QByteArray("1234") << QByteArray("NO") << QByteArray("1234")
                                 << Admission::Connect;
    QTest::newRow("same stored, asks")
        << QByteArray("1234") << QByteArray("YES") << QByteArray("1234") << Admission::AskOwnerRequest;
    // A changed passcode outranks the request for authorisation: with 9999 stored and 1234
    // received, "YES" does not alter the outcome.
    QTest::newRow("another stored, asks")
        << QByteArray("1234") << QByteArray("YES") << QByteArray("9999") << Admission::AskChangedPasscode;
}

void TestTWDeviceSync::admission()
{
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, requiresAuth);
    QFETCH(QByteArray, stored);
    QFETCH(Admission, admission);

    const auto announcement =
        TWDeviceSyncAnnouncement::fromTxtRecord(record("p", received, requiresAuth, kAbsent));
    // The marker has to become nullopt here, or a device with nothing stored would look like one
    // with a different passcode.
    const std::optional<QString> storedPasscode =
        stored == kAbsent ? std::nullopt : std::optional<QString>(QString::fromLatin1(stored));
    QVERIFY(admissionFor(announcement, storedPasscode) == admission);
}

void TestTWDeviceSync::messageTypesAreChecked_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");

    // An empty path leaves the message untouched, which proves the base message is accepted.
    // Without that, the refusals below could stem from some other value.
    QTest::newRow("as sent") << QString() << QVariant() << true;
    QTest::newRow("real lastSent") << QStringLiteral("lastSent") << QVariant(12.5) << true;
    // An invalid QVariant asks for the key to be removed rather than replaced.
    QTest::newRow("missing journals") << QStringLiteral("userData") << QVariant() << true;
    QTest::newRow("string lastSent") << QStringLiteral("lastSent") << QVariant(QStringLiteral("0")) << false;
    // A bool is refused even though QVariant could convert it to a number, so the check must look
    // at the stored type and not at convertibility.
    QTest::newRow("bool lastSent") << QStringLiteral("lastSent") << QVariant(true) << false;
    QTest::newRow("journals not an array") << QStringLiteral("userData") << QVariant(QVariantMap{}) << false;
    QTest::newRow("journal not a dictionary")
        << QStringLiteral("userData/0") << QVariant(QStringLiteral("J")) << false;
    QTest::newRow("numeric title") << QStringLiteral("userData/0/title") << QVariant(qint64(3)) << false;
    QTest::newRow("date as text") << QStringLiteral("userData/0/entries/0/date")
                                  << QVariant(QStringLiteral("2026-01-01")) << false;
    // Index 1 leaves the first tag ID valid, so the check has to go beyond the first element to
    // refuse this.
    QTest::newRow("tag ID as text") << QStringLiteral("userData/0/entries/0/entryTags/1")
                                    << QVariant(QStringLiteral("1002")) << false;
    QTest::newRow("session text as data")
        << QStringLiteral("userData/0/entries/0/sessions/0/text") << QVariant(QByteArray("x")) << false;
    QTest::newRow("image bytes as text") << QStringLiteral("userData/0/entries/0/images/0/imageData")
                                         << QVariant(QStringLiteral("x")) << false;
    QTest::newRow("image name as array")
        << QStringLiteral("userData/0/entries/0/images/0/filename") << QVariant(QVariantList{}) << false;
    // Tag IDs must be integers: 1001.0 is refused despite being whole, whereas lastSent may be a
    // real such as 12.5.
    QTest::newRow("real tag ID") << QStringLiteral("allTags/0/tagID") << QVariant(1001.0) << false;
    QTest::newRow("colour not an array")
        << QStringLiteral("allTags/0/tagColorComponents") << QVariant(QStringLiteral("red")) << false;
}

void TestTWDeviceSync::messageTypesAreChecked()
{
    QFETCH(QString, path);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);

    QVariant message = soundMessage();
    if (!path.isEmpty()) {
        message = withValue(message, path.split(QLatin1Char('/')), value);
        // The replacement above has left the key present with an invalid value, so it is removed
        // to make it truly missing. The whole path serves as the key, so rows with an invalid
        // value must name a top-level key; a nested path would match nothing here.
        if (!value.isValid()) {
            QVariantMap map = message.toMap();
            map.remove(path);
            message = map;
        }
    }
    const auto problem = TWDeviceSyncMessage::problemWith(message);
    QCOMPARE(!problem.has_value(), accepted);
}

void TestTWDeviceSync::topLevelMustBeADictionary()
{
    // The wrapped message is itself well formed, so the enclosing array is the only reason for
    // refusal.
    QVERIFY(TWDeviceSyncMessage::problemWith(QVariantList{soundMessage()}).has_value());
    QVERIFY(TWDeviceSyncMessage::problemWith(QVariant(QStringLiteral("userData"))).has_value());
}

// The moc include below is needed because the Q_OBJECT class is defined in a source file; without
// it the class's meta-object code would be missing at link time.
PENLOFT_TEST_MAIN(TestTWDeviceSync)
#include "tst_twdevicesync.moc"
