/*
 * Each request is carried by a Ticket, which starts the fetch, reads the answer with the static
 * parse functions, hands the outcome to the caller's callback and deletes itself. A feed
 * alternates between fetchPage and pageArrived, gathering entries in the ticket until a page names
 * no next one; an insert or update is a single exchange whose answer is read back as an entry.
 * Tickets use the account and the cache through a plain pointer, so the service has to outlive
 * them. The last part holds the one shared service, built on first use unless setShared has
 * supplied another.
 */
#include "TWBlogAtomService.h"

#include "PlHttpFetch.h"
#include "TWBlogServices.h"

#include <QPointer>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kAtomNamespace = QStringLiteral("http://www.w3.org/2005/Atom");
const QString kFeedRelation = QStringLiteral("http://schemas.google.com/g/2005#feed");
const QString kPostRelation = QStringLiteral("http://schemas.google.com/g/2005#post");
const QByteArray kAtomType = QByteArrayLiteral("application/atom+xml");
// A feed longer than this many pages is taken as a loop.
constexpr int kMaximumPages = 100;

// An address without a host, or an empty one, is refused just like a plain http one.
bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

// Reads one <entry> whose start element the reader is on, up to its end element.
TWBlogDataEntry readEntry(QXmlStreamReader& xml, const QUrl& base)
{
    TWBlogDataEntry entry;
    // readNextStartElement() answers false at the end of the element being read, so every branch
    // has to consume its element whole. A branch that left one half read would end this loop early
    // and lose the rest of the entry.
    while (xml.readNextStartElement()) {
        if (xml.namespaceUri() != kAtomNamespace) {
            xml.skipCurrentElement();
            continue;
        }
        const QStringView name = xml.name();
        if (name == QLatin1String("id")) {
            entry.identifier = xml.readElementText().trimmed();
        } else if (name == QLatin1String("title")) {
            // Inline elements in a title or content give up their text and lose their tags. The
            // default mode would raise a reader error on them, and that voids the whole document.
            entry.title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == QLatin1String("content")) {
            entry.content = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == QLatin1String("author")) {
            // Runs to the end of the author element; with several authors the last name read
            // stays.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("name"))
                    entry.authorName = xml.readElementText().trimmed();
                else
                    xml.skipCurrentElement();
            }
        } else if (name == QLatin1String("link")) {
            const QString relation = xml.attributes().value(QStringLiteral("rel")).toString();
            const QUrl href = base.resolved(QUrl(xml.attributes().value(QStringLiteral("href")).toString()));
            if (relation == kFeedRelation)
                entry.feedLink = href;
            else if (relation == kPostRelation)
                entry.postLink = href;
            else if (relation == QLatin1String("edit"))
                entry.editLink = href;
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    return entry;
}

} // namespace

// A fetch of one feed (page after page), a post or an update; the callback runs once.
class TWBlogAtomService::Ticket : public TWBlogDataTicket
{
public:
    Ticket(TWBlogAtomService* service, QObject* owner) : TWBlogDataTicket(owner), m_service(service) {}

    void cancel() override
    {
        if (m_fetch)
            m_fetch->abort();
        // With the callbacks gone, a finish that still arrives after the abort has nobody to call.
        m_feedDone = nullptr;
        m_entryDone = nullptr;
        deleteLater();
    }

    void startFeed(const QUrl& url, FeedCallback done)
    {
        m_feedDone = std::move(done);
        fetchPage(url);
    }

    void startEntry(const QByteArray& verb, const QUrl& url, const TWBlogDataEntry& entry, EntryCallback done)
    {
        m_entryDone = std::move(done);
        if (!isHttps(url)) {
            // Reported from the event loop, as a network answer would be.
            QTimer::singleShot(0, this, [this, url] { finishEntry({}, notHttps(url)); });
            return;
        }
        // A write carries no If-Modified-Since, hence false.
        PlHttpFetch::Headers headers = m_service->headersFor(url, false);
        headers.append({QByteArrayLiteral("Content-Type"), kAtomType});
        m_fetch =
            PlHttpFetch::send(verb, url, entryDocument(entry), PlNetworkAccess::Answer::Feed, headers, this);
        connect(m_fetch, &PlHttpFetch::finished, this, [this](const PlHttpFetch::Result& result) {
            // Cleared first, so a later cancel() does not abort a fetch that has already ended.
            m_fetch = nullptr;
            if (!result.ok) {
                finishEntry({}, result.errorDescription);
                return;
            }
            const std::optional<TWBlogDataEntry> stored = parseEntry(result.data, result.url);
            // An answer that is no readable entry counts as a failure even when the request itself
            // went through.
            if (!stored)
                finishEntry({}, QStringLiteral("The service's answer could not be read."));
            else
                finishEntry(*stored, {});
        });
    }

private:
    static QString notHttps(const QUrl& url)
    {
        // A name and password written into the address stay out of the message.
        return QStringLiteral("The address %1 is not a secure (https) address.")
            .arg(url.toDisplayString(QUrl::RemoveUserInfo));
    }

