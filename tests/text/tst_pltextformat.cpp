/*
 * Tests PlTextFormats by putting real files in a temporary folder, reading them as outside
 * documents, and writing texts out to be read again. Helpers in the unnamed namespace build sample
 * texts, a loopback picture server and Word 97 files; the test slots combine them with the reader,
 * the writers and a converter that runs LibreOffice. Writers are checked through the reader or
 * through an outside tool (pdftotext, soffice), and tests that need a missing tool or sandbox are
 * skipped. The slots share one folder, so each uses file names of its own, and the rows of the
 * linked picture test also share documents and a server built by whichever row runs first.
 */
#include "PenloftTest.h"
#include "PlConverterSandbox.h"
#include "PlFileUtil.h"
#include "PlRtfWriter.h"
#include "PlRtfd.h"
#include "PlTextFormat.h"
#include "RichTextSamples.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Gives false when the file can't be opened or fewer bytes are taken than were given; write()
// returns -1 on error, which never equals a size. An existing file is truncated.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds three runs, "Before ", one character that carries the picture, and " after\n", so a test
// can tell a lost picture from lost text around it.
PlAttributedString textWithPicture(const QString& name, const QByteArray& bytes)
{
    PlAttributedString text(QStringLiteral("Before "));
    PlCharAttributes picture;
    auto attachment = std::make_shared<PlTextAttachment>();
    attachment->fileName = name;
    attachment->contents = bytes;
    picture.attachment = attachment;
    // An attachment hangs on a single U+FFFC (object replacement character) as an attribute of
    // that character. Tests that compare plain words have to take the character out first.
    text.append(PlAttributedString(QString(QChar(0xFFFC)), picture));
    text.append(PlAttributedString(QStringLiteral(" after\n")));
    return text;
}

// The text starts with an unstyled run on purpose: hasBoldRun takes character 0 as its sample of
// text that must not be bold.
PlAttributedString textWithBoldWord()
{
    PlAttributedString text(QStringLiteral("Plain "));
    PlCharAttributes bold;
    bold.bold = true;
    text.append(PlAttributedString(QStringLiteral("strong"), bold));
    text.append(PlAttributedString(QStringLiteral(" words\n")));
    return text;
}

// True when the first occurrence of the word starts bold while the very first character of the
// text does not. For "Plain strong words" and "strong" it compares positions 6 and 0, so a reader
// that makes everything bold fails too. A missing word gives false before any attribute is looked
// up.
bool hasBoldRun(const PlAttributedString& text, const QString& word)
{
    const int at = int(text.text().indexOf(word));
    return at >= 0 && text.attributesAt(at).bold && !text.attributesAt(0).bold;
}

