/*
 * Carries browse, resolve and publish requests to the Avahi daemon through a client whose sockets
 * and time-outs run on Qt's event loop. connection() hands out a shared Connection, and the
 * browser, resolver or publication made from it keeps a share, so the client outlives the Avahi
 * objects created on it. Static callbacks receive the owning object as userdata and turn Avahi's
 * events into Qt signals. Failures found in a constructor, and outcomes that must not be handled
 * inside an Avahi callback, go through later() to the event loop.
 */
#include "PlServiceDiscoveryAvahi.h"

#include "PlLog.h"

#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>

#include <arpa/inet.h>

// --- The Avahi main-loop interface, on Qt's event loop ---

// A watch or time-out is deleted when Avahi frees it, at once: a deferred delete asked for as the
// client goes at the end of the program would never come. Only one freed from inside its own
// callback waits for the event loop, which is running then.
struct AvahiWatch : QObject
{
    int fd = -1;
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    // The event that fired last, not the events being waited for; watchGetEvents() hands it back
    // to Avahi.
    AvahiWatchEvent lastEvent = AvahiWatchEvent(0);
    // Both notifiers are children of the watch and are deleted with it.
    QSocketNotifier* reader = nullptr;
    QSocketNotifier* writer = nullptr;
    // True while the callback runs; watchFree() reads it to choose between deleting now and
    // deleting later.
    bool firing = false;

    // A QSocketNotifier handles one direction only, so a mask is split over two of them: IN and
    // OUT together enable both, and 0 silences the watch.
    void setEvents(AvahiWatchEvent events)
    {
        if (reader)
            reader->setEnabled(events & AVAHI_WATCH_IN);
        if (writer)
            writer->setEnabled(events & AVAHI_WATCH_OUT);
    }
    void fire(AvahiWatchEvent event)
    {
        // Stored before the callback runs, because Avahi may ask for it through watchGetEvents()
        // from inside the callback.
        lastEvent = event;
        firing = true;
        callback(this, fd, event, userdata);
        // The callback may have freed this watch; it is deleted later, so it is still here.
        firing = false;
    }
};

struct AvahiTimeout : QObject
{
    QTimer timer;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    // Needed because the timer is a member: deleting the time-out inside its own callback would
    // destroy the timer while it is still emitting.
    bool firing = false;

    void fire()
    {
        firing = true;
        callback(this, userdata);
        firing = false; // as for a watch: if freed, it is deleted later
    }

    // Replaces whatever moment was set before. A null moment leaves the time-out disarmed but
    // alive, ready for a later timeoutUpdate().
    void arm(const struct timeval* when)
    {
        timer.stop();
        if (!when)
            return;
        const AvahiUsec age = avahi_age(when); // negative while the moment lies ahead
        // Avahi counts in microseconds and QTimer in milliseconds: an age of -2500000 starts a
        // timer of 2500 ms. A moment already reached gives 0, which fires on the next turn of the
        // event loop and not from inside this call.
        timer.start(age >= 0 ? 0 : int(-age / 1000));
    }
};

