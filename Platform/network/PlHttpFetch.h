#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkReply;

// One HTTP request whose whole answer is wanted: a version list, a page, a feed. It runs on the
// main thread's event loop and reports once, with finished(), unless it was aborted first. The
// fetch deletes itself after it has reported or been aborted; hold it in a QPointer.
class PlHttpFetch : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Result
    {
        // True for an answer with a 2xx status.
        bool ok = false;
        // Whether a server answered at all (any status).
        bool answered = false;
        int status = 0;
        QByteArray data;
        QUrl url; // where the answer came from, after redirects
        // Why it failed, in a sentence: the connection's error, or the status and its reason.
        QString errorDescription;
        QByteArray header(const QByteArray& name) const;
        Headers headers;
    };

    // Starts a GET; nothing (and no request) when the address is not http or https.
    static PlHttpFetch* get(const QUrl& url, const Headers& headers = {}, QObject* parent = nullptr);
    // Starts a request with a body (POST, PUT).
    static PlHttpFetch* send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                             const Headers& headers = {}, QObject* parent = nullptr);

    ~PlHttpFetch() override;

    // Stops the request; finished() is not sent.
    void abort();

signals:
    void finished(const PlHttpFetch::Result& result);

private:
    explicit PlHttpFetch(QObject* parent);
    void start(const QByteArray& verb, const QUrl& url, const QByteArray& body, const Headers& headers);
    void replyFinished();

    QPointer<QNetworkReply> m_reply;
};
