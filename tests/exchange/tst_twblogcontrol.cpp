/*
 * Drives the blog window the way a user would and checks the outcome in three places: what a
 * server received, what the window shows and what lies in the archive file. A typical test stores
 * an account in the user defaults and a password in the keychain, opens the window by a journal
 * command, fills in the form and sends. That order matters, because the form, the password and the
 * list of old posts are filled when the window opens. XML-RPC posts go to the shared Python
 * service, or to a TestHttp server where the answer has to be scripted; the data API tests run
 * against a local https feed. Sending is asynchronous, so tests wait for isPosting() or
 * isFetching() to turn false before they compare.
 */
#include "PenloftTest.h"

#include "../shell/EditorTestSupport.h"
#include "BlogTestSupport.h"
#include "PlAnimation.h"
#include "PlDrawer.h"
#include "PlHtmlView.h"
#include "PlLog.h"
#include "PlNetworkAccess.h"
#include "PlPropertyList.h"
#include "TWAppDefaultsKeys.h"
#include "TWBlogAtomService.h"
#include "TWBlogControl.h"
#include "TestHttpServer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QTableWidget>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

using BlogTest::kWait;
using EditorTest::Fixture;

namespace {

// These strings are stored data as well as labels: a server name is the value of "Server" in the
// settings, the key of its account there, the service name in the keychain and the start of the
// archive's file name. A spelling that differs from the application's selects another form, since
// names it does not know are served like LiveJournal.
const QString kBlogger = QStringLiteral("Blogger");
const QString kLiveJournal = QStringLiteral("LiveJournal");
const QString kBloggerData = QStringLiteral("Blogger (New)");

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// "Blog Settings" naming one account of `server`.
void useAccount(const QString& server, const QUrl& url, const QString& username = QStringLiteral("ann"),
                const QVariantMap& more = {})
{
    // The settings are one map in which "Server" names the current service and a second key with
    // that very name holds its details: for Blogger {"Server": "Blogger", "Blogger": {"URL": ...,
    // "Username": "ann", ...}}.
    QVariantMap account{{QStringLiteral("URL"), url.toString()},
                        {QStringLiteral("Username"), username},
                        {QStringLiteral("Blog IDs"), QStringList{QStringLiteral("b1")}},
                        {QStringLiteral("Current Blog ID"), QStringLiteral("b1")}};
    // QMap::insert() of a whole map replaces values under keys that exist already, so `more` can
    // override the defaults above as well as add keys such as "Password".
    account.insert(more);
    // This stores a new map in place of the old one, so an account set up earlier for another
    // server is gone. A test that returns to a server has to call useAccount() for it again.
    defaults().setObject(QVariantMap{{QStringLiteral("Server"), server}, {server, account}},
                         TWAppDefaultsKeys::blogSettings);
}

// An account that is missing altogether comes back as an empty map. A check that a key is absent
// therefore passes in that case too, and does not prove that the account is still there.
QVariantMap storedAccount(const QString& server)
{
    return defaults().dictionaryForKey(TWAppDefaultsKeys::blogSettings).value(server).toMap();
}

// For LiveJournal this gives "<root>/LiveJournalArchive.xml". The name goes into the path
// unchecked, so call it only with server names that form a single path component.
QString archiveFile(const Fixture& fixture, const QString& server)
{
    return fixture.root() + QLatin1Char('/') + server + QStringLiteral("Archive.xml");
}

// Reads the file itself and not the window's list, so that a test proves the record was written. A
// file that gives no property list yields the same empty list as an archive without records; a
// test that means "no file" has to ask QFileInfo::exists().
QVariantList archiveOnDisk(const Fixture& fixture, const QString& server)
{
    const std::optional<QVariant> root = PlPropertyList::readFile(archiveFile(fixture, server));
    return root ? root->toMap().value(QStringLiteral("rootObject")).toList() : QVariantList();
}

// Call it before the window opens, because the archive is loaded then. A failed QVERIFY marks the
// test as failed but returns only from this helper, so the calling test still runs on.
void writeArchive(const Fixture& fixture, const QString& server, const QVariantList& records)
{
    QVERIFY(PlPropertyList::writeFile(archiveFile(fixture, server),
                                      QVariantMap{{QStringLiteral("rootObject"), records}}));
}

// A record with the fields of a LiveJournal post, for which "Published" is the text "N/A"; a
// Blogger record has a bool there. The date is fixed in UTC and lies before the time of a post
// sent by a test. Tests that need another user, a password or a bool insert over these values.
QVariantMap oldRecord(const QString& id, const QString& text = QStringLiteral("old post"))
{
    return {{QStringLiteral("Post ID"), id},
            {QStringLiteral("Username"), QStringLiteral("ann")},
            {QStringLiteral("Subject"), QStringLiteral("Old")},
            {QStringLiteral("Text"), text},
            {QStringLiteral("Published"), QStringLiteral("N/A")},
            {QStringLiteral("Journal"), QStringLiteral("My Journal")},
            {QStringLiteral("Date Posted"), QDateTime(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC)},
            {QStringLiteral("edited"), false},
            {QStringLiteral("tagged"), false}};
}

// The blog window as the menu's View Blog Posts opens it.
TWBlogControl* viewBlogs(Fixture& fixture)
{
    // The command is found by its object name and triggered, so the menu's connection is tested
    // along with the window. The result is null when the item is missing or when the command
    // opened no window, which is why callers check it with QVERIFY before they use it.
    QAction* item = fixture.window()->findChild<QAction*>(QStringLiteral("viewBlogsMenuItem"));
    if (!item)
        return nullptr;
    item->trigger();
    return fixture.twJournal()->blogControl();
}

// Knows the two XML-RPC forms only: for a server other than Blogger it returns the LiveJournal
// field, so it is of no use with the data API account.
QLineEdit* passwordField(TWBlogControl* control)
{
    return control->server() == kBlogger ? control->bl_passwordField() : control->lj_passwordField();
}

// Writes a post in the open window and sends it; waits for the answer.
void send(TWBlogControl* control, const QString& text, const QString& subject = QStringLiteral("Subject"))
{
    // Blogger posts have no subject, so the argument is ignored there. The wait ends when posting
    // ends, whether it succeeded or not; an alert about a failure may come up a little later, so
    // tests that expect one wait for it themselves. Data API posts are followed with isFetching()
    // and do not go through this helper.
    control->blogTextView()->setPlainText(text);
    if (control->server() != kBlogger)
        control->lj_subjectField()->setText(subject);
    control->sendBlog();
    QTRY_VERIFY_WITH_TIMEOUT(!control->isPosting(), kWait);
}

// Comparing this list with an empty one, and not just its size with 0, makes a failing test print
// the title of the alert that should not have come up.
QStringList titles(const PlAlertResponder& responder)
{
    return EditorTest::alertTitles(responder);
}

// A cell without an item counts as an empty string, so the result has one entry for each row and
// positions in it match the table's rows.
QStringList column(const QTableWidget* table, int column = 0)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

// The characters of the post text that are shown coloured.
QList<int> colouredCharacters(const QTextEdit* view)
{
    // The colours are looked up in the formats of each block's layout, where a syntax highlighter
    // puts them, and not in the document's own character formats. Positions count through the
    // whole document: the break between two paragraphs takes one position but belongs to no range,
    // so after "x <a" (0 to 3) the next paragraph starts at 5.
    QList<int> positions;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            // Ranges in another colour are passed over, so other decoration of the text does not
            // disturb the comparison. The colour has to be the one the window uses for markup,
            // #ff8000 in the notation of HTML.
            if (range.format.foreground().color() != QColor(255, 128, 0))
                continue;
            // Each position is added on its own, in the order of the ranges. If two coloured
            // ranges overlapped, a position would appear twice and the comparison with the
            // expected list would fail.
            for (int i = 0; i < range.length; ++i)
                positions.append(block.position() + range.start + i);
        }
    }
    return positions;
}

} // namespace

// Qt Test finds the tests through the private slots and pairs a function with the one of the same
// name ending in _data, which supplies its rows. init() and cleanup() run around each row, not
// just around each function, so rows share no window or fixture.
class TestTWBlogControl : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Requests and answers.
    void requestsAsTheServerSawThem_data();
    void requestsAsTheServerSawThem();
    void answersRecordTheServicesPostID_data();
    void answersRecordTheServicesPostID();
    void failuresAreReportedAndKeepTheText_data();
    void failuresAreReportedAndKeepTheText();
    void incompleteSettingsSendNothing_data();
    void incompleteSettingsSendNothing();
    void passwordComesFromTheKeychainElseTheSettings_data();
    void passwordComesFromTheKeychainElseTheSettings();
    void postingLogsNoPassword();
    void subjectTypingStopsAtTheLimit();
    void closingTheWindowFreesTheController();
    // The blog commands.
    void blogCommandsNeedAnAccount_data();
    void blogCommandsNeedAnAccount();
    void viewingPostsOpensTheDrawerExceptForTheDataAPI_data();
    void viewingPostsOpensTheDrawerExceptForTheDataAPI();
    void htmlForAPost_data();
    void htmlForAPost();
    // Text and preview.
    void markupIsColoured_data();
    void markupIsColoured();
    void previewSource_data();
    void previewSource();
    void previewShowsSourceOrFormatting();
    // The archive.
    void archiveIsTrimmedOnLoadAndAfterAPost_data();
    void archiveIsTrimmedOnLoadAndAfterAPost();
    void twoEditsOfOnePost();
    void eachServerKeepsItsOwnArchive();
    void failedArchiveWriteShowsTheSheetAndKeepsTheRecord();
    void unreadableArchiveIsKeptAside();
    void legacyPasswordLeavesTheArchive();
    void serverNameThatIsNotOnePathComponentKeepsNoArchive();
    void drawerWidth_data();
    void drawerWidth();
    void listShowsLineBreaksAsBlanks();
    // The data API.
    void dataAPIListsBlogsAndPosts();
    void dataAPIAddsAndUpdatesPosts_data();
    void dataAPIAddsAndUpdatesPosts();
    void dataAPISendsTheAccountOnlyOverHttps();