namespace {

// Avahi calls this through qtPoll for a descriptor it wants watched. The descriptor stays Avahi's:
// nothing here closes it.
AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata)
{
    auto* watch = new AvahiWatch;
    watch->fd = fd;
    watch->callback = callback;
    watch->userdata = userdata;
    watch->reader = new QSocketNotifier(fd, QSocketNotifier::Read, watch);
    watch->writer = new QSocketNotifier(fd, QSocketNotifier::Write, watch);
    QObject::connect(watch->reader, &QSocketNotifier::activated, watch,
                     [watch] { watch->fire(AVAHI_WATCH_IN); });
    QObject::connect(watch->writer, &QSocketNotifier::activated, watch,
                     [watch] { watch->fire(AVAHI_WATCH_OUT); });
    // A new QSocketNotifier is enabled from the start, so this also switches off the direction
    // Avahi did not ask for.
    watch->setEvents(events);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events)
{
    watch->setEvents(events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch)
{
    return watch->lastEvent;
}

void watchFree(AvahiWatch* watch)
{
    // With deleteLater() the watch lives on for a while, so its notifiers must be silent from now
    // on.
    watch->setEvents(AvahiWatchEvent(0));
    // The userdata may be gone once Avahi has freed the watch; an activation that still gets
    // through runs this empty callback and does not touch it.
    watch->callback = [](AvahiWatch*, int, AvahiWatchEvent, void*) {};
    if (watch->firing)
        watch->deleteLater();
    else
        delete watch;
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback,
                         void* userdata)
{
    auto* timeout = new AvahiTimeout;
    timeout->callback = callback;
    timeout->userdata = userdata;
    // One firing per arming: Avahi sets the next moment itself through timeoutUpdate().
    timeout->timer.setSingleShot(true);
    QObject::connect(&timeout->timer, &QTimer::timeout, timeout, [timeout] { timeout->fire(); });
    timeout->arm(when);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* when)
{
    timeout->arm(when);
}

void timeoutFree(AvahiTimeout* timeout)
{
    // A stopped timer no longer emits, so unlike a watch the callback needs no replacement while
    // deletion is pending.
    timeout->timer.stop();
    if (timeout->firing)
        timeout->deleteLater();
    else
        delete timeout;
}

// Filled by position, so the order must match the fields of AvahiPoll; the leading null is the
// poll's own userdata, which these functions ignore. The client keeps the pointer, hence an object
// that lives as long as the program.
const AvahiPoll qtPoll = {
    nullptr, watchNew, watchUpdate, watchGetEvents, watchFree, timeoutNew, timeoutUpdate, timeoutFree,
};

QString errorText(int error)
{
    return QString::fromUtf8(avahi_strerror(error));
}

// Runs work on a later turn of the event loop. The object is the timer's context, so the work is
// dropped if the object is deleted first; that is what lets the callers capture a bare this or
// self.
template <typename Work> void later(QObject* object, Work work)
{
    QTimer::singleShot(0, object, std::move(work));
}

// A null list gives an empty record. The value is copied by its size and not up to a terminator,
// since TXT values may hold zero bytes.
PlTxtRecord txtRecordOf(AvahiStringList* list)
{
    PlTxtRecord record;
    for (AvahiStringList* item = list; item; item = avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(item, &key, &value, &size) != 0)
            continue;
        const QString name = QString::fromUtf8(key);
        // With "path=/a" ahead of "path=/b" in the list, the record keeps "/a".
        if (!record.contains(name)) // the first value of a key counts, as DNS-SD says
            record.insert(name, value ? QByteArray(value, qsizetype(size)) : QByteArray());
        // Avahi allocated both strings for this item, so they are released on every pass,
        // including one that skipped a repeated key.
        avahi_free(key);
        avahi_free(value);
    }
    return record;
}

// The caller owns the list and must free it with avahi_string_list_free(). An empty record gives a
// null list.
AvahiStringList* stringListOf(const PlTxtRecord& txt)
{
    AvahiStringList* list = nullptr;
    for (auto it = txt.constBegin(); it != txt.constEnd(); ++it) {
        // Each call returns the new head of the list, which has to replace the old one.
        list = avahi_string_list_add_pair_arbitrary(list, it.key().toUtf8().constData(),
                                                    reinterpret_cast<const uint8_t*>(it.value().constData()),
                                                    size_t(it.value().size()));
    }
    return list;
}

// Going through the text form lets one path serve both IPv4 and IPv6.
QHostAddress hostAddressOf(const AvahiAddress* address)
{
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    return QHostAddress(QString::fromLatin1(text));
}

} // namespace

// --- The connection to the daemon ---

struct PlServiceDiscoveryAvahi::Connection
{
    AvahiClient* client = nullptr;
    // Empty while the connection is usable. Once set, by a failed start or by the state callback,
    // it makes connection() build a new one.
    QString failure;

    // Runs when the last holder lets go, by which time the browsers, resolvers and groups made on
    // the client have been freed.
    ~Connection()
    {
        if (client)
            avahi_client_free(client);
    }
};

