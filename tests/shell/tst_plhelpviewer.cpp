/*
 * Checks the help viewer against the application's own sources and the help pages held in the
 * resources. Anchor names are gathered by scanning source text at run time, so a newly added
 * anchor is tested without editing a list. Expected page contents are read straight from the
 * resources, not through the viewer. The tests that open or search share the one viewer from
 * sharedViewer(), so each makes its call first and inspects the browser afterwards.
 */
#include "PenloftTest.h"
#include "PlHelpViewer.h"
#include "PlLog.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>

#include <algorithm>

class TestPlHelpViewer : public QObject
{
    Q_OBJECT
private slots:
    void everyAnchorTheApplicationUsesOpensItsPage_data();
    void everyAnchorTheApplicationUsesOpensItsPage();
    void unknownAnchorShowsTheContentsAndReports();
    void findStringListsThePagesThatMentionIt_data();
    void findStringListsThePagesThatMentionIt();
    void everyLinkOfTheBookLeadsToAPage();
};

namespace {

// A file that cannot be opened reads as an empty string, so callers notice it because the text
// they look for is missing.
QString readResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every "…Help" string literal in the application's sources other than the book's name: these are
// the anchors that the code hands to alerts and help buttons.
QStringList anchorsInSources()
{
    // The quotes belong to the pattern, so only whole literals match, and group 1 is the name
    // without them: "EncryptionKeyHelp" is taken, "Mac Help" is not because of the space. At least
    // one letter must precede the final Help.
    static const QRegularExpression literal(QStringLiteral("\"([A-Z][A-Za-z]*Help)\""));
    QSet<QString> found;
    const QString root = QStringLiteral(PENLOFT_SOURCE_DIR);
    for (const QString& folder :
         {QStringLiteral("/Journal"), QStringLiteral("/Platform"), QStringLiteral("/TarnwickKit")}) {
        QDirIterator it(root + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = literal.globalMatch(text); m.hasNext();)
                found.insert(m.next().captured(1));
        }
    }
    found.remove(PlHelpViewer::helpBookName());
    // The iteration order of a QSet is not fixed between runs; sorting keeps the order of the test
    // rows stable.
    QStringList sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

void TestPlHelpViewer::everyAnchorTheApplicationUsesOpensItsPage_data()
{
    QTest::addColumn<QString>("anchor");
    // These three are tested even if the scan does not find them, and they keep the table from
    // being empty. The scan may find them too, hence the check for duplicates below.
    QStringList anchors{QStringLiteral("PasswordProblemsHelp"), QStringLiteral("EncryptionProblemsHelp"),
                        QStringLiteral("EncryptionKeyHelp")};
    for (const QString& anchor : anchorsInSources()) {
        if (!anchors.contains(anchor))
            anchors.append(anchor);
    }
    for (const QString& anchor : anchors)
        QTest::newRow(qPrintable(anchor)) << anchor;
}

void TestPlHelpViewer::everyAnchorTheApplicationUsesOpensItsPage()
{
    QFETCH(QString, anchor);
    const QUrl url = PlHelpViewer::urlForAnchor(anchor);
    QVERIFY2(!url.isEmpty(), qPrintable(anchor));
    QCOMPARE(url.fragment(), anchor);
    // A colon before the URL's path gives the form QFile opens, so /penloft/help/a.html becomes
    // :/penloft/help/a.html. The page has to contain the named target itself; a matching fragment
    // in the URL does not prove that.
    QVERIFY(readResource(QLatin1Char(':') + url.path()).contains(QStringLiteral("name=\"%1\"").arg(anchor)));

    QVERIFY(PlHelpViewer::openHelpAnchor(anchor));
    PlHelpViewer* viewer = PlHelpViewer::sharedViewer();
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->browser()->source(), url);
    QVERIFY(viewer->browser()->toPlainText().size() > 200); // a real page, not an empty document
}

void TestPlHelpViewer::unknownAnchorShowsTheContentsAndReports()
{
    // The capture has to exist before the call whose message is looked for.
    PlLog::Capture log;
    QVERIFY(!PlHelpViewer::openHelpAnchor(QStringLiteral("NoSuchHelp")));
    QVERIFY(log.contains(QStringLiteral("\"NoSuchHelp\"")));
    QCOMPARE(PlHelpViewer::sharedViewer()->browser()->source().fileName(), QStringLiteral("index.html"));
    QVERIFY(PlHelpViewer::sharedViewer()->browser()->toPlainText().contains(QStringLiteral("Penloft Help")));
}

void TestPlHelpViewer::findStringListsThePagesThatMentionIt_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("page"); // a page that must be listed; empty: none may be
    QTest::addColumn<QString>("pageTitle");
    QTest::newRow("blogging") << "PenloftHelp"
                              << "blogging"
                              << "blogging.html"
                              << "Blogging: posting entries to your blog";
    QTest::newRow("device") << "PenloftHelp"
                            << "device"
                            << "devices.html"
                            << "Devices: exchanging entries with Penloft M on your phone";
    // The row names another book but expects a page of this one. The count is compared with
    // pagesContaining(), which takes no book, so the name must not narrow the result.
    QTest::newRow("system help about keychains") << "Mac Help"
                                                 << "about keychains"
                                                 << "keychain.html"
                                                 << "About keychains: where Penloft keeps its secrets";
    // The tags test escaping: treated as markup they would vanish from the plain text, leaving
    // only "zebra crossing", and the search for the full string would fail.
    QTest::newRow("nothing") << "PenloftHelp"
                             << "<b>zebra crossing</b>"
                             << ""
                             << "";
}

void TestPlHelpViewer::findStringListsThePagesThatMentionIt()
{
    QFETCH(QString, book);
    QFETCH(QString, text);
    QFETCH(QString, page);
    QFETCH(QString, pageTitle);
    const int count = PlHelpViewer::findString(text, book);
    const QStringList pages = PlHelpViewer::pagesContaining(text);
    QCOMPARE(count, pages.size());
    const QString shown = PlHelpViewer::sharedViewer()->browser()->toPlainText();
    QVERIFY(shown.contains(text)); // the searched text is shown as text, never as markup
    // Rows without a page end here, after the count and the displayed search text have already
    // been checked.
    if (page.isEmpty()) {
        QCOMPARE(count, 0);
        return;
    }
    QVERIFY(pages.contains(page));
    QVERIFY(!pages.contains(QStringLiteral("index.html")));
    QVERIFY(shown.contains(pageTitle));
}

void TestPlHelpViewer::everyLinkOfTheBookLeadsToAPage()
{
    // The capture stops at a quote or #, so "devices.html#top" is looked up as devices.html. A
    // link that starts with # stays within its page and does not match.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)"));
    QDirIterator it(QStringLiteral(":/penloft/help"), {QStringLiteral("*.html")}, QDir::Files);
    int pages = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++pages;
        const QString html = readResource(path);
        QVERIFY2(html.contains(QStringLiteral("<title>")), qPrintable(path));
        for (auto m = href.globalMatch(html); m.hasNext();) {
            const QString target = m.next().captured(1);
            QVERIFY2(QFile::exists(QStringLiteral(":/penloft/help/") + target),
                     qPrintable(path + " -> " + target));
        }
    }
    // With the resource folder missing the loop would run zero times and check nothing; the lower
    // bound turns that into a failure.
    QVERIFY(pages >= 4);
}

PENLOFT_TEST_MAIN(TestPlHelpViewer)
#include "tst_plhelpviewer.moc"
