/*
 * Reads and writes texts as RTF, RTFD, HTML, plain text, PDF and Word documents. format() makes
 * one object per kind, and readOutsideDocument() chooses among them by extension, folder or first
 * bytes, then lets the chosen reader open the document again from the start. RTF and Word content
 * ends in readRtfData(); a Word 97 file first passes through the converter callback, whose RTF
 * output takes that same path. RTF, HTML and Word files are written through writeData(), while
 * RTFD folders and PDF files have their own ways into place. The format objects keep nothing
 * between calls except the callbacks they were made with.
 */
#include "PlTextFormat.h"

#include "PlConverterSandbox.h"
#include "PlFileUtil.h"
#include "PlHtmlWriter.h"
#include "PlRichText.h"
#include "PlRtfCodePage.h"
#include "PlRtfReader.h"
#include "PlRtfWriter.h"
#include "PlRtfd.h"
#include "PlSyncBatch.h"
#include "PlTimeStamp.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <cstdio>

namespace {

// Counted from the launch of the process, so the time spent starting it is part of this limit.
constexpr int kConversionMilliseconds = 60000;
// Sets both how soon the end of a conversion is noticed and how often the caller's waiting
// callback runs.
constexpr int kWaitingStepMilliseconds = 100;

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// Why a Word 97 document is refused: no converter, or no sandbox to run it in.
QString noLibreOfficeMessage()
{
    return QStringLiteral("Word 97 documents are read only with LibreOffice installed (the package %1)")
        .arg(QLatin1String(PlTextFormats::libreOfficePackage));
}

// Used twice by libreOfficeConverter(): by the converter that refuses everything, and when the
// command for a single document cannot be built.
QString noSandboxMessage()
{
    return QStringLiteral("Word 97 documents are read only when LibreOffice can convert them in a "
                          "sandbox, away from your other files and the network, and none can be made "
                          "on this computer (the package %1, with user namespaces allowed)")
        .arg(QLatin1String(PlConverterSandbox::package));
}

// What LibreOffice reads of the system besides /usr: the loader's cache, the fonts, its own
// settings and extensions. The rest of /etc (a host name, passwords, keys) stays out.
QStringList libreOfficeSystemPaths()
{
    return {QStringLiteral("/etc/ld.so.cache"), QStringLiteral("/etc/fonts"),
            QStringLiteral("/etc/libreoffice"), QStringLiteral("/var/lib/libreoffice"),
            QStringLiteral("/var/cache/fontconfig")};
}

// Other OLE2 files, such as old spreadsheets, begin with the same bytes. A match therefore only
// means that the converter is worth trying, not that the file is a Word document.
const QByteArray kOle2Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Works on a whole file as well as on the first 64 bytes that readOutsideDocument() looks at.
// White space before the brace is skipped, so "\n{\rtf1" counts as RTF.
bool startsAsRtf(const QByteArray& data)
{
    return data.trimmed().startsWith("{\\rtf");
}

// RTF without files beside it: a picture reference comes back as nothing.
std::optional<PlAttributedString> readRtfData(QByteArray data, QString* error)
{
    return PlRtfReader::read(
        std::move(data), [](const QString&) { return std::optional<PlTextAttachment>(); }, error);
}

// The common last step of the RTF, HTML and Word writers. Empty data is taken as a failed
// conversion and refused before the path is touched, so an existing document is not replaced by an
// empty file. With a batch, success means that the batch took the file; it appears at its path on
// commit.
bool writeData(const QByteArray& data, const QString& path, QString* error, PlSyncBatch* batch)
{
    if (data.isEmpty()) {
        setError(error, QStringLiteral("The text could not be converted"));
        return false;
    }
    // Refused now rather than at the batch's commit, where it would stop the renames after it.
    const QFileInfo existing(path);
    // A path where nothing stands yet passes; a folder or device there does not.
    if (existing.exists() && !existing.isFile()) {
        setError(error, QStringLiteral("Something that is no file stands where the document must go"));
        return false;
    }
    return batch ? batch->writeFile(path, data, error) : PlFileUtil::writeFileAtomically(path, data, error);
}

// A new name beside `path` for a file that is renamed over it once whole; the same hidden form
// as PlFileUtil's own temporary files, so that a cut-short write is cleared the same way.
QString stagingPathBeside(const QString& path)
{
    // The staged file must share the folder of its target, because a rename replaces a file in one
    // step only within one file system. For "/a/report.pdf" the result is "/a/.report.pdf.", a
    // unique identifier and ".saving".
    const QFileInfo info(path);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') +
                               PlIdentifier::makeUnique() + QStringLiteral(".saving"));
}

