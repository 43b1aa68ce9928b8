/*
 * Streams one web answer through a bounded memory buffer into a temporary file that replaces the
 * destination at the end. Two events may come in either order, the end of the reply and the choice
 * of a destination; whichever comes second leads to replyFinished() committing the file. Until a
 * destination exists, readyRead() gathers pieces in m_pending; afterwards writePending() empties
 * it after each piece. Every failure passes through fail(), which discards everything and sets
 * m_done before it reports, so nothing is reported after it.
 */
#include "PlDownload.h"

#include "PlFileUtil.h"
#include "PlNetworkAccess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

PlDownload::PlDownload(const QUrl& url, QObject* parent) : QObject(parent), m_url(url) {}

PlDownload::~PlDownload()
{
    // The limit object is a child, destroyed only later in the QObject destructor, so discard()
    // can still stop it here.
    cancel();
}

PlDownload* PlDownload::start(const QUrl& url, QObject* parent)
{
    if (!PlNetworkAccess::isWebURL(url))
        return nullptr;
    auto* download = new PlDownload(url, parent);
    download->m_reply = PlNetworkAccess::manager()->get(PlNetworkAccess::request(url));
    // First, so that an answer announcing too much fails before it is offered to the user.
    download->m_limit = new PlAnswerLimit(
        download->m_reply, PlNetworkAccess::Answer::Download,
        [download](const QString& reason) { download->fail(reason); }, download);
    connect(download->m_reply, &QNetworkReply::metaDataChanged, download, &PlDownload::metaDataChanged);
    connect(download->m_reply, &QNetworkReply::readyRead, download, &PlDownload::readyRead);
    connect(download->m_reply, &QNetworkReply::finished, download, &PlDownload::replyFinished);
    // Reported from the event loop, so that the caller can connect first.
    QTimer::singleShot(0, download, [download] {
        if (!download->m_done)
            emit download->began();
    });
    return download;
}

QString PlDownload::suggestedFileName(const QUrl& url, const QByteArray& contentDisposition)
{
    QString name;
    // For example, attachment; filename="a/b.zip" captures a/b.zip, which is cut to b.zip below.
    // Without a match the last segment of the address is used.
    static const QRegularExpression filenameParameter(QStringLiteral("filename\\s*=\\s*\"?([^\";]+)\"?"),
                                                      QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = filenameParameter.match(QString::fromUtf8(contentDisposition));
    if (match.hasMatch())
        name = match.captured(1).trimmed();
    if (name.isEmpty())
        name = url.fileName(QUrl::FullyDecoded);
    // Only the last component of whatever was given: a name never leads into another folder.
    name = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
    // A leading dot is refused too, so neither a hidden file nor ".." can be suggested.
    if (!PlFileUtil::isSafePathComponent(name) || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("download");
    return name;
}

void PlDownload::metaDataChanged()
{
    // The limit's own handler runs first and may already have failed the download, which clears
    // m_reply and sets m_done. The response is reported at most once.
    if (m_responded || !m_reply || m_done)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300)
        return;
    m_responded = true;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    emit receivedResponse(length.isValid() ? length.toLongLong() : -1,
                          suggestedFileName(m_reply->url(), m_reply->rawHeader("Content-Disposition")));
}

qint64& PlDownload::memoryCap()
{
    // One value for the whole process; the returned reference lets setMemoryCap() change it for
    // downloads already running as well.
    static qint64 cap = qint64(32) * 1024 * 1024;
    return cap;
}

void PlDownload::setMemoryCap(qint64 bytes)
{
    memoryCap() = bytes;
}

void PlDownload::readyRead()
{
    constexpr qint64 kPiece = 1024 * 1024;
    while (m_reply && !m_done) {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool isFile = status >= 200 && status < 300; // an error page is read and dropped
        // Until the user has chosen a place, at most the cap is held here; the rest waits in the
        // reply, whose buffer is bounded, and the server is held back.
        const qint64 room = isFile && !m_file ? memoryCap() - m_pending.size() : kPiece;
        if (room <= 0)
            return;
        const QByteArray data = m_reply->isOpen() ? m_reply->read(std::min(room, kPiece)) : QByteArray();
        // take() comes before the data is kept, so bytes over the limit are never stored or
        // written. When it returns false the download has already failed and m_reply is null.
        if (data.isEmpty() || !m_limit->take(data.size()) || !isFile)
            return;
        m_pending += data;
        if (m_file && !writePending())
            return;
        // A slot may cancel the download here, which is why the loop tests m_reply and m_done
        // again on every turn.
        emit receivedData(data.size());
    }
}

bool PlDownload::writePending()
{
    if (m_pending.isEmpty())
        return true;
    if (m_file->write(m_pending) != m_pending.size()) {
        fail(QStringLiteral("The file could not be written: %1").arg(m_file->errorString()));
        return false;
    }
    m_pending.clear();
    return true;
}

void PlDownload::setDestination(const QString& path)
{
    if (m_done || m_file)
        return;
    m_destination = path;
    m_file = std::make_unique<QSaveFile>(path);
    // Without this, QSaveFile could write straight into the destination when it cannot create its
    // temporary file, and a failed download would then damage the existing file.
    m_file->setDirectWriteFallback(false);
    if (!m_file->open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("The file could not be created: %1").arg(m_file->errorString()));
        return;
    }
    emit createdDestination(path);
    // If a slot cancelled during createdDestination(), m_file is already gone, but m_pending is
    // empty too, so writePending() returns before it touches the file.
    if (!writePending())
        return;
    if (m_replyDone)
        replyFinished();
    else
        readyRead(); // what waited in the reply for the destination
}

