/*
 * Shows HTML while deciding by itself what the page may load and where a click may lead. The
 * document asks loadResource for images and style sheets, and gets decoded data, a compiled-in
 * resource or a blank value. Clicks arrive in linkClicked, because following links inside the view
 * is switched off in the constructor.
 */
#include "PlHtmlView.h"

#include "PlWorkspace.h"

#include <QFile>
#include <QImage>

namespace {

// One transparent pixel; a new QImage's memory is uninitialised, so it has to be filled.
QImage refusedImage()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

PlHtmlView::PlHtmlView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setSearchPaths({});
    connect(this, &QTextBrowser::anchorClicked, this, &PlHtmlView::linkClicked);
}

void PlHtmlView::loadHTMLString(const QString& html, const QUrl& baseUrl)
{
    // The document keeps the base address, and linkClicked reads it back from there.
    document()->setBaseUrl(baseUrl);
    setHtml(html);
}

std::optional<QByteArray> PlHtmlView::dataURLContents(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // data:[<media type>][;base64],<data>
    const QByteArray whole = url.toString(QUrl::FullyEncoded).toLatin1().mid(5);
    // For "data:;base64,SGk=" the header is ";base64" and the payload "SGk=", which decodes to
    // "Hi".
    const qsizetype comma = whole.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const QByteArray header = whole.left(comma);
    const QByteArray payload = QByteArray::fromPercentEncoding(whole.mid(comma + 1));
    if (header.endsWith(";base64")) {
        const auto decoded = QByteArray::fromBase64Encoding(payload);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    return payload;
}

QVariant PlHtmlView::loadResource(int type, const QUrl& name)
{
    // A refusal must still be a value, and an image one that is not empty: given nothing,
    // QTextDocument reads the named local file itself, and given an empty image, the text's image
    // handler loads the file by its name.
    const QVariant refused =
        type == QTextDocument::ImageResource ? QVariant(refusedImage()) : QVariant(QByteArray());
    if (const std::optional<QByteArray> data = dataURLContents(name))
        return *data;
    // A "qrc:" address has its path put behind a colon, the form QFile opens: "qrc:/a.css" becomes
    // ":/a.css".
    QString resourcePath;
    if (name.scheme() == QLatin1String("qrc"))
        resourcePath = QLatin1Char(':') + name.path();
    else if (name.scheme().isEmpty() && name.path().startsWith(QLatin1String(":/")))
        resourcePath = name.path();
    if (resourcePath.isEmpty())
        return refused;
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return refused;
    return file.readAll();
}

void PlHtmlView::linkClicked(const QUrl& anchor)
{
    // A relative link with no base keeps an empty scheme and so does nothing.
    const QUrl link = document()->baseUrl().resolved(anchor);
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        PlWorkspace::openURL(link);
}