class RichTextFormat : public PlTextFormat
{
public:
    // Has to follow the same test as write(): a text with attachments becomes a folder, one
    // without becomes a single file, and the extension must agree with that.
    QString extensionForText(const PlAttributedString& text) const override
    {
        return text.hasAttachments() ? QStringLiteral("rtfd") : QStringLiteral("rtf");
    }

    std::optional<PlAttributedString> read(const QString& path, QString* error) const override
    {
        // What stands at the path decides, not its extension, so a folder is read as RTFD under
        // any name.
        if (QFileInfo(path).isDir())
            return PlRtfd::read(path, error);
        std::optional<QByteArray> data = PlFileUtil::readRegularFile(path, error);
        if (!data)
            return std::nullopt;
        return readRtfData(std::move(*data), error);
    }

    bool write(const PlAttributedString& text, const QString& path, QString* error,
               PlSyncBatch* batch) const override
    {
        if (text.hasAttachments())
            return PlRtfd::write(text, path, error, batch);
        // Only texts without attachments get here, so Omit loses nothing.
        return writeData(PlRtfWriter::write(text, PlRtfWriter::Attachments::Omit), path, error, batch);
    }
};

// Leaves write() to the base class, which refuses.
class PlainTextFormat : public PlTextFormat
{
public:
    QString extensionForText(const PlAttributedString&) const override { return QStringLiteral("txt"); }

    std::optional<PlAttributedString> read(const QString& path, QString* error) const override
    {
        const std::optional<QByteArray> data = PlFileUtil::readRegularFile(path, error);
        if (!data)
            return std::nullopt;
        std::optional<QString> text = PlTextFormats::decodePlainText(*data, error);
        if (!text)
            return std::nullopt;
        // The pairs must go first. "a\r\nb\rc" becomes "a\nb\rc" and then "a\nb\nc"; with the
        // steps swapped, the pair would turn into two line ends.
        text->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text->replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return PlAttributedString(*text);
    }
};

// The attachments of the HTML writer, by object: two characters that hold one attachment name
// one file.
class HtmlFormat : public PlTextFormat
{
public:
    explicit HtmlFormat(PlTextFormats::PictureSaver saver) : m_saver(std::move(saver)) {}

    QString extensionForText(const PlAttributedString&) const override { return QStringLiteral("html"); }

    std::optional<PlAttributedString> read(const QString& path, QString* error) const override
    {
        const std::optional<QByteArray> data = PlFileUtil::readRegularFile(path, error);
        if (!data)
            return std::nullopt;
        return PlTextFormats::textFromHtml(*data, QFileInfo(path).absolutePath());
    }