// A web server on loopback that answers every request with one picture and writes down each
// request line, so that a test sees whether anything reached for it.
class PictureServer : public QTcpServer
{
public:
    explicit PictureServer(QByteArray picture) : m_picture(std::move(picture))
    {
        // One newConnection signal may find several sockets waiting, so the queue is drained until
        // nextPendingConnection() returns null.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Counted on connect, before any byte arrives, so a client that connects and sends
                // no request still shows up.
                ++connections;
                // The socket is the context object, so the lambda is disconnected together with
                // the socket it captured and can't run on a deleted one.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    int connections = 0;
    QStringList requests;

private:
    // Runs on each readyRead and may see only a piece of a request. It gathers the pieces per
    // socket and replies once the blank line that ends the headers has arrived.
    void answer(QTcpSocket* socket)
    {
        // This is a reference into the hash, created empty on the first piece. It must not be used
        // after the entry is removed below.
        QByteArray& received = m_received[socket];
        received += socket->readAll();
        if (!received.contains("\r\n\r\n"))
            return;
        // Copied out before the hash entry goes, since the reply still depends on it, for instance
        // "GET /remote.png HTTP/1.1".
        const QByteArray requestLine = received.left(received.indexOf("\r\n"));
        requests.append(QString::fromLatin1(requestLine));
        m_received.remove(socket);
        QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n"
                           "Content-Length: " +
                           QByteArray::number(m_picture.size()) + "\r\n\r\n";
        // Any other method, such as HEAD, gets the headers alone, with Content-Length still giving
        // the size of the whole picture.
        if (requestLine.startsWith("GET "))
            reply += m_picture;
        socket->write(reply);
        // Closes only after the bytes queued by write() have been sent, so the reply isn't cut
        // short. The disconnected signal then disposes of the socket.
        socket->disconnectFromHost();
    }

    QByteArray m_picture;
    // Request bytes received so far for each socket whose headers are not complete yet.
    QHash<QTcpSocket*, QByteArray> m_received;
};

// Makes Word 97 documents from HTML with LibreOffice itself (outside any sandbox: it is the
// test's tool); `documents` maps a name to its HTML, and each becomes "<name>.doc" in `folder`.
bool makeWord97Documents(const QString& folder, const QMap<QString, QByteArray>& documents, QString* log)
{
    // All the HTML files are written first and handed to one soffice run, so LibreOffice starts
    // once however many documents are wanted.
    QStringList sources;
    for (auto it = documents.begin(); it != documents.end(); ++it) {
        const QString html = QDir(folder).filePath(it.key() + QStringLiteral(".html"));
        if (!writeBytes(html, it.value()))
            return false;
        sources.append(html);
    }
    QProcess process;
    // Error output goes into the same stream, so the log handed back holds whatever LibreOffice
    // said.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A profile inside the folder keeps the run apart from the user's own LibreOffice: with a
    // shared profile, an instance already open could take over the request.
    process.start(
        QStandardPaths::findExecutable(QStringLiteral("soffice")),
        QStringList{QStringLiteral("-env:UserInstallation=") +
                        QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("profile"))).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                    QStringLiteral("doc:MS Word 97"), QStringLiteral("--outdir"), folder} +
            sources);
    // Gives false after three minutes, and also when soffice could not be started. The log is
    // filled in before that is acted on, so the caller can print it either way.
    const bool finished = process.waitForFinished(180000);
    *log = QString::fromLocal8Bit(process.readAll());
    if (!finished)
        return false;
    // Success is judged by the files, not by the exit code: each name must have its .doc,
    // otherwise the whole call fails.
    for (auto it = documents.begin(); it != documents.end(); ++it) {
        if (!QFileInfo(QDir(folder).filePath(it.key() + QStringLiteral(".doc"))).isFile())
            return false;
    }
    return true;
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name, which Qt Test runs
// once per row, fetching columns by name. A failed QVERIFY or QCOMPARE returns from the slot at
// once, so later steps may rely on the earlier ones.
class TestPlTextFormat : public QObject
{
    Q_OBJECT

private slots:
    void outsideDocumentsAreTypedByContent_data();
    void outsideDocumentsAreTypedByContent();
    void unreadableDocumentsGiveNothing_data();
    void unreadableDocumentsGiveNothing();
    void htmlLoadsOnlyPicturesOfItsOwnFolder();
    void extensionsFollowTheFormatAndAttachments_data();
    void extensionsFollowTheFormatAndAttachments();
    void writtenDocumentsReadBack_data();
    void writtenDocumentsReadBack();
    void htmlNamesThePicturesWrittenBesideIt();
    void pdfHoldsTheTextOnPages();
    void wordDocumentsOpenInLibreOffice();
    void word97DocumentsAreReadThroughLibreOffice();
    void word97ConversionReadsNothingButTheDocument_data();
    void word97ConversionReadsNothingButTheDocument();
    void word97DocumentsAreRefusedWithoutASandbox_data();
    void word97DocumentsAreRefusedWithoutASandbox();
    void failedWritesReportAnError();

private:
    // Shared by all slots and rows, and removed with the test object. New tests need file names
    // that no other test uses.
    QTemporaryDir m_dir;
    // The Word documents with pictures, made once, and the server their web picture points to.
    QString m_linkingDocuments;
    // Null until the linked picture test has made its documents. It then stays on the port written
    // into "remote.doc", so it has to live as long as they do.
    std::unique_ptr<PictureServer> m_pictureServer;
};