private:
    // Held by pointer because it is built anew for each row and has to be destroyed at a definite
    // moment in cleanup(), after the blog window is gone.
    std::unique_ptr<Fixture> m_fixture;
};

// Animation is switched off so that a drawer's state can be compared right after the command that
// opens or closes it. The application key "k3y" is what the Blogger calls are later expected to
// carry as their first parameter.
void TestTWBlogControl::init()
{
    m_fixture = std::make_unique<Fixture>();
    PlAnimation::setEnabled(false);
    defaults().setString(QStringLiteral("k3y"), TWAppDefaultsKeys::bloggerApplicationKey);
}

// Runs after a failed test too, when the window may still be open. The controller is deleted while
// the journal that created it still exists; only then does the fixture go. The check of m_fixture
// covers a row whose init() did not get as far as building one.
void TestTWBlogControl::cleanup()
{
    if (m_fixture && m_fixture->twJournal()->blogControl())
        delete m_fixture->twJournal()->blogControl();
    m_fixture.reset();
    // The time-out and the size limits belong to the whole process. Some failure rows lower the
    // time-out to 300 ms and the answer size to 64 KB, and without these two calls the tests that
    // follow would run under those limits.
    PlNetworkAccess::setTimeoutMs(60000);
    PlNetworkAccess::resetLimits();
}

// ---- Requests and answers

void TestTWBlogControl::requestsAsTheServerSawThem_data()
{
    // postID is the ID the service is expected to answer to the post. The same ID must then turn
    // up in the archive record and in the later edit request, which ties the three together.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("postMethod");
    QTest::addColumn<QString>("editMethod");
    QTest::addColumn<QString>("postID");
    QTest::newRow("Blogger") << kBlogger << "blogger.newPost"
                             << "blogger.editPost"
                             << "4711";
    QTest::newRow("LiveJournal") << kLiveJournal << "LJ.XMLRPC.postevent"
                                 << "LJ.XMLRPC.editevent"
                                 << "1234";
    QTest::newRow("another name, served like LiveJournal") << "Dreamwidth"
                                                           << "LJ.XMLRPC.postevent"
                                                           << "LJ.XMLRPC.editevent"
                                                           << "1234";
}

// Posts a journal entry, then edits that same post from the archive, and after each step compares
// the request as Python decoded it, the window and the archive file. Both halves use one service
// handle, so its list of calls grows from one to two.
void TestTWBlogControl::requestsAsTheServerSawThem()
{
    QFETCH(QString, server);
    QFETCH(QString, postMethod);
    QFETCH(QString, editMethod);
    QFETCH(QString, postID);
    BlogTest::PythonBlogServer python;
    QVERIFY(python.isRunning());
    useAccount(server, python.url());
    // The password is put in the keychain only and not in the settings. Finding "pw" in the
    // request therefore shows that it went from the keychain through the form into the call.
    PlKeychain::add(server, QStringLiteral("ann"), QStringLiteral("pw"));
    // The entry's text holds its tags as plain characters, and this test does not turn autotagging
    // on, so the post must carry "Hello <b>world</b>" exactly as written. The session title "Day
    // one" is expected as the LiveJournal subject; the Blogger call has no place for it.
    const auto entry = m_fixture->makeEntry(QDate(2024, 5, 1), {QStringLiteral("Hello <b>world</b>")},
                                            {QStringLiteral("Day one")});
    m_fixture->select(entry);
    PlAlertResponder alerts;

    // A new post from the shown entry.
    m_fixture->twJournal()->blogEntry(nullptr);
    TWBlogControl* control = m_fixture->twJournal()->blogControl();
    QVERIFY(control);
    QCOMPARE(control->blogTextView()->toPlainText(), QStringLiteral("Hello <b>world</b>"));
    QCOMPARE(control->sendingText()->text(), QStringLiteral("New Post from \"My Journal\""));
    QCOMPARE(control->upperView()->currentWidget(),
             server == kBlogger ? control->bloggerView() : control->livejournalView());
    // The text is sent as blogEntry() filled it in, without touching the form. On success the form
    // is emptied, while a failed send must keep the text, as the failure rows check.
    control->sendBlog();
    QTRY_VERIFY_WITH_TIMEOUT(!control->isPosting(), kWait);
    QCOMPARE(titles(alerts), QStringList());
    QCOMPARE(control->sendingText()->text(), QStringLiteral("Post blogged successfully."));
    QVERIFY(control->blogTextView()->toPlainText().isEmpty());

    QJsonArray calls = python.calls();
    // Creating the handle made the service forget earlier calls, so exactly one entry means
    // exactly one request for this post.
    QCOMPARE(calls.size(), 1);
    QJsonObject call = calls.at(0).toObject();
    QCOMPARE(call.value(QStringLiteral("method")).toString(), postMethod);
    QCOMPARE(call.value(QStringLiteral("userAgent")).toString(), QStringLiteral("Penloft"));
    QJsonArray params = call.value(QStringLiteral("params")).toArray();
    // Taken after the answer has come, so the clock may have moved on since the request was built.
    // Only year and month are compared by value; for the minute it is enough that it is a number.
    const QDateTime now = QDateTime::currentDateTime();
    if (server == kBlogger) {
        // The comparison covers order and type as well as content: the IDs have to arrive as
        // strings and the last parameter as a boolean.
        QCOMPARE(params, (QJsonArray{QStringLiteral("k3y"), QStringLiteral("b1"), QStringLiteral("ann"),
                                     QStringLiteral("pw"), QStringLiteral("Hello <b>world</b>"), true}));
    } else {
        QCOMPARE(params.size(), 1);
        const QJsonObject event = params.at(0).toObject();
        // QJsonObject::keys() returns the names sorted, so the expected list has to stay in
        // alphabetical order. Comparing the full list also shows that a new post sends no
        // "itemid".
        QCOMPARE(event.keys(),
                 (QStringList{QStringLiteral("day"), QStringLiteral("event"), QStringLiteral("hour"),
                              QStringLiteral("lineendings"), QStringLiteral("min"), QStringLiteral("mon"),
                              QStringLiteral("password"), QStringLiteral("subject"),
                              QStringLiteral("username"), QStringLiteral("year")}));
        QCOMPARE(event.value(QStringLiteral("subject")).toString(), QStringLiteral("Day one"));
        QCOMPARE(event.value(QStringLiteral("event")).toString(), QStringLiteral("Hello <b>world</b>"));
        QCOMPARE(event.value(QStringLiteral("lineendings")).toString(), QStringLiteral("mac"));
        QCOMPARE(event.value(QStringLiteral("username")).toString(), QStringLiteral("ann"));
        QCOMPARE(event.value(QStringLiteral("password")).toString(), QStringLiteral("pw"));
        // Local date and time as integers.
        QVERIFY(event.value(QStringLiteral("year")).isDouble());
        QCOMPARE(event.value(QStringLiteral("year")).toInt(), now.date().year());
        QCOMPARE(event.value(QStringLiteral("mon")).toInt(), now.date().month());
        // JSON has one type for numbers, so isDouble() is the test for an integer here too. A
        // minute sent as the string "5" would fail it.
        QVERIFY(event.value(QStringLiteral("min")).isDouble());
    }
    QVariantList archive = archiveOnDisk(*m_fixture, server);
    QCOMPARE(archive.size(), 1);
    QCOMPARE(archive.at(0).toMap().value(QStringLiteral("Post ID")).toString(), postID);
    QCOMPARE(archive.at(0).toMap().value(QStringLiteral("Journal")).toString(), QStringLiteral("My Journal"));

    // The same post edited from the drawer.
    control->openPostsDrawer();
    // editPost() works on the selected row, so the selection has to come first. Row 0 is the
    // record of the post just sent, the only one in this archive.
    control->blogArchiveTable()->selectRow(0);
    control->editPost();
    QVERIFY(control->edited());
    QCOMPARE(control->blogTextView()->toPlainText(), QStringLiteral("Hello <b>world</b>"));
    control->blogTextView()->setPlainText(QStringLiteral("Changed"));
    control->sendBlog();
    QTRY_VERIFY_WITH_TIMEOUT(!control->isPosting(), kWait);
    QCOMPARE(titles(alerts), QStringList());
    // Reading the calls does not clear them: index 0 is still the new post and index 1 is the
    // edit.
    calls = python.calls();
    QCOMPARE(calls.size(), 2);
    call = calls.at(1).toObject();
    QCOMPARE(call.value(QStringLiteral("method")).toString(), editMethod);
    params = call.value(QStringLiteral("params")).toArray();
    if (server == kBlogger) {
        // The edit names the post where the new post named the blog: the second parameter was "b1"
        // and is now "4711", the ID taken from the archive record.
        QCOMPARE(params, (QJsonArray{QStringLiteral("k3y"), QStringLiteral("4711"), QStringLiteral("ann"),
                                     QStringLiteral("pw"), QStringLiteral("Changed"), true}));
    } else {
        const QJsonObject event = params.at(0).toObject();
        // QJsonValue::toString() gives an empty string for a number, so this line also requires
        // the ID to be sent as a string.
        QCOMPARE(event.value(QStringLiteral("itemid")).toString(), QStringLiteral("1234"));
        QCOMPARE(event.value(QStringLiteral("event")).toString(), QStringLiteral("Changed"));
        QCOMPARE(event.value(QStringLiteral("subject")).toString(), QStringLiteral("Day one"));
    }
    QVERIFY(!control->edited());
    archive = archiveOnDisk(*m_fixture, server);
    // An edit replaces its record instead of adding one, so the size stays 1 while the text
    // changes and "edited" becomes true.
    QCOMPARE(archive.size(), 1);
    QCOMPARE(archive.at(0).toMap().value(QStringLiteral("Text")).toString(), QStringLiteral("Changed"));
    QCOMPARE(archive.at(0).toMap().value(QStringLiteral("edited")).toBool(), true);
}