    // Works in two passes: each distinct attachment is first given to the saver, which answers a
    // file name, then the HTML is produced and looks those names up by the attachment's address.
    // The map is valid only while `text` keeps its attachments alive, which covers this call.
    bool write(const PlAttributedString& text, const QString& path, QString* error,
               PlSyncBatch* batch) const override
    {
        const QString folder = QFileInfo(path).absolutePath();
        QHash<const PlTextAttachment*, QString> names;
        for (const PlTextAttachmentPtr& attachment : text.allAttachments()) {
            // The test for an empty m_saver is needed because calling an empty std::function
            // throws. The test for a known attachment keeps a picture used twice from being saved
            // twice.
            if (!attachment || names.contains(attachment.get()) || !m_saver)
                continue;
            // A picture that the saver left out is stored under an empty name, so it is not
            // offered again when the same attachment comes up later.
            names.insert(attachment.get(), m_saver(*attachment, folder).value_or(QString()));
        }
        PlHtmlWriter::Options options;
        options.excludedElements = {
            QStringLiteral("APPLET"), QStringLiteral("BASEFONT"), QStringLiteral("CENTER"),
            QStringLiteral("DIR"),    QStringLiteral("FONT"),     QStringLiteral("ISINDEX"),
            QStringLiteral("MENU"),   QStringLiteral("S"),        QStringLiteral("STRIKE"),
            QStringLiteral("U"),      QStringLiteral("XML")};
        options.prefixSpaces = 2;
        // Capturing `names` by reference is enough, since `options` does not outlive this
        // function. The name is percent-encoded because it becomes a URL: "a b#1.png" turns into
        // "a%20b%231.png", where a bare "#" would cut the name off as a fragment.
        options.imageSource = [&names](const PlTextAttachment& attachment) {
            const QString name = names.value(&attachment);
            return name.isEmpty() ? QString() : QString::fromUtf8(QUrl::toPercentEncoding(name));
        };
        return writeData(PlHtmlWriter::htmlString(text, options).toUtf8(), path, error, batch);
    }

private:
    PlTextFormats::PictureSaver m_saver;
};

// Leaves read() to the base class, which refuses.
class PdfFormat : public PlTextFormat
{
public:
    QString extensionForText(const PlAttributedString&) const override { return QStringLiteral("pdf"); }

    // Prints into a staged file beside the target and renames it over the target once it has been
    // checked. The batch is ignored: on success the PDF is already in place when this returns.
    // Each failure after printing removes the staged file and leaves the target as it was.
    bool write(const PlAttributedString& text, const QString& path, QString* error,
               PlSyncBatch*) const override
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageMargins(QMarginsF(kSideMargin, kTopBottomMargin, kSideMargin, kTopBottomMargin),
                               QPageLayout::Point);
        const QString staged = stagingPathBeside(path);
        printer.setOutputFileName(staged);

        QTextDocument document;
        PlRichText::toTextDocument(text, &document);
        // The printer's page margins already make the white border; the document's own default
        // margin would be added to it.
        document.setDocumentMargin(0);
        // The page's printable width in the document's own units, so that print() scales the
        // text to the width of the page; pictures wider than that are scaled down to it.
        const QSizeF points = printer.pageLayout().paintRect(QPageLayout::Point).size();
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Layout units follow the screen's resolution, with 100 per inch assumed when there is no
        // screen. At 96 dots per inch a point is 96 / 72 = 1.33 units, so a printable width of 451
        // points becomes about 601 units.
        const qreal unitsPerPoint = (screen ? qRound(screen->logicalDotsPerInchX()) : 100) / 72.0;
        const QSizeF page(points.width() * unitsPerPoint, points.height() * unitsPerPoint);
        // Must come before printing, and needs the width in layout units because picture sizes in
        // the document are in those units too.
        fitPictures(document, page.width());
        // An explicit page size makes print() keep the document's own page breaks; without one it
        // would lay out a copy with margins of its own.
        document.setPageSize(page);
        document.print(&printer);

        const QFileInfo written(staged);
        // print() returns nothing, so success is judged by the printer's state and by a file with
        // content on disk.
        if (printer.printerState() == QPrinter::Error || !written.isFile() || written.size() == 0) {
            QFile::remove(staged);
            setError(error, QStringLiteral("The PDF file could not be written"));
            return false;
        }
        // std::rename replaces an existing file, which QFile::rename refuses to do. It takes the
        // file system's byte form of a name, hence encodeName().
        if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) != 0) {
            QFile::remove(staged);
            setError(error, QStringLiteral("The PDF file could not be put in place"));
            return false;
        }
        return true;
    }

