/*
 * Loads pages into an HTML view and checks what happens to the addresses in them: local files are
 * not read as pictures or style sheets, data addresses yield their bytes, and a clicked link
 * reaches the URL handler only for some schemes. Slots ending in _data supply rows, and the slot
 * of the same name runs once for each. The URL handler belongs to PlWorkspace, not to a view, so
 * it outlives a test unless cleanup() resets it.
 */
#include "PenloftTest.h"
#include "PlHtmlView.h"
#include "PlWorkspace.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <sys/stat.h>

class TestPlHtmlView : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void localFilesAreNeverRead_data();
    void localFilesAreNeverRead();
    void dataAddressesAreShown();
    void linksGoToTheDesktopOpener_data();
    void linksGoToTheDesktopOpener();
};

void TestPlHtmlView::cleanup()
{
    // The handler set by the link test holds a reference to a local list. QTest runs cleanup()
    // after each row, even a failed one, so that reference is dropped before another test can
    // click a link.
    PlWorkspace::setOpenURLHandler({});
}

void TestPlHtmlView::localFilesAreNeverRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a picture file") << "picture";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a style sheet") << "style";
}

void TestPlHtmlView::localFilesAreNeverRead()
{
    QFETCH(QString, kind);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("named"));
    if (kind == QLatin1String("fifo")) {
        // Reading it would block the program for good.
        QCOMPARE(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    } else {
        // The style sheet row gets this PNG too. As the file has bytes, an empty style sheet below
        // means it was not read, not that it was empty.
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path, "PNG"));
    }
    // Both %1 become the same absolute path, so the picture is named once as a bare path and once
    // as a file address.
    const QString html =
        kind == QLatin1String("style")
            ? QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body>x</body>"
                             "</html>")
                  .arg(path)
            : QStringLiteral("<p>notes <img src=\"%1\"> <img src=\"file://%1\"></p>").arg(path);
    PlHtmlView view;
    view.loadHTMLString(html, QUrl::fromLocalFile(folder.filePath(QStringLiteral("page.html"))));
    view.resize(300, 200);
    view.grab();
    // Whatever stands in for the picture, it is not the file's 8 x 8 red.
    for (const QUrl& name : {QUrl(path), QUrl::fromLocalFile(path)}) {
        // A refused picture may be a null image, whose size is 0 x 0, or a placeholder of another
        // size; both pass.
        const QImage image = view.document()->resource(QTextDocument::ImageResource, name).value<QImage>();
        QVERIFY(image.size() != QSize(8, 8));
        QVERIFY(view.loadResource(QTextDocument::ImageResource, name).value<QImage>().size() != QSize(8, 8));
    }
    QVERIFY(view.loadResource(QTextDocument::StyleSheetResource, QUrl(path)).toByteArray().isEmpty());
}

void TestPlHtmlView::dataAddressesAreShown()
{
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QUrl address(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    PlHtmlView view;
    QCOMPARE(view.loadResource(QTextDocument::ImageResource, address).toByteArray(), png);
    // Without ";base64" the data is percent-encoded, so "a%20b" gives "a b".
    QCOMPARE(PlHtmlView::dataURLContents(QUrl(QStringLiteral("data:text/plain,a%20b"))), QByteArray("a b"));
    QVERIFY(!PlHtmlView::dataURLContents(QUrl(QStringLiteral("file:///etc/hostname"))));
}

void TestPlHtmlView::linksGoToTheDesktopOpener_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << "https://example.org/news"
                           << "https://example.org/news";
    // The last part of the page's address, pfupdate.html, is replaced by more.html.
    QTest::newRow("relative to the page") << "more.html"
                                          << "https://example.org/penloft/more.html";
    QTest::newRow("mailto") << "mailto:someone@example.org"
                            << "mailto:someone@example.org";
    // An empty second column means the handler must not be called.
    QTest::newRow("local file") << "file:///usr/bin/xterm"
                                << "";
    QTest::newRow("other scheme") << "javascript:alert(1)"
                                  << "";
}

void TestPlHtmlView::linksGoToTheDesktopOpener()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    QStringList urls;
    PlWorkspace::setOpenURLHandler([&urls](const QUrl& url) {
        urls.append(url.toString());
        return true;
    });
    PlHtmlView view;
    view.loadHTMLString(QStringLiteral("<a href=\"%1\">link</a>").arg(link),
                        QUrl(QStringLiteral("https://example.org/penloft/pfupdate.html")));
    // The signal is emitted directly with the address still relative, so resolving it is left to
    // the view.
    emit view.anchorClicked(QUrl(link));
    // Comparing the whole list also catches a link opened twice.
    QCOMPARE(urls, opened.isEmpty() ? QStringList() : QStringList{opened});
    // The view itself stays where it was.
    QVERIFY(view.source().isEmpty());
}

PENLOFT_TEST_MAIN(TestPlHtmlView)
#include "tst_plhtmlview.moc"