void TestTWBlogControl::answersRecordTheServicesPostID_data()
{
    // Each row pairs one form of a successful answer with the ID that has to be stored for it.
    // itemidFirst matters only where Python answers; it changes the order of the members in the
    // struct.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("compactAnswer"); // empty: Python's own answer, line breaks and all
    QTest::addColumn<bool>("itemidFirst");
    QTest::addColumn<QString>("postID");
    QTest::newRow("Blogger, compact") << kBlogger << QByteArray("<string>90210</string>") << false << "90210";
    QTest::newRow("Blogger, with line breaks") << kBlogger << QByteArray() << false << "4711";
    QTest::newRow("anum, then itemid") << kLiveJournal << QByteArray() << false << "1234";
    // Together with the row above this fixes that the ID is picked by its member name: whether
    // "itemid" comes first or second, 1234 has to be recorded and not the value of "anum".
    QTest::newRow("itemid, then anum") << kLiveJournal << QByteArray() << true << "1234";
    // <i4> is XML-RPC's other spelling of <int>, and this answer has no white space between its
    // tags. The ID must be 55, not the 9 of the member that follows.
    QTest::newRow("LiveJournal, compact, i4")
        << kLiveJournal
        << QByteArray(
               "<struct><member><name>itemid</name><value><i4>55</i4></value></member><member><name>anum"
               "</name><value><int>9</int></value></member></struct>")
        << false << "55";
}

void TestTWBlogControl::answersRecordTheServicesPostID()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, compactAnswer);
    QFETCH(bool, itemidFirst);
    QFETCH(QString, postID);
    BlogTest::PythonBlogServer python;
    TestHttp::Server http;
    QUrl url;
    // A row with a scripted answer goes to the TestHttp server, the others to Python. configure()
    // has to come after the handle is created, because the constructor sets itemidFirst back to
    // false.
    if (compactAnswer.isEmpty()) {
        QVERIFY(python.isRunning());
        python.configure({{QStringLiteral("itemidFirst"), itemidFirst}});
        url = python.url();
    } else {
        // The row supplies only the inner value; the envelope around it is added here in one
        // piece, again without line breaks, so "<string>90210</string>" becomes a complete
        // response.
        http.route("/RPC2", "<methodResponse><params><param><value>" + compactAnswer +
                                "</value></param></params></methodResponse>");
        url = http.url(QStringLiteral("/RPC2"));
    }
    useAccount(server, url);
    PlKeychain::add(server, QStringLiteral("ann"), QStringLiteral("pw"));
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    send(control, QStringLiteral("A post"));
    QCOMPARE(titles(alerts), QStringList());
    const QVariantList archive = archiveOnDisk(*m_fixture, server);
    QCOMPARE(archive.size(), 1);
    QCOMPARE(archive.at(0).toMap().value(QStringLiteral("Post ID")).toString(), postID);
    QCOMPARE(control->blogArchiveTable()->rowCount(), 1);
}

void TestTWBlogControl::failuresAreReportedAndKeepTheText_data()
{
    // `kind` selects the branch that sets up the failure in the test function. A kind not named
    // there ends up in its last branch and gets the ftp address, so a new kind needs a branch of
    // its own. `message` is looked for inside the alert's text and may be just a part of it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("fault") << "fault"
                           << "Fault: Bad password"
                           << "A fault occurred while posting. Please check your settings and try again.";
    QTest::newRow("web page")
        << "page"
        << "Posting Failed"
        << "There may be a problem with your URL setting. Please consult the TarnwickSoft "
           "website for information";
    QTest::newRow("connection refused")
        << "refused"
        << "Posting Failed"
        << "Could not send your post. Please check your connection and try again.";
    QTest::newRow("stalled server") << "stalled"
                                    << "Posting Failed"
                                    << "Error description: The server did not answer in time.";
    QTest::newRow("unknown server name") << "unknown host"
                                         << "Posting Failed"
                                         << "Could not send your post.";
    // A whole answer with a post ID, but larger than an answer may be.
    const QString tooLarge =
        QStringLiteral("Error description: ") + PlNetworkAccess::tooLargeDescription(64 * 1024);
    // The text in tooLarge is made from 64 * 1024, the same number that the test function passes
    // to setLimits(). If one is changed, the other has to follow or the messages no longer match.
    QTest::newRow("oversized answer") << "oversized"
                                      << "Posting Failed" << tooLarge;
    QTest::newRow("endless answer") << "endless"
                                    << "Posting Failed" << tooLarge;
    QTest::newRow("trickle") << "trickle"
                             << "Posting Failed"
                             << QStringLiteral("Error description: ") + PlNetworkAccess::tooSlowDescription();
    QTest::newRow("stalled after the headers") << "stalled after the headers"
                                               << "Posting Failed"
                                               << "Error description: The server did not answer in time.";
    QTest::newRow("not a web address")
        << "ftp"
        << "Connection failed."
        << "Please try again. Submit a bug report to TarnwickSoft if problem persists.";
}

// Brings about one kind of failure and then expects the same end for each of them: one sheet with
// the row's title and message, the text and subject still in the form, no progress display and no
// archive record. Losing the text here would cost the user the post.
void TestTWBlogControl::failuresAreReportedAndKeepTheText()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, message);
    BlogTest::PythonBlogServer python;
    TestHttp::Server http;
    QString password = QStringLiteral("pw");
    QUrl url = http.url(QStringLiteral("/RPC2"));
    if (kind == QLatin1String("fault")) {
        QVERIFY(python.isRunning());
        url = python.url();
        password = QStringLiteral("wrong");
    } else if (kind == QLatin1String("page")) {
        http.route("/RPC2", QByteArray("<html><body><h1>Welcome to my blog</h1></body></html>"), "text/html");
    } else if (kind == QLatin1String("refused")) {
        // Listening on port 0 lets the system choose a free port. Once the probe is closed nothing
        // listens on that port, so a connection to it is refused at once, without a fixed number
        // that another program might be using.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        url.setPort(probe.serverPort());
        probe.close();
    } else if (kind == QLatin1String("stalled")) {
        TestHttp::Response stall;
        stall.stall = true;
        http.route("/RPC2", stall);
        // Shortens the wait for a server that does not answer from the usual 60000 ms to 300 ms.
        // cleanup() puts it back.
        PlNetworkAccess::setTimeoutMs(300);
    } else if (kind == QLatin1String("unknown host")) {
        // The ending .invalid is reserved for names that must not exist, so the lookup fails
        // whatever network the test runs in.
        url = QUrl(QStringLiteral("http://blog.example.invalid/RPC2"));
    } else if (kind == QLatin1String("oversized") || kind == QLatin1String("endless") ||
               kind == QLatin1String("trickle") || kind == QLatin1String("stalled after the headers")) {
        // Only the trickle row gets the short deadline of 300 ms for the whole answer. The others
        // keep 60000 ms, so that the size limit or the time-out ends them and the expected message
        // is the right one.
        PlNetworkAccess::setLimits(PlNetworkAccess::Answer::XmlRpc,
                                   {64 * 1024, kind == QLatin1String("trickle") ? 300 : 60000});
        // The answer is valid XML-RPC and has its post ID near the start, followed by 1024 * 1024
        // = 1048576 bytes of filler against a limit of 65536. Code that took the ID from the
        // beginning and ignored the rest would report success, so the row shows that the whole
        // answer is rejected.
        TestHttp::Response response{
            200,
            "OK",
            {{"Content-Type", "text/xml"}},
            "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member><name>itemid</name>"
            "<value><int>1234</int></value></member><member><name>url</name><value><string>" +
                QByteArray(1024 * 1024, 'u') +
                "</string></value></member></struct></value></param></params>"
                "</methodResponse>"};
        const QByteArray small =
            "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct><member>"
            "<name>itemid</name><value><int>1234</int></value></member></struct></value>"
            "</param></params></methodResponse>";
        if (kind == QLatin1String("endless")) {
            response.endless = true;
        } else if (kind == QLatin1String("trickle")) {
            // Within the size limit: only the deadline ends it.
            response.body = small;
            response.trickleMs = 20;
        } else if (kind == QLatin1String("stalled after the headers")) {
            response.body = small;
            response.stallAfter = 100;
        }
        // The deadline for the whole answer stays at 60000 ms in this row, so the time-out of 300
        // ms is what has to end the wait, and the alert must carry the time-out's message and not
        // the one for an answer that is too slow.
        if (kind == QLatin1String("stalled after the headers"))
            PlNetworkAccess::setTimeoutMs(300);
        http.route("/RPC2", response);
    } else {
        url = QUrl(QStringLiteral("ftp://example.org/RPC2"));
    }
    useAccount(kLiveJournal, url);
    PlKeychain::add(kLiveJournal, QStringLiteral("ann"), password);
    PlAlertResponder alerts;
    // One button is queued because one alert is expected; it answers the sheet so that the test
    // does not hang on it.
    alerts.queueButton(QStringLiteral("OK"));
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    send(control, QStringLiteral("Keep me"));
    // Posting can be over before the sheet is up, so the alert is waited for separately.
    // alerts.last() may be used only after this line.
    QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), 1, kWait);
    QCOMPARE(alerts.last().title, title);
    QVERIFY2(alerts.last().message.contains(message), qPrintable(alerts.last().message));
    QVERIFY(alerts.last().sheet);
    QCOMPARE(control->blogTextView()->toPlainText(), QStringLiteral("Keep me"));
    QCOMPARE(control->lj_subjectField()->text(), QStringLiteral("Subject"));
    QVERIFY(control->sendingText()->text().isEmpty());
    QVERIFY(control->spinner()->isHidden());
    // The record in memory and the file are checked apart: a failed post must neither appear in
    // the list nor create an archive file.
    QVERIFY(control->blogArchive().isEmpty());
    QVERIFY(!QFileInfo::exists(archiveFile(*m_fixture, kLiveJournal)));
}