    void fetchPage(const QUrl& url)
    {
        // Checked for each page, since the next address comes out of the previous answer.
        if (!isHttps(url)) {
            finishFeed(notHttps(url));
            return;
        }
        // A repeated address ends the feed at once; otherwise the hundredth page is still fetched,
        // with 99 addresses visited, and the next one is refused.
        if (m_visited.contains(url) || m_visited.size() >= kMaximumPages) {
            finishFeed(QStringLiteral("The service's feed does not end."));
            return;
        }
        m_visited.insert(url);
        const bool cached = m_service->m_cache.contains(url);
        m_fetch =
            PlHttpFetch::get(url, PlNetworkAccess::Answer::Feed, m_service->headersFor(url, cached), this);
        connect(m_fetch, &PlHttpFetch::finished, this, [this, url](const PlHttpFetch::Result& result) {
            m_fetch = nullptr;
            pageArrived(url, result);
        });
    }

    void pageArrived(const QUrl& url, const PlHttpFetch::Result& result)
    {
        QByteArray data = result.data;
        // A 304 has no body, so the kept one stands in, and it is tested before result.ok so as
        // not to pass for a failure. The cache is asked again because setUserCredentials() may
        // have emptied it while the request was under way.
        if (result.answered && result.status == 304 && m_service->m_cache.contains(url)) {
            data = m_service->m_cache.value(url).data;
        } else if (!result.ok) {
            finishFeed(result.errorDescription);
            return;
        } else if (const QByteArray modified = result.header("Last-Modified"); !modified.isEmpty()) {
            // Only dated answers are kept, as the date is what the next request sends back.
            m_service->m_cache.insert(url, {modified, data});
        }
        QUrl next;
        const std::optional<TWBlogDataFeed> page = parseFeed(data, url, &next);
        if (!page) {
            finishFeed(QStringLiteral("The service's answer could not be read."));
            return;
        }
        m_feed.entries += page->entries;
        if (next.isEmpty())
            finishFeed({});
        else
            fetchPage(next);
    }

    void finishFeed(const QString& error)
    {
        // The callback is moved out before it runs, so a cancel() or a second finish from inside
        // it finds nothing left to call. deleteLater() keeps the ticket it receives alive during
        // the call.
        FeedCallback done = std::move(m_feedDone);
        m_feedDone = nullptr;
        deleteLater();
        // All or nothing: an error on the third page also drops the entries of the first two.
        if (done)
            done(this, error.isEmpty() ? m_feed : TWBlogDataFeed(), error);
    }

    void finishEntry(const TWBlogDataEntry& entry, const QString& error)
    {
        EntryCallback done = std::move(m_entryDone);
        m_entryDone = nullptr;
        deleteLater();
        if (done)
            done(this, entry, error);
    }

    TWBlogAtomService* m_service;
    // Turns null by itself when the fetch is deleted.
    QPointer<PlHttpFetch> m_fetch;
    FeedCallback m_feedDone;
    EntryCallback m_entryDone;
    TWBlogDataFeed m_feed;
    QSet<QUrl> m_visited;
};

TWBlogAtomService::TWBlogAtomService(const QUrl& blogsFeed) : m_blogsFeed(blogsFeed) {}

void TWBlogAtomService::setUserCredentials(const QString& username, const QString& password)
{
    // Answers fetched for one account must not be shown to another. Setting the same account again
    // keeps them.
    if (username != m_username || password != m_password)
        m_cache.clear();
    m_username = username;
    m_password = password;
}

bool TWBlogAtomService::mayCarryCredentials(const QUrl& url) const
{
    return isHttps(url) && url.host().compare(m_blogsFeed.host(), Qt::CaseInsensitive) == 0 &&
           url.port(443) == m_blogsFeed.port(443);
}

QList<QPair<QByteArray, QByteArray>> TWBlogAtomService::headersFor(const QUrl& url, bool conditional) const
{
    PlHttpFetch::Headers headers;
    headers.append({QByteArrayLiteral("User-Agent"), TWBlogServices::userAgent().toUtf8()});
    if (mayCarryCredentials(url) && !m_username.isEmpty()) {
        const QByteArray account = (m_username + QLatin1Char(':') + m_password).toUtf8();
        headers.append(
            {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + account.toBase64()});
    }
    // Callers pass true only for an address in the cache; for another one the date would be empty.
    if (conditional)
        headers.append({QByteArrayLiteral("If-Modified-Since"), m_cache.value(url).lastModified});
    return headers;
}

TWBlogDataTicket* TWBlogAtomService::fetchFeed(const QUrl& url, QObject* owner, FeedCallback done)
{
    auto* ticket = new Ticket(this, owner);
    // Started from the event loop, so a failure at once still reaches a caller that keeps the
    // ticket first.
    QTimer::singleShot(0, ticket, [ticket, url, done = std::move(done)]() mutable {
        ticket->startFeed(url, std::move(done));
    });
    return ticket;
}

