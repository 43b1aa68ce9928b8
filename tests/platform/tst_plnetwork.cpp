/*
 * Checks XML-RPC messages, calls over HTTP, plain fetches and file downloads, mostly against a
 * local server that each test sets up. A test gives the server a prepared response, starts a
 * client, runs the event loop until a signal reports the end, then compares what the client
 * reported with what the server saw or what lies on disk. Timeouts, size limits and the memory cap
 * are shared by the whole process, so cleanup() puts them back. Trust in the test certificate is
 * not taken back, which makes the order of the https tests matter.
 */
#include "PenloftTest.h"
#include "PlDownload.h"
#include "PlHttpFetch.h"
#include "PlNetworkAccess.h"
#include "PlXmlRpc.h"
#include "PlXmlRpcConnection.h"
#include "TestHttpServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <optional>

using TestHttp::Response;
using TestHttp::Server;

namespace {

// Upper bound in milliseconds for one wait, which ends as soon as its condition holds. It is
// shorter than the 60000 ms that cleanup() restores, so a test that waits for a timeout must lower
// that timeout first.
constexpr int kWait = 30000;

// Puts the value in as it stands, without escaping, so that callers can pass typed elements, bare
// text or broken markup.
QByteArray answer(const QByteArray& value)
{
    return "<?xml version=\"1.0\"?><methodResponse><params><param><value>" + value +
           "</value></param></params></methodResponse>";
}

// What a connection reported.
struct Outcome
{
    // Set on success and on failure alike, so a test can wait for this one flag and then look at
    // failed.
    bool done = false;
    bool failed = false;
    QString error;
    // Filled only by receivedResponse; after a failure it keeps its default value.
    PlXmlRpcResponse response;
};

// Must be called before the event loop runs again, or a signal could be missed. Both lambdas share
// ownership of the outcome, so it can still be read after the connection is deleted.
std::shared_ptr<Outcome> watch(PlXmlRpcConnection* connection)
{
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(connection, &PlXmlRpcConnection::receivedResponse, connection,
                     [outcome](const PlXmlRpcResponse& response, const QString&) {
                         outcome->done = true;
                         outcome->response = response;
                     });
    QObject::connect(connection, &PlXmlRpcConnection::failed, connection,
                     [outcome](const QString& error, const QString&) {
                         outcome->done = true;
                         outcome->failed = true;
                         outcome->error = error;
                     });
    return outcome;
}

// Turns the asynchronous fetch into a blocking call by running the event loop. The result is empty
// if the address was refused or nothing came within kWait.
std::optional<PlHttpFetch::Result> fetch(const QUrl& url)
{
    std::optional<PlHttpFetch::Result> result;
    PlHttpFetch* fetch = PlHttpFetch::get(url, PlNetworkAccess::Answer::Feed);
    if (!fetch)
        return result;
    QObject::connect(fetch, &PlHttpFetch::finished, [&result](const PlHttpFetch::Result& r) { result = r; });
    // Only a warning, because QVERIFY expands to a plain return and cannot stand in a function
    // with a return value. The callers' QVERIFY(result) turns the empty result into a failure.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, kWait))
        qWarning("the fetch did not end");
    return result;
}

// A file that cannot be opened reads as empty, so the comparison only proves something against
// content that is not empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the slots in the order declared and feeds each test the rows of the _data slot that
// bears its name.
class TestPlNetwork : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    // XML-RPC messages.
    void methodCallWritesTypedValues_data();
    void methodCallWritesTypedValues();
    void responsesAreDecoded_data();
    void responsesAreDecoded();
    void malformedResponsesAreRefused_data();
    void malformedResponsesAreRefused();
    // Connections.
    void connectionSendsTheCallWithItsUserAgent();
    void connectionReportsWhatCameBack_data();
    void connectionReportsWhatCameBack();
    void connectionWithoutAnAnswerFails_data();
    void connectionWithoutAnAnswerFails();
    void onlyWebAddressesAreCalled_data();
    void onlyWebAddressesAreCalled();
    // https.
    void untrustedCertificateFails();
    void trustedCertificateIsFetched();
    void redirectFromHttpsToHttpIsRefused();
    // Downloads.
    void downloadWritesTheFileWhenComplete_data();
    void downloadWritesTheFileWhenComplete();
    void failedOrCancelledDownloadLeavesTheOldFileWhole_data();
    void failedOrCancelledDownloadLeavesTheOldFileWhole();
    void suggestedFileNameIsOnePathComponent_data();
    void suggestedFileNameIsOnePathComponent();
    // Limits.
    void answersOverTheirLimitsFail_data();
    void answersOverTheirLimitsFail();
    void downloadWaitsForItsPlaceBeyondTheMemoryCap();
};

