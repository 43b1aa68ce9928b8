/*
 * Reads a folder of HTML pages from the program's resources into an index of anchors and plain
 * text, and shows them in one shared window. The static calls look up a page or a list of pages in
 * that index, then hand an address or a built result page to the shared window, which puts itself
 * in front. The index and the window both follow PlApplication::name(): the folder is worked out
 * anew at each call, and the index is read again when the folder differs from the loaded one.
 */
#include "PlHelpViewer.h"

#include "PlApplication.h"
#include "PlLog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString contentsPage = QStringLiteral("index.html");

struct Page
{
    QString file;
    QString title;
    QString text; // plain text, for searching
};

// The book's pages and anchors, read from the resources on first use.
struct Book
{
    // The folder the index was read from, which book() compares to see whether it is still
    // current.
    QString folder;
    QList<Page> pages; // sorted by file name, contents page excluded
    // Anchor name to the file holding it; the contents page's anchors are in here although its
    // text is not searched.
    QHash<QString, QString> anchorPages;
};

Book loadBook(const QString& bookFolder)
{
    Book b;
    b.folder = bookFolder;
    QStringList files = QDir(bookFolder).entryList({QStringLiteral("*.html")}, QDir::Files);
    std::sort(files.begin(), files.end());
    // Matches an anchor tag's double-quoted name attribute in either letter case and captures the
    // name.
    static const QRegularExpression anchorPattern(QStringLiteral("<a\\s[^>]*\\bname\\s*=\\s*\"([^\"]+)\""),
                                                  QRegularExpression::CaseInsensitiveOption);
    for (const QString& file : files) {
        QFile f(bookFolder + QLatin1Char('/') + file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString html = QString::fromUtf8(f.readAll());
        // A name found twice keeps the later file, since insert replaces the earlier entry and the
        // files come in sorted order.
        for (auto it = anchorPattern.globalMatch(html); it.hasNext();)
            b.anchorPages.insert(it.next().captured(1), file);
        if (file == contentsPage)
            continue;
        // A text document parses the HTML so that searches see the words and the title without
        // tags.
        QTextDocument document;
        document.setHtml(html);
        b.pages.append(
            {file, document.metaInformation(QTextDocument::DocumentTitle), document.toPlainText()});
    }
    return b;
}

// The book of the program's current name; read again only when the name changes.
const Book& book()
{
    // The first call finds an empty folder here, which differs from the one asked for, so it loads
    // the book.
    static Book loaded;
    const QString folder = PlHelpViewer::helpBookFolder();
    if (loaded.folder != folder)
        loaded = loadBook(folder);
    return loaded;
}

QUrl pageUrl(const QString& file, const QString& fragment = {})
{
    // For the name Penloft the folder is ":/penloft/help", so index.html becomes
    // "qrc:/penloft/help/index.html".
    QUrl url(QStringLiteral("qrc") + PlHelpViewer::helpBookFolder() + QLatin1Char('/') + file);
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

} // namespace

QString PlHelpViewer::helpBookName()
{
    return PlApplication::name() + QStringLiteral("Help");
}

QString PlHelpViewer::helpBookFolder()
{
    return QStringLiteral(":/") + PlApplication::name().toLower() + QStringLiteral("/help");
}

PlHelpViewer::PlHelpViewer(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PlHelpViewer"));
    // An open help window doesn't keep the application running once its other windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("PlHelpBrowser"));
    m_browser->setOpenExternalLinks(false);

    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("PlHelpBack"));
    back->setArrowType(Qt::LeftArrow);
    back->setToolTip(tr("Back"));
    back->setEnabled(false);
    auto* forward = new QToolButton(this);
    forward->setObjectName(QStringLiteral("PlHelpForward"));
    forward->setArrowType(Qt::RightArrow);
    forward->setToolTip(tr("Forward"));
    forward->setEnabled(false);
    auto* contents = new QToolButton(this);
    contents->setObjectName(QStringLiteral("PlHelpContents"));
    contents->setText(tr("Contents"));
    connect(back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    // The browser's history decides when the two arrows can be used; both start disabled because
    // there is no history yet.
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QToolButton::setEnabled);
    connect(contents, &QToolButton::clicked, this, [this] { showUrl(pageUrl(contentsPage)); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addWidget(contents);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_browser, 1);
    resize(640, 560);
}

PlHelpViewer* PlHelpViewer::sharedViewer()
{
    // A guarded pointer goes null when the window is destroyed, so the next call makes a new one
    // instead of using a dead one.
    static QPointer<PlHelpViewer> viewer;
    if (!viewer)
        viewer = new PlHelpViewer;
    return viewer;
}

void PlHelpViewer::present()
{
    // The program's name may have changed since the window was made.
    setWindowTitle(tr("%1 Help").arg(PlApplication::name()));
    m_browser->setSearchPaths({helpBookFolder()});
    // Opened from a running modal alert, the help window would be blocked by it and could not be
    // scrolled or followed. It then runs modal itself, over the alert, until it is closed.
    QWidget* modal = QApplication::activeModalWidget();
    Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
    // When the help window itself is the active modal one, it keeps its modality and needs no
    // hiding.
    if (modal == this)
        wanted = windowModality();
    // Qt applies a new modality only when a window is next shown, so a visible one is hidden
    // first.
    if (windowModality() != wanted) {
        hide();
        setWindowModality(wanted);
    }
    show();
    raise();
    activateWindow();
}

void PlHelpViewer::showUrl(const QUrl& url)
{
    m_browser->setSource(url);
    present();
}

void PlHelpViewer::noteOtherBook(const QString& name)
{
    if (name != helpBookName())
        PlLog::log(QStringLiteral("Help book \"%1\" is served by \"%2\"").arg(name, helpBookName()));
}

QUrl PlHelpViewer::urlForAnchor(const QString& anchor)
{
    // An unknown anchor gives an empty file name and so an empty address, which openHelpAnchor
    // takes as not found.
    const QString file = book().anchorPages.value(anchor);
    return file.isEmpty() ? QUrl() : pageUrl(file, anchor);
}

QStringList PlHelpViewer::anchors()
{
    QStringList names = book().anchorPages.keys();
    std::sort(names.begin(), names.end());
    return names;
}

QStringList PlHelpViewer::pagesContaining(const QString& text)
{
    QStringList files;
    // Blank text would be contained in every page, so it matches none instead.
    const QString needle = text.trimmed();
    if (needle.isEmpty())
        return files;
    for (const Page& page : book().pages) {
        if (page.text.contains(needle, Qt::CaseInsensitive) ||
            page.title.contains(needle, Qt::CaseInsensitive))
            files.append(page.file);
    }
    return files;
}

bool PlHelpViewer::openHelpAnchor(const QString& anchor, const QString& bookName)
{
    noteOtherBook(bookName);
    const QUrl url = urlForAnchor(anchor);
    if (url.isEmpty()) {
        PlLog::log(QStringLiteral("No help page has the anchor \"%1\"").arg(anchor));
        sharedViewer()->showUrl(pageUrl(contentsPage));
        return false;
    }
    sharedViewer()->showUrl(url);
    return true;
}

void PlHelpViewer::openHelpBook(const QString& bookName)
{
    noteOtherBook(bookName);
    sharedViewer()->showUrl(pageUrl(contentsPage));
}

int PlHelpViewer::findString(const QString& text, const QString& bookName)
{
    noteOtherBook(bookName);
    const QStringList files = pagesContaining(text);
    sharedViewer()->showSearchResults(text, files);
    return int(files.size());
}

void PlHelpViewer::showSearchResults(const QString& text, const QStringList& files)
{
    // The escaped search text goes into both the title and the heading, as arg() fills both places
    // marked %1.
    QString html = QStringLiteral("<html><head><title>%1</title></head><body><h2>%1</h2>")
                       .arg(tr("Help topics about \u201c%1\u201d").arg(text.toHtmlEscaped()));
    if (files.isEmpty())
        html += QStringLiteral("<p>%1</p>")
                    .arg(tr("No help topic mentions this. See the <a href=\"%1\">contents</a>.")
                             .arg(pageUrl(contentsPage).toString()));
    html += QStringLiteral("<ul>");
    for (const Page& page : book().pages) {
        if (files.contains(page.file))
            html += QStringLiteral("<li><a href=\"%1\">%2</a></li>")
                        .arg(pageUrl(page.file).toString(), page.title.toHtmlEscaped());
    }
    html += QStringLiteral("</ul></body></html>");
    m_browser->setHtml(html);
    present();
}
