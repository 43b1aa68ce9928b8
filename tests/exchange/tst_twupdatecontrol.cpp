/*
 * Drives the application's update check against a local HTTPS server that supplies a version list,
 * a release notes template and a file to download. A test arranges routes, limits and queued
 * answers first, then starts the check from the menu or as at launch, and waits on the event loop
 * for windows, alerts and files. Smaller tests call the updater's static helpers directly. Opened
 * addresses and revealed files are recorded instead of carried out. Preferences, network limits
 * and handlers are shared by the process, so init() and cleanup() set the ones a test might
 * inherit.
 */
#include "PenloftTest.h"

#include "../shell/EditorTestSupport.h"
#include "PlAnimation.h"
#include "PlFilePanel.h"
#include "PlHtmlView.h"
#include "PlNetworkAccess.h"
#include "PlPropertyList.h"
#include "PlWorkspace.h"
#include "TWAppDefaultsKeys.h"
#include "TWUpdateControl.h"
#include "TestHttpServer.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>

using EditorTest::Fixture;

namespace {

// Milliseconds, as an upper bound only: the waits return as soon as their condition holds.
constexpr int kWait = 30000;

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Builds the list for version 2.7. Entries in changes replace defaults of the same key, and
// without is applied last, so a key named in both ends up missing.
QByteArray versionList(const QVariantMap& changes = {}, const QStringList& without = {})
{
    // The month is text while the year and day are numbers, so the updater has to accept both
    // kinds. The notes hold a "%@" of their own, which must come through the template filling
    // unchanged.
    QVariantMap list{{QStringLiteral("productVersion"), QStringLiteral("2.7")},
                     {QStringLiteral("productReleaseNotes"), QStringLiteral("<p>Saves 50%@ faster</p>")},
                     {QStringLiteral("productFileSize"), QStringLiteral("12.5 MB")},
                     {QStringLiteral("productPageURL"), QStringLiteral("https://example.org/penloft")},
                     {QStringLiteral("fileReleaseDateY"), 2024},
                     {QStringLiteral("fileReleaseDateM"), QStringLiteral("6")},
                     {QStringLiteral("fileReleaseDateD"), 30}};
    list.insert(changes);
    for (const QString& key : without)
        list.remove(key);
    return PlPropertyList::toXml(list);
}

// Six placeholders are filled by position: the two parts of the heading, the old and the new
// version, the notes, and the release date. Changing their order here means changing what
// manualCheck() looks for.
const QByteArray kTemplate = "<html><body><h1>%@ (%@)</h1><p>From %@ to %@</p>%@<p>Released %@</p>"
                             "<p>100% yours</p></body></html>";

// The web server that offers new versions, named by "Update Server".
struct UpdateServer
{
    TestHttp::Server server{TestHttp::Server::Scheme::Https};

    // Storing the host and port in the preferences is what leads the updater to this server, so an
    // UpdateServer must exist before a check starts. The certificate is trusted first because the
    // server speaks HTTPS.
    explicit UpdateServer(const QByteArray& list = versionList())
    {
        TestHttp::trustTestCertificate();
        defaults().setString(server.hostAndPort(), TWAppDefaultsKeys::updateServer);
        setList(list);
        server.route("/penloft/pfupdate.html", kTemplate, "text/html");
    }
    // The tests call this again after construction and count on the later list taking the place of
    // the earlier one at the same path.
    void setList(const QByteArray& list)
    {
        server.route("/penloft/rezezizive.plist", list, "application/xml");
    }
    // The default list has no productDownloadURL, so a test that downloads has to call this. It
    // builds a new list from the defaults, and changes made by an earlier setList() are lost.
    void setDownload(const QByteArray& url)
    {
        setList(versionList({{QStringLiteral("productDownloadURL"), QString::fromUtf8(url)}}));
    }
};

// Looked up by object name, so the result is null if the window has no action of that name.
QAction* menuItem(Fixture& fixture)
{
    return fixture.window()->findChild<QAction*>(QStringLiteral("updateCheckMenuItem"));
}

// The check from the menu, waited for.
TWUpdateControl* checkFromTheMenu(Fixture& fixture)
{
    QAction* item = menuItem(fixture);
    if (!item)
        return nullptr;
    item->trigger();
    TWUpdateControl* updater = fixture.twJournal()->updater();
    if (!updater)
        return nullptr;
    // If the check does not end in time there is only a warning, and the updater is still returned
    // for the caller's own checks to fail on. The end of the check does not mean the notes are
    // loaded; isFetchingNotes() tells that separately.
    if (!QTest::qWaitFor([updater] { return !updater->isChecking(); }, kWait))
        qWarning("the check did not end");
    return updater;
}

} // namespace