// Runs after each test function and each data row, also after a failed one, so a limit lowered for
// one row cannot break the next.
void TestPlNetwork::cleanup()
{
    PlNetworkAccess::setTimeoutMs(60000);
    PlNetworkAccess::resetLimits();
    PlDownload::setMemoryCap(qint64(32) * 1024 * 1024);
}

void TestPlNetwork::methodCallWritesTypedValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("string escaped") << QVariant(QStringLiteral("a<b&c"))
                                    << "<value><string>a&lt;b&amp;c</string></value>";
    QTest::newRow("boolean") << QVariant(true) << "<value><boolean>1</boolean></value>";
    QTest::newRow("int") << QVariant(2024) << "<value><int>2024</int></value>";
    // 2 to the power of 40 is 1099511627776, far past the largest 32-bit value, 2147483647.
    // XML-RPC's int has 32 bits, so the number goes out as a double, with all digits and no
    // exponent.
    QTest::newRow("int past 32 bits")
        << QVariant(qlonglong(1) << 40) << "<value><double>1099511627776</double></value>";
    // The written form has no zone marker. The time is given in UTC and must come out unshifted,
    // whatever zone the test runs in.
    QTest::newRow("date in UTC") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC))
                                 << "<value><dateTime.iso8601>20240305T07:08:09</dateTime.iso8601></value>";
    QTest::newRow("struct")
        << QVariant(QVariantMap{{QStringLiteral("itemid"), 5}})
        << "<value><struct><member><name>itemid</name><value><int>5</int></value></member></struct></value>";
    // Items of different types in one array each keep their own type element.
    QTest::newRow("array")
        << QVariant(QVariantList{QStringLiteral("x"), false})
        << "<value><array><data><value><string>x</string></value><value><boolean>0</boolean>"
           "</value></data></array></value>";
}

void TestPlNetwork::methodCallWritesTypedValues()
{
    QFETCH(QVariant, value);
    QFETCH(QString, written);
    // The braces make the value the single parameter of the call, so the array row is expected
    // inside one param element and not spread over two.
    const QString call = QString::fromUtf8(PlXmlRpc::methodCall(QStringLiteral("m.n"), {value}));
    // Only the part from the method name to the end of the params is compared, so the XML header
    // is left free. On a mismatch the whole call is printed.
    QVERIFY2(call.contains(QStringLiteral("<methodName>m.n</methodName><params><param>") + written +
                           QStringLiteral("</param></params>")),
             qPrintable(call));
}

void TestPlNetwork::responsesAreDecoded_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("fault");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("faultString");
    QTest::newRow("compact string") << answer("<string>4711</string>") << false
                                    << QVariant(QStringLiteral("4711")) << QString();
    // XML-RPC treats a value without a type element as a string, so 4711 must not become a number
    // here.
    QTest::newRow("untyped value is a string")
        << answer("4711") << false << QVariant(QStringLiteral("4711")) << QString();
    // The white space between elements is layout and must not end up in the value or make the
    // answer invalid, unlike the stray text in the malformed rows.
    QTest::newRow("with line breaks between elements")
        << QByteArray(
               "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value><string>4711</string>"
               "</value>\n</param>\n</params>\n</methodResponse>\n")
        << false << QVariant(QStringLiteral("4711")) << QString();
    // int and i4 are two names for the same type, so both members are expected as plain integers.
    QTest::newRow("struct with i4")
        << answer("<struct>\n<member>\n<name>anum</name>\n<value><int>77</int></value>\n</member>\n<member>"
                  "<name>itemid</name><value><i4>1234</i4></value></member></struct>")
        << false
        << QVariant(QVariantMap{{QStringLiteral("anum"), qlonglong(77)},
                                {QStringLiteral("itemid"), qlonglong(1234)}})
        << QString();
    // The test compares the flag and the fault string; the fault code is in the data but is not
    // checked.
    QTest::newRow("fault")
        << QByteArray(
               "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>403</int>"
               "</value></member><member><name>faultString</name><value><string>Bad password</string>"
               "</value></member></struct></value></fault></methodResponse>")
        << true << QVariant() << QStringLiteral("Bad password");
}

