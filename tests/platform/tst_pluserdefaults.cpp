/*
 * Checks the user defaults store from the typed setters down to the bytes of its property list
 * file, and the helpers that shorten and expand home folder paths. The tests share the single
 * PlUserDefaults::standard() object and its file, so init puts both back to an empty state first.
 * A typical test sets values, calls synchronize to write the file, then reloadFromStore to read it
 * again, and compares what comes back; skipping synchronize would leave the reload with the old
 * file. Later tests put a damaged file or a link in the store's place before reloading.
 */
#include "PenloftTest.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <limits>

namespace {

// Returns an empty array when the file can't be opened, so a test that polls for content can start
// before the file exists.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order declared here and feeds each slot from the one with
// the same name and a _data suffix.
class TestPlUserDefaults : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void storeLivesInTheConfigFolder();
    void absentKeysReadAsNothing();
    void valuesKeepTheirTypeThroughTheFile_data();
    void valuesKeepTheirTypeThroughTheFile();
    void firstRunValuesAreWrittenWithTheirTypes();
    void typedReadersConvert_data();
    void typedReadersConvert();
    void changesSignalAndAreSavedSoon();
    void valuesWithoutFileFormAreRefused();
    void damagedStoreIsKeptAsideNotOverwritten();
    void aLinkedStoreIsWrittenThrough();
    void tildePaths_data();
    void tildePaths();
};

// Runs before each test function and again before each data row, so no row sees the values of the
// one before it.
void TestPlUserDefaults::init()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    // The file has to go before the reload, or the reload would bring the old values back. If the
    // store is a link, this removes the link and leaves its target alone.
    QFile::remove(defaults.storePath());
    defaults.reloadFromStore();
}

void TestPlUserDefaults::storeLivesInTheConfigFolder()
{
    QCOMPARE(PlUserDefaults::standard().storePath(),
             QDir::homePath() + QStringLiteral("/.config/Penloft/defaults.plist"));
}

void TestPlUserDefaults::absentKeysReadAsNothing()
{
    const PlUserDefaults& defaults = PlUserDefaults::standard();
    const QString key = QStringLiteral("Never Set");
    // An invalid QVariant is how the store says that a key is absent; the typed readers below give
    // zero, false or empty instead, which a stored value could give too.
    QVERIFY(!defaults.objectForKey(key).isValid());
    QCOMPARE(defaults.boolForKey(key), false);
    QCOMPARE(defaults.integerForKey(key), qint64(0));
    QCOMPARE(defaults.doubleForKey(key), 0.0);
    QVERIFY(defaults.stringForKey(key).isEmpty());
    QVERIFY(defaults.dataForKey(key).isEmpty());
    QVERIFY(defaults.arrayForKey(key).isEmpty());
    QVERIFY(defaults.stringArrayForKey(key).isEmpty());
    QVERIFY(defaults.dictionaryForKey(key).isEmpty());
    // Asks for the one key because the dictionary is not empty even with no file: it also holds
    // the system date formats.
    QVERIFY(!defaults.dictionaryRepresentation().contains(key));
}

void TestPlUserDefaults::valuesKeepTheirTypeThroughTheFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // What must come back, which differs from the value put in where the store settles on one
    // type: int becomes qint64, a string list becomes a variant list, and a date loses its
    // milliseconds.
    QTest::addColumn<QVariant>("stored");
    const QDateTime moment(QDate(2026, 12, 17), QTime(9, 30, 5), QTimeZone::utc());
    QTest::newRow("bool NO") << QStringLiteral("Encrypt Files") << QVariant(false) << QVariant(false);
    QTest::newRow("integer 0") << QStringLiteral("Use Smart Quotes") << QVariant(qint64(0))
                               << QVariant(qint64(0));
    QTest::newRow("int becomes qint64")
        << QStringLiteral("Lockout Interval") << QVariant(120) << QVariant(qint64(120));
    QTest::newRow("real 0.0") << QStringLiteral("EntryView Hyphenation Factor") << QVariant(0.0)
                              << QVariant(0.0);
    QTest::newRow("string") << QStringLiteral("Save Directory") << QVariant(QStringLiteral("~/Penloft ✓"))
                            << QVariant(QStringLiteral("~/Penloft ✓"));
    // The length is given because the first byte is zero: without it the array would end there and
    // be empty.
    QTest::newRow("data") << QStringLiteral("Header Attributes") << QVariant(QByteArray("\x00\x01\xff", 3))
                          << QVariant(QByteArray("\x00\x01\xff", 3));
    // 09:30:05.250 goes in and 09:30:05 comes back.
    QTest::newRow("date to the second")
        << QStringLiteral("Last Backup") << QVariant(moment.addMSecs(250)) << QVariant(moment);
    QTest::newRow("string list") << QStringLiteral("Devices") << QVariant(QStringList{QStringLiteral("a")})
                                 << QVariant(QVariantList{QStringLiteral("a")});
    QTest::newRow("dictionary") << QStringLiteral("Backup Settings")
                                << QVariant(QVariantMap{{QStringLiteral("Backup on Quit"), true}})
                                << QVariant(QVariantMap{{QStringLiteral("Backup on Quit"), true}});
    // The key holds a slash and a backslash, which must stay plain characters and not split it
    // into groups or start an escape.
    QTest::newRow("journal title glued on")
        << QStringLiteral("Text AttributesMy Journal / 2\\b") << QVariant(qint64(3)) << QVariant(qint64(3));
    QTest::newRow("blank key") << QStringLiteral(" ") << QVariant(true) << QVariant(true);
    // The key has to be escaped in the XML and come back letter for letter, with its &amp; still
    // five characters and not a single ampersand.
    QTest::newRow("markup in key") << QStringLiteral("<key>&amp;") << QVariant(1.5) << QVariant(1.5);
}