void TestTWBlogControl::incompleteSettingsSendNothing_data()
{
    // In each row one detail that its server requires is empty. A column that the row's server
    // does not use, such as the subject for Blogger, is simply left blank.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("blogID");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("subject");
    QTest::newRow("Blogger without a blog ID") << kBlogger << ""
                                               << "pw"
                                               << "";
    QTest::newRow("Blogger without a password") << kBlogger << "b1"
                                                << ""
                                                << "";
    QTest::newRow("LiveJournal without a subject") << kLiveJournal << ""
                                                   << "pw"
                                                   << "";
    QTest::newRow("LiveJournal without a password") << kLiveJournal << ""
                                                    << ""
                                                    << "Subject";
}

void TestTWBlogControl::incompleteSettingsSendNothing()
{
    QFETCH(QString, server);
    QFETCH(QString, blogID);
    QFETCH(QString, password);
    QFETCH(QString, subject);
    BlogTest::PythonBlogServer python;
    QVERIFY(python.isRunning());
    useAccount(server, python.url());
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    control->blogTextView()->setPlainText(QStringLiteral("Text"));
    // The fields are set after the window has opened because opening fills them from the account:
    // without this line the blog ID would be "b1" again. Both forms are written to whatever the
    // server.
    control->bl_blogIDCombo()->setCurrentText(blogID);
    passwordField(control)->setText(password);
    control->lj_subjectField()->setText(subject);
    control->sendBlog();
    // Compared without waiting: the form is checked inside sendBlog(), before a request is
    // started. The service's empty list of calls below confirms that nothing was sent.
    QCOMPARE(titles(alerts), QStringList{QStringLiteral("Settings Incomplete")});
    QCOMPARE(alerts.last().message, QStringLiteral("You have not completed all the required details."));
    QVERIFY(!control->isPosting());
    QCOMPARE(python.calls().size(), 0);
}

void TestTWBlogControl::passwordComesFromTheKeychainElseTheSettings_data()
{
    // `shown` is the password the form must display and `settingsKeepIt` tells whether the plain
    // copy may stay in the settings. It may do so in one case only, when the keychain cannot take
    // it over, since dropping it then would lose the password.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("inKeychain");
    QTest::addColumn<QString>("inSettings");
    QTest::addColumn<bool>("keychainAvailable");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("settingsKeepIt");
    QTest::newRow("keychain") << kBlogger << "kc-pass"
                              << "" << true << "kc-pass" << false;
    QTest::newRow("settings, moved into the keychain") << kLiveJournal << ""
                                                       << "old-pass" << true << "old-pass" << false;
    QTest::newRow("keychain first, the settings' copy dropped") << kBlogger << "kc-pass"
                                                                << "old-pass" << true << "kc-pass" << false;
    QTest::newRow("keychain unavailable: the settings keep it") << kLiveJournal << ""
                                                                << "old-pass" << false << "old-pass" << true;
}

// Opening the window is the whole action: that alone has to find the password, move an old copy
// from the settings into the keychain and remove it from the settings.
void TestTWBlogControl::passwordComesFromTheKeychainElseTheSettings()
{
    QFETCH(QString, server);
    QFETCH(QString, inKeychain);
    QFETCH(QString, inSettings);
    QFETCH(bool, keychainAvailable);
    QFETCH(QString, shown);
    QFETCH(bool, settingsKeepIt);
    QVariantMap more;
    if (!inSettings.isEmpty())
        more.insert(QStringLiteral("Password"), inSettings);
    useAccount(server, QUrl(QStringLiteral("https://blog.example.org/RPC2")), QStringLiteral("ann"), more);
    if (!inKeychain.isEmpty())
        PlKeychain::add(server, QStringLiteral("ann"), inKeychain);
    // Switched only after the keychain has been filled, so that the stored item is in place, and
    // before the window opens, since that is when the password is looked up.
    m_fixture->keychain()->setAvailable(keychainAvailable);
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    // QVERIFY on a comparison prints just the expression when it fails, whereas QCOMPARE would
    // print both passwords into the test log.
    QVERIFY(passwordField(control)->text() == shown);
    QCOMPARE(storedAccount(server).contains(QStringLiteral("Password")), settingsKeepIt);
    // The keychain is made available again just to look into it. In the row where it was
    // unavailable nothing may be found, which shows that the password was left in the settings and
    // not half moved.
    m_fixture->keychain()->setAvailable(true);
    const PlKeychainItem item = PlKeychain::find(server, QStringLiteral("ann"));
    QVERIFY(item.found() == keychainAvailable);
    if (keychainAvailable)
        QVERIFY(item.password == shown);
    QCOMPARE(alerts.unexpectedAlerts().size(), 0);
}

// Covers both ways a password could reach the log: a post that succeeds with the stored one and a
// post that is refused with a wrong one. It also checks that the stored password is neither in the
// archive file nor any longer in the settings.
void TestTWBlogControl::postingLogsNoPassword()
{
    BlogTest::PythonBlogServer python;
    QVERIFY(python.isRunning());
    const QString password = QStringLiteral("s3cret-Pa55");
    useAccount(kBlogger, python.url(), QStringLiteral("ann"), {{QStringLiteral("Password"), password}});
    // Started before the window opens, so that lines logged while the password is moved from the
    // settings into the keychain are captured too.
    PlLog::Capture log;
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    send(control, QStringLiteral("First"));
    passwordField(control)->setText(QStringLiteral("wrong"));
    send(control, QStringLiteral("Second"));
    QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), 1, kWait);
    // The failure message is a fixed text and leaves out the offending line, which would repeat
    // the password in the test's output.
    for (const QString& line : log.lines())
        QVERIFY2(!line.contains(password) && !line.contains(QStringLiteral("wrong")),
                 "a password was logged");
    QVERIFY(!QString::fromUtf8(EditorTest::fileBytes(archiveFile(*m_fixture, kBlogger))).contains(password));
    QVERIFY(!storedAccount(kBlogger).contains(QStringLiteral("Password")));
}

void TestTWBlogControl::subjectTypingStopsAtTheLimit()
{
    useAccount(kLiveJournal, QUrl(QStringLiteral("https://blog.example.org/RPC2")));
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    QLineEdit* subject = control->lj_subjectField();
    // Starts just below the limit: with 253 characters in place, typing three more would make 256,
    // and the field has to stop at maximumSubjectLength.
    subject->setText(QString(253, QLatin1Char('s')));
    subject->setFocus();
    // Puts the cursor at the end and drops a selection. If the text were selected, the first key
    // would replace all of it and the limit would not be reached.
    subject->end(false);
    QTest::keyClicks(subject, QStringLiteral("xyz"));
    QCOMPARE(subject->text().size(), TWBlogControl::maximumSubjectLength);
    // A longer subject that came from a session title is kept whole, and may still be shortened.
    subject->setText(QString(300, QLatin1Char('t')));
    QCOMPARE(subject->text().size(), 300);
    // At 299 characters the subject is still over the limit, yet the deletion has to go through.
    // The limit may therefore bar typing that lengthens the text, but not each change that leaves
    // it too long.
    QTest::keyClick(subject, Qt::Key_Backspace);
    QCOMPARE(subject->text().size(), 299);
}

// Closes the window in the middle of a send and expects the controller to be deleted, the journal
// to forget it and no alert to appear for the abandoned request.
void TestTWBlogControl::closingTheWindowFreesTheController()
{
    TestHttp::Server http;
    TestHttp::Response stall;
    stall.stall = true;
    http.route("/RPC2", stall);
    useAccount(kLiveJournal, http.url(QStringLiteral("/RPC2")));
    PlKeychain::add(kLiveJournal, QStringLiteral("ann"), QStringLiteral("pw"));
    PlAlertResponder alerts;
    // A QPointer turns null when the object is deleted, so the end of the controller can be
    // watched without touching freed memory.
    QPointer<TWBlogControl> control = viewBlogs(*m_fixture);
    QVERIFY(control);
    control->blogTextView()->setPlainText(QStringLiteral("text"));
    control->lj_subjectField()->setText(QStringLiteral("s"));
    control->sendBlog();
    // Waits until the server has the request. Closing earlier might end the window before the post
    // was on its way, and the case would not be tested.
    QTRY_COMPARE_WITH_TIMEOUT(http.requests().size(), 1, kWait);
    control->window()->close();
    // The deletion need not happen inside close(), so the event loop is given time to carry it
    // out.
    QTRY_VERIFY(!control);
    QCOMPARE(m_fixture->twJournal()->blogControl(), nullptr);
    // The next command builds a new window.
    QVERIFY(viewBlogs(*m_fixture));
    QCOMPARE(alerts.count(), 0);
}

// ---- The blog commands

void TestTWBlogControl::blogCommandsNeedAnAccount_data()
{
    // An invalid QVariant stands for settings that were never stored. The other rows each leave
    // out one necessary part: the second has an account but no "Server" to point to it, the third
    // names the server but has no "Username".
    QTest::addColumn<QVariant>("settings");
    QTest::newRow("no settings") << QVariant();
    QTest::newRow("no server") << QVariant(
        QVariantMap{{kBlogger, QVariantMap{{QStringLiteral("Username"), 1}}}});
    QTest::newRow("no user name") << QVariant(
        QVariantMap{{QStringLiteral("Server"), kBlogger},
                    {kBlogger, QVariantMap{{QStringLiteral("URL"), QStringLiteral("https://x/")}}}});
}

