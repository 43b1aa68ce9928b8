/*
 * Tests the tips window and the window that lists new releases, each fed by a property list that a
 * test can replace with its own. The tests write a list to the temporary folder, point the class
 * at it with its ForTesting setter, set the defaults, and only then create the object, which reads
 * them. For the releases, the stored version number and skip factor decide which headings appear,
 * and the tests read these back from the text shown. Since paths and defaults are shared by the
 * whole program, init resets both before each test and each data row.
 */
#include "PenloftTest.h"

#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWTipsControl.h"
#include "TWWhatsNew.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Empties the defaults so that no version number, skip factor or check box state is carried over
// from another test. keys() gives a list of its own, so removing entries while going through it is
// fine.
void clearDefaults()
{
    for (const QString& key : defaults().dictionaryRepresentation().keys())
        defaults().removeObjectForKey(key);
}

// One tip in the form the tips file has, a map with a title and a text.
QVariantMap tip(const QString& title, const QString& text)
{
    return {{QStringLiteral("tiptitle"), title}, {QStringLiteral("tiptext"), text}};
}

// A release list whose headings are the version numbers, each with one feature.
QVariantList releases(int rows)
{
    // Takes the versions from the top of the table, newest first, so releases(3) has the headings
    // 250, 240 and 239. The number of rows must not exceed the size of the table.
    QVariantList list;
    for (int row = 0; row < rows; ++row) {
        const QString version = QString::number(TWWhatsNew::versionTable().at(row));
        list.append(
            QVariantMap{{QStringLiteral("version"), version},
                        {QStringLiteral("features"),
                         QVariantList{QVariantMap{{QStringLiteral("type"), QStringLiteral("New")},
                                                  {QStringLiteral("description"),
                                                   QString(QStringLiteral("thing of ") + version)}}}}});
    }
    return list;
}

// The release headings a window lists, in order.
QStringList listedVersions(const TWWhatsNew* whatsNew)
{
    // A heading is a line that is a number as a whole. A feature line such as "New: thing of 250"
    // contains the number but does not convert, so it is passed over.
    QStringList versions;
    const QStringList lines = whatsNew->newFeaturesTextView()->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        bool number = false;
        line.toInt(&number);
        if (number)
            versions.append(line);
    }
    return versions;
}

// The expected headings, with both ends included and in the order of the table. versionsFrom(250,
// 231) thus leaves out 230, the version the user already had.
QStringList versionsFrom(int newest, int oldest)
{
    QStringList versions;
    for (int version : TWWhatsNew::versionTable()) {
        if (version <= newest && version >= oldest)
            versions.append(QString::number(version));
    }
    return versions;
}

} // namespace

class TestTWTipsAndWhatsNew : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Tips.
    void tipsWrapAroundBothWays_data();
    void tipsWrapAroundBothWays();
    void tipTextsNameThePCKeys_data();
    void tipTextsNameThePCKeys();
    void theHideBoxStoresAtOnce();
    void anEmptyOrMissingListShowsNoTip_data();
    void anEmptyOrMissingListShowsNoTip();
    void theApplicationsTipsAndReleasesAreComplete();
    // What's new.
    void releasesListedSinceTheLastVersion_data();
    void releasesListedSinceTheLastVersion();
    void aShorterReleaseListShowsWhatItHas();
    void aMissingReleaseListOpensNoWindow();
    void closingTheWindowDeletesTheObject();

private:
    // One folder for all the tests in the class, so each test uses a file name of its own.
    QTemporaryDir m_dir;
};

void TestTWTipsAndWhatsNew::init()
{
    // The tests for releases depend on which keys are absent, so the defaults are emptied before
    // each data row as well.
    clearDefaults();
    // An empty path brings back the application's own tips, and the next line does the same for
    // its releases.
    TWTipsControl::setTipsPathForTesting({});
    TWWhatsNew::setReleaseListPathForTesting({});
}

// Takes the paths back as well, so that no test's file stays set after its last row.
void TestTWTipsAndWhatsNew::cleanup()
{
    TWTipsControl::setTipsPathForTesting({});
    TWWhatsNew::setReleaseListPathForTesting({});
}

