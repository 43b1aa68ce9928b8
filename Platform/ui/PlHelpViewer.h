#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

// The help window: shows the program's help book "<name>Help", a folder of HTML pages in the
// compiled-in resources at ":/<name in lower case>/help" with "index.html" its contents page; the
// name is PlApplication::name(), so Penloft's book is "PenloftHelp" at ":/penloft/help". A page
// marks the places that the application opens directly with anchors (<a name="EncryptionKeyHelp">);
// the book is indexed on first use and again when the program's name changes. There is one help
// window per application, made on first use.
//
// The desktop has no system-wide help books, so requests for any other book (the system's own
// help, asked for "about keychains") are served from this book, which has a page for them.
class PlHelpViewer : public QWidget
{
    Q_OBJECT
public:
    static QString helpBookName();   // "PenloftHelp" for the program "Penloft"
    static QString helpBookFolder(); // ":/penloft/help" for the program "Penloft"

    // Shows the window at the page holding the anchor. An unknown anchor logs a line, shows the
    // contents page and returns false.
    static bool openHelpAnchor(const QString& anchor, const QString& book = helpBookName());
    // Shows the window at the contents page.
    static void openHelpBook(const QString& book = helpBookName());
    // Shows the window with the list of pages that mention the text (case-insensitive); returns
    // how many there are.
    static int findString(const QString& text, const QString& book = helpBookName());

    // The page (with the anchor as fragment) for an anchor, or an empty URL when no page has it.
    static QUrl urlForAnchor(const QString& anchor);
    static QStringList anchors();
    // The file names of the pages (contents page excluded) that mention the text.
    static QStringList pagesContaining(const QString& text);

    static PlHelpViewer* sharedViewer();
    QTextBrowser* browser() const { return m_browser; }

private:
    explicit PlHelpViewer(QWidget* parent = nullptr);
    void present();
    void showUrl(const QUrl& url);
    void showSearchResults(const QString& text, const QStringList& pages);
    static void noteOtherBook(const QString& book);

    QTextBrowser* m_browser = nullptr;
};
