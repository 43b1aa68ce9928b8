#pragma once

#include "TWBlogDataService.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// The blog service's data API over Atom feeds (the Atom publishing protocol): feeds are fetched
// with GET and read page by page along their "next" links, a new post is an Atom entry sent with
// POST to the blog's post address, an update the changed entry sent with PUT to the post's edit
// address. A blog's entry names its posts feed and its post address with the service's link
// relations "...#feed" and "...#post".
//
// The account goes with each request as HTTP basic authentication, and only over https to the
// host of the blogs feed: no address that the service's answers name can draw the password
// elsewhere or over a plain link. Any address that is not https is refused. Answers that carry a
// modification date are kept, and asked for again with that date, so an unchanged feed is not
// sent twice.
class TWBlogAtomService : public TWBlogDataService
{
public:
    explicit TWBlogAtomService(const QUrl& blogsFeed);

    void setUserCredentials(const QString& username, const QString& password) override;
    QUrl blogsFeedURL() const override { return m_blogsFeed; }
    TWBlogDataTicket* fetchFeed(const QUrl& url, QObject* owner, FeedCallback done) override;
    TWBlogDataTicket* insertEntry(const TWBlogDataEntry& entry, const QUrl& postURL, QObject* owner,
                                  EntryCallback done) override;
    TWBlogDataTicket* updateEntry(const TWBlogDataEntry& entry, QObject* owner, EntryCallback done) override;

    // The Atom forms, for the requests and their answers.
    static QByteArray entryDocument(const TWBlogDataEntry& entry);
    // A feed and the address of its next page (empty on the last one); nothing when malformed.
    // Addresses in it are taken against `base`, where it came from.
    static std::optional<TWBlogDataFeed> parseFeed(const QByteArray& data, const QUrl& base, QUrl* nextPage);
    static std::optional<TWBlogDataEntry> parseEntry(const QByteArray& data, const QUrl& base);

private:
    class Ticket;
    friend class Ticket;

    // The headers of a request to `url`: the account where it may go, the cache's date.
    bool mayCarryCredentials(const QUrl& url) const;
    QList<QPair<QByteArray, QByteArray>> headersFor(const QUrl& url, bool conditional) const;

    struct CachedAnswer
    {
        QByteArray lastModified;
        QByteArray data;
    };

    QUrl m_blogsFeed;
    QString m_username;
    QString m_password;
    QHash<QUrl, CachedAnswer> m_cache;
};