void TestTWBlogControl::blogCommandsNeedAnAccount()
{
    QFETCH(QVariant, settings);
    if (settings.isValid())
        defaults().setObject(settings, TWAppDefaultsKeys::blogSettings);
    const auto entry = m_fixture->makeEntry(QDate(2024, 5, 1), {QStringLiteral("text")});
    m_fixture->select(entry);
    PlAlertResponder alerts;
    // Two commands follow and each shows its own alert, so two buttons are queued.
    alerts.queueButton(QStringLiteral("OK"));
    alerts.queueButton(QStringLiteral("OK"));
    m_fixture->twJournal()->blogEntry(nullptr);
    m_fixture->twJournal()->viewBlogs(nullptr);
    QCOMPARE(titles(alerts), (QStringList{QStringLiteral("Incomplete Blogging Details"),
                                          QStringLiteral("Incomplete Blogging Details")}));
    // Neither command may leave a controller behind when the settings are incomplete.
    QCOMPARE(m_fixture->twJournal()->blogControl(), nullptr);
}

void TestTWBlogControl::viewingPostsOpensTheDrawerExceptForTheDataAPI_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("drawer");
    QTest::newRow("Blogger") << kBlogger << true;
    QTest::newRow("LiveJournal") << kLiveJournal << true;
    QTest::newRow("Blogger (New)") << kBloggerData << false;
}

// The data API shows its posts in a table of the window itself and so has no use for the drawer.
// The toolbar holds the same items for each server; only whether "ShowPosts" is enabled differs.
void TestTWBlogControl::viewingPostsOpensTheDrawerExceptForTheDataAPI()
{
    QFETCH(QString, server);
    QFETCH(bool, drawer);
    useAccount(server, QUrl(QStringLiteral("https://blog.example.org/RPC2")));
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    QVERIFY(control->window()->isVisible());
    QCOMPARE(control->sendingText()->text(), QStringLiteral(" "));
    // The drawer may not exist at all, so the pointer is tested before its state. No drawer and a
    // closed drawer count as the same here.
    QCOMPARE(control->blogDrawer() && control->blogDrawer()->state() == PlDrawer::State::Open, drawer);
    QCOMPARE(
        control->toolbar()->itemIdentifiers(),
        (QStringList{QStringLiteral("SendPost"), PlToolbar::flexibleSpaceItemIdentifier,
                     QStringLiteral("NewPost"), QStringLiteral("EditPost"), QStringLiteral("ShowPosts")}));
    QCOMPARE(control->toolbar()->itemWithIdentifier(QStringLiteral("ShowPosts"))->isEnabled(), drawer);
}

void TestTWBlogControl::htmlForAPost_data()
{
    QTest::addColumn<bool>("placeholders");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // These parts belong to a complete HTML page or to styled text. A post is pasted into someone
    // else's page, so the converted text has to be a fragment without them.
    const QStringList document{
        QStringLiteral("<html"),     QStringLiteral("<head"), QStringLiteral("<body"),
        QStringLiteral("<style"),    QStringLiteral("<span"), QStringLiteral("<div"),
        QStringLiteral("<!DOCTYPE"), QStringLiteral("<meta"), QStringLiteral("<title")};
    QTest::newRow("text") << false << false << QStringList{QStringLiteral("<p>a &lt; b <b>bold</b></p>")}
                          << document;
    QTest::newRow("picture left out") << false << true << QStringList{QStringLiteral("<p>a &lt; b")}
                                      << (document + QStringList{QStringLiteral("<img")});
    QTest::newRow("picture kept, local prefix dropped")
        << true << true << QStringList{QStringLiteral("<img src=\"pic.png\"")}
        << (document + QStringList{QStringLiteral("file:")});
}

// Calls the conversion directly, without a window. The text is "a < b " in red Serif followed by
// "bold" in bold: the < must be escaped and the bold kept as <b>, while colour and font must
// vanish instead of becoming a <span> with a style.
void TestTWBlogControl::htmlForAPost()
{
    QFETCH(bool, placeholders);
    QFETCH(bool, picture);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    defaults().setBool(placeholders, TWAppDefaultsKeys::blogAutotagImagePlaceholders);
    PlCharAttributes styled;
    styled.foreground = Qt::red;
    styled.family = QStringLiteral("Serif");
    PlAttributedString text(QStringLiteral("a < b "), styled);
    PlCharAttributes bold;
    bold.bold = true;
    text.append(QStringLiteral("bold"), bold);
    // The picture comes last, so the text before it is the same in each row. Whether it becomes an
    // <img> or is dropped depends on the placeholder setting stored above.
    if (picture) {
        auto attachment = std::make_shared<PlTextAttachment>();
        attachment->fileName = QStringLiteral("pic.png");
        attachment->contents = QByteArray("png");
        text.appendAttachment(attachment);
    }
    const QString html = m_fixture->twJournal()->htmlConvertText(text);
    for (const QString& part : present)
        QVERIFY2(html.contains(part), qPrintable(html));
    for (const QString& part : absent)
        QVERIFY2(!html.contains(part, Qt::CaseInsensitive), qPrintable(html));
}

// ---- Text and preview

void TestTWBlogControl::markupIsColoured_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("coloured");
    // The end is not included: range(0, 3) is 0, 1, 2. For "<p>Hi</p>" that covers the opening
    // tag, and range(5, 9) covers the closing one.
    const auto range = [](int from, int to) {
        QList<int> positions;
        for (int i = from; i < to; ++i)
            positions.append(i);
        return positions;
    };
    QTest::newRow("opening and closing tag") << "<p>Hi</p>" << (range(0, 3) + range(5, 9));
    QTest::newRow("no markup") << "plain > text" << QList<int>();
    QTest::newRow("unclosed to the end") << "a <b c" << range(2, 6);
    // The paragraphs are "x <a" at 0 to 3 and "href>y" from 5. Position 4 is the break and is not
    // coloured, so the tag covers 2, 3 and then 5 to 9.
    QTest::newRow("a tag across paragraphs") << "x <a\nhref>y" << (range(2, 4) + range(5, 10));
    // The empty paragraph in the middle has nothing to colour but must pass on that a tag is still
    // open: "<b" is 0 and 1, the two breaks are 2 and 3, and "more" is 4 to 7.
    QTest::newRow("unclosed across paragraphs") << "<b\n\nmore" << (range(0, 2) + range(4, 8));
    // The first > closes the tag, however many < came before it. It stands at position 5, so 0 to
    // 5 are coloured and " c>" stays plain.
    QTest::newRow("a second < inside a tag") << "<a <b> c>" << range(0, 6);
}

void TestTWBlogControl::markupIsColoured()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, coloured);
    useAccount(kLiveJournal, QUrl(QStringLiteral("https://blog.example.org/RPC2")));
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    control->blogTextView()->setPlainText(text);
    QCOMPARE(colouredCharacters(control->blogTextView()), coloured);
    // The colour is the view's: the text itself stays plain.
    QVERIFY(!control->blogTextView()->toHtml().contains(QStringLiteral("#ff8000")));
}

void TestTWBlogControl::previewSource_data()
{
    using Kind = TWBlogServices::Kind;
    // The rows show the rule in two parts. For a new post the preview renders the HTML when
    // autotagging is on and the label says that the post came from an entry; a blank "New Post"
    // does not qualify. For an edited post the autotag setting is ignored: the record's own
    // "tagged" decides, and the data API renders regardless. The kind travels as an int so that
    // the enum need not be known to Qt's meta-type system.
    QTest::addColumn<bool>("autotag");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("tagged");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("source");
    QTest::newRow("tagged entry") << true << false << "New Post from \"J\"" << false << int(Kind::Blogger)
                                  << true;
    QTest::newRow("blank post") << true << false << "New Post" << false << int(Kind::Blogger) << false;
    QTest::newRow("untagged entry") << false << false << "New Post from \"J\"" << false
                                    << int(Kind::LiveJournal) << false;
    QTest::newRow("edited, tagged record")
        << false << true << "This post..." << true << int(Kind::LiveJournal) << true;
    QTest::newRow("edited, untagged record")
        << true << true << "This post..." << false << int(Kind::Blogger) << false;
    QTest::newRow("edited on the data API") << false << true << "" << false << int(Kind::BloggerData) << true;
}

void TestTWBlogControl::previewSource()
{
    QFETCH(bool, autotag);
    QFETCH(bool, edited);
    QFETCH(QString, label);
    QFETCH(bool, tagged);
    QFETCH(int, kind);
    QFETCH(bool, source);
    QCOMPARE(
        TWBlogControl::previewShowsPostSource(autotag, edited, label, tagged, TWBlogServices::Kind(kind)),
        source);
}

void TestTWBlogControl::previewShowsSourceOrFormatting()
{
    useAccount(kLiveJournal, QUrl(QStringLiteral("https://blog.example.org/RPC2")));
    // Has to be set before blogEntry(), because the entry is converted to HTML when it is put into
    // the window.
    defaults().setBool(true, TWAppDefaultsKeys::blogAutotagPosts);
    const auto entry = m_fixture->makeEntry(QDate(2024, 5, 1), {QStringLiteral("Hello world")});
    m_fixture->select(entry);
    PlAlertResponder alerts;
    m_fixture->twJournal()->blogEntry(nullptr);
    TWBlogControl* control = m_fixture->twJournal()->blogControl();
    QVERIFY(control);
    // The entry went in as HTML, and the preview shows that HTML rendered.
    QVERIFY(control->blogTextView()->toPlainText().contains(QStringLiteral("<p>Hello world</p>")));
    QCOMPARE(control->webPreview()->toPlainText().trimmed(), QStringLiteral("Hello world"));
    // A blank post shows its text as written, markup and all.
    control->newPost();
    // The label is one of the inputs to the choice of preview: "New Post" without a journal name
    // means hand-written text, so the tags have to be shown and not rendered.
    QCOMPARE(control->sendingText()->text(), QStringLiteral("New Post"));
    control->blogTextView()->setPlainText(QStringLiteral("<b>x</b>"));
    QCOMPARE(control->webPreview()->toPlainText().trimmed(), QStringLiteral("<b>x</b>"));
}