// The names mix extensions and letter case, and some contradict the bytes, so a reader that went
// by the name alone would fail. Expected texts use "\n" even where the file has "\r\n".
void TestPlTextFormat::outsideDocumentsAreTypedByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("UTF-8") << "a.txt" << QByteArray("h\xC3\xA9llo\r\nworld")
                           << QStringLiteral("h\u00E9llo\nworld");
    // The mark must not survive as a character: trimmed() in the test doesn't remove U+FEFF, so a
    // leftover would fail the comparison.
    QTest::newRow("UTF-8 with its mark")
        << "b.text" << QByteArray("\xEF\xBB\xBFh\xC3\xA9llo") << QStringLiteral("h\u00E9llo");
    // The length is given because the bytes contain NULs, at which a QByteArray made from a bare
    // literal would stop. Two bytes of mark and two UTF-16 units make 6.
    QTest::newRow("UTF-16LE by its mark")
        << "c.TXT" << QByteArray("\xFF\xFEh\0\xE9\0", 6) << QStringLiteral("h\u00E9");
    QTest::newRow("UTF-16BE by its mark")
        << "d.txt" << QByteArray("\xFE\xFF\0h\0\xE9", 6) << QStringLiteral("h\u00E9");
    // 0xE9 followed by a space is not valid UTF-8, so the bytes need another reading. 0x80 tells
    // Windows-1252, where it is the euro sign, from Latin-1, where it is a control character.
    QTest::newRow("Windows-1252") << "e.txt" << QByteArray("caf\xE9 \x80 5")
                                  << QStringLiteral("caf\u00E9 \u20AC 5");
    // The text expected is free of control words, which shows that the content was parsed as RTF
    // although the name says plain text.
    QTest::newRow("RTF under any name")
        << "f.txt" << QByteArray("{\\rtf1\\ansi Hello \\b bold\\b0}") << QStringLiteral("Hello bold");
    QTest::newRow("RTF as .doc") << "g.doc" << QByteArray("{\\rtf1\\ansi Word \\i text\\i0}")
                                 << QStringLiteral("Word text");
    QTest::newRow("HTML in UTF-8") << "h.html" << QByteArray("<html><body><p>h\xC3\xA9llo</p></body></html>")
                                   << QStringLiteral("h\u00E9llo");
    // The charset is declared only inside the page, and byte 0x80 again shows that Windows-1252
    // and not Latin-1 was applied.
    QTest::newRow("HTML with a windows-1252 charset")
        << "i.HTM"
        << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                      "charset=windows-1252\"></head><body>caf\xE9 \x80</body></html>")
        << QStringLiteral("caf\u00E9 \u20AC");
}

void TestPlTextFormat::outsideDocumentsAreTypedByContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = m_dir.filePath(name);
    QVERIFY(writeBytes(path, bytes));
    QString error;
    const std::optional<PlAttributedString> text = PlTextFormats::readOutsideDocument(path, &error);
    QVERIFY2(text, qPrintable(error));
    // Only the ends are trimmed, so line breaks a reader adds around the text don't matter, while
    // those inside it do.
    QCOMPARE(text->text().trimmed(), expected);
}

// Each row only names a kind; the test makes the matching file or folder itself, because a pipe
// and a folder can't be given as bytes.
void TestPlTextFormat::unreadableDocumentsGiveNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("NUL bytes in plain text") << "nul";
    QTest::newRow("garbage under .doc") << "garbage-doc";
    QTest::newRow("Word 97 without a converter") << "ole2";
    QTest::newRow("a named pipe") << "fifo";
    QTest::newRow("an RTFD without its text") << "damaged-rtfd";
}

void TestPlTextFormat::unreadableDocumentsGiveNothing()
{
    QFETCH(QString, kind);
    // The extension follows the kind: "damaged-rtfd" gives "unreadable-damaged-rtfd.rtfd",
    // "garbage-doc" and "ole2" give .doc, and "nul" and "fifo" give .txt.
    const QString path = m_dir.filePath(
        QStringLiteral("unreadable-") + kind +
        (kind == QLatin1String("damaged-rtfd")                                  ? QStringLiteral(".rtfd")
         : kind.endsWith(QLatin1String("doc")) || kind == QLatin1String("ole2") ? QStringLiteral(".doc")
                                                                                : QStringLiteral(".txt")));
    // Explicit lengths keep the embedded NUL (4 + 1 + 4 = 9) and size the "ole2" bytes (8 + 5 =
    // 13). The pipe has no writer, so a plain blocking open for reading would hang the test
    // instead of failing it.
    if (kind == QLatin1String("nul"))
        QVERIFY(writeBytes(path, QByteArray("text\0more", 9)));
    else if (kind == QLatin1String("garbage-doc"))
        QVERIFY(writeBytes(path, QByteArray("PK\x03\x04 not a document")));
    else if (kind == QLatin1String("ole2"))
        QVERIFY(writeBytes(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13)));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else {
        // An RTFD is a folder, so the damaged one is a folder with a picture and no text file in
        // it.
        QVERIFY(QDir().mkpath(path));
        QVERIFY(writeBytes(path + QStringLiteral("/picture.png"), RichTextSamples::tinyPng(Qt::red)));
    }
    QString error;
    // No converter is passed, which is what the "ole2" row depends on. A refusal has to come with
    // a message as well as without a text.
    QVERIFY(!PlTextFormats::readOutsideDocument(path, &error));
    QVERIFY(!error.isEmpty());
}