void PlDownload::replyFinished()
{
    if (m_done)
        return;
    // Entered once, when the reply ends. The later call from setDestination() finds m_replyDone
    // set and goes straight to writing and committing.
    if (m_reply && !m_replyDone) {
        // A status line followed by a stall or a broken connection is no answer.
        if (!PlNetworkAccess::answerComplete(m_reply)) {
            fail(PlNetworkAccess::errorDescription(m_reply));
            return;
        }
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300 || m_reply->error() != QNetworkReply::NoError) {
            const QString reason = QString::fromLatin1(
                m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
            fail(QStringLiteral("The server answered %1 %2").arg(status).arg(reason).trimmed() +
                 QLatin1Char('.'));
            return;
        }
        const QByteArray rest = m_reply->isOpen() ? m_reply->readAll() : QByteArray();
        if (!m_limit->take(rest.size()))
            return;
        m_pending += rest;
        m_replyDone = true;
        // From here on only the user is waited for, so the deadline must not fail a download that
        // has fully arrived.
        m_limit->stop();
        if (!rest.isEmpty())
            emit receivedData(rest.size());
        // The slot may have cancelled, or called setDestination(), which with m_replyDone set has
        // already committed the file and reported finished().
        if (m_done)
            return;
    }
    if (!m_file)
        return; // waits for the destination
    if (!writePending())
        return;
    if (!m_file->commit()) {
        // The text is copied before the reset destroys the file object that supplies it.
        const QString error = m_file->errorString();
        m_file.reset();
        fail(QStringLiteral("The file could not be written: %1").arg(error));
        return;
    }
    m_file.reset();
    m_done = true;
    if (m_reply)
        m_reply->deleteLater();
    emit finished();
}

void PlDownload::fail(const QString& description)
{
    discard();
    emit failed(description);
}

void PlDownload::discard()
{
    m_done = true;
    if (m_limit)
        m_limit->stop();
    m_pending.clear();
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        // Cleared and disconnected before abort(), because abort() emits finished() synchronously
        // and would otherwise lead back into replyFinished().
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void PlDownload::cancel()
{
    discard();
}