private:
    // Both margins are in points, so the side margin of 72 is one inch.
    static constexpr qreal kTopBottomMargin = 20;
    static constexpr qreal kSideMargin = 72;

    // Visits every fragment of every block and narrows the pictures wider than `width`, keeping
    // their proportions. Smaller pictures are left as they are, never enlarged.
    static void fitPictures(QTextDocument& document, qreal width)
    {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QTextImageFormat image = fragment.charFormat().toImageFormat();
                if (!image.isValid())
                    continue;
                QSizeF size(image.width(), image.height());
                // If either dimension is missing, both are taken from the picture itself, so the
                // proportions come from one source. The resource may be encoded bytes or a decoded
                // image, depending on how it was put into the document.
                if (size.width() <= 0 || size.height() <= 0) {
                    const QVariant resource =
                        document.resource(QTextDocument::ImageResource, QUrl(image.name()));
                    QImage picture;
                    if (resource.typeId() == QMetaType::QByteArray)
                        picture.loadFromData(resource.toByteArray());
                    else if (resource.typeId() == QMetaType::QImage)
                        picture = resource.value<QImage>();
                    size = picture.size();
                }
                // A picture that could not be loaded has no width and is skipped here, which also
                // keeps the division below from dividing by zero.
                if (size.width() <= width || size.width() <= 0)
                    continue;
                // On a page 600 units wide, a picture of 1200 by 400 becomes 600 by 400 * 600 /
                // 1200 = 200.
                image.setWidth(width);
                image.setHeight(size.height() * width / size.width());
                // The format taken from the fragment is a copy, so the new size reaches the
                // document only through a cursor that selects the fragment.
                QTextCursor cursor(&document);
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                cursor.setCharFormat(image);
            }
        }
    }
};

// Word documents are written as RTF, which word processors recognise by its content; RTF under
// any name is read back, and Word 97 files only through a converter.
class WordFormat : public PlTextFormat
{
public:
    explicit WordFormat(PlTextFormats::WordConverter converter) : m_converter(std::move(converter)) {}

    QString extensionForText(const PlAttributedString&) const override { return QStringLiteral("doc"); }

    // Tries RTF first, then the OLE2 signature, and refuses anything else. The converter is given
    // the path rather than the bytes, so it reads the file itself, and its RTF goes through the
    // same reader as a plain RTF file.
    std::optional<PlAttributedString> read(const QString& path, QString* error) const override
    {
        std::optional<QByteArray> data = PlFileUtil::readRegularFile(path, error);
        if (!data)
            return std::nullopt;
        if (startsAsRtf(*data))
            return readRtfData(std::move(*data), error);
        if (!data->startsWith(kOle2Signature)) {
            setError(error, QStringLiteral("The file is no Word document"));
            return std::nullopt;
        }
        // An empty converter is how libreOfficeConverter() reports that LibreOffice is absent.
        // When only the sandbox is lacking, the converter exists and sets its own error.
        if (!m_converter) {
            setError(error, noLibreOfficeMessage());
            return std::nullopt;
        }
        std::optional<QByteArray> rtf = m_converter(path, error);
        if (!rtf)
            return std::nullopt;
        return readRtfData(std::move(*rtf), error);
    }

    bool write(const PlAttributedString& text, const QString& path, QString* error,
               PlSyncBatch* batch) const override
    {
        // Embedded, because a ".doc" is a single file with no folder beside it to hold the
        // pictures.
        return writeData(PlRtfWriter::write(text, PlRtfWriter::Attachments::Embedded), path, error, batch);
    }

private:
    PlTextFormats::WordConverter m_converter;
};