class TestTWUpdateControl : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void versions_data();
    void versions();
    void releaseNotesPage_data();
    void releaseNotesPage();
    void windowGrowsDownward_data();
    void windowGrowsDownward();
    void manualCheck_data();
    void manualCheck();
    void automaticCheck_data();
    void automaticCheck();
    void launchCheckNeverMakesASecondUpdater();
    void download_data();
    void download();
    void downloadInProgress_data();
    void downloadInProgress();
    void onlyWebAddressesAreDownloaded();

private:
    // Held by pointer so that cleanup() can choose when it goes, after the updater.
    std::unique_ptr<Fixture> m_fixture;
    // Filled by the handlers set in init(), which stand in for the desktop. An empty list at the
    // end of a test therefore means that nothing was opened.
    QStringList m_opened;
    QStringList m_revealed;
};

void TestTWUpdateControl::init()
{
    m_fixture = std::make_unique<Fixture>();
    // Without animation, a window's new size can be checked at once, as manualCheck() does with
    // the height.
    PlAnimation::setEnabled(false);
    // The running version for the whole class: the default list's 2.7 is newer, and the rows named
    // "same" offer 2.6.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6"));
    m_opened.clear();
    m_revealed.clear();
    // Returning true reports success to the caller although nothing was opened.
    PlWorkspace::setOpenURLHandler([this](const QUrl& url) {
        m_opened.append(url.toString());
        return true;
    });
    PlWorkspace::setRevealFileHandler([this](const QString& path) {
        m_revealed.append(path);
        return true;
    });
}

void TestTWUpdateControl::cleanup()
{
    // A test may end with its updater still alive or even still waiting for an answer, as with the
    // stalled list. It is deleted here while the journal and window it works with still exist.
    if (m_fixture && m_fixture->twJournal()->updater())
        delete m_fixture->twJournal()->updater();
    m_fixture.reset();
    PlWorkspace::setOpenURLHandler({});
    PlWorkspace::setRevealFileHandler({});
    // Some rows lower the size limits to 64 KiB and the time-out to 300 ms. Left in place, these
    // would make later rows fail for the wrong reason.
    PlNetworkAccess::resetLimits();
    PlNetworkAccess::setTimeoutMs(60000);
}

void TestTWUpdateControl::versions_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("found");
    QTest::addColumn<int>("newer"); // 1 newer, 0 not, -1 the check fails
    QTest::newRow("2.5 -> 2.5.1") << "2.5"
                                  << "2.5.1" << 1;
    QTest::newRow("2.5.1 -> 2.6") << "2.5.1"
                                  << "2.6" << 1;
    QTest::newRow("2.6 -> 2.6") << "2.6"
                                << "2.6" << 0;
    // Parts are compared as numbers: 10 is greater than 9, though as text "2.10" would sort before
    // "2.9".
    QTest::newRow("2.9 -> 2.10") << "2.9"
                                 << "2.10" << 1;
    QTest::newRow("2.5.1 -> 3") << "2.5.1"
                                << "3" << 1;
    // A missing part counts as zero, so 2.6 and 2.6.0 are the same version and nothing new is
    // reported.
    QTest::newRow("2.6 -> 2.6.0") << "2.6"
                                  << "2.6.0" << 0;
    QTest::newRow("2.6 -> 2.5.9") << "2.6"
                                  << "2.5.9" << 0;
    // A letter behind the digits does not spoil the version: 2.6.1b still counts as newer than
    // 2.6.
    QTest::newRow("2.6 -> 2.6.1b") << "2.6"
                                   << "2.6.1b" << 1;
    // Text without a digit gives no answer at all, which is kept apart from "not newer" so that
    // the check can report a failure.
    QTest::newRow("2.6 -> beta") << "2.6"
                                 << "beta" << -1;
}

void TestTWUpdateControl::versions()
{
    QFETCH(QString, current);
    QFETCH(QString, found);
    QFETCH(int, newer);
    // The found version goes first and the current one second, the reverse of the column order.
    const std::optional<bool> answer = TWUpdateControl::versionFoundIsNew(found, current);
    // Folds the optional into the column's numbers: no value gives -1, false gives 0, true gives
    // 1.
    QCOMPARE(answer.has_value() ? int(*answer) : -1, newer);
}