// Returns the current connection while it is healthy, otherwise a new one. The result is not null,
// but its client may be: callers check client and take the reason from failure. Objects made on a
// broken connection keep that one alive; only m_connection is replaced.
std::shared_ptr<PlServiceDiscoveryAvahi::Connection> PlServiceDiscoveryAvahi::connection()
{
    if (m_connection && m_connection->client && m_connection->failure.isEmpty())
        return m_connection;
    auto connection = std::make_shared<Connection>();
    int error = 0;
    // The callback can run before avahi_client_new() returns, when client is still unset, so it
    // works on userdata alone. Without AVAHI_CLIENT_NO_FAIL in the flags, a daemon that is not
    // running makes the creation fail, which the null check below turns into a reason.
    connection->client = avahi_client_new(
        &qtPoll, AvahiClientFlags(0),
        [](AvahiClient*, AvahiClientState state, void* userdata) {
            auto* self = static_cast<Connection*>(userdata);
            if (state == AVAHI_CLIENT_FAILURE)
                self->failure = QStringLiteral("The service discovery daemon went away");
        },
        connection.get(), &error);
    if (!connection->client) {
        connection->failure = errorText(error);
        PlLog::log(PlLog::Layer::Platform,
                   QStringLiteral("Service discovery is unavailable: %1").arg(connection->failure));
    }
    m_connection = connection;
    return connection;
}

// --- Browsing ---

namespace {

// Avahi reports a service once per interface and protocol. This class counts those sightings and
// signals only the first arrival and the last departure.
class AvahiBrowser : public PlServiceBrowser
{
public:
    AvahiBrowser(std::shared_ptr<PlServiceDiscoveryAvahi::Connection> connection, const QString& type,
                 const QString& domain)
        : m_connection(std::move(connection))
    {
        if (m_connection->client) {
            m_browser = avahi_service_browser_new(m_connection->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                  type.toUtf8().constData(), domain.toUtf8().constData(),
                                                  AvahiLookupFlags(0), &AvahiBrowser::event, this);
        }
        // Covers both a missing client and a browser Avahi refused; only the second has an error
        // number to read, as that is kept in the client.
        if (!m_browser) {
            const QString reason = m_connection->client ? errorText(avahi_client_errno(m_connection->client))
                                                        : m_connection->failure;
            later(this, [this, reason] { emit failed(reason); });
        }
    }
    ~AvahiBrowser() override
    {
        // The destructor body runs before m_connection is released, so the client still exists
        // here.
        if (m_browser)
            avahi_service_browser_free(m_browser);
    }

private:
    static void event(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                      AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                      AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<AvahiBrowser*>(userdata);
        // Handled before the strings are read, since a failure event carries no name, type or
        // domain.
        if (event == AVAHI_BROWSER_FAILURE) {
            emit self->failed(errorText(avahi_client_errno(self->m_connection->client)));
            return;
        }
        // The remaining events only tell how far the browsing has got and name no service either.
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        const PlServiceName service{QString::fromUtf8(name), QString::fromUtf8(type),
                                    QString::fromUtf8(domain)};
        const QString key =
            service.name + QLatin1Char('\n') + service.type + QLatin1Char('\n') + service.domain;
        // Interface 2 with protocol 0 adds "\n2/0" to the key, so each place where a service shows
        // up is a sighting of its own.
        const QString sighting = key + QStringLiteral("\n%1/%2").arg(interface).arg(protocol);
        if (event == AVAHI_BROWSER_NEW) {
            // A sighting reported twice must not count twice, or the service would never get back
            // to zero.
            if (self->m_sightings.contains(sighting))
                return;
            self->m_sightings.insert(sighting);
            // Seen over IPv4 and then IPv6 on one interface, the count goes 0, 1, 2 and only the
            // first step signals. The signal comes last, after the books are in order, because a
            // receiver may act on this browser.
            if (self->m_seen[key]++ == 0)
                emit self->serviceFound(service);
        } else {
            // A removal without a matching arrival is ignored, which keeps the count from going
            // below zero.
            if (!self->m_sightings.remove(sighting))
                return;
            if (--self->m_seen[key] == 0) {
                // Dropped at zero, so that m_seen holds just the services now present.
                self->m_seen.remove(key);
                emit self->serviceRemoved(service);
            }
        }
    }