void TestPlNetwork::responsesAreDecoded()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, fault);
    QFETCH(QVariant, value);
    QFETCH(QString, faultString);
    const std::optional<PlXmlRpc::Response> response = PlXmlRpc::parseResponse(data);
    QVERIFY(response);
    QCOMPARE(response->isFault, fault);
    QCOMPARE(response->faultString, faultString);
    // The value column of the fault row is only a filler, so it is compared for ordinary answers
    // alone.
    if (!fault)
        QCOMPARE(response->value, value);
}

void TestPlNetwork::malformedResponsesAreRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("web page") << QByteArray("<html><body><h1>Not here</h1></body></html>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated") << QByteArray("<methodResponse><params><param><value><string>47");
    // Well-formed XML, but a value may hold either a type element or bare text, not both.
    QTest::newRow("text beside the value") << answer("<string>1</string>junk");
    QTest::newRow("bad int") << answer("<int>twelve</int>");
    // The document declares an entity and uses it in the value. The parser must refuse it rather
    // than return the expanded "aaaa".
    QTest::newRow("entity declarations") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><methodResponse><params><param>"
        "<value><string>&a;</string></value></param></params></methodResponse>");
    QByteArray deep;
    // Each round opens an array inside the value of the one before, three elements at a time,
    // which makes 600 open elements.
    for (int i = 0; i < 200; ++i)
        deep += "<array><data><value>";
    QTest::newRow("nested too deep") << answer(deep);
}

void TestPlNetwork::malformedResponsesAreRefused()
{
    QFETCH(QByteArray, data);
    QVERIFY(!PlXmlRpc::parseResponse(data));
}

void TestPlNetwork::connectionSendsTheCallWithItsUserAgent()
{
    Server server;
    server.route("/RPC2", answer("<string>ok</string>"));
    PlXmlRpcRequest request(server.url(QStringLiteral("/RPC2")));
    request.setMethod(QStringLiteral("blogger.newPost"), QVariantList{QStringLiteral("id"), true});
    request.setUserAgent(QStringLiteral("Penloft"));
    // The call is only queued here. The request goes out once the wait below runs the event loop,
    // so watch() is connected in time.
    auto outcome = watch(PlXmlRpcConnection::open(request, this));
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWait);
    QCOMPARE(server.lastRequest().method, QByteArray("POST"));
    QCOMPARE(server.lastRequest().header("User-Agent"), QByteArray("Penloft"));
    // An exact comparison: a charset added to the type would fail here.
    QCOMPARE(server.lastRequest().header("Content-Type"), QByteArray("text/xml"));
    // The bytes on the wire must be the ones the request object shows, so nothing may rewrite the
    // body on its way.
    QCOMPARE(server.lastRequest().body, request.body());
}

void TestPlNetwork::connectionReportsWhatCameBack_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("fault");
    QTest::newRow("answer") << 200 << answer("<string>4711</string>") << true << false;
    // The body decides, not the status: a readable fault sent with status 500 still counts as a
    // valid response.
    QTest::newRow("fault with an error status")
        << 500
        << QByteArray(
               "<methodResponse><fault><value><struct><member><name>faultString</name><value>no</value>"
               "</member></struct></value></fault></methodResponse>")
        << true << true;
    // A page that is not XML-RPC is a response that is not valid, which differs from a failed
    // connection: the server did answer.
    QTest::newRow("web page") << 200 << QByteArray("<html><body>Welcome</body></html>") << false << false;
    QTest::newRow("missing page") << 404 << QByteArray("No such page") << false << false;
}

void TestPlNetwork::connectionReportsWhatCameBack()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QFETCH(bool, fault);
    Server server;
    // The type is text/xml for the web page too, so the client cannot tell the rows apart by this
    // header and has to parse the body.
    server.route("/RPC2", Response{status, "Status", {{"Content-Type", "text/xml"}}, body});
    PlXmlRpcRequest request(server.url(QStringLiteral("/RPC2")));
    request.setMethod(QStringLiteral("m"), QVariantList{});
    auto outcome = watch(PlXmlRpcConnection::open(request, this));
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWait);
    // Holds for the 404 and 500 rows as well: failed is kept for calls that got no answer.
    QVERIFY(!outcome->failed);
    QCOMPARE(outcome->response.isValid(), valid);
    QCOMPARE(outcome->response.isFault(), fault);
    // The raw body stays available even when it could not be decoded.
    QCOMPARE(outcome->response.body(), body);
}