void TestTWUpdateControl::releaseNotesPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("filled");
    const QStringList six{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                          QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
    QTest::newRow("in order") << "%@|%@|%@|%@|%@|%@" << six << "a|b|c|d|e|f";
    // Only the pair "%@" is a placeholder, so "% " and "%d" stay. The two placeholders take a and
    // b, and the four values left over are dropped.
    QTest::newRow("a lone % stays") << "100% %@ %d %@" << six << "100% a %d b";
    // Six values fill the first six places; with none left for the seventh, its "%@" stays in the
    // text.
    QTest::newRow("a seventh placeholder stays") << "%@%@%@%@%@%@%@" << six << "abcdef%@";
    // Filled-in text must not be searched again. If it were, the x would land inside the notes and
    // give "notes with x %@".
    QTest::newRow("a placeholder in the notes stays")
        << "%@ %@" << QStringList{QStringLiteral("notes with %@"), QStringLiteral("x")} << "notes with %@ x";
}

void TestTWUpdateControl::releaseNotesPage()
{
    QFETCH(QString, page);
    QFETCH(QStringList, values);
    QFETCH(QString, filled);
    QCOMPARE(TWUpdateControl::fillTemplate(page, values), filled);
}

// In these coordinates y grows downward and the screen is 800 high. The growth of 260 turns a
// height of 200 into 460 in all three rows, so they differ only in where the window starts.
void TestTWUpdateControl::windowGrowsDownward_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<int>("growth");
    QTest::addColumn<QRect>("grown");
    const QRect screen(0, 0, 1280, 800);
    Q_UNUSED(screen);
    // The new bottom is 100 + 460 = 560, inside the screen, so the top stays where it is.
    QTest::newRow("room below") << QRect(100, 100, 480, 200) << 260 << QRect(100, 100, 480, 460);
    // Kept in place, the bottom would be at 500 + 460 = 960, past 800. The window moves up to 320
    // instead, which puts its bottom at 780, 20 short of the screen's edge.
    QTest::newRow("bottom would leave the screen")
        << QRect(100, 500, 480, 200) << 260 << QRect(100, 320, 480, 460);
    // 340 + 460 is exactly 800. Touching the edge still counts as fitting, so the window does not
    // move and the gap of the row above is not applied.
    QTest::newRow("exactly at the bottom") << QRect(100, 340, 480, 200) << 260 << QRect(100, 340, 480, 460);
}

void TestTWUpdateControl::windowGrowsDownward()
{
    QFETCH(QRect, frame);
    QFETCH(int, growth);
    QFETCH(QRect, grown);
    QCOMPARE(TWUpdateControl::grownFrame(frame, growth, QRect(0, 0, 1280, 800)), grown);
}

void TestTWUpdateControl::manualCheck_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outcome"); // "new", "up to date", "failed"
    QTest::newRow("newer") << "newer"
                           << "new";
    QTest::newRow("up to date") << "same"
                                << "up to date";
    QTest::newRow("empty list") << "empty"
                                << "failed";
    QTest::newRow("no productVersion") << "no version"
                                       << "failed";
    QTest::newRow("version without digits") << "beta"
                                            << "failed";
    // The server is running and answers with 404; it is the list that cannot be had, not the host.
    QTest::newRow("unreachable") << "unreachable"
                                 << "failed";
    // The preference that names the server is removed after UpdateServer has set it.
    QTest::newRow("no host set") << "no host"
                                 << "failed";
    QTest::newRow("list over its size limit") << "oversized"
                                              << "failed";
    QTest::newRow("list stalled after the headers") << "stalled"
                                                    << "failed";
}

