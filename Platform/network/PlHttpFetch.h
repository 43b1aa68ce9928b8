#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "PlNetworkAccess.h"

class QNetworkReply;

// One HTTP request whose whole answer is wanted: a version list, a page, a feed. It runs on the
// main thread's event loop and reports once, with finished(), unless it was aborted first. The
// fetch deletes itself after it has reported or been aborted; hold it in a QPointer.
//
// The answer is held to the limits of its kind (PlNetworkAccess::Answer): it is taken as it
// arrives, and one that grows past its size or runs past its deadline is dropped at once and
// reported as a failure with its own text, with no data.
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
        // How many bytes of the answer came, also of one that was dropped.
        qint64 received = 0;
        QUrl url; // where the answer came from, after redirects
        // Why it failed, in a sentence: the connection's error, or the status and its reason.
        QString errorDescription;
        QByteArray header(const QByteArray& name) const;
        Headers headers;
    };

    // Starts a GET; nothing (and no request) when the address is not http or https.
    static PlHttpFetch* get(const QUrl& url, PlNetworkAccess::Answer kind, const Headers& headers = {},
                            QObject* parent = nullptr);
    // Starts a request with a body (POST, PUT).
    static PlHttpFetch* send(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                             PlNetworkAccess::Answer kind, const Headers& headers = {},
                             QObject* parent = nullptr);

    ~PlHttpFetch() override;

    // Stops the request; finished() is not sent.
    void abort();

signals:
    void finished(const PlHttpFetch::Result& result);

private:
    explicit PlHttpFetch(QObject* parent);
    void start(const QByteArray& verb, const QUrl& url, const QByteArray& body, PlNetworkAccess::Answer kind,
               const Headers& headers);
    bool takeAvailable();
    void replyFinished();
    void overLimit(const QString& reason);
    void dropReply();

    QPointer<QNetworkReply> m_reply;
    PlAnswerLimit* m_limit = nullptr;
    QByteArray m_data;
};