// The page refers to six pictures, and only two may load: the one in its own folder and the one
// held inline as data. The pipe has no writer, so a reader that opened it in the ordinary way
// would block here.
void TestPlTextFormat::htmlLoadsOnlyPicturesOfItsOwnFolder()
{
    // A folder with the document, a picture beside it, a pipe named like a picture, and a picture
    // one level up that "../" would reach.
    const QString folder = m_dir.filePath(QStringLiteral("html-pictures"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
    const QByteArray beside = RichTextSamples::tinyPng(Qt::green);
    const QByteArray outside = RichTextSamples::tinyPng(Qt::blue);
    QVERIFY(writeBytes(folder + QStringLiteral("/inner/beside.png"), beside));
    QVERIFY(writeBytes(folder + QStringLiteral("/outside.png"), outside));
    QCOMPARE(mkfifo(QFile::encodeName(folder + QStringLiteral("/inner/pipe.png")).constData(), 0600), 0);
    // A different colour for each picture makes their bytes differ, so the comparison below shows
    // which ones were loaded.
    const QByteArray inlinePicture = RichTextSamples::tinyPng(Qt::yellow);
    const QByteArray html =
        "<html><body><p>One <img src=\"/etc/hostname\"> two <img src=\"file:///etc/hostname\">"
        " three <img src=\"../outside.png\"> four <img src=\"pipe.png\"> five "
        "<img src=\"beside.png\"> six <img src=\"data:image/png;base64," +
        inlinePicture.toBase64() + "\"></p></body></html>";
    const QString path = folder + QStringLiteral("/inner/page.html");
    QVERIFY(writeBytes(path, html));

    const std::optional<PlAttributedString> text = PlTextFormats::readOutsideDocument(path);
    QVERIFY(text);
    QList<QByteArray> pictures;
    for (const PlTextAttachmentPtr& attachment : text->allAttachments())
        pictures.append(attachment->contents);
    // Compares bytes and order: attachments are expected in the order of the page, unchanged.
    QCOMPARE(pictures, (QList<QByteArray>{beside, inlinePicture}));
    // The words around refused pictures must stay. Placeholder characters are removed and runs of
    // spaces collapsed, so gaps left by pictures don't count.
    QCOMPARE(QString(text->text()).remove(QChar(0xFFFC)).simplified(),
             QStringLiteral("One two three four five six"));
}

// Only rich text changes its extension with the attachments, from rtf to rtfd. The other rows
// carry a picture to show that theirs stays the same.
void TestPlTextFormat::extensionsFollowTheFormatAndAttachments_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<QString>("extension");
    using K = PlTextFormats::Kind;
    QTest::newRow("rich text") << int(K::RichText) << false << "rtf";
    QTest::newRow("rich text with a picture") << int(K::RichText) << true << "rtfd";
    QTest::newRow("PDF") << int(K::Pdf) << true << "pdf";
    QTest::newRow("HTML") << int(K::Html) << true << "html";
    QTest::newRow("Word") << int(K::Word) << true << "doc";
}

void TestPlTextFormat::extensionsFollowTheFormatAndAttachments()
{
    QFETCH(int, kind);
    QFETCH(bool, withPicture);
    QFETCH(QString, extension);
    const PlAttributedString text =
        withPicture ? textWithPicture(QStringLiteral("p.png"), RichTextSamples::tinyPng(Qt::red))
                    : textWithBoldWord();
    // The kind travels through the table as an int and is cast back here, which spares registering
    // the enum as a metatype.
    QCOMPARE(PlTextFormats::format(PlTextFormats::Kind(kind))->extensionForText(text), extension);
}

void TestPlTextFormat::writtenDocumentsReadBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withPicture");
    using K = PlTextFormats::Kind;
    QTest::newRow("RTF") << int(K::RichText) << false;
    QTest::newRow("RTFD") << int(K::RichText) << true;
    QTest::newRow("Word, picture embedded") << int(K::Word) << true;
}