// ---- The archive

void TestTWBlogControl::archiveIsTrimmedOnLoadAndAfterAPost_data()
{
    // `loaded` is the number of rows after opening, `after` the number once one more post has been
    // sent. With limit 20 and 25 old records, opening cuts the list to 20; the new post makes 21
    // and the archive is cut to 20 again. With "All" on, the same limit has no effect and 20
    // becomes 21.
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("limit"); // 0: not set
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("after");
    QTest::newRow("limit 20 at 20") << false << 20 << 20 << 20 << 20;
    QTest::newRow("\"All\" on") << true << 20 << 20 << 20 << 21;
    QTest::newRow("no limit") << false << 0 << 25 << 25 << 26;
    QTest::newRow("limit 20 at 25: trimmed on load") << false << 20 << 25 << 20 << 20;
}

// Seeds the archive with numbered records, opens the window, sends one post and checks from both
// ends of the file which records stayed: the new one in front, the oldest dropped at the back.
void TestTWBlogControl::archiveIsTrimmedOnLoadAndAfterAPost()
{
    QFETCH(bool, all);
    QFETCH(int, limit);
    QFETCH(int, before);
    QFETCH(int, loaded);
    QFETCH(int, after);
    BlogTest::PythonBlogServer python;
    QVERIFY(python.isRunning());
    useAccount(kLiveJournal, python.url());
    PlKeychain::add(kLiveJournal, QStringLiteral("ann"), QStringLiteral("pw"));
    defaults().setBool(all, TWAppDefaultsKeys::blogArchiveAll);
    if (limit > 0)
        defaults().setInteger(limit, TWAppDefaultsKeys::blogArchiveLimit);
    QVariantList records;
    for (int i = 0; i < before; ++i)
        records.append(oldRecord(QStringLiteral("old%1").arg(i)));
    writeArchive(*m_fixture, kLiveJournal, records);
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    QCOMPARE(control->blogArchiveTable()->rowCount(), loaded);
    send(control, QStringLiteral("Newest"));
    const QVariantList archive = archiveOnDisk(*m_fixture, kLiveJournal);
    QCOMPARE(archive.size(), after);
    QCOMPARE(archive.first().toMap().value(QStringLiteral("Post ID")).toString(), QStringLiteral("1234"));
    // The new post takes the first place and the old ones follow from old0, so the last of `after`
    // records is old(after - 2). With 20 records that is old18, which means old19 was dropped;
    // with 26 it is old24 and none was lost.
    QCOMPARE(archive.last().toMap().value(QStringLiteral("Post ID")).toString(),
             QStringLiteral("old%1").arg(after - 2));
    QCOMPARE(control->blogArchiveTable()->rowCount(), after);
}

// Fixes how the two dates of a record move with each edit: "Date Posted" becomes the time of the
// latest edit and "First Posted" takes over the value that "Date Posted" had before. After the
// second edit "First Posted" is thus the time of the first edit and not that of the original post.
void TestTWBlogControl::twoEditsOfOnePost()
{
    BlogTest::PythonBlogServer python;
    QVERIFY(python.isRunning());
    useAccount(kLiveJournal, python.url());
    PlKeychain::add(kLiveJournal, QStringLiteral("ann"), QStringLiteral("pw"));
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    send(control, QStringLiteral("First text"));
    const QDateTime posted =
        control->blogArchive().at(0).toMap().value(QStringLiteral("Date Posted")).toDateTime();
    QDateTime firstEdit;
    for (const QString& text : {QStringLiteral("Second text"), QStringLiteral("Third text")}) {
        // Puts some milliseconds between the posts. Without the pause two of them could get the
        // same time and the strict comparisons below would fail.
        QTest::qWait(20);
        control->blogArchiveTable()->selectRow(0);
        control->editPost();
        QCOMPARE(control->sendingText()->text(), TWBlogControl::editLabelForRecord(control->blogRecord()));
        control->blogTextView()->setPlainText(text);
        control->sendBlog();
        QTRY_VERIFY_WITH_TIMEOUT(!control->isPosting(), kWait);
        // The records in memory keep the milliseconds that the file's dates leave out.
        const QVariantMap record = control->blogArchive().at(0).toMap();
        // firstEdit is invalid until the first pass has stored it, so this branch tells the first
        // edit from the second.
        if (!firstEdit.isValid()) {
            QCOMPARE(record.value(QStringLiteral("First Posted")).toDateTime(), posted);
            firstEdit = record.value(QStringLiteral("Date Posted")).toDateTime();
            QVERIFY(firstEdit > posted);
        } else {
            QCOMPARE(record.value(QStringLiteral("First Posted")).toDateTime(), firstEdit);
            QVERIFY(record.value(QStringLiteral("Date Posted")).toDateTime() > firstEdit);
        }
    }
    QCOMPARE(titles(alerts), QStringList());
    // An edited record shows the circular arrow and, loaded again, both dates.
    QVERIFY(!control->archiveValue(QStringLiteral("edited"), 0).value<QImage>().isNull());
    // The record has to be selected and opened again, because the label is made when a record is
    // loaded into the form; after sending it shows the result of the post.
    control->blogArchiveTable()->selectRow(0);
    control->editPost();
    QVERIFY(control->sendingText()->text().startsWith(QStringLiteral("First posted on ")));
    QVERIFY(control->sendingText()->text().contains(QStringLiteral(". Edited ")));
    QCOMPARE(control->editedText()->text().contains(QStringLiteral(" at ")), true);
}

void TestTWBlogControl::eachServerKeepsItsOwnArchive()
{
    BlogTest::PythonBlogServer python;
    QVERIFY(python.isRunning());
    PlAlertResponder alerts;
    for (const QString& server : {kBlogger, kLiveJournal}) {
        useAccount(server, python.url());
        PlKeychain::add(server, QStringLiteral("ann"), QStringLiteral("pw"));
        // Each server gets a new window, since the account is read when the window opens. The row
        // count of 0 on the second pass shows that Blogger's post did not get into LiveJournal's
        // list.
        TWBlogControl* control = viewBlogs(*m_fixture);
        QVERIFY(control);
        QCOMPARE(control->blogArchiveTable()->rowCount(), 0);
        send(control, server + QStringLiteral(" post"));
        control->window()->close();
        // The next round must not start until the old controller is gone, or viewBlogs() could
        // return the window that is still closing.
        QTRY_VERIFY(!m_fixture->twJournal()->blogControl());
    }
    QCOMPARE(archiveOnDisk(*m_fixture, kBlogger).at(0).toMap().value(QStringLiteral("Text")).toString(),
             QStringLiteral("Blogger post"));
    QCOMPARE(archiveOnDisk(*m_fixture, kLiveJournal).size(), 1);
    // Back on Blogger, the window lists Blogger's post only.
    useAccount(kBlogger, python.url());
    TWBlogControl* control = viewBlogs(*m_fixture);
    // Column 2 of the archive table holds the text of the post.
    QCOMPARE(column(control->blogArchiveTable(), 2), QStringList{QStringLiteral("Blogger post")});
    QCOMPARE(titles(alerts), QStringList());
}

// The post has reached the service by the time writing the archive fails, so the record must stay
// in the window's list although the file cannot be written: it is the only trace of the post's ID.
void TestTWBlogControl::failedArchiveWriteShowsTheSheetAndKeepsTheRecord()
{
    BlogTest::PythonBlogServer python;
    QVERIFY(python.isRunning());
    useAccount(kLiveJournal, python.url());
    PlKeychain::add(kLiveJournal, QStringLiteral("ann"), QStringLiteral("pw"));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    // A folder stands where the file must go.
    QVERIFY(QDir().mkpath(archiveFile(*m_fixture, kLiveJournal)));
    // The folder was made after the window had opened, so loading went normally and only the
    // writing meets the obstacle. A file cannot be written under the name of an existing folder.
    send(control, QStringLiteral("Kept in memory"));
    QTRY_COMPARE_WITH_TIMEOUT(titles(alerts), QStringList{QStringLiteral("Could not archive blog record")},
                              kWait);
    QVERIFY(alerts.last().sheet);
    QCOMPARE(alerts.last().message,
             QStringLiteral("The record of this post could not be written to the archive file."));
    QCOMPARE(control->blogArchive().size(), 1);
    QCOMPARE(control->blogArchive().at(0).toMap().value(QStringLiteral("Text")).toString(),
             QStringLiteral("Kept in memory"));
}

void TestTWBlogControl::unreadableArchiveIsKeptAside()
{
    BlogTest::PythonBlogServer python;
    QVERIFY(python.isRunning());
    useAccount(kLiveJournal, python.url());
    PlKeychain::add(kLiveJournal, QStringLiteral("ann"), QStringLiteral("pw"));
    // A property list that breaks off inside its first record, as after an interrupted write.
    const QByteArray damaged("<?xml version=\"1.0\"?><plist><dict><key>rootObject</key><array><dict>");
    QFile file(archiveFile(*m_fixture, kLiveJournal));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    PlLog::Capture log;
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    QCOMPARE(control->blogArchiveTable()->rowCount(), 0);
    // Sending writes the archive anew under the usual name. The damaged file must have been moved
    // out of the way by then, or the new one would overwrite what could still be rescued by hand.
    send(control, QStringLiteral("After the damage"));
    QCOMPARE(titles(alerts), QStringList());
    QCOMPARE(archiveOnDisk(*m_fixture, kLiveJournal).size(), 1);
    QCOMPARE(EditorTest::fileBytes(archiveFile(*m_fixture, kLiveJournal) + QStringLiteral(".unreadable")),
             damaged);
    QVERIFY(log.contains(QStringLiteral("could not be read")));
}