void TestPlUserDefaults::valuesKeepTheirTypeThroughTheFile()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    PlUserDefaults& defaults = PlUserDefaults::standard();
    defaults.setObject(value, key);
    // The type is compared on its own because QVariant counts numbers of different types as equal:
    // 120 as int equals 120 as qint64. The first two checks come before the save, so the
    // conversion must already have happened in memory.
    QCOMPARE(defaults.objectForKey(key).typeId(), stored.typeId());
    QCOMPARE(defaults.objectForKey(key), stored);
    QVERIFY(defaults.synchronize());
    defaults.reloadFromStore();
    QCOMPARE(defaults.objectForKey(key).typeId(), stored.typeId());
    QCOMPARE(defaults.objectForKey(key), stored);
    QCOMPARE(defaults.dictionaryRepresentation().value(key), stored);
}

void TestPlUserDefaults::firstRunValuesAreWrittenWithTheirTypes()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    // The path is stored with a tilde in place of the home folder, and the reader has to expand it
    // again.
    defaults.setString(
        PlPath::abbreviateWithTilde(QDir::homePath() + QStringLiteral("/.local/share/Penloft")),
        QStringLiteral("Save Directory"));
    defaults.setBool(false, QStringLiteral("Encrypt Files"));
    defaults.setInteger(0, QStringLiteral("Use Smart Quotes"));
    defaults.setDouble(0.0, QStringLiteral("EntryView Hyphenation Factor"));
    defaults.setBool(true, QStringLiteral("Use Headers"));
    defaults.setInteger(-1, QStringLiteral("Volume Table last selection"));
    QVERIFY(defaults.synchronize());

    // Compares the raw bytes, tabs and line ends included, because false, integer 0 and real 0 are
    // easily mixed up once read through a converting getter. In the file they are three different
    // elements.
    const QByteArray xml = fileBytes(defaults.storePath());
    QVERIFY(xml.contains("\t<key>Encrypt Files</key>\n\t<false/>\n"));
    QVERIFY(xml.contains("\t<key>EntryView Hyphenation Factor</key>\n\t<real>0</real>\n"));
    QVERIFY(xml.contains("\t<key>Save Directory</key>\n\t<string>~/.local/share/Penloft</string>\n"));
    QVERIFY(xml.contains("\t<key>Use Headers</key>\n\t<true/>\n"));
    QVERIFY(xml.contains("\t<key>Use Smart Quotes</key>\n\t<integer>0</integer>\n"));
    QVERIFY(xml.contains("\t<key>Volume Table last selection</key>\n\t<integer>-1</integer>\n"));

    defaults.reloadFromStore();
    QCOMPARE(defaults.integerForKey(QStringLiteral("Volume Table last selection")), qint64(-1));
    QCOMPARE(PlPath::expandTilde(defaults.stringForKey(QStringLiteral("Save Directory"))),
             QDir::homePath() + QStringLiteral("/.local/share/Penloft"));
}