void TestPlTextFormat::writtenDocumentsReadBack()
{
    QFETCH(int, kind);
    QFETCH(bool, withPicture);
    // The bold word comes first and the picture text is appended after it, so character 0 is the
    // plain "P" that hasBoldRun needs.
    PlAttributedString text = textWithBoldWord();
    const QByteArray picture = RichTextSamples::tinyPng(Qt::magenta);
    if (withPicture)
        text.append(textWithPicture(QStringLiteral("p.png"), picture));
    const std::unique_ptr<PlTextFormat> format = PlTextFormats::format(PlTextFormats::Kind(kind));
    // The row's tag keeps the files apart, and the format chooses the extension from the text: the
    // RTF row writes "written-RTF.rtf", the RTFD row "written-RTFD.rtfd".
    const QString path = m_dir.filePath(QStringLiteral("written-%1.").arg(QTest::currentDataTag()) +
                                        format->extensionForText(text));
    QString error;
    QVERIFY2(format->write(text, path, &error), qPrintable(error));
    // Read back as an outside document: by what the file holds, whatever its name.
    const std::optional<PlAttributedString> back = PlTextFormats::readOutsideDocument(path, &error);
    QVERIFY2(back, qPrintable(error));
    QVERIFY(back->text().contains(QStringLiteral("Plain strong words")));
    QVERIFY(hasBoldRun(*back, QStringLiteral("strong")));
    if (withPicture) {
        QCOMPARE(back->allAttachments().size(), 1);
        // Only the presence of picture data is checked, not that its bytes equal those written.
        QVERIFY(!back->allAttachments().first()->contents.isEmpty());
    }
}

void TestPlTextFormat::htmlNamesThePicturesWrittenBesideIt()
{
    const QString folder = m_dir.filePath(QStringLiteral("html-export"));
    QVERIFY(QDir().mkpath(folder));
    PlAttributedString text = textWithPicture(QStringLiteral("one.png"), RichTextSamples::tinyPng(Qt::red));
    text.append(textWithPicture(QStringLiteral("two.png"), RichTextSamples::tinyPng(Qt::green)));
    QStringList saved;
    // Stands in for the application's way of storing attachments: it is given a picture and a
    // folder, stores the picture and returns the name the page should use, or nullopt when storing
    // failed.
    const auto saver = [&saved](const PlTextAttachment& attachment,
                                const QString& into) -> std::optional<QString> {
        // The added prefix proves that the page uses the returned name and not the attachment's
        // own. Its space shows the escaping: "saved one.png" has to appear as "saved%20one.png" in
        // the src.
        const QString name = QStringLiteral("saved ") + attachment.fileName;
        if (!PlFileUtil::writeFileAtomically(into + QLatin1Char('/') + name, attachment.contents))
            return std::nullopt;
        saved.append(name);
        return name;
    };
    const QString path = folder + QStringLiteral("/page.html");
    QVERIFY(PlTextFormats::format(PlTextFormats::Kind::Html, saver)->write(text, path));
    // The saver must have been called exactly once per picture, in text order.
    QCOMPARE(saved, (QStringList{QStringLiteral("saved one.png"), QStringLiteral("saved two.png")}));
    // An unreadable page becomes an empty array, so the checks that follow fail rather than
    // dereference nothing.
    const QByteArray html = PlFileUtil::readRegularFile(path).value_or(QByteArray());
    QVERIFY(html.contains("<img src=\"saved%20one.png\""));
    QVERIFY(html.contains("<img src=\"saved%20two.png\""));
    // A line break and two spaces before either tag show that the page is written indented.
    QVERIFY(html.contains("\n  <body>") || html.contains("\n  <head>"));
    // The page reads back with both pictures from its folder.
    const std::optional<PlAttributedString> back = PlTextFormats::readOutsideDocument(path);
    QVERIFY(back);
    QCOMPARE(back->allAttachments().size(), 2);
}