// An old archive may hold passwords inside its records. The record here belongs to bob while the
// account is ann's, so the test can tell whose password ends up in the form, in the keychain and
// under which user name.
void TestTWBlogControl::legacyPasswordLeavesTheArchive()
{
    QVariantMap record = oldRecord(QStringLiteral("77"));
    record.insert(QStringLiteral("Username"), QStringLiteral("bob"));
    record.insert(QStringLiteral("Password"), QStringLiteral("bobs-old-pass"));
    writeArchive(*m_fixture, kLiveJournal, {record, oldRecord(QStringLiteral("76"))});
    useAccount(kLiveJournal, QUrl(QStringLiteral("https://blog.example.org/RPC2")));
    PlKeychain::add(kLiveJournal, QStringLiteral("ann"), QStringLiteral("anns-pass"));
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    // Opening shows the account's own user and password; bob's take their place only when his
    // record is opened for editing.
    QVERIFY(control->lj_passwordField()->text() == QStringLiteral("anns-pass"));
    control->blogArchiveTable()->selectRow(0);
    control->editPost();
    QCOMPARE(control->lj_usernameField()->text(), QStringLiteral("bob"));
    QVERIFY(control->lj_passwordField()->text() == QStringLiteral("bobs-old-pass"));
    QVERIFY(PlKeychain::find(kLiveJournal, QStringLiteral("bob")).password ==
            QStringLiteral("bobs-old-pass"));
    // The password has to leave the file while both records stay in it, as the next line checks.
    QVERIFY(!EditorTest::fileBytes(archiveFile(*m_fixture, kLiveJournal)).contains("bobs-old-pass"));
    QCOMPARE(archiveOnDisk(*m_fixture, kLiveJournal).size(), 2);
    QCOMPARE(titles(alerts), QStringList());
}

void TestTWBlogControl::serverNameThatIsNotOnePathComponentKeepsNoArchive()
{
    BlogTest::PythonBlogServer python;
    QVERIFY(python.isRunning());
    // Put in front of "Archive.xml" this name would lead out of the journal's folder, to
    // "ElsewhereArchive.xml" next to it.
    const QString server = QStringLiteral("../Elsewhere");
    useAccount(server, python.url());
    PlKeychain::add(server, QStringLiteral("ann"), QStringLiteral("pw"));
    // The snapshot covers the folder above the journal's, so that a file written outside the
    // journal would be noticed too. Only the keys are compared later, since the contents of
    // existing files may change.
    const auto before = EditorTest::snapshot(QFileInfo(m_fixture->root()).absolutePath());
    PlLog::Capture log;
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    send(control, QStringLiteral("Posted all the same"));
    QCOMPARE(control->sendingText()->text(), QStringLiteral("Post blogged successfully."));
    QCOMPARE(python.calls().size(), 1);
    QCOMPARE(EditorTest::snapshot(QFileInfo(m_fixture->root()).absolutePath()).keys(), before.keys());
    QVERIFY(log.contains(QStringLiteral("cannot name an archive file")));
}

void TestTWBlogControl::drawerWidth_data()
{
    // The window's width is known only once the window exists, so -1 stands for it in the table.
    // Zero and negative values are not usable widths and give 300.
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("width"); // -1: the window's width
    QTest::newRow("0 gives 300") << 0.0 << 300;
    QTest::newRow("negative gives 300") << -40.0 << 300;
    QTest::newRow("stored width") << 420.0 << 420;
    QTest::newRow("wider than the window") << 5000.0 << -1;
}

void TestTWBlogControl::drawerWidth()
{
    QFETCH(double, stored);
    QFETCH(int, width);
    useAccount(kLiveJournal, QUrl(QStringLiteral("https://blog.example.org/RPC2")));
    defaults().setDouble(stored, TWAppDefaultsKeys::blogDrawerWidth);
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    QVERIFY(control->blogDrawer());
    // The drawer's own share is taken out of the window's width here; the limit for the drawer is
    // the window without its drawers.
    const int windowWidth = PlDrawer::geometryWithoutDrawers(control->window()).width();
    QCOMPARE(control->blogDrawer()->contentSize().width(), width < 0 ? windowWidth : width);
    // Closing keeps the width for the next opening.
    control->openPostsDrawer();
    QCOMPARE(control->blogDrawer()->state(), PlDrawer::State::Closed);
    // What is kept is the width actually used, not the value read at the start: a stored 0 is 300
    // after closing, and 5000 has become the width of the window.
    QCOMPARE(defaults().doubleForKey(TWAppDefaultsKeys::blogDrawerWidth),
             double(control->blogDrawer()->contentSize().width()));
}

void TestTWBlogControl::listShowsLineBreaksAsBlanks()
{
    // The two kinds of line break are mixed on purpose: \r\n has to become one blank in the list,
    // not two. The preview keeps the breaks, and there both kinds read back as \n.
    QVariantMap record = oldRecord(QStringLiteral("1"), QStringLiteral("one\ntwo\r\nthree"));
    record.insert(QStringLiteral("Published"), false);
    writeArchive(*m_fixture, kBlogger, {record});
    useAccount(kBlogger, QUrl(QStringLiteral("https://blog.example.org/RPC2")));
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    QCOMPARE(column(control->blogArchiveTable(), 2), QStringList{QStringLiteral("one two three")});
    // Selecting the row is what fills the preview and the details that are checked next.
    control->blogArchiveTable()->selectRow(0);
    QCOMPARE(control->blogArchivePreview()->toPlainText(), QStringLiteral("one\ntwo\nthree"));
    QCOMPARE(control->fromJournalText()->text(), QStringLiteral("My Journal"));
    QCOMPARE(control->editedText()->text(), QStringLiteral("No"));
    // "Published" of a Blogger record is a yes or no.
    QCOMPARE(control->publishedText()->text(), QStringLiteral("No"));
}

// ---- The data API

namespace {

// Prefix of the link relations by which a blog's entry names the address of its posts and the
// address for new ones.
const QString kGData = QStringLiteral("http://schemas.google.com/g/2005#");

// Title and content are escaped because Atom carries HTML content as escaped text; id and links go
// in as they are, so links must already be XML. The arg() call with several strings replaces the
// places in one pass, so a "%2" inside a title would not be filled in by mistake.
QByteArray atomEntry(const QString& id, const QString& title, const QString& content, const QString& links)
{
    return QStringLiteral(
               "<entry><id>%1</id><title type=\"text\">%2</title><content type=\"html\">%3</content>%4"
               "</entry>")
        .arg(id, title.toHtmlEscaped(), content.toHtmlEscaped(), links)
        .toUtf8();
}

// Without `next` the feed has no link to a further page, which tells a reader that it is the last
// one. The address is put in unescaped, so it must not contain & or quotation marks.
QByteArray atomFeed(const QByteArray& entries, const QString& next = {})
{
    QByteArray feed = "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">";
    if (!next.isEmpty())
        feed += "<link rel=\"next\" href=\"" + next.toUtf8() + "\"/>";
    return feed + entries + "</feed>";
}

// Both links carry the same address: posts are read from it with GET and added to it with POST.
QString blogLinks(const QUrl& posts)
{
    return QStringLiteral("<link rel=\"%1feed\" href=\"%2\"/><link rel=\"%1post\" href=\"%2\"/>")
        .arg(kGData, posts.toString());
}

// A data API on a local https server: two blogs (the second on a second page), the first with two
// posts.
struct DataAPI
{
    // The request handlers keep a pointer to this object in order to ask the server for its
    // address, so a DataAPI must stay where it was created and not be copied or moved.
    TestHttp::Server server{TestHttp::Server::Scheme::Https};