void TestPlNetwork::connectionWithoutAnAnswerFails_data()
{
    QTest::addColumn<QString>("kind");
    // An empty text means that the wording depends on the system, so the test then asks only for
    // some description.
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << "refused"
                             << "";
    QTest::newRow("stalled") << "stalled"
                             << "The server did not answer in time.";
    QTest::newRow("unknown host") << "unknown host"
                                  << "";
}

void TestPlNetwork::connectionWithoutAnAnswerFails()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    Server server;
    Response stall;
    stall.stall = true;
    // Set up for each row, but only the stalled one reaches it; the other two change the address
    // below.
    server.route("/RPC2", stall);
    QUrl url = server.url(QStringLiteral("/RPC2"));
    if (kind == QLatin1String("refused")) {
        // A port that was free a moment ago and has no listener now.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        // The port has to be read before the close, since a server that is not listening reports
        // port 0.
        url.setPort(probe.serverPort());
        probe.close();
    } else if (kind == QLatin1String("unknown host")) {
        // The top-level name "invalid" is reserved and does not resolve, so the lookup fails
        // without depending on a real host.
        url = QUrl(QStringLiteral("http://blog.example.invalid/RPC2"));
    } else {
        // With the usual 60000 ms the timeout would come after kWait has run out, and the test
        // would fail while waiting.
        PlNetworkAccess::setTimeoutMs(300);
    }
    PlXmlRpcRequest request(url);
    request.setMethod(QStringLiteral("m"), QVariantList{});
    auto outcome = watch(PlXmlRpcConnection::open(request, this));
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWait);
    QVERIFY(outcome->failed);
    QVERIFY(!outcome->error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(outcome->error, error);
}

void TestPlNetwork::onlyWebAddressesAreCalled_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << "file:///etc/hostname";
    QTest::newRow("ftp") << "ftp://example.org/RPC2";
    QTest::newRow("no scheme") << "example.org/RPC2";
    QTest::newRow("empty") << "";
}

void TestPlNetwork::onlyWebAddressesAreCalled()
{
    QFETCH(QString, address);
    // The braces matter: with round brackets this line would declare a function instead of a
    // request.
    PlXmlRpcRequest request{QUrl(address)};
    request.setMethod(QStringLiteral("m"), QVariantList{});
    // A refused address gives a null pointer at once, so there is no signal to wait for. The same
    // rule is checked for all three clients.
    QVERIFY(!PlXmlRpcConnection::open(request, this));
    QVERIFY(!PlHttpFetch::get(QUrl(address), PlNetworkAccess::Answer::Feed, {}, this));
    QVERIFY(!PlDownload::start(QUrl(address), this));
}

void TestPlNetwork::untrustedCertificateFails()
{
    // Runs before any test trusts the test certificate.
    Server server(Server::Scheme::Https);
    server.route("/list", QByteArray("secret answer"), "text/plain");
    const std::optional<PlHttpFetch::Result> result = fetch(server.url(QStringLiteral("/list")));
    QVERIFY(result);
    QVERIFY(!result->ok);
    // The handshake fails before any HTTP is exchanged, so the fetch must report that no answer
    // came, besides not being ok.
    QVERIFY(!result->answered);
    QVERIFY(result->data.isEmpty());
}

void TestPlNetwork::trustedCertificateIsFetched()
{
    // Needed before the fetch, and in effect for the rest of the run. The only difference from the
    // test above is this trust.
    TestHttp::trustTestCertificate();
    Server server(Server::Scheme::Https);
    server.route("/list", QByteArray("the answer"), "text/plain");
    const std::optional<PlHttpFetch::Result> result = fetch(server.url(QStringLiteral("/list")));
    QVERIFY(result);
    QVERIFY2(result->ok, qPrintable(result->errorDescription));
    QCOMPARE(result->data, QByteArray("the answer"));
}

void TestPlNetwork::redirectFromHttpsToHttpIsRefused()
{
    // Repeated so that this test also works when it is run alone. Without trust the fetch would
    // fail at the certificate and never see the redirect.
    TestHttp::trustTestCertificate();
    Server plain;
    // The plain address would answer properly, so a client that followed the redirect would
    // succeed and be noticed.
    plain.route("/list", QByteArray("moved here"), "text/plain");
    Server secure(Server::Scheme::Https);
    secure.route("/list",
                 Response{302, "Found", {{"Location", plain.url(QStringLiteral("/list")).toEncoded()}}, {}});
    const std::optional<PlHttpFetch::Result> result = fetch(secure.url(QStringLiteral("/list")));
    QVERIFY(result);
    QVERIFY(!result->ok);
    // The failed result alone would not show whether the plain server was contacted; an empty
    // request list does.
    QVERIFY(plain.requests().isEmpty());
}