void TestPlTextFormat::pdfHoldsTheTextOnPages()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    PlAttributedString text = textWithBoldWord();
    // A picture 3000 pixels wide sits between the two texts looked for, so the text on both sides
    // must survive it. The lambda is called on the spot to encode the image as PNG.
    text.append(textWithPicture(QStringLiteral("wide.png"), [] {
        QImage image(3000, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }()));
    // "Office", "affluent" and "final" contain ffi, ffl and fi, which fonts often join into
    // ligatures; this is what the replacements below undo.
    text.append(PlAttributedString(QStringLiteral("Office affluent final line\n")));
    const QString path = m_dir.filePath(QStringLiteral("printed.pdf"));
    QString error;
    QVERIFY2(PlTextFormats::format(PlTextFormats::Kind::Pdf)->write(text, path, &error), qPrintable(error));
    QProcess process;
    // The "-" makes pdftotext write to standard output instead of a file.
    process.start(pdftotext, {path, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(20000));
    QString words = QString::fromUtf8(process.readAllStandardOutput());
    // Ligatures come out as their own characters.
    words.replace(QChar(0xFB03), QStringLiteral("ffi")).replace(QChar(0xFB00), QStringLiteral("ff"));
    words.replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
    words.replace(QChar(0xFB04), QStringLiteral("ffl"));
    // simplified() turns line and page breaks into single spaces, so a phrase is found even when
    // it was wrapped.
    QVERIFY2(words.simplified().contains(QStringLiteral("Plain strong words")), qPrintable(words));
    QVERIFY2(words.simplified().contains(QStringLiteral("Office affluent final line")), qPrintable(words));
    // No file of the write is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*printed.pdf*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("printed.pdf")});
}

void TestPlTextFormat::wordDocumentsOpenInLibreOffice()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("soffice (libreoffice-writer-nogui) is not installed");
    const QString path = m_dir.filePath(QStringLiteral("exported.doc"));
    QString error;
    QVERIFY2(PlTextFormats::format(PlTextFormats::Kind::Word)->write(textWithBoldWord(), path, &error),
             qPrintable(error));
    // LibreOffice opens the document as a word processor would and writes what it found as HTML.
    const QString out = m_dir.filePath(QStringLiteral("opened"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The profile lies in the test folder, apart from the user's. The output takes the base name
    // of the source, so "exported.doc" becomes "exported.html" in the output folder.
    process.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                                QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("profile"))).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                            QStringLiteral("html"), QStringLiteral("--outdir"), out, path});
    QVERIFY(process.waitForFinished(120000));
    const std::optional<QByteArray> html =
        PlFileUtil::readRegularFile(out + QStringLiteral("/exported.html"));
    // Failure shows as a missing file, and LibreOffice's own output is then the message.
    QVERIFY2(html, process.readAll().constData());
    const PlAttributedString opened = PlTextFormats::textFromHtml(*html, {});
    QVERIFY2(opened.text().contains(QStringLiteral("Plain strong words")), qPrintable(opened.text()));
    QVERIFY(hasBoldRun(opened, QStringLiteral("strong")));
}

void TestPlTextFormat::word97DocumentsAreReadThroughLibreOffice()
{
    const QString fixture = QStringLiteral(PENLOFT_FIXTURES_DIR "/word/word97_bold.doc");
    // Counts the converter's callbacks during the read. It is captured by reference, so it must
    // outlive the converter.
    int waits = 0;
    const PlTextFormats::WordConverter converter =
        PlTextFormats::libreOfficeConverter([&waits](int) { ++waits; });
    QString error;
    // Reads before knowing whether LibreOffice or a sandbox is present, because the refusals below
    // are checked on this result before the test skips.
    const std::optional<PlAttributedString> text =
        PlTextFormats::readOutsideDocument(fixture, &error, converter);
    // An empty converter means that LibreOffice was not found. This comes before the sandbox check
    // because each case must give its own message.
    if (!converter) {
        // Without LibreOffice the document is refused, and the message names the package to install.
        QVERIFY(!text);
        QVERIFY2(error.contains(QLatin1String(PlTextFormats::libreOfficePackage)), qPrintable(error));
        QSKIP("soffice (libreoffice-writer-nogui) is not installed");
    }
    if (!PlConverterSandbox::canBeMade()) {
        // LibreOffice is not started outside a sandbox: the document is refused, saying why.
        QVERIFY(!text);
        QVERIFY2(error.contains(QLatin1String(PlConverterSandbox::package)), qPrintable(error));
        QSKIP("no sandbox can be made here (bwrap missing or refused)");
    }
    QVERIFY2(text, qPrintable(error));
    QCOMPARE(text->text().trimmed(), QStringLiteral("A walk by the river at dusk."));
    QVERIFY(hasBoldRun(*text, QStringLiteral("river")));
    // Bold has to end again after "river": hasBoldRun looks only at the word and the start of the
    // text.
    QVERIFY(!text->attributesAt(int(text->text().indexOf(QStringLiteral("at dusk")))).bold);
    // The caller was called back while LibreOffice worked (it starts in seconds, not a tenth).
    QVERIFY(waits > 0);
}