    std::shared_ptr<PlServiceDiscoveryAvahi::Connection> m_connection;
    AvahiServiceBrowser* m_browser = nullptr;
    QSet<QString> m_sightings;
    QMap<QString, int> m_seen;
};

// Resolves the IPv4 and the IPv6 address at once: a service answers with its IPv4 address as
// soon as that is known, and with what was found when the time limit passes.
class AvahiResolver : public PlServiceResolver
{
public:
    AvahiResolver(std::shared_ptr<PlServiceDiscoveryAvahi::Connection> connection,
                  const PlServiceName& service, std::chrono::milliseconds timeout)
        : m_connection(std::move(connection))
    {
        // The name as asked for is what resolved() reports; the names in Avahi's answers are not
        // used.
        m_result.service = service;
        if (m_connection->client) {
            // One resolver per address family. If only one of the two can be created, the lookup
            // goes on with it.
            for (AvahiProtocol protocol : {AVAHI_PROTO_INET, AVAHI_PROTO_INET6}) {
                AvahiServiceResolver* resolver = avahi_service_resolver_new(
                    m_connection->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                    service.name.toUtf8().constData(), service.type.toUtf8().constData(),
                    service.domain.toUtf8().constData(), protocol, AvahiLookupFlags(0), &AvahiResolver::event,
                    this);
                if (resolver)
                    m_resolvers.append(resolver);
            }
        }
        if (m_resolvers.isEmpty()) {
            const QString reason = m_connection->client ? errorText(avahi_client_errno(m_connection->client))
                                                        : m_connection->failure;
            // Goes through finish() so that this failure too is the single outcome; with no
            // address found it ends in failed().
            later(this, [this, reason] { finish(reason); });
            return;
        }
        // The number of answers to wait for, at most two.
        m_pending = int(m_resolvers.size());
        m_timer.setSingleShot(true);
        // The text is used only when nothing was found: a service that has given just an IPv6
        // address by now still resolves.
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(QStringLiteral("Timed out")); });
        m_timer.start(timeout);
    }
    ~AvahiResolver() override { freeResolvers(); }

private:
    static void event(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                      const char*, const char*, const char*, const char* hostName,
                      const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                      AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<AvahiResolver*>(userdata);
        if (self->m_done)
            return;
        // Failures count as answers too. If IPv6 is found and IPv4 then fails, the count goes 2,
        // 1, 0 and finish() reports the IPv6 address.
        --self->m_pending;
        if (event == AVAHI_RESOLVER_FOUND && address) {
            const QHostAddress found = hostAddressOf(address);
            if (!self->m_result.addresses.contains(found)) {
                // IPv4 goes to the front, whichever family answers first, to keep the order
                // PlResolvedService promises.
                if (address->proto == AVAHI_PROTO_INET)
                    self->m_result.addresses.prepend(found);
                else
                    self->m_result.addresses.append(found);
            }
            self->m_result.hostName = QString::fromUtf8(hostName);
            self->m_result.port = port;
            self->m_result.txt = txtRecordOf(txt);
            if (address->proto == AVAHI_PROTO_INET) {
                // Put off because finish() frees the resolvers, one of which is running this
                // callback. The reason can be empty, as an address is already stored.
                later(self, [self] { self->finish({}); });
                return;
            }
        }
        if (self->m_pending <= 0)
            later(self, [self] { self->finish(QStringLiteral("The service could not be resolved")); });
    }

    // Ends the lookup once. Success depends on the stored addresses and not on the reason, so
    // callers may pass a reason in either case.
    void finish(const QString& reason)
    {
        if (m_done)
            return;
        // Set before anything is signalled: a time-out or a second finish() already queued then
        // does nothing.
        m_done = true;
        m_timer.stop();
        freeResolvers();
        if (!m_result.addresses.isEmpty())
            emit resolved(m_result);
        else
            emit failed(reason);
    }
    void freeResolvers()
    {
        for (AvahiServiceResolver* resolver : std::as_const(m_resolvers))
            avahi_service_resolver_free(resolver);
        // Emptied so that the destructor, running after finish(), does not free them again.
        m_resolvers.clear();
    }

    std::shared_ptr<PlServiceDiscoveryAvahi::Connection> m_connection;
    QList<AvahiServiceResolver*> m_resolvers;
    PlResolvedService m_result;
    QTimer m_timer;
    int m_pending = 0;
    bool m_done = false;
};