void TestPlUserDefaults::typedReadersConvert_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<qint64>("asInteger");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<QString>("asString");
    // Each row gives one stored value and what the four readers must make of it.
    QTest::newRow("YES") << QVariant(true) << true << qint64(1) << 1.0 << QStringLiteral("1");
    QTest::newRow("NO") << QVariant(false) << false << qint64(0) << 0.0 << QStringLiteral("0");
    QTest::newRow("integer 2") << QVariant(qint64(2)) << true << qint64(2) << 2.0 << QStringLiteral("2");
    QTest::newRow("integer 0") << QVariant(qint64(0)) << false << qint64(0) << 0.0 << QStringLiteral("0");
    // The boolean reader looks at the real itself: 0.5 is true even though the integer reader cuts
    // it to 0.
    QTest::newRow("real 0.5") << QVariant(0.5) << true << qint64(0) << 0.5 << QStringLiteral("0.5");
    // Integers are cut toward zero, so -2.75 gives -2 and not -3.
    QTest::newRow("real -2.75") << QVariant(-2.75) << true << qint64(-2) << -2.75 << QStringLiteral("-2.75");
    // A real beyond the qint64 range gives the largest qint64; a plain C++ cast would be undefined
    // here.
    QTest::newRow("real too large") << QVariant(1e300) << true << std::numeric_limits<qint64>::max() << 1e300
                                    << QStringLiteral("1e+300");
    // Words count for the boolean reader alone: YES is true, yet reads as 0 for both number
    // readers.
    QTest::newRow("string YES") << QVariant(QStringLiteral("YES")) << true << qint64(0) << 0.0
                                << QStringLiteral("YES");
    QTest::newRow("string true") << QVariant(QStringLiteral("True")) << true << qint64(0) << 0.0
                                 << QStringLiteral("True");
    QTest::newRow("string 1") << QVariant(QStringLiteral("1")) << true << qint64(1) << 1.0
                              << QStringLiteral("1");
    QTest::newRow("string 0") << QVariant(QStringLiteral("0")) << false << qint64(0) << 0.0
                              << QStringLiteral("0");
    QTest::newRow("string no") << QVariant(QStringLiteral("no")) << false << qint64(0) << 0.0
                               << QStringLiteral("no");
    // Spaces around the number are ignored when converting, but the string reader returns them
    // untouched.
    QTest::newRow("string number") << QVariant(QStringLiteral(" 42 ")) << true << qint64(42) << 42.0
                                   << QStringLiteral(" 42 ");
    // A string is judged by other rules than a number: the text 2.5 is false, while the real 0.5
    // above is true.
    QTest::newRow("string real") << QVariant(QStringLiteral("2.5")) << false << qint64(2) << 2.5
                                 << QStringLiteral("2.5");
    // Data is not parsed as text: the byte for the character 1 still gives false, zero and an
    // empty string.
    QTest::newRow("data") << QVariant(QByteArray("1")) << false << qint64(0) << 0.0 << QString();
    QTest::newRow("list") << QVariant(QVariantList{true}) << false << qint64(0) << 0.0 << QString();
}

void TestPlUserDefaults::typedReadersConvert()
{
    QFETCH(QVariant, value);
    QFETCH(bool, asBool);
    QFETCH(qint64, asInteger);
    QFETCH(double, asDouble);
    QFETCH(QString, asString);
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const QString key = QStringLiteral("Converted");
    defaults.setObject(value, key);
    QCOMPARE(defaults.boolForKey(key), asBool);
    QCOMPARE(defaults.integerForKey(key), asInteger);
    QCOMPARE(defaults.doubleForKey(key), asDouble);
    QCOMPARE(defaults.stringForKey(key), asString);
}

// Counts signals over one life of a key: two after three sets, three after the removal, and still
// three after removing it again.
void TestPlUserDefaults::changesSignalAndAreSavedSoon()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    QSignalSpy spy(&defaults, &PlUserDefaults::valueChanged);
    const QString key = QStringLiteral("Lockout Interval");
    defaults.setInteger(120, key);
    defaults.setInteger(120, key);  // the same value again is no change
    defaults.setDouble(120.0, key); // another type is
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), key);

    // Written without an explicit synchronize.
    QTRY_VERIFY_WITH_TIMEOUT(fileBytes(defaults.storePath()).contains("<real>120</real>"), 5000);

    defaults.setObject(QVariant(), key); // an invalid value removes the key
    QCOMPARE(spy.size(), 3);
    QVERIFY(!defaults.objectForKey(key).isValid());
    defaults.removeObjectForKey(key); // already gone: no signal
    QCOMPARE(spy.size(), 3);
    QVERIFY(defaults.synchronize());
    QVERIFY(!fileBytes(defaults.storePath()).contains("Lockout Interval"));
}

// A refused value must leave the old one in place, in memory and in the file, and send no signal.
void TestPlUserDefaults::valuesWithoutFileFormAreRefused()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const QString key = QStringLiteral("Kept");
    defaults.setString(QStringLiteral("before"), key);
    QSignalSpy spy(&defaults, &PlUserDefaults::valueChanged);
    PlLog::Capture log;
    // The four refusals differ: a type with no property list form, a string with a control
    // character that XML can't hold, a dictionary refused for a value nested in it, and a control
    // character in the key.
    defaults.setObject(QVariant(QPoint(1, 2)), key);
    defaults.setString(QStringLiteral("bell\a"), key);
    defaults.setObject(QVariantMap{{QStringLiteral("nested"), QVariant(QPoint())}}, key);
    defaults.setBool(true, QStringLiteral("bad\x01key"));
    // One log line per refusal.
    QCOMPARE(log.lines().size(), 4);
    QVERIFY(log.contains(QStringLiteral("\"Kept\"")));
    QCOMPARE(spy.size(), 0);
    QCOMPARE(defaults.stringForKey(key), QStringLiteral("before"));
    QVERIFY(defaults.synchronize());
    defaults.reloadFromStore();
    QCOMPARE(defaults.stringForKey(key), QStringLiteral("before"));
}