// A document that loads pictures only from "data:" URLs and from regular files of its own
// folder: a bare QTextDocument reads any local path it is given.
class SafeHtmlDocument : public QTextDocument
{
public:
    explicit SafeHtmlDocument(QString folder) : m_folder(std::move(folder)) {}

protected:
    // Qt calls this for a resource the document does not hold yet. An empty answer means "not
    // loaded", so style sheets and refused pictures are passed over without failing the whole
    // document.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource)
            return {};
        if (name.scheme() == QLatin1String("data"))
            return dataUrlBytes(name);
        // Only relative references go on. A scheme such as "file" or "http", or a host as in
        // "//host/a.png", ends here, as does every file reference when no folder was given.
        if (m_folder.isEmpty() || !name.scheme().isEmpty() || !name.host().isEmpty())
            return {};
        // path() gives the decoded form, so "%2E%2E/a.png" is tested as "../a.png". Splitting at
        // the slashes compares whole components: "../a.png" is refused while "a..b.png" passes.
        const QString relative = name.path();
        if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) ||
            relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return {};
        const QString path = QDir(m_folder).filePath(relative);
        // A second test, on the joined path, which must pass before the file is opened.
        if (!PlFileUtil::pathIsInside(path, m_folder))
            return {};
        // Reading one byte past the limit tells a picture of exactly 67108864 bytes, which is
        // accepted, from a larger one that was cut off, which is refused.
        std::optional<QByteArray> bytes =
            PlFileUtil::readRegularFile(path, nullptr, PlTextFormats::maximumHtmlPictureBytes + 1);
        if (!bytes || bytes->size() > PlTextFormats::maximumHtmlPictureBytes)
            return {};
        return *bytes;
    }

private:
    // Splits the URL at its first comma into header and payload; without a comma there is no
    // picture. Percent-encoding is undone before base64, since the padding may itself be encoded:
    // "QQ%3D%3D" becomes "QQ==", which decodes to "A". The fully encoded URL is plain ASCII, so
    // toLatin1() loses nothing.
    static QVariant dataUrlBytes(const QUrl& url)
    {
        const QString text = url.toString(QUrl::FullyEncoded);
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        if (comma < 0)
            return {};
        const QString header = text.left(comma);
        const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1).toLatin1());
        if (header.endsWith(QStringLiteral(";base64")))
            return QByteArray::fromBase64(payload);
        return payload;
    }

    QString m_folder;
};

} // namespace

// What a format that is only written inherits; PdfFormat relies on it.
std::optional<PlAttributedString> PlTextFormat::read(const QString&, QString* error) const
{
    setError(error, QStringLiteral("This format is not read"));
    return std::nullopt;
}

// What a format that is only read inherits; PlainTextFormat relies on it.
bool PlTextFormat::write(const PlAttributedString&, const QString&, QString* error, PlSyncBatch*) const
{
    setError(error, QStringLiteral("This format is not written"));
    return false;
}