void TestTWTipsAndWhatsNew::tipsWrapAroundBothWays_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QStringList>("shownTitles");
    // Three tips starting at A: the third step forward goes from C back to A.
    QTest::newRow("next past the last") << QList<int>{1, 1, 1} << QStringList{"B", "C", "A"};
    // The first step back goes from A to C, which would be position -1 without the wrap.
    QTest::newRow("previous from the first") << QList<int>{-1, -1} << QStringList{"C", "B"};
}

void TestTWTipsAndWhatsNew::tipsWrapAroundBothWays()
{
    QFETCH(QList<int>, steps);
    QFETCH(QStringList, shownTitles);
    const QString path = m_dir.filePath(QStringLiteral("tips.plist"));
    QVERIFY(PlPropertyList::writeFile(path, QVariantList{tip("A", "a"), tip("B", "b"), tip("C", "c")}));
    // The path has to be set before the control is made, so that it reads these three tips.
    TWTipsControl::setTipsPathForTesting(path);
    auto* tips = new TWTipsControl;
    QVERIFY(tips->loadDescription());
    QCOMPARE(tips->tipTitleField()->text(), QStringLiteral("A"));
    QCOMPARE(tips->tipNumberField()->text(), QStringLiteral("Tip 1 of 3"));
    QPushButton* next = tips->window()->findChild<QPushButton*>(QStringLiteral("nextTipButton"));
    QPushButton* previous = tips->window()->findChild<QPushButton*>(QStringLiteral("previousTipButton"));
    QVERIFY(next && previous);
    QStringList titles;
    for (int step : steps) {
        (step > 0 ? next : previous)->click();
        titles.append(tips->tipTitleField()->text());
        // The counter starts at 0 and the label at 1, so counter 2 is shown as "Tip 3 of 3".
        QCOMPARE(tips->tipNumberField()->text(), QStringLiteral("Tip %1 of 3").arg(tips->tipCounter() + 1));
    }
    QCOMPARE(titles, shownTitles);
    QVERIFY(tips->tipTitleField()->font().bold());
    delete tips;
}

void TestTWTipsAndWhatsNew::tipTextsNameThePCKeys_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("shown");
    // The tip texts hold key words that are replaced for display. CommandKey and ControlKey both
    // become Ctrl, ShiftKey becomes Shift and AltKey becomes Alt.
    QTest::newRow("command and shift") << "Press CommandKey-ShiftKey-N."
                                       << "Press Ctrl-Shift-N.";
    QTest::newRow("option") << "CommandKey-AltKey-F finds."
                            << "Ctrl-Alt-F finds.";
    QTest::newRow("control") << "ControlKey-click"
                             << "Ctrl-click";
    // A text without key words must come back unchanged.
    QTest::newRow("no key words") << "Plain words."
                                  << "Plain words.";
}

void TestTWTipsAndWhatsNew::tipTextsNameThePCKeys()
{
    QFETCH(QString, written);
    QFETCH(QString, shown);
    QCOMPARE(TWTipsControl::textWithKeyNames(written), shown);
}

void TestTWTipsAndWhatsNew::theHideBoxStoresAtOnce()
{
    // Stored before the window is loaded, so a checked box proves that its state was read from the
    // defaults.
    defaults().setBool(true, TWAppDefaultsKeys::hideTipsAtStartup);
    auto* tips = new TWTipsControl;
    QVERIFY(tips->loadDescription());
    QVERIFY(tips->hideTipsCheckbox()->isChecked());
    // The value is checked right after each click with the window still open, so nothing may wait
    // for it to close.
    tips->hideTipsCheckbox()->click();
    QCOMPARE(defaults().objectForKey(TWAppDefaultsKeys::hideTipsAtStartup).toBool(), false);
    tips->hideTipsCheckbox()->click();
    QCOMPARE(defaults().boolForKey(TWAppDefaultsKeys::hideTipsAtStartup), true);
    delete tips;
}

void TestTWTipsAndWhatsNew::anEmptyOrMissingListShowsNoTip_data()
{
    QTest::addColumn<bool>("write");
    QTest::newRow("empty list") << true;
    QTest::newRow("no file") << false;
}

