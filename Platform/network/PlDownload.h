#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "PlNetworkAccess.h"

#include <memory>

class QNetworkReply;
class QSaveFile;

// A file downloaded from the web into a place the user chooses. The order of its reports is
// that of a browser's download: began(), receivedResponse() with the expected length (below 1
// when unknown) and the suggested file name, then, once setDestination() has been called,
// createdDestination(), receivedData() for every piece, and finished() or failed().
//
// The file is written beside the destination and put in its place only when the whole answer has
// come: a download that fails or is cancelled leaves no half file, and a file that was there
// stays as it was. Data that arrives before the destination is chosen is held until then, up to
// a cap (32 MiB); beyond it the download waits for the destination. The answer is held to the
// download limits of PlNetworkAccess (its size, or the length it announces, and a deadline):
// going over them fails the download with their text.
class PlDownload : public QObject
{
    Q_OBJECT

public:
    // Starts the download; nothing when the address is not http or https.
    static PlDownload* start(const QUrl& url, QObject* parent = nullptr);
    ~PlDownload() override;

    QUrl url() const { return m_url; }
    // Where the file goes (an existing file is replaced at the end); empty until chosen.
    QString destination() const { return m_destination; }
    void setDestination(const QString& path);
    // Stops the download and discards what was received; no further report.
    void cancel();

    // A name for the file: the answer's Content-Disposition file name, else the last segment of
    // the address; always one path component ("download" when nothing usable is given).
    static QString suggestedFileName(const QUrl& url, const QByteArray& contentDisposition);

    // The most held in memory before the destination is chosen. Tests set a smaller one.
    static void setMemoryCap(qint64 bytes);

signals:
    void began();
    void receivedResponse(qint64 expectedLength, const QString& suggestedFileName);
    void createdDestination(const QString& path);
    void receivedData(qint64 length);
    void finished();
    void failed(const QString& errorDescription);

private:
    explicit PlDownload(const QUrl& url, QObject* parent);
    void metaDataChanged();
    void readyRead();
    void replyFinished();
    bool writePending();
    void fail(const QString& description);
    void discard();
    static qint64& memoryCap();

    QUrl m_url;
    QPointer<QNetworkReply> m_reply;
    PlAnswerLimit* m_limit = nullptr;
    QString m_destination;
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_pending;
    bool m_responded = false;
    bool m_replyDone = false;
    bool m_done = false;
};