namespace PlTextFormats {

// The saver reaches only the HTML format and the converter only the Word format; for other kinds
// they are dropped. Every listed kind gives an object, which is why readOutsideDocument() uses the
// result without testing it.
std::unique_ptr<PlTextFormat> format(Kind kind, PictureSaver saver, WordConverter converter)
{
    switch (kind) {
    case Kind::RichText:
        return std::make_unique<RichTextFormat>();
    case Kind::PlainText:
        return std::make_unique<PlainTextFormat>();
    case Kind::Html:
        return std::make_unique<HtmlFormat>(std::move(saver));
    case Kind::Pdf:
        return std::make_unique<PdfFormat>();
    case Kind::Word:
        return std::make_unique<WordFormat>(std::move(converter));
    }
    return nullptr;
}

// Finds the program and checks the sandbox once, when the converter is made; the returned function
// then does the work for each document. There are three outcomes: an empty function without
// LibreOffice, one that refuses every document without a usable sandbox, or a working converter.
// It captures by value because it outlives this call.
WordConverter libreOfficeConverter(ConversionWaiter waiting)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    // The program itself, at the place the sandbox shows it; an installation outside /usr (under
    // /opt) is shown read-only as a whole.
    const QString program = QFileInfo(soffice).canonicalFilePath();
    QStringList systemPaths = libreOfficeSystemPaths();
    bool shown = program.startsWith(QLatin1String("/usr/"));
    // The folder above the program's own: "/opt/office/program/soffice" gives "/opt/office".
    // cleanPath() removes the "..", so the test below sees the real location. A program at
    // "/opt/bin/soffice" gives "/opt", which fails that test, so the whole of /opt is not shown.
    const QString installation =
        QDir::cleanPath(QFileInfo(program).dir().absoluteFilePath(QStringLiteral("..")));
    if (!shown && installation.startsWith(QLatin1String("/opt/"))) {
        systemPaths.append(installation);
        shown = true;
    }
    if (!shown || !PlConverterSandbox::canBeMade()) {
        return [](const QString&, QString* error) -> std::optional<QByteArray> {
            setError(error, noSandboxMessage());
            return std::nullopt;
        };
    }
    return [program, systemPaths, waiting](const QString& path, QString* error) -> std::optional<QByteArray> {
        // LibreOffice converts a private copy: a picture or file that the document links to is
        // not there, and neither is the network, so only what the document holds comes in.
        QTemporaryDir work;
        const QString copies = work.filePath(QStringLiteral("document"));
        const QString out = work.filePath(QStringLiteral("converted"));
        if (!work.isValid() || !QDir().mkpath(copies) || !QDir().mkpath(out)) {
            setError(error, QStringLiteral("No temporary folder for the conversion"));
            return std::nullopt;
        }
        if (!PlFileUtil::copyRegularFile(path, copies + QStringLiteral("/document.doc"), error))
            return std::nullopt;
        // A profile of its own, in the sandbox's own /tmp: a LibreOffice the user has open is
        // neither used nor disturbed, and nothing of the conversion stays behind.
        const std::optional<PlConverterSandbox::Command> command = PlConverterSandbox::command(
            program,
            {QStringLiteral("-env:UserInstallation=file:///tmp/profile"), QStringLiteral("--headless"),
             QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("rtf"),
             QStringLiteral("--outdir"), QStringLiteral("/converted"),
             QStringLiteral("/document/document.doc")},
            {{copies, QStringLiteral("/document"), false}, {out, QStringLiteral("/converted"), true}},
            systemPaths);
        if (!command) {
            setError(error, noSandboxMessage());
            return std::nullopt;
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command->program, command->arguments);
        QElapsedTimer clock;
        clock.start();
        // `finished` begins as "has started". A program that does not start within ten seconds
        // skips the loop and is reported like one that ran too long.
        bool finished = process.waitForStarted(10000);
        while (finished && !process.waitForFinished(kWaitingStepMilliseconds)) {
            // waitForFinished() also returns false for a process that has already ended, for
            // instance during the wait for its start. Without this test the loop would run on
            // until the time limit.
            if (process.state() == QProcess::NotRunning)
                break;
            if (clock.elapsed() >= kConversionMilliseconds) {
                finished = false;
                break;
            }
            if (waiting)
                waiting(int(clock.elapsed()));
        }
        if (!finished) {
            // The second wait lets the killed process end before its folders are removed.
            process.kill();
            process.waitForFinished(2000);
            setError(error, QStringLiteral("LibreOffice did not convert the Word document in time"));
            return std::nullopt;
        }
        // The exit code is not consulted; a conversion counts as successful when the RTF file is
        // there to be read.
        std::optional<QByteArray> rtf =
            PlFileUtil::readRegularFile(out + QStringLiteral("/document.rtf"), error);
        // Replaces the message about an unreadable temporary file, whose path would mean nothing
        // to the user.
        if (!rtf && error)
            *error = QStringLiteral("LibreOffice could not convert the Word document");
        return rtf;
    };
}