void TestTWTipsAndWhatsNew::anEmptyOrMissingListShowsNoTip()
{
    QFETCH(bool, write);
    const QString path = m_dir.filePath(QStringLiteral("empty.plist"));
    // Both rows use the same path, so the file that the "empty list" row wrote has to go before
    // the "no file" row runs.
    QFile::remove(path);
    if (write)
        QVERIFY(PlPropertyList::writeFile(path, QVariantList{}));
    TWTipsControl::setTipsPathForTesting(path);
    auto* tips = new TWTipsControl;
    // The window itself must load even though there is nothing to show in it.
    QVERIFY(tips->loadDescription());
    // Both directions are tried because wrapping around a list of length 0 has no valid position.
    // The counter has to stay at 0 and the fields empty.
    tips->showTip(1);
    tips->showTip(-1);
    QCOMPARE(tips->tipCounter(), 0);
    QCOMPARE(tips->tipTitleField()->text(), QString());
    QCOMPARE(tips->tipNumberField()->text(), QString());
    delete tips;
}

void TestTWTipsAndWhatsNew::theApplicationsTipsAndReleasesAreComplete()
{
    // No test path is set here, so these are the lists that come with the application.
    const QVariantList tips = TWTipsControl::tipsFromFile(TWTipsControl::tipsPath());
    QVERIFY(tips.size() >= 10);
    for (const QVariant& value : tips) {
        const QVariantMap map = value.toMap();
        QVERIFY(!map.value(QStringLiteral("tiptitle")).toString().isEmpty());
        QVERIFY(!map.value(QStringLiteral("tiptext")).toString().isEmpty());
    }
    QFile file(TWWhatsNew::releaseListPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<QVariant> list = PlPropertyList::parse(file.readAll());
    QVERIFY(list);
    // The list has to have as many releases as the version table has versions. Adding a version to
    // one of them means adding it to the other.
    QCOMPARE(list->toList().size(), TWWhatsNew::versionTable().size());
}

void TestTWTipsAndWhatsNew::releasesListedSinceTheLastVersion_data()
{
    QTest::addColumn<QVariant>("storedVersion");
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<QVariant>("storedSkipFactor");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QStringList>("listed");
    // The stored version is the last one the user ran, and the releases after it are listed: from
    // 240 that is 250 alone.
    QTest::newRow("from 240") << QVariant(240) << true << QVariant() << true << QStringList{"250"};
    QTest::newRow("from 230") << QVariant(230) << true << QVariant() << true << versionsFrom(250, 231);
    QTest::newRow("first launch") << QVariant() << true << QVariant() << true << versionsFrom(250, 200);
    // 199 lies below 200, the oldest version expected, so the result is the same full list as with
    // no stored version.
    QTest::newRow("from 199 counts as first")
        << QVariant(199) << true << QVariant() << true << versionsFrom(250, 200);
    // The window still opens when the version is not new, but lists no releases.
    QTest::newRow("250 is not new") << QVariant(250) << true << QVariant() << false << QStringList{};
    // No skip factor has been stored yet, so a request from the user has no earlier list to
    // repeat.
    QTest::newRow("request before any showing")
        << QVariant(250) << false << QVariant() << false << QStringList{};
    // A skip factor of 20 reaches from 250 down to 231, which is the same list as in the row "from
    // 230".
    QTest::newRow("request repeats the last showing")
        << QVariant(250) << false << QVariant(20) << false << versionsFrom(250, 231);
}

// Each row sets up the defaults, creates the object and runs it in one of two ways, by itself at
// start or at the user's request. The window must open either way.
void TestTWTipsAndWhatsNew::releasesListedSinceTheLastVersion()
{
    QFETCH(QVariant, storedVersion);
    QFETCH(bool, firstRun);
    QFETCH(QVariant, storedSkipFactor);
    QFETCH(bool, isNew);
    QFETCH(QStringList, listed);
    const QString path = m_dir.filePath(QStringLiteral("whatsnew.plist"));
    QVERIFY(PlPropertyList::writeFile(path, releases(14)));
    TWWhatsNew::setReleaseListPathForTesting(path);
    // An invalid value leaves the key unset, which is how a first launch looks. Writing 0 instead
    // would be a different case.
    if (storedVersion.isValid())
        defaults().setInteger(storedVersion.toInt(), TWAppDefaultsKeys::penloftVersionNumber);
    if (storedSkipFactor.isValid())
        defaults().setInteger(storedSkipFactor.toInt(), QStringLiteral("twpf_versionSkipFactor"));

    // Created only after the defaults are in place. Whether the version is new is asked before the
    // run, so the answer rests on the stored number alone.
    QPointer<TWWhatsNew> whatsNew = new TWWhatsNew;
    QCOMPARE(whatsNew->currentVersionIsNew(), isNew);
    if (firstRun)
        whatsNew->autoRunWhatsNewInfo();
    else
        whatsNew->requestRunWhatsNewInfo();
    QVERIFY(whatsNew->newVersionWindow());
    QVERIFY(whatsNew->newVersionWindow()->isVisible());
    QCOMPARE(listedVersions(whatsNew), listed);
    QCOMPARE(whatsNew->appNameField()->text(),
             QStringLiteral("%1 Version %2")
                 .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
    // This wording goes with the run at start, whether or not the version is new; a request must
    // not show it.
    QCOMPARE(whatsNew->additionalInfoField()->text().startsWith(QStringLiteral("You're running")), firstRun);
    // The skip factor is stored for the next request.
    QCOMPARE(int(defaults().integerForKey(QStringLiteral("twpf_versionSkipFactor"))),
             whatsNew->versionSkipFactor());
    if (!listed.isEmpty()) {
        // The headings alone do not show that the features are laid out, so the first release is
        // also checked for its bullet, type and description on one line.
        const QString text = whatsNew->newFeaturesTextView()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("\u2022  New: thing of %1\n").arg(listed.first())),
                 qPrintable(text));
    }
    delete whatsNew;
}