void TestPlNetwork::downloadWritesTheFileWhenComplete_data()
{
    QTest::addColumn<bool>("knownLength");
    QTest::newRow("known length") << true;
    QTest::newRow("unknown length") << false;
}

void TestPlNetwork::downloadWritesTheFileWhenComplete()
{
    QFETCH(bool, knownLength);
    // 200003 bytes with a distinct tail, so a file cut short at the end cannot pass the
    // comparison.
    const QByteArray body = QByteArray(200000, 'p') + "end";
    Server server;
    Response response{200, "OK", {{"Content-Type", "application/octet-stream"}}, body};
    response.unknownLength = !knownLength;
    server.route("/files/Penloft-2.6.tar.gz", response);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("chosen.tar.gz"));

    PlDownload* download = PlDownload::start(server.url(QStringLiteral("/files/Penloft-2.6.tar.gz")), this);
    QVERIFY(download);
    qint64 expected = 0;
    QString suggested;
    qint64 received = 0;
    bool finished = false;
    // Connected before the event loop runs again, so the response signal cannot slip past.
    connect(download, &PlDownload::receivedResponse, this, [&](qint64 length, const QString& name) {
        expected = length;
        suggested = name;
        // Chosen while the data comes in, as a save panel would.
        download->setDestination(target);
    });
    connect(download, &PlDownload::receivedData, this, [&](qint64 length) {
        received += length;
        // Nothing stands at the chosen place until the whole file is there.
        QVERIFY(!QFileInfo::exists(target));
    });
    connect(download, &PlDownload::finished, this, [&] { finished = true; });
    QTRY_VERIFY_WITH_TIMEOUT(finished, kWait);
    // An answer without a length is reported as -1, not as 0, which would mean an empty file.
    QCOMPARE(expected, knownLength ? body.size() : -1);
    // The suggestion comes from the address and is not affected by the place chosen in the
    // handler.
    QCOMPARE(suggested, QStringLiteral("Penloft-2.6.tar.gz"));
    QCOMPARE(received, body.size());
    QCOMPARE(fileBytes(target), body);
    // Hidden files are listed too, so a temporary file left beside the target would show up.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("chosen.tar.gz")});
}

void TestPlNetwork::failedOrCancelledDownloadLeavesTheOldFileWhole_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("connection lost") << "lost";
    QTest::newRow("error status") << "status";
    QTest::newRow("cancelled") << "cancelled";
}

void TestPlNetwork::failedOrCancelledDownloadLeavesTheOldFileWhole()
{
    QFETCH(QString, how);
    Server server;
    Response response{200, "OK", {}, QByteArray(100000, 'n')};
    // The connection breaks after 5000 of the 100000 bytes, so part of the new file has already
    // been sent when the download fails.
    if (how == QLatin1String("lost"))
        response.cutAfter = 5000;
    else if (how == QLatin1String("status"))
        response = Response{500, "Internal Server Error", {}, "broken"};
    else
        response.stall = true;
    server.route("/new", response);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Penloft.tar.gz"));
    const QByteArray old("the version the user has");
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(old);
    file.close();

    PlDownload* download = PlDownload::start(server.url(QStringLiteral("/new")), this);
    QVERIFY(download);
    // The place is known from the start, so a download that wrote straight to it would damage the
    // old file and be caught below.
    download->setDestination(target);
    bool failed = false;
    bool finished = false;
    connect(download, &PlDownload::failed, this, [&](const QString& error) {
        failed = true;
        QVERIFY(!error.isEmpty());
    });
    connect(download, &PlDownload::finished, this, [&] { finished = true; });
    if (how == QLatin1String("cancelled")) {
        // Waits until the server has the request, so that the cancel hits a running transfer and
        // not one that has yet to begin.
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), kWait);
        download->cancel();
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(failed, kWait);
    }
    QVERIFY(!finished);
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Penloft.tar.gz")});
}