void TestTWUpdateControl::manualCheck()
{
    QFETCH(QString, kind);
    QFETCH(QString, outcome);
    UpdateServer update;
    // The "newer" row matches no branch here and keeps the default list with 2.7.
    if (kind == QLatin1String("same"))
        update.setList(versionList({{QStringLiteral("productVersion"), QStringLiteral("2.6")}}));
    else if (kind == QLatin1String("empty"))
        update.setList(QByteArray());
    else if (kind == QLatin1String("no version"))
        update.setList(versionList({}, {QStringLiteral("productVersion")}));
    else if (kind == QLatin1String("beta"))
        update.setList(versionList({{QStringLiteral("productVersion"), QStringLiteral("beta")}}));
    else if (kind == QLatin1String("unreachable"))
        update.server.route("/penloft/rezezizive.plist", TestHttp::Response{404, "Not Found", {}, "gone"});
    else if (kind == QLatin1String("no host"))
        defaults().removeObjectForKey(TWAppDefaultsKeys::updateServer);
    if (kind == QLatin1String("oversized") || kind == QLatin1String("stalled")) {
        // A good list, but one larger than a version list may be, or one that stops coming.
        PlNetworkAccess::setLimits(PlNetworkAccess::Answer::VersionList, {64 * 1024, 60000});
        // Notes of 1 MiB make the list about sixteen times the 64 KiB allowed above. The stalled
        // row uses the same body but stops after 100 bytes. Both rows look for the same alert
        // title and do not tell the reasons apart.
        TestHttp::Response response{
            200,
            "OK",
            {{"Content-Type", "application/xml"}},
            versionList({{QStringLiteral("productReleaseNotes"), QString(1024 * 1024, QLatin1Char('n'))}})};
        if (kind == QLatin1String("stalled")) {
            response.stallAfter = 100;
            // The time-out has to be well below kWait: the 60000 ms that cleanup() restores would
            // outlast the 30000 ms this test waits for the alert.
            PlNetworkAccess::setTimeoutMs(300);
        }
        update.server.route("/penloft/rezezizive.plist", response);
    }
    PlAlertResponder alerts;
    TWUpdateControl* updater = checkFromTheMenu(*m_fixture);
    QVERIFY(updater);
    QVERIFY(updater->window()->isVisible());
    QCOMPARE(updater->currentVersionField()->text(), QStringLiteral("2.6"));
    // The progress indicator and its text belong to the running check and must be gone once it
    // ends, whatever the outcome.
    QVERIFY(updater->checkProgIndicator()->isHidden());
    QVERIFY(updater->lookingText()->isHidden());
    if (outcome == QLatin1String("failed")) {
        // Retried because the alert may come a little after isChecking() has turned false.
        QTRY_COMPARE_WITH_TIMEOUT(EditorTest::alertTitles(alerts),
                                  QStringList{QStringLiteral("Update Check Failed")}, kWait);
        // Tab 0 is the page of the check itself; tab 1, with the new version's details, is reached
        // only when there is something newer.
        QCOMPARE(updater->updateTabView()->currentIndex(), 0);
        return;
    }
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList());
    if (outcome == QLatin1String("up to date")) {
        QCOMPARE(
            updater->informationText()->text(),
            QStringLiteral("You're up to date! Your current version of Penloft is the newest available."));
        QCOMPARE(updater->updateTabView()->currentIndex(), 0);
        return;
    }
    QCOMPARE(updater->updateTabView()->currentIndex(), 1);
    QCOMPARE(updater->newVersionField()->text(), QStringLiteral("2.7"));
    QCOMPARE(updater->fileSizeField()->text(), QStringLiteral("12.5 MB"));
    QVERIFY(updater->notesView()->isVisible());
    QVERIFY(updater->window()->height() >= updater->notesView()->height());
    // The notes page is fetched separately from the list, so its text can be read only after this
    // second wait.
    QTRY_VERIFY_WITH_TIMEOUT(!updater->isFetchingNotes(), kWait);
    const QString notes = updater->notesWebView()->toPlainText();
    // Checks the heading's two placeholders together, the second of which is the program's own
    // name.
    QVERIFY2(notes.contains(QStringLiteral("penloft (%1)").arg(TWUpdateControl::executableName())),
             qPrintable(notes));
    QVERIFY2(notes.contains(QStringLiteral("From 2.6 to 2.7")), qPrintable(notes));
    // The notes' own "%@" and the template's lone "%" stay as they are.
    QVERIFY2(notes.contains(QStringLiteral("Saves 50%@ faster")), qPrintable(notes));
    QVERIFY2(notes.contains(QStringLiteral("100% yours")), qPrintable(notes));
    // Matches just the word and the year, which leaves the form of day and month open.
    QVERIFY2(notes.contains(QRegularExpression(QStringLiteral("Released .*2024"))), qPrintable(notes));
}