void TestTWTipsAndWhatsNew::aShorterReleaseListShowsWhatItHas()
{
    const QString path = m_dir.filePath(QStringLiteral("short.plist"));
    // Nothing is stored, so the whole version table is asked for, but the list has only three
    // rows. The window must stop at its end instead of reading past it.
    QVERIFY(PlPropertyList::writeFile(path, releases(3)));
    TWWhatsNew::setReleaseListPathForTesting(path);
    auto* whatsNew = new TWWhatsNew;
    whatsNew->autoRunWhatsNewInfo();
    QCOMPARE(listedVersions(whatsNew), (QStringList{"250", "240", "239"}));
    delete whatsNew;
}

void TestTWTipsAndWhatsNew::aMissingReleaseListOpensNoWindow()
{
    // The file is never written, so reading it fails.
    const QString path = m_dir.filePath(QStringLiteral("none.plist"));
    TWWhatsNew::setReleaseListPathForTesting(path);
    PlLog::Capture log;
    QPointer<TWWhatsNew> whatsNew = new TWWhatsNew;
    whatsNew->autoRunWhatsNewInfo();
    QVERIFY(
        log.lines().contains(QStringLiteral("Failed to create versions array from file at path ") + path));
    // The object deletes itself from the event loop, not inside the call, so the test waits until
    // the QPointer has turned null. It must not be deleted here a second time.
    QTRY_VERIFY(!whatsNew);
}

// Uses the application's own release list and follows both the object and its window with
// QPointers. One click on the close button must end both, since nothing else owns the object once
// it runs.
void TestTWTipsAndWhatsNew::closingTheWindowDeletesTheObject()
{
    QPointer<TWWhatsNew> whatsNew = new TWWhatsNew;
    whatsNew->autoRunWhatsNewInfo();
    QPointer<QWidget> window = whatsNew->newVersionWindow();
    QVERIFY(window);
    QVERIFY(!whatsNew->newFeaturesTextView()->toPlainText().isEmpty());
    window->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    QTRY_VERIFY(!whatsNew);
    QTRY_VERIFY(!window);
}

PENLOFT_TEST_MAIN(TestTWTipsAndWhatsNew)
#include "tst_twtipsandwhatsnew.moc"