// The first column is the base name of a document, so "private" stands for "private.doc" in the
// folder of linked documents.
void TestPlTextFormat::word97ConversionReadsNothingButTheDocument_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("keepsPicture");
    QTest::newRow("picture linked from a private file") << "private"
                                                        << "Local picture" << false;
    QTest::newRow("picture linked from a web server") << "remote"
                                                      << "Remote picture" << false;
    QTest::newRow("picture held in the document") << "embedded"
                                                  << "Embedded picture" << true;
}

// A Word document that links to a picture (a file elsewhere, a web address) is converted without
// reading it: only what the document itself holds comes in.
void TestPlTextFormat::word97ConversionReadsNothingButTheDocument()
{
    QFETCH(QString, document);
    QFETCH(QString, words);
    QFETCH(bool, keepsPicture);
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("soffice (libreoffice-writer-nogui) is not installed");
    if (!PlConverterSandbox::canBeMade())
        QSKIP("no sandbox can be made here: word97DocumentsAreRefusedWithoutASandbox covers the refusal");
    // The first row to get here makes all three documents, and later rows reuse them.
    if (m_linkingDocuments.isEmpty()) {
        const QString folder = m_dir.filePath(QStringLiteral("linking"));
        QVERIFY(QDir().mkpath(folder));
        // Placed outside the folder of the documents and given a space in its name, so the link
        // must be an encoded file URL.
        const QString privatePicture = m_dir.filePath(QStringLiteral("private picture.png"));
        QVERIFY(writeBytes(privatePicture, RichTextSamples::tinyPng(Qt::red)));
        // The server's port is taken now and listened on only once the documents are made, so
        // that nothing but the conversion under test can have asked it for the picture.
        QTcpServer reserved;
        QVERIFY(reserved.listen(QHostAddress::LocalHost));
        const quint16 port = reserved.serverPort();
        reserved.close();
        // Builds a page with one 8 by 8 picture between words; the source is inserted unescaped,
        // so it must already be a valid attribute value.
        const auto paragraph = [](const char* words, const QByteArray& source) -> QByteArray {
            return QByteArray("<html><body><p>") + words + " <img src=\"" + source +
                   "\" width=\"8\" height=\"8\"> here.</p></body></html>";
        };
        QString log;
        QVERIFY2(makeWord97Documents(
                     folder,
                     {{QStringLiteral("private"),
                       paragraph("Local picture", QUrl::fromLocalFile(privatePicture).toEncoded())},
                      {QStringLiteral("remote"),
                       paragraph("Remote picture",
                                 "http://127.0.0.1:" + QByteArray::number(port) + "/remote.png")},
                      {QStringLiteral("embedded"),
                       paragraph("Embedded picture",
                                 "data:image/png;base64," + RichTextSamples::tinyPng(Qt::green).toBase64())}},
                     &log),
                 qPrintable(log));
        // Blue differs from the red private picture and the green embedded one, so a picture that
        // got in could be traced to its source.
        m_pictureServer = std::make_unique<PictureServer>(RichTextSamples::tinyPng(Qt::blue));
        QVERIFY2(m_pictureServer->listen(QHostAddress::LocalHost, port),
                 qPrintable(m_pictureServer->errorString()));
        // Set last: if a step above fails, the folder stays empty and the next row prepares
        // everything again.
        m_linkingDocuments = folder;
    }
    // The server is shared between rows, so its counts are cleared to cover this conversion only.
    m_pictureServer->requests.clear();
    m_pictureServer->connections = 0;
    const QString path = QDir(m_linkingDocuments).filePath(document + QStringLiteral(".doc"));
    // The server answers while the conversion runs, as a real one would.
    const PlTextFormats::WordConverter converter =
        PlTextFormats::libreOfficeConverter([](int) { QCoreApplication::processEvents(); });
    QVERIFY(converter);
    QString error;
    const std::optional<PlAttributedString> text =
        PlTextFormats::readOutsideDocument(path, &error, converter);
    // Handles connections still queued when the read returned; without it they would not be
    // counted below.
    QCoreApplication::processEvents();

    QVERIFY2(text, qPrintable(error));
    QVERIFY2(text->text().contains(words), qPrintable(text->text()));
    QCOMPARE(m_pictureServer->requests, QStringList{});
    // Checked besides the requests, since a connection that was opened and sent no full request
    // adds nothing to that list.
    QCOMPARE(m_pictureServer->connections, 0);
    const QList<PlTextAttachmentPtr> pictures = text->allAttachments();
    QCOMPARE(pictures.size(), keepsPicture ? 1 : 0);
    if (keepsPicture) {
        const QImage picture = QImage::fromData(pictures.first()->contents);
        QVERIFY(!picture.isNull());
        // The picture has been through LibreOffice twice, so its bytes can't be relied on. The
        // colour at its centre identifies it instead.
        QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::green));
    }
}