void TestPlUserDefaults::damagedStoreIsKeptAsideNotOverwritten()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    const QString folder = QFileInfo(defaults.storePath()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    // Two kinds of damage: XML cut off in the middle, and a well-formed property list whose root
    // is a list instead of a dictionary.
    for (const QByteArray& damaged :
         {QByteArray("<plist><dict><key>a</key>"), PlPropertyList::toXml(QVariantList{1})}) {
        // Clears the copies left by the round before, so the count of one further down belongs to
        // this round.
        for (const QString& name : QDir(folder).entryList({QStringLiteral("defaults.plist.damaged-*")}))
            QVERIFY(QFile::remove(folder + QLatin1Char('/') + name));
        QFile file(defaults.storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();

        PlLog::Capture log;
        defaults.reloadFromStore();
        QVERIFY(log.contains(QStringLiteral("Could not read the user defaults")));
        QCOMPARE(defaults.dictionaryRepresentation().size(), 4); // only the system date formats
        QVERIFY(defaults.synchronize()); // nothing changed: the damaged file stays where it is
        QCOMPARE(fileBytes(defaults.storePath()), damaged);

        // The first real change forces a write, and that is when the damaged file must move aside
        // with its bytes intact.
        defaults.setBool(true, QStringLiteral("After"));
        QVERIFY(defaults.synchronize());
        const QStringList aside = QDir(folder).entryList({QStringLiteral("defaults.plist.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(folder + QLatin1Char('/') + aside.first()), damaged);
        defaults.reloadFromStore();
        QVERIFY(defaults.boolForKey(QStringLiteral("After")));
    }
}

void TestPlUserDefaults::aLinkedStoreIsWrittenThrough()
{
    // People keep their settings as links into a folder of their own: the link stays, its
    // target gets the new values.
    PlUserDefaults& defaults = PlUserDefaults::standard();
    QTemporaryDir dotfiles;
    const QString target = dotfiles.filePath(QStringLiteral("penloft.plist"));
    QVERIFY(PlPropertyList::writeFile(target, QVariantMap{{QStringLiteral("Kept"), true}}));
    QVERIFY(QDir().mkpath(QFileInfo(defaults.storePath()).absolutePath()));
    // The link can be made because init removed the store file; QFile::link does not replace an
    // existing one.
    QVERIFY(QFile::link(target, defaults.storePath()));
    defaults.reloadFromStore();
    QVERIFY(defaults.boolForKey(QStringLiteral("Kept")));

    defaults.setBool(true, QStringLiteral("Added"));
    QVERIFY(defaults.synchronize());
    QVERIFY(QFileInfo(defaults.storePath()).isSymLink());
    // Reads the target directly, not through the link. A failed read gives an empty map, so the
    // checks below fail.
    const QVariantMap stored = PlPropertyList::readFile(target).value_or(QVariant()).toMap();
    QVERIFY(stored.value(QStringLiteral("Kept")).toBool());
    QVERIFY(stored.value(QStringLiteral("Added")).toBool());
}

void TestPlUserDefaults::tildePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("abbreviated");
    const QString home = QDir::homePath();
    QTest::newRow("home") << home << QStringLiteral("~");
    QTest::newRow("inside") << home + QStringLiteral("/Library/Penloft")
                            << QStringLiteral("~/Library/Penloft");
    QTest::newRow("outside") << QStringLiteral("/srv/journals") << QStringLiteral("/srv/journals");
    // The home path must end at a slash to count: with /home/ann as home, /home/annx/a is a
    // different folder and stays as it is.
    QTest::newRow("sibling sharing a prefix") << home + QStringLiteral("x/a") << home + QStringLiteral("x/a");
    QTest::newRow("relative") << QStringLiteral("Penloft") << QStringLiteral("Penloft");
    QTest::newRow("empty") << QString() << QString();
}

void TestPlUserDefaults::tildePaths()
{
    QFETCH(QString, path);
    QFETCH(QString, abbreviated);
    QCOMPARE(PlPath::abbreviateWithTilde(path), abbreviated);
    // The way back must give the original path for each row, including those that were not
    // shortened.
    QCOMPARE(PlPath::expandTilde(abbreviated), path);
    // A tilde followed by a name means another user's home, so it is left alone.
    QCOMPARE(PlPath::expandTilde(QStringLiteral("~other/x")), QStringLiteral("~other/x"));
}

PENLOFT_TEST_MAIN(TestPlUserDefaults)
#include "tst_pluserdefaults.moc"