void TestPlNetwork::suggestedFileNameIsOnePathComponent_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("name");
    QTest::newRow("from the address")
        << "https://example.org/d/Penloft-2.6.tar.gz" << QByteArray() << "Penloft-2.6.tar.gz";
    // A name in the header wins over the last part of the address, which would have been "get".
    QTest::newRow("from the answer") << "https://example.org/get?id=3"
                                     << QByteArray("attachment; filename=\"Penloft.deb\"") << "Penloft.deb";
    // Dropping the folders would still leave ".bashrc", a hidden file, so the whole name is given
    // up for the neutral "download".
    QTest::newRow("a path in the answer")
        << "https://example.org/get" << QByteArray("attachment; filename=\"../../.bashrc\"") << "download";
    QTest::newRow("folders in the answer")
        << "https://example.org/get" << QByteArray("attachment; filename=\"a/b/setup.sh\"") << "setup.sh";
    // The path ends in a slash and there is no header, which leaves no name to take.
    QTest::newRow("nothing usable") << "https://example.org/" << QByteArray() << "download";
}

void TestPlNetwork::suggestedFileNameIsOnePathComponent()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, disposition);
    QFETCH(QString, name);
    QCOMPARE(PlDownload::suggestedFileName(QUrl(url), disposition), name);
}

void TestPlNetwork::answersOverTheirLimitsFail_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("error");
    // Only a marker: the real text contains the limit, so the test replaces it once the limit is
    // set.
    const QString tooLarge = QStringLiteral("too large");
    const QString tooSlow = PlNetworkAccess::tooSlowDescription();
    const QString noAnswer = QStringLiteral("The server did not answer in time.");
    // Three clients times five shapes gives 15 rows, because each client has to enforce its limits
    // itself.
    for (const char* client : {"fetch", "XML-RPC", "download"}) {
        QTest::addRow("%s, endless answer", client) << client << "endless" << tooLarge;
        QTest::addRow("%s, oversized answer", client) << client << "oversized" << tooLarge;
        QTest::addRow("%s, oversized answer without a length", client) << client << "no length" << tooLarge;
        QTest::addRow("%s, trickle", client) << client << "trickle" << tooSlow;
        QTest::addRow("%s, stall after the headers", client) << client << "stall" << noAnswer;
    }
}

