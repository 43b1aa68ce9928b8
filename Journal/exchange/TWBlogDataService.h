#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// One entry of a data-API feed: a blog of the user's blogs feed, or a post of a blog's feed.
struct TWBlogDataEntry
{
    QString identifier;
    QString title;
    QString content; // HTML
    QString authorName;
    QUrl feedLink; // a blog's feed of posts
    QUrl postLink; // where a blog's new posts go
    QUrl editLink; // where a post's update goes
};

struct TWBlogDataFeed
{
    QList<TWBlogDataEntry> entries;
};

// A request of the data API in progress. It belongs to the object given when it was made and is
// stopped, without a report, when that object goes or when it is cancelled.
class TWBlogDataTicket : public QObject
{
    Q_OBJECT

public:
    explicit TWBlogDataTicket(QObject* owner) : QObject(owner) {}
    // Stops the request; its callback is not called.
    virtual void cancel() { deleteLater(); }
};

// The blog service's data API as the blog window uses it: the signed-in user's blogs, a blog's
// posts, a new post and an update of a post. Answers come on the main thread through the
// callbacks; an error is a sentence, empty when there is none.
class TWBlogDataService
{
public:
    using FeedCallback =
        std::function<void(TWBlogDataTicket* ticket, const TWBlogDataFeed& feed, const QString& error)>;
    using EntryCallback =
        std::function<void(TWBlogDataTicket* ticket, const TWBlogDataEntry& entry, const QString& error)>;

    virtual ~TWBlogDataService() = default;

    // The account every following request signs in with.
    virtual void setUserCredentials(const QString& username, const QString& password) = 0;
    // The signed-in user's blogs.
    virtual QUrl blogsFeedURL() const = 0;
    // A whole feed: the pages it is split into are followed and joined.
    virtual TWBlogDataTicket* fetchFeed(const QUrl& url, QObject* owner, FeedCallback done) = 0;
    // A new post into a blog's post address; the callback gets the post as the service stored it.
    virtual TWBlogDataTicket* insertEntry(const TWBlogDataEntry& entry, const QUrl& postURL, QObject* owner,
                                          EntryCallback done) = 0;
    // A changed post to its edit address.
    virtual TWBlogDataTicket* updateEntry(const TWBlogDataEntry& entry, QObject* owner,
                                          EntryCallback done) = 0;

    // A new post, written by the program.
    static TWBlogDataEntry newPostEntry(const QString& title, const QString& content);

    // The one service of the process, made on first use (the service's own blogs feed).
    static TWBlogDataService* shared();
    // Replaces it (tests point it at a server of their own); nothing restores the default.
    static void setShared(std::unique_ptr<TWBlogDataService> service);
};