// Owns one entry group holding one service. m_group is null when there is nothing to withdraw,
// either because the constructor failed or because withdraw() has run.
class AvahiPublication : public PlServicePublication
{
public:
    AvahiPublication(std::shared_ptr<PlServiceDiscoveryAvahi::Connection> connection,
                     const PlServiceName& service, quint16 port, const PlTxtRecord& txt)
        : m_connection(std::move(connection)), m_service(service)
    {
        QString reason = m_connection->failure;
        if (m_connection->client) {
            m_group = avahi_entry_group_new(m_connection->client, &AvahiPublication::event, this);
            if (m_group) {
                AvahiStringList* list = stringListOf(txt);
                // The null host stands for this machine's own host name. Flags of 0 leave Avahi's
                // check for a unique name in force.
                int error = avahi_entry_group_add_service_strlst(
                    m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                    service.name.toUtf8().constData(), service.type.toUtf8().constData(),
                    service.domain.toUtf8().constData(), nullptr, port, list);
                avahi_string_list_free(list);
                // Nothing is announced until the commit, which is tried only if the service was
                // accepted.
                if (error >= 0)
                    error = avahi_entry_group_commit(m_group);
                // Accepted so far; whether the name holds on the network arrives later through
                // event().
                if (error >= 0)
                    return;
                reason = errorText(error);
                avahi_entry_group_free(m_group);
                m_group = nullptr;
            } else {
                reason = errorText(avahi_client_errno(m_connection->client));
            }
        }
        later(this, [this, reason] { emit notPublished(reason); });
    }
    ~AvahiPublication() override
    {
        if (m_group)
            avahi_entry_group_free(m_group);
    }

    PlServiceName service() const override { return m_service; }
    void withdraw() override
    {
        // Makes a second call do nothing, so stopped() cannot come twice.
        if (!m_group)
            return;
        avahi_entry_group_free(m_group);
        m_group = nullptr;
        later(this, [this] { emit stopped(); });
    }

private:
    static void event(AvahiEntryGroup*, AvahiEntryGroupState state, void* userdata)
    {
        auto* self = static_cast<AvahiPublication*>(userdata);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            // Signalled from the event loop, since the state may change while Avahi is still
            // inside a call made by the constructor.
            later(self, [self] { emit self->published(); });
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            later(self, [self] { emit self->notPublished(QStringLiteral("Local name collision")); });
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            later(self,
                  [self] { emit self->notPublished(QStringLiteral("The service could not be announced")); });
            break;
        // Not committed yet or still registering: no outcome to report.
        default:
            break;
        }
    }

    std::shared_ptr<PlServiceDiscoveryAvahi::Connection> m_connection;
    PlServiceName m_service;
    AvahiEntryGroup* m_group = nullptr;
};

} // namespace

PlServiceDiscoveryAvahi::PlServiceDiscoveryAvahi() = default;
// Gives up only this object's share of the connection; browsers, resolvers and publications still
// alive keep the client running.
PlServiceDiscoveryAvahi::~PlServiceDiscoveryAvahi() = default;

// As with resolve() and publish(), an object is returned even when the daemon cannot be reached;
// the caller learns of it from the failure signal.
std::unique_ptr<PlServiceBrowser> PlServiceDiscoveryAvahi::browse(const QString& type, const QString& domain)
{
    return std::make_unique<AvahiBrowser>(connection(), type, domain);
}

std::unique_ptr<PlServiceResolver> PlServiceDiscoveryAvahi::resolve(const PlServiceName& service,
                                                                    std::chrono::milliseconds timeout)
{
    return std::make_unique<AvahiResolver>(connection(), service, timeout);
}

std::unique_ptr<PlServicePublication> PlServiceDiscoveryAvahi::publish(const PlServiceName& service,
                                                                       quint16 port, const PlTxtRecord& txt)
{
    return std::make_unique<AvahiPublication>(connection(), service, port, txt);
}