    DataAPI()
    {
        TestHttp::trustTestCertificate();
        const QUrl posts = server.url(QStringLiteral("/feeds/1/posts"));
        server.route("/feeds/default/blogs", [this, posts](const TestHttp::Request& request) {
            // Both pages are served by this one handler, which looks for "page=2" in the requested
            // path. The first page links to the second and the second has no link, so reading ends
            // there.
            const bool second = request.path.contains("page=2");
            const QByteArray entries =
                second
                    ? atomEntry(QStringLiteral("blog2"), QStringLiteral("Second blog"), {},
                                blogLinks(server.url(QStringLiteral("/feeds/2/posts"))))
                    : atomEntry(QStringLiteral("blog1"), QStringLiteral("First blog"), {}, blogLinks(posts));
            return TestHttp::Response{
                200,
                "OK",
                {{"Content-Type", "application/atom+xml"}},
                atomFeed(entries,
                         second ? QString()
                                : server.url(QStringLiteral("/feeds/default/blogs?page=2")).toString())};
        });
        // The same address lists the posts and accepts new ones. The answer to a POST has the
        // title "Brand new" whatever was sent, so a test can tell whether the window took over the
        // server's version of the post or kept its own.
        server.route("/feeds/1/posts", [this](const TestHttp::Request& request) {
            if (request.method == "POST")
                return TestHttp::Response{
                    201,
                    "Created",
                    {{"Content-Type", "application/atom+xml"}},
                    "<?xml version=\"1.0\"?><entry xmlns=\"http://www.w3.org/2005/Atom\">" +
                        atomEntry(QStringLiteral("post3"), QStringLiteral("Brand new"),
                                  QStringLiteral("new text"), {})
                            .mid(7)};
            // The first post has an "edit" link, the address to which a changed version is sent.
            // The second has neither title nor link, so the list has to fall back on its content,
            // "Only content".
            return TestHttp::Response{
                200,
                "OK",
                {{"Content-Type", "application/atom+xml"}},
                atomFeed(atomEntry(QStringLiteral("post1"), QStringLiteral("Titled"),
                                   QStringLiteral("body one"),
                                   QStringLiteral("<link rel=\"edit\" href=\"%1\"/>")
                                       .arg(server.url(QStringLiteral("/feeds/1/posts/1")).toString())) +
                         atomEntry(QStringLiteral("post2"), {}, QStringLiteral("Only content"), {}))};
        });
        // The target of the first post's "edit" link. mid(7) cuts off the seven characters of
        // "<entry>", so that an opening tag with the Atom namespace can take their place; inside a
        // feed the entry inherits the namespace, standing alone it has to declare it.
        server.route("/feeds/1/posts/1", [](const TestHttp::Request&) {
            return TestHttp::Response{200,
                                      "OK",
                                      {{"Content-Type", "application/atom+xml"}},
                                      "<?xml version=\"1.0\"?><entry xmlns=\"http://www.w3.org/2005/Atom\">" +
                                          atomEntry(QStringLiteral("post1"), QStringLiteral("Retitled"),
                                                    QStringLiteral("changed"), {})
                                              .mid(7)};
        });
        // From here on the application's data API calls go to this server. It has to be in place
        // before a test opens the window, which starts to fetch at once.
        TWBlogDataService::setShared(
            std::make_unique<TWBlogAtomService>(server.url(QStringLiteral("/feeds/default/blogs"))));
    }
    // Removes the service while the server still exists, since members are destroyed after the
    // destructor's body. Later tests then cannot reach an address that is gone.
    ~DataAPI() { TWBlogDataService::setShared(nullptr); }
};

} // namespace

void TestTWBlogControl::dataAPIListsBlogsAndPosts()
{
    DataAPI api;
    // The account has no URL, because the data API's address comes from the shared service and not
    // from the settings.
    useAccount(kBloggerData, QUrl());
    PlKeychain::add(kBloggerData, QStringLiteral("ann"), QStringLiteral("pw"));
    PlAlertResponder alerts;
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    QCOMPARE(control->upperView()->currentWidget(), control->bloggerGDView());
    // The posts arrive through several requests one after another, so they are waited for. The
    // blogs are then compared without a wait: both pages of their list are expected to be in by
    // the time the first blog's posts are shown.
    QTRY_COMPARE_WITH_TIMEOUT(column(control->blg_entriesTable()),
                              (QStringList{QStringLiteral("Titled"), QStringLiteral("Only content")}), kWait);
    QCOMPARE(column(control->blg_blogsTable()),
             (QStringList{QStringLiteral("First blog"), QStringLiteral("Second blog")}));
    QCOMPARE(control->selectedBlog()->title, QStringLiteral("First blog"));
    // The very first request has to carry the name and password already, without the server asking
    // for them. Basic authentication sends "ann:pw" encoded as Base64.
    QCOMPARE(api.server.requests().at(0).header("Authorization"), "Basic " + QByteArray("ann:pw").toBase64());
    QCOMPARE(api.server.requests().at(0).header("User-Agent"), QByteArray("Penloft"));
    QVERIFY(control->toolbar()->itemWithIdentifier(QStringLiteral("SendPost"))->isEnabled());
    QCOMPARE(titles(alerts), QStringList());
}

void TestTWBlogControl::dataAPIAddsAndUpdatesPosts_data()
{
    // `posts` is the list after sending: an added post goes to the top, an updated one keeps its
    // place, a refused one changes nothing. On success `result` names the title from the server's
    // answer, on refusal the title that was typed.
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("posts");
    QTest::newRow("add") << false << false << "Added post: Brand new"
                         << QStringList{QStringLiteral("Brand new"), QStringLiteral("Titled"),
                                        QStringLiteral("Only content")};
    QTest::newRow("add refused") << false << true
                                 << "Failed to add post: My title\nError: The server answered 403"
                                 << QStringList{QStringLiteral("Titled"), QStringLiteral("Only content")};
    QTest::newRow("update") << true << false << "Updated post: Retitled"
                            << QStringList{QStringLiteral("Retitled"), QStringLiteral("Only content")};
    QTest::newRow("update refused") << true << true
                                    << "Failed to update post: My title\nError: The server answered 403"
                                    << QStringList{QStringLiteral("Titled"), QStringLiteral("Only content")};
}

void TestTWBlogControl::dataAPIAddsAndUpdatesPosts()
{
    QFETCH(bool, update);
    QFETCH(bool, refused);
    QFETCH(QString, result);
    QFETCH(QStringList, posts);
    DataAPI api;
    if (refused) {
        const TestHttp::Response forbidden{403, "Forbidden", {}, "no"};
        // Replaces a route of DataAPI before the window opens. Adding a post uses the address that
        // also lists the posts, so GET must still deliver the two posts and only the write is
        // answered with 403.
        api.server.route(
            update ? "/feeds/1/posts/1" : "/feeds/1/posts", [forbidden](const TestHttp::Request& r) {
                if (r.method == "GET")
                    return TestHttp::Response{
                        200,
                        "OK",
                        {},
                        atomFeed(atomEntry(QStringLiteral("post1"), QStringLiteral("Titled"), {}, {}) +
                                 atomEntry(QStringLiteral("post2"), {}, QStringLiteral("Only content"), {}))};
                return forbidden;
            });
    }
    useAccount(kBloggerData, QUrl());
    PlKeychain::add(kBloggerData, QStringLiteral("ann"), QStringLiteral("pw"));
    PlLog::Capture log;
    PlAlertResponder alerts;
    if (refused)
        alerts.queueButton(QStringLiteral("OK"));
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    // Both posts have to be listed before the test goes on, since an update needs a row to select.
    QTRY_COMPARE_WITH_TIMEOUT(control->blg_entriesTable()->rowCount(), 2, kWait);
    if (update) {
        control->blg_entriesTable()->selectRow(0);
        control->editPost();
        QVERIFY(control->edited());
        QCOMPARE(control->blg_titleField()->text(), QStringLiteral("Titled"));
    }
    control->blg_titleField()->setText(QStringLiteral("My title"));
    control->blogTextView()->setPlainText(QStringLiteral("My text"));
    control->sendBlog();
    // Fetching has to be under way as soon as sendBlog() returns. If it were not, the wait on the
    // next line would be over at once and the checks would look at the state before the answer.
    QVERIFY(control->isFetching());
    QTRY_VERIFY_WITH_TIMEOUT(!control->isFetching(), kWait);
    // This has to be the write itself, so the list must not be fetched again after it; the window
    // brings its table up to date from the answer.
    const TestHttp::Request sent = api.server.lastRequest();
    QCOMPARE(sent.method, update ? QByteArray("PUT") : QByteArray("POST"));
    QVERIFY(sent.body.contains("<title type=\"text\">My title</title>"));
    QVERIFY(sent.body.contains("My text"));
    if (!update)
        QVERIFY(sent.body.contains("<author><name>Penloft</name></author>"));
    if (refused) {
        QCOMPARE(titles(alerts), QStringList{update ? QStringLiteral("Update") : QStringLiteral("Add")});
        // The alert's message may continue after the status, so only its beginning is compared.
        QVERIFY2(alerts.last().message.startsWith(result), qPrintable(alerts.last().message));
        QVERIFY(log.contains(result));
        // The result picture appears on success only; after a refusal it must be empty.
        QVERIFY(control->resultImageView()->pixmap().isNull());
    } else {
        QCOMPARE(titles(alerts), QStringList());
        QCOMPARE(control->sendingText()->text(), result);
        QVERIFY(!control->resultImageView()->pixmap().isNull());
    }
    QCOMPARE(column(control->blg_entriesTable()), posts);
}

// The list of blogs comes over https, but the links in it lead to a plain http address. The window
// must refuse to follow them, because the request would carry the account's name and password in
// readable form.
void TestTWBlogControl::dataAPISendsTheAccountOnlyOverHttps()
{
    DataAPI api;
    TestHttp::Server plain;
    // This server would answer properly with an empty feed. If the window did ask it, the test
    // would thus fail by the missing alert and by the recorded request, not by a connection error
    // that looks similar.
    plain.route("/posts", QByteArray("<feed xmlns=\"http://www.w3.org/2005/Atom\"/>"),
                "application/atom+xml");
    // The first blog's posts lie at a plain address.
    api.server.route(
        "/feeds/default/blogs",
        TestHttp::Response{200,
                           "OK",
                           {{"Content-Type", "application/atom+xml"}},
                           atomFeed(atomEntry(QStringLiteral("blog1"), QStringLiteral("First blog"), {},
                                              blogLinks(plain.url(QStringLiteral("/posts")))))});
    useAccount(kBloggerData, QUrl());
    PlKeychain::add(kBloggerData, QStringLiteral("ann"), QStringLiteral("pw"));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    TWBlogControl* control = viewBlogs(*m_fixture);
    QVERIFY(control);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.count(), 1, kWait);
    QCOMPARE(alerts.last().title, QStringLiteral("Error"));
    QVERIFY(alerts.last().message.contains(QStringLiteral("is not a secure (https) address")));
    // Not one request may arrive, not even one without the password: the address has to be checked
    // before the connection is made.
    QVERIFY(plain.requests().isEmpty());
}

// The test class with its Q_OBJECT macro is defined in a .cpp file, so the output of moc has to be
// included here, after the class definition; without it the meta-object that Qt Test searches for
// slots would be missing at link time.
PENLOFT_TEST_MAIN(TestTWBlogControl)
#include "tst_twblogcontrol.moc"