void TestTWUpdateControl::automaticCheck_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer"); // to "New Version Available"; empty: no alert
    QTest::newRow("failure is silent") << "unreachable"
                                       << "";
    QTest::newRow("not newer is silent") << "same"
                                         << "";
    QTest::newRow("newer, Not Now") << "newer"
                                    << "Not Now";
    QTest::newRow("newer, Show Me") << "newer"
                                    << "Show Me";
}

void TestTWUpdateControl::automaticCheck()
{
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    UpdateServer update;
    if (kind == QLatin1String("same"))
        update.setList(versionList({{QStringLiteral("productVersion"), QStringLiteral("2.6")}}));
    else if (kind == QLatin1String("unreachable"))
        update.server.route("/penloft/rezezizive.plist", TestHttp::Response{500, "Broken", {}, {}});
    PlAlertResponder alerts;
    // The answer is queued before the check starts so that it is ready when the alert appears. In
    // the silent rows nothing is queued, and the list of alerts must stay empty.
    if (!answer.isEmpty())
        alerts.queueButton(answer);
    m_fixture->twJournal()->updateCheck(m_fixture->twJournal());
    // The updater deletes itself in this test, and QPointer turns null when it does; a plain
    // pointer would be left dangling.
    QPointer<TWUpdateControl> updater = m_fixture->twJournal()->updater();
    QVERIFY(updater);
    // Unlike a check from the menu, this one has no window until the user answers "Show Me".
    QVERIFY(!updater->window());
    // The updater may be gone before an ended check is ever observed, so a null pointer also ends
    // the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!updater || !updater->isChecking(), kWait);
    if (answer != QLatin1String("Show Me")) {
        // With nothing to show or after "Not Now", the updater must remove itself, and the journal
        // must no longer refer to it.
        QTRY_VERIFY_WITH_TIMEOUT(!updater, kWait);
        QCOMPARE(m_fixture->twJournal()->updater(), nullptr);
        QCOMPARE(EditorTest::alertTitles(alerts),
                 answer.isEmpty() ? QStringList() : QStringList{QStringLiteral("New Version Available")});
        return;
    }
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("New Version Available")});
    QVERIFY(alerts.last().message.startsWith(
        QStringLiteral("A new version of %1 is available.").arg(TWUpdateControl::executableName())));
    QCOMPARE(alerts.last().buttons, (QStringList{QStringLiteral("Show Me"), QStringLiteral("Not Now")}));
    QVERIFY(updater);
    QVERIFY(updater->window() && updater->window()->isVisible());
    QCOMPARE(updater->updateTabView()->currentIndex(), 1);
    updater->window()->close();
    // Closing the window ends the updater as well. The wait allows for a deletion that happens on
    // a later turn of the event loop.
    QTRY_VERIFY(!updater);
    QCOMPARE(m_fixture->twJournal()->updater(), nullptr);
}

void TestTWUpdateControl::launchCheckNeverMakesASecondUpdater()
{
    UpdateServer update;
    TestHttp::Response stall;
    // The server holds back its answer, so the first check is still running when the second call
    // comes.
    stall.stall = true;
    update.server.route("/penloft/rezezizive.plist", stall);
    PlAlertResponder alerts;
    m_fixture->twJournal()->updateCheck(m_fixture->twJournal());
    TWUpdateControl* first = m_fixture->twJournal()->updater();
    QVERIFY(first);
    m_fixture->twJournal()->updateCheck(m_fixture->twJournal());
    QCOMPARE(m_fixture->twJournal()->updater(), first);
    // Counting the journal's children also finds an updater that was created but never recorded in
    // updater().
    QCOMPARE(m_fixture->twJournal()->findChildren<TWUpdateControl*>().size(), 1);
}

void TestTWUpdateControl::download_data()
{
    QTest::addColumn<bool>("knownLength");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("failure"); // empty: the download succeeds; "*": any message
    QTest::newRow("known length") << true << ""
                                  << "";
    QTest::newRow("unknown length") << false << ""
                                    << "";
    QTest::newRow("connection lost") << true << "cut"
                                     << "*";
    // download() builds the same text from 64 * 1024 to recognise these rows and pick the small
    // limit. The two numbers must stay equal, or the rows would run with the 1 MiB limit.
    const QString tooLarge = PlNetworkAccess::tooLargeDescription(64 * 1024);
    QTest::newRow("announced length over the limit") << true << "" << tooLarge;
    QTest::newRow("no length, over the limit") << false << "" << tooLarge;
    QTest::newRow("endless answer") << false << "endless" << tooLarge;
    QTest::newRow("trickle") << true << "trickle" << PlNetworkAccess::tooSlowDescription();
    QTest::newRow("stall after the headers") << true << "stall"
                                             << "The server did not answer in time.";
}