// An empty value means that no bwrap is put on the PATH; otherwise the bytes become a script that
// prints an error and exits with 1.
void TestPlTextFormat::word97DocumentsAreRefusedWithoutASandbox_data()
{
    QTest::addColumn<QByteArray>("bwrap");
    QTest::newRow("bwrap not installed") << QByteArray();
    QTest::newRow("bwrap refused by the system")
        << QByteArray("#!/bin/sh\necho 'bwrap: setting up uid map: Permission denied' >&2\nexit 1\n");
}

// Where no sandbox can be made, LibreOffice is never started on a document: it is refused with
// a message of its own, which names the package that brings the sandbox.
void TestPlTextFormat::word97DocumentsAreRefusedWithoutASandbox()
{
    QFETCH(QByteArray, bwrap);
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("soffice (libreoffice-writer-nogui) is not installed");
    // A PATH that finds LibreOffice and no working bwrap.
    const QString bin = m_dir.filePath(QStringLiteral("bin-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(bin));
    // A link is enough for the PATH lookup, and it leaves everything else of the system's folders
    // out of reach by name.
    QVERIFY(QFile::link(soffice, bin + QStringLiteral("/soffice")));
    if (!bwrap.isEmpty()) {
        QVERIFY(writeBytes(bin + QStringLiteral("/bwrap"), bwrap));
        // The execute bit makes the lookup accept the script, and the shell needs to read it. It
        // names its shell by absolute path, so the narrowed PATH doesn't stop it.
        QVERIFY(QFile::setPermissions(bin + QStringLiteral("/bwrap"), QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    // Set up before the PATH changes, so it is restored on every way out, including a failed
    // check. Later tests look up their tools through it.
    const auto restorePath = qScopeGuard([path] { qputenv("PATH", path); });
    qputenv("PATH", bin.toLocal8Bit());

    // Made after the PATH was replaced, so that both lookups meet the prepared folder. It must
    // still be usable, since soffice is there.
    const PlTextFormats::WordConverter converter = PlTextFormats::libreOfficeConverter();
    QVERIFY(converter);
    QString error;
    const std::optional<PlAttributedString> text = PlTextFormats::readOutsideDocument(
        QStringLiteral(PENLOFT_FIXTURES_DIR "/word/word97_bold.doc"), &error, converter);
    QVERIFY(!text);
    QVERIFY2(error.contains(QLatin1String(PlConverterSandbox::package)), qPrintable(error));
    // LibreOffice was found here, so a message that told the user to install it would mislead.
    QVERIFY2(!error.contains(QLatin1String(PlTextFormats::libreOfficePackage)), qPrintable(error));
}

// The folder in the path is never created, so every format must fail, give a message and leave
// nothing at the target. The kinds run in a plain loop, and the first failed check ends the test
// for the rest.
void TestPlTextFormat::failedWritesReportAnError()
{
    using K = PlTextFormats::Kind;
    for (const K kind : {K::RichText, K::Html, K::Pdf, K::Word}) {
        const std::unique_ptr<PlTextFormat> format = PlTextFormats::format(kind);
        const QString path = m_dir.filePath(QStringLiteral("no such folder/doc.") +
                                            format->extensionForText(textWithBoldWord()));
        QString error;
        QVERIFY(!format->write(textWithBoldWord(), path, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
    }
}

PENLOFT_TEST_MAIN(TestPlTextFormat)
#include "tst_pltextformat.moc"