// Starts at once, unlike fetchFeed(); the one failure known immediately, a refused address, is
// deferred by startEntry() itself.
TWBlogDataTicket* TWBlogAtomService::insertEntry(const TWBlogDataEntry& entry, const QUrl& postURL,
                                                 QObject* owner, EntryCallback done)
{
    auto* ticket = new Ticket(this, owner);
    ticket->startEntry("POST", postURL, entry, std::move(done));
    return ticket;
}

// The address is the entry's own edit link, so an entry that never came from the service has none
// and ends in the callback with the https error.
TWBlogDataTicket* TWBlogAtomService::updateEntry(const TWBlogDataEntry& entry, QObject* owner,
                                                 EntryCallback done)
{
    auto* ticket = new Ticket(this, owner);
    ticket->startEntry("PUT", entry.editLink, entry, std::move(done));
    return ticket;
}

QByteArray TWBlogAtomService::entryDocument(const TWBlogDataEntry& entry)
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(kAtomNamespace);
    xml.writeStartElement(kAtomNamespace, QStringLiteral("entry"));
    // A new post has neither an identifier nor an edit link yet; both are written only for an
    // entry that has them.
    if (!entry.identifier.isEmpty())
        xml.writeTextElement(kAtomNamespace, QStringLiteral("id"), entry.identifier);
    xml.writeStartElement(kAtomNamespace, QStringLiteral("title"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("text"));
    xml.writeCharacters(entry.title);
    xml.writeEndElement();
    xml.writeStartElement(kAtomNamespace, QStringLiteral("content"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("html"));
    // The writer escapes the markup, so "<b>" travels as "&lt;b&gt;" and readEntry() gets it back
    // as "<b>".
    xml.writeCharacters(entry.content);
    xml.writeEndElement();
    if (!entry.authorName.isEmpty()) {
        xml.writeStartElement(kAtomNamespace, QStringLiteral("author"));
        xml.writeTextElement(kAtomNamespace, QStringLiteral("name"), entry.authorName);
        xml.writeEndElement();
    }
    if (!entry.editLink.isEmpty()) {
        xml.writeEmptyElement(kAtomNamespace, QStringLiteral("link"));
        xml.writeAttribute(QStringLiteral("rel"), QStringLiteral("edit"));
        xml.writeAttribute(QStringLiteral("href"), entry.editLink.toString(QUrl::FullyEncoded));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

std::optional<TWBlogDataFeed> TWBlogAtomService::parseFeed(const QByteArray& data, const QUrl& base,
                                                           QUrl* nextPage)
{
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("feed") ||
        xml.namespaceUri() != kAtomNamespace)
        return std::nullopt;
    TWBlogDataFeed feed;
    QUrl next;
    while (xml.readNextStartElement()) {
        if (xml.namespaceUri() == kAtomNamespace && xml.name() == QLatin1String("entry")) {
            feed.entries.append(readEntry(xml, base));
        } else if (xml.namespaceUri() == kAtomNamespace && xml.name() == QLatin1String("link") &&
                   xml.attributes().value(QStringLiteral("rel")) == QLatin1String("next")) {
            next = base.resolved(QUrl(xml.attributes().value(QStringLiteral("href")).toString()));
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // The loop above ends the same way at the end of the feed and at a fault in the XML; this
    // tells them apart, so a feed cut off halfway gives nothing instead of its first entries.
    if (xml.hasError())
        return std::nullopt;
    if (nextPage)
        *nextPage = next;
    return feed;
}

std::optional<TWBlogDataEntry> TWBlogAtomService::parseEntry(const QByteArray& data, const QUrl& base)
{
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("entry") ||
        xml.namespaceUri() != kAtomNamespace)
        return std::nullopt;
    TWBlogDataEntry entry = readEntry(xml, base);
    if (xml.hasError())
        return std::nullopt;
    return entry;
}

// ---- The shared service

namespace {

// A static inside the function is built at the first call, so it does not depend on the order in
// which other files' globals are set up.
std::unique_ptr<TWBlogDataService>& sharedService()
{
    static std::unique_ptr<TWBlogDataService> service;
    return service;
}

} // namespace

TWBlogDataEntry TWBlogDataService::newPostEntry(const QString& title, const QString& content)
{
    TWBlogDataEntry entry;
    entry.title = title;
    entry.content = content;
    entry.authorName = TWBlogServices::userAgent();
    return entry;
}

// The pointer stays owned here and is good only until the next setShared().
TWBlogDataService* TWBlogDataService::shared()
{
    if (!sharedService())
        sharedService() = std::make_unique<TWBlogAtomService>(TWBlogServices::bloggerDataBlogsFeed());
    return sharedService().get();
}

void TWBlogDataService::setShared(std::unique_ptr<TWBlogDataService> service)
{
    // Destroys the service held before. After a null one, the next shared() builds the default
    // again.
    sharedService() = std::move(service);
}