void TestTWUpdateControl::download()
{
    QFETCH(bool, knownLength);
    QFETCH(QString, shape);
    QFETCH(QString, failure);
    const bool fails = !failure.isEmpty();
    UpdateServer update;
    // 300000 bytes lies between the two size limits used below: over 64 KiB (65536) and under 1
    // MiB (1048576).
    const QByteArray file = QByteArray(300000, 'z');
    TestHttp::Response response{200, "OK", {{"Content-Type", "application/gzip"}}, file};
    // When no length is announced, the updater cannot turn the file down in advance and has to
    // count the bytes as they arrive.
    response.unknownLength = !knownLength;
    if (shape == QLatin1String("cut"))
        response.cutAfter = 1000;
    else if (shape == QLatin1String("endless"))
        response.endless = true;
    else if (shape == QLatin1String("trickle"))
        response.trickleMs = 20;
    else if (shape == QLatin1String("stall"))
        response.stallAfter = 1000;
    // The size limit lies below the file for the rows that go over it, above it for the others.
    if (fails && failure != QLatin1String("*"))
        PlNetworkAccess::setLimits(
            PlNetworkAccess::Answer::Download,
            {failure == PlNetworkAccess::tooLargeDescription(64 * 1024) ? 64 * 1024 : 1024 * 1024,
             shape == QLatin1String("trickle") ? 300 : 60000});
    // This time-out is apart from the 300 ms in the trickle row's limits. A trickle keeps sending
    // and is ended by the time allowed for the whole answer, while a stall goes silent after 1000
    // bytes and is ended here.
    if (shape == QLatin1String("stall"))
        PlNetworkAccess::setTimeoutMs(300);
    // The endless answer comes over plain http, as in the network tests: the test server paces its
    // endless writer by a plain socket's reports of what has left.
    TestHttp::Server plain;
    TestHttp::Server& files = shape == QLatin1String("endless") ? plain : update.server;
    files.route("/files/Penloft-2.7.tar.gz", response);
    update.setDownload(files.url(QStringLiteral("/files/Penloft-2.7.tar.gz")).toEncoded());
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Penloft-2.7.tar.gz"));
    // A file already at the chosen place: a failed download must leave it as it was, and a
    // finished one must replace it.
    const QByteArray old("the copy the user kept");
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write(old);
    existing.close();

    PlAlertResponder alerts;
    PlFilePanelResponder panels;
    // The save panel is answered with this path when the click on Download brings it up.
    panels.queuePath(target);
    // The updater goes away after a successful download, so the pointer must be able to turn null.
    QPointer<TWUpdateControl> updater = checkFromTheMenu(*m_fixture);
    QVERIFY(updater);
    QCOMPARE(updater->updateTabView()->currentIndex(), 1);
    QTest::mouseClick(updater->downloadButton(), Qt::LeftButton);
    if (fails) {
        QTRY_COMPARE_WITH_TIMEOUT(EditorTest::alertTitles(alerts),
                                  QStringList{QStringLiteral("Download Failed")}, kWait);
        QVERIFY(!alerts.last().message.isEmpty());
        if (failure != QLatin1String("*"))
            QCOMPARE(alerts.last().message, failure);
        // After a failure the window stays open with its button back to "Download", so the user
        // can try again.
        QVERIFY(updater && updater->window()->isVisible());
        QVERIFY(!updater->isDownloading());
        QCOMPARE(updater->downloadButton()->text(), QStringLiteral("Download"));
        QCOMPARE(EditorTest::fileBytes(target), old);
        // Hidden files are counted too. The one file is the old copy, so no partial download is
        // left beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QVERIFY(m_revealed.isEmpty());
        return;
    }
    // Success closes the whole update, and the file is complete at its final place by then.
    QTRY_VERIFY_WITH_TIMEOUT(!updater, kWait);
    QCOMPARE(panels.count(), 1);
    // The name proposed in the panel is the last part of the download address.
    QCOMPARE(QFileInfo(panels.panels().at(0).panel.proposedName()).fileName(),
             QStringLiteral("Penloft-2.7.tar.gz"));
    QCOMPARE(EditorTest::fileBytes(target), file);
    // Shown in the file manager, never opened.
    QCOMPARE(m_revealed, QStringList{target});
    QCOMPARE(m_opened, QStringList());
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList());
}