// Looks only at the part after the last dot. "a.htm" and "a.HTML" match; "a.xhtml" and "a.Html" do
// not.
bool isHtmlFileName(const QString& path)
{
    const QString extension = QFileInfo(path).suffix();
    return extension.startsWith(QLatin1String("htm")) || extension.startsWith(QLatin1String("HTM"));
}

std::optional<PlAttributedString> readOutsideDocument(const QString& path, QString* error,
                                                      WordConverter converter)
{
    // The name is tested before anything else because HTML has no fixed first bytes; by content it
    // would pass as plain text.
    if (isHtmlFileName(path))
        return format(Kind::Html)->read(path, error);
    const QFileInfo info(path);
    // Tested before the ".doc" extension, so a folder is read as RTFD even when its name ends in
    // ".doc".
    if (info.isDir())
        return format(Kind::RichText)->read(path, error);
    // Under ".doc" only what a word processor wrote: RTF or Word 97.
    if (info.suffix().compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0)
        return format(Kind::Word, {}, std::move(converter))->read(path, error);
    // One look at the start says what the file holds; the chosen reader reads it whole.
    const std::optional<QByteArray> start = PlFileUtil::readRegularFile(path, error, 64);
    if (!start)
        return std::nullopt;
    if (startsAsRtf(*start))
        return format(Kind::RichText)->read(path, error);
    if (start->startsWith(kOle2Signature))
        return format(Kind::Word, {}, std::move(converter))->read(path, error);
    return format(Kind::PlainText)->read(path, error);
}

// Tries the byte-order mark, then UTF-8, then Windows-1252, and the order matters. UTF-16 text is
// full of NUL bytes, so the mark must be looked for before NUL bytes are refused. An empty file
// passes every test and gives an empty text, not an error.
std::optional<QString> decodePlainText(const QByteArray& data, QString* error)
{
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(data);
    if (marked) {
        // The byte-order mark names the encoding; the decoder leaves the mark out.
        QStringDecoder decoder(*marked);
        QString text = decoder.decode(data);
        if (decoder.hasError()) {
            setError(error,
                     QStringLiteral("The text does not decode in the encoding its byte-order mark names"));
            return std::nullopt;
        }
        return text;
    }
    if (data.contains('\0')) {
        setError(error, QStringLiteral("The file holds binary data, not text"));
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end of the data an error; otherwise the decoder
    // would keep it and wait for more.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() does its work only when its result is turned into a string, so hasError() has to be
    // asked after this assignment.
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    // The failed attempt left replacement characters, and appendDecoded() adds to what is there.
    // "caf" followed by the byte E9 is invalid UTF-8 and becomes "café" here.
    text.clear();
    PlRtfCodePage codePage;
    codePage.appendDecoded(text, 1252, data);
    return text;
}

PlAttributedString textFromHtml(const QByteArray& html, const QString& folder)
{
    // A charset the converters do not know (windows-1252 without ICU) is read as plain text is.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(html);
    QString source;
    if (decoder.isValid())
        source = decoder.decode(html);
    else
        source = decodePlainText(QByteArray(html).replace('\0', ' ')).value_or(QString());
    SafeHtmlDocument document(folder);
    document.setHtml(source);
    PlAttributedString text = PlRichText::fromTextDocument(&document);
    // A picture that was not loaded leaves no empty attachment behind.
    const QList<PlAttributedString::Run> runs = text.runs();
    // Goes from the end to the start because each removal shifts everything after it. With empty
    // pictures at 5 and 9, removing 5 first would move the other to 8, and the recorded start of 9
    // would hit the wrong character.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        if (run->attributes.attachment && run->attributes.attachment->contents.isEmpty())
            text.remove(run->start, run->length);
    }
    return text;
}

} // namespace PlTextFormats