void TestPlNetwork::answersOverTheirLimitsFail()
{
    QFETCH(QString, client);
    QFETCH(QString, shape);
    QFETCH(QString, error);
    constexpr qint64 kLimit = 64 * 1024;
    // What may come past the limit: what Qt read before its buffer limit reached its network
    // thread, and the last piece it hands over; far less than the answers below.
    constexpr qint64 kSlack = 4 * 1024 * 1024;
    const PlNetworkAccess::Answer kind = client == QLatin1String("fetch") ? PlNetworkAccess::Answer::Feed
                                         : client == QLatin1String("XML-RPC")
                                             ? PlNetworkAccess::Answer::XmlRpc
                                             : PlNetworkAccess::Answer::Download;
    // The pair is the size in bytes and the time for the whole answer in milliseconds. Except for
    // the trickle, 60000 is longer than kWait, so the deadline cannot be what ends the answer.
    PlNetworkAccess::setLimits(kind, {kLimit, shape == QLatin1String("trickle") ? 300 : 60000});
    if (error == QLatin1String("too large"))
        error = PlNetworkAccess::tooLargeDescription(kLimit);

    // The default, used by the oversized shape: 1 MiB with its length announced, against a limit
    // of 64 KiB.
    Response response{200, "OK", {{"Content-Type", "text/xml"}}, answer(QByteArray(1024 * 1024, 'x'))};
    if (shape == QLatin1String("endless")) {
        response.endless = true;
        // One body of 16 KiB fits the limit, so it is only passed because the answer does not end.
        response.body = QByteArray(16 * 1024, 'x');
    } else if (shape == QLatin1String("no length")) {
        // 32 MiB lies far above the limit and the slack together, 4259840 bytes, so the count at
        // the end shows that the client stopped early and did not read it all.
        response.body = answer(QByteArray(32 * 1024 * 1024, 'x'));
        response.unknownLength = true;
    } else if (shape == QLatin1String("trickle")) {
        // Within the size limit: only the deadline ends it.
        response.body = answer(QByteArray(8 * 1024, 'x'));
        // Data keeps coming in small steps, so a timeout that waits for silence would not end
        // this. The 300 ms set above for the whole answer must.
        response.trickleMs = 20;
    } else if (shape == QLatin1String("stall")) {
        response.body = answer(QByteArray(8 * 1024, 'x'));
        // Ten bytes and then silence: the headers have arrived, yet the error must be the same as
        // for a server that never answers.
        response.stallAfter = 10;
        PlNetworkAccess::setTimeoutMs(300);
    }
    Server server;
    server.route("/answer", response);
    const QUrl url = server.url(QStringLiteral("/answer"));
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Penloft.tar.gz"));

    QString reported;
    // Stays -1 if no branch records a count, which the range check at the end would catch.
    qint64 received = -1;
    if (client == QLatin1String("fetch")) {
        const std::optional<PlHttpFetch::Result> result = fetch(url);
        QVERIFY(result);
        QVERIFY(!result->ok);
        // What arrived before the limit must not be handed out as if it were the answer.
        QVERIFY(result->data.isEmpty());
        reported = result->errorDescription;
        received = result->received;
    } else if (client == QLatin1String("XML-RPC")) {
        PlXmlRpcRequest request(url);
        request.setMethod(QStringLiteral("m"), QVariantList{});
        PlXmlRpcConnection* connection = PlXmlRpcConnection::open(request, this);
        auto outcome = watch(connection);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, kWait);
        QVERIFY(outcome->failed);
        reported = outcome->error;
        // Read from the connection itself, so it has to come before the delete; the outcome is
        // held separately.
        received = connection->receivedBytes();
        delete connection;
    } else {
        PlDownload* download = PlDownload::start(url, this);
        QVERIFY(download);
        download->setDestination(target);
        bool done = false;
        bool finished = false;
        received = 0;
        connect(download, &PlDownload::receivedData, this, [&](qint64 length) { received += length; });
        connect(download, &PlDownload::failed, this, [&](const QString& description) {
            done = true;
            reported = description;
        });
        // Sets done as well, so a download that wrongly succeeds ends the wait at once and fails
        // on the next check instead of running into the time limit.
        connect(download, &PlDownload::finished, this, [&] { done = finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, kWait);
        QVERIFY(!finished);
        QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    QCOMPARE(reported, error);
    QVERIFY2(received >= 0 && received <= kLimit + kSlack, qPrintable(QString::number(received)));
    // The program let go of the connection.
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionsClosed(), 1, kWait);
}

void TestPlNetwork::downloadWaitsForItsPlaceBeyondTheMemoryCap()
{
    constexpr qint64 kCap = 64 * 1024;
    PlDownload::setMemoryCap(kCap);
    // Counting numbers instead of one repeated byte: a block that is lost, doubled or out of place
    // changes the content and shows in the final comparison. The loop stops at the first size of 4
    // MiB or more, 64 times the cap.
    QByteArray body;
    for (int i = 0; body.size() < 4 * 1024 * 1024; ++i)
        body += QByteArray::number(i) + ' ';
    Server server;
    server.route("/big", Response{200, "OK", {{"Content-Type", "application/octet-stream"}}, body});
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("big.bin"));
    // No destination is set here, so what arrives has to be held in memory, and the cap applies.
    PlDownload* download = PlDownload::start(server.url(QStringLiteral("/big")), this);
    QVERIFY(download);
    qint64 received = 0;
    qint64 heldBeforeThePlace = -1;
    bool finished = false;
    connect(download, &PlDownload::receivedData, this, [&](qint64 length) {
        received += length;
        if (heldBeforeThePlace < 0 && received >= kCap) {
            // The user picks the place now; until then no more than the cap was taken.
            heldBeforeThePlace = received;
            // Runs from the event loop after this handler has returned, so the place is not set in
            // the middle of the signal. The download is the context object, so the call is dropped
            // if it is gone by then.
            QTimer::singleShot(0, download, [download, target] { download->setDestination(target); });
        }
    });
    connect(download, &PlDownload::finished, this, [&] { finished = true; });
    QTRY_VERIFY_WITH_TIMEOUT(finished, kWait);
    // Equality, not an upper bound: the download must take exactly 65536 bytes and then pause. If
    // it stopped short of the cap, the place would never be set and the wait above would run out.
    QCOMPARE(heldBeforeThePlace, kCap);
    // After the pause the rest must follow without loss, so the pieces add up to the whole body.
    QCOMPARE(received, body.size());
    QCOMPARE(fileBytes(target), body);
}

PENLOFT_TEST_MAIN(TestPlNetwork)
#include "tst_plnetwork.moc"