void TestTWUpdateControl::downloadInProgress_data()
{
    QTest::addColumn<bool>("knownLength");
    QTest::newRow("known length: determinate") << true;
    QTest::newRow("unknown length: indeterminate") << false;
}

void TestTWUpdateControl::downloadInProgress()
{
    QFETCH(bool, knownLength);
    UpdateServer update;
    TestHttp::Response response{200, "OK", {}, QByteArray(100000, 'z')};
    response.unknownLength = !knownLength;
    // The server sends 25000 of 100000 bytes and then goes quiet, which holds the download in its
    // middle while the window is examined.
    response.stallAfter = 25000;
    update.server.route("/files/Penloft-2.7.tar.gz", response);
    update.setDownload(update.server.url(QStringLiteral("/files/Penloft-2.7.tar.gz")).toEncoded());
    QTemporaryDir folder;
    // Differs from the name on the server, so fileName() can match only if it holds the path
    // chosen in the panel.
    const QString target = folder.filePath(QStringLiteral("new.tar.gz"));
    PlAlertResponder alerts;
    PlFilePanelResponder panels;
    panels.queuePath(target);
    TWUpdateControl* updater = checkFromTheMenu(*m_fixture);
    QVERIFY(updater);
    QTest::mouseClick(updater->downloadButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(updater->fileName(), target, kWait);
    // Waits for the first bytes only when the length is known; otherwise the second operand is
    // true and the line passes at once.
    QTRY_VERIFY_WITH_TIMEOUT(updater->receivedContentLength() > 0 || !knownLength, kWait);
    QVERIFY(updater->isDownloading());
    QCOMPARE(updater->downloadButton()->text(), QStringLiteral("Cancel"));
    // The download button itself serves as "Cancel" during a download, so the separate cancel
    // button is hidden until it ends.
    QVERIFY(updater->cancelButton()->isHidden());
    QVERIFY(updater->downloadProgIndicator()->isVisible());
    QProgressBar* bar = updater->downloadProgIndicator();
    if (knownLength) {
        QCOMPARE(updater->expectedContentLength(), 100000);
        QVERIFY(bar->maximum() > 0);
        // 25000 of 100000 bytes is a quarter, whatever scale the bar uses. The bytes may come in
        // several pieces, hence the retry.
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum() / 4, kWait);
    } else {
        QVERIFY(updater->expectedContentLength() < 1);
        // A maximum of 0, with the minimum also at 0, makes QProgressBar show a busy bar without a
        // percentage.
        QCOMPARE(bar->maximum(), 0);
    }
    // The same button cancels.
    QTest::mouseClick(updater->downloadButton(), Qt::LeftButton);
    // Checked without a wait, so cancelling has to take effect within the click.
    QVERIFY(!updater->isDownloading());
    QCOMPARE(updater->downloadButton()->text(), QStringLiteral("Download"));
    QVERIFY(!updater->cancelButton()->isHidden());
    QVERIFY(bar->isHidden());
    // The folder was empty before, and cancelling must leave it empty, with no partial file under
    // a hidden name either.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Cancelling is the user's own choice and must not be reported as a failed download.
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList());
}

void TestTWUpdateControl::onlyWebAddressesAreDownloaded()
{
    UpdateServer update;
    // The list is valid and newer, so the check succeeds and the address is first refused when the
    // download is asked for.
    update.setDownload("file:///etc/passwd");
    PlAlertResponder alerts;
    TWUpdateControl* updater = checkFromTheMenu(*m_fixture);
    QVERIFY(updater);
    QTest::mouseClick(updater->downloadButton(), Qt::LeftButton);
    // Compared right after the click, so the address has to be judged before any transfer starts.
    // No panel answer is queued, since the test does not expect to be asked for a place to save.
    QCOMPARE(EditorTest::alertTitles(alerts), QStringList{QStringLiteral("Invalid or unsupported URL")});
    QCOMPARE(alerts.last().message, QStringLiteral("The entered URL is either invalid or unsupported."));
    QVERIFY(m_opened.isEmpty());
}

PENLOFT_TEST_MAIN(TestTWUpdateControl)
#include "tst_twupdatecontrol.moc"
