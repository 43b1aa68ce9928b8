/*
 * Imitates a local network inside the process, with no daemon or sockets. Services, browsers and
 * lookups meet in one Network: add() and remove() change its list of services and then tell the
 * browsers, and add() also offers the new record to waiting resolvers. The backend owns the
 * Network, while publications hold only a weak reference. Signals are sent from timers and not
 * from inside the calls, so callers can connect first.
 */
#include "PlServiceDiscoveryMemory.h"

#include <QTimer>

struct PlServiceDiscoveryMemory::Network
{
    QList<PlResolvedService> services; // in the order announced
    // The callers own browsers and resolvers; a QPointer turns null when its object is deleted, so
    // the loops test each entry.
    QList<QPointer<PlMemoryServiceBrowser>> browsers;
    QList<QPointer<PlMemoryServiceResolver>> resolvers;
    // Lookups started per service, keyed by keyOf() and counted whether they succeed or not.
    QMap<QString, int> resolutions;

    // Returns -1 when absent. Name, type and domain must match exactly, so the spelling has to be
    // the normalised one.
    int indexOf(const PlServiceName& service) const
    {
        for (qsizetype i = 0; i < services.size(); ++i) {
            if (services.at(i).service == service)
                return int(i);
        }
        return -1;
    }
    bool add(const PlResolvedService& record);
    void remove(const PlServiceName& service);
};

namespace {

QString keyOf(const PlServiceName& service)
{
    return service.name + QLatin1Char('\n') + service.type + QLatin1Char('\n') + service.domain;
}

// Runs work on the event loop, as long as the object is still alive.
template <typename Work> void later(QObject* object, Work work)
{
    QTimer::singleShot(0, object, std::move(work));
}

} // namespace

class PlMemoryServiceBrowser : public PlServiceBrowser
{
public:
    PlMemoryServiceBrowser(QString type, QString domain)
        : m_type(std::move(type)), m_domain(std::move(domain))
    {
    }

    // Plain comparison, which relies on both sides having been normalised.
    bool watches(const PlServiceName& service) const
    {
        return service.type == m_type && service.domain == m_domain;
    }
    void tellFound(const PlServiceName& service)
    {
        if (watches(service))
            later(this, [this, service] { emit serviceFound(service); });
    }
    void tellRemoved(const PlServiceName& service)
    {
        if (watches(service))
            later(this, [this, service] { emit serviceRemoved(service); });
    }

private:
    QString m_type;
    QString m_domain;
};

class PlMemoryServiceResolver : public PlServiceResolver
{
public:
    PlMemoryServiceResolver(PlServiceName service, std::chrono::milliseconds timeout)
        : m_service(std::move(service))
    {
        m_timer.setSingleShot(true);
        // A null record stands for the time limit having passed.
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(nullptr); });
        m_timer.start(timeout);
    }

    // The service is on the network: it resolves on the next turn of the event loop.
    void offer(const PlResolvedService& record)
    {
        // The lambda holds its own copy of the record, so the pointer given to finish() stays
        // valid even if the service is removed meanwhile.
        if (record.service == m_service && !m_done)
            later(this, [this, record] { finish(&record); });
    }

private:
    void finish(const PlResolvedService* record)
    {
        // An offer and the time limit can both be pending; the first to arrive decides, and the
        // other stops here.
        if (m_done)
            return;
        m_done = true;
        m_timer.stop();
        if (record)
            emit resolved(*record);
        else
            emit failed(QStringLiteral("Timed out"));
    }

    PlServiceName m_service;
    QTimer m_timer;
    bool m_done = false;
};

class PlMemoryServicePublication : public PlServicePublication
{
public:
    PlMemoryServicePublication(std::weak_ptr<PlServiceDiscoveryMemory::Network> network,
                               PlResolvedService record)
        : m_network(std::move(network)), m_record(std::move(record))
    {
        // The name is claimed on the event loop and not in the constructor. Of two publications
        // with the same name made in one turn, the one whose turn comes first gets it and the
        // other reports a collision.
        later(this, [this] {
            auto network = m_network.lock();
            if (network && network->add(m_record)) {
                // Set before the signal, so that a receiver which withdraws at once finds
                // something to take back.
                m_announced = true;
                emit published();
            } else {
                emit notPublished(QStringLiteral("Local name collision"));
            }
        });
    }
    // Removes the service but sends no stopped(), unlike withdraw().
    ~PlMemoryServicePublication() override { takeBack(); }

    PlServiceName service() const override { return m_record.service; }
    void withdraw() override
    {
        if (takeBack())
            later(this, [this] { emit stopped(); });
    }

private:
    bool takeBack()
    {
        // Guards the record of another owner: a publication that lost a collision has the same
        // name, and removing by name would take down the winner. It also keeps stopped() to one
        // per announcement.
        if (!m_announced)
            return false;
        m_announced = false;
        if (auto network = m_network.lock())
            network->remove(m_record.service);
        return true;
    }

    // Weak, so that a publication may outlive the backend; taking back then has no list to change.
    std::weak_ptr<PlServiceDiscoveryMemory::Network> m_network;
    PlResolvedService m_record;
    bool m_announced = false;
};

// Refuses a service already present and leaves the list and the listeners alone.
bool PlServiceDiscoveryMemory::Network::add(const PlResolvedService& record)
{
    if (indexOf(record.service) >= 0)
        return false;
    services.append(record);
    // Telling only queues a signal, so no receiver can change these lists during the loops.
    for (const auto& browser : std::as_const(browsers)) {
        if (browser)
            browser->tellFound(record.service);
    }
    // Serves lookups begun before the service appeared, as long as their time limit has not
    // passed.
    for (const auto& resolver : std::as_const(resolvers)) {
        if (resolver)
            resolver->offer(record);
    }
    return true;
}

void PlServiceDiscoveryMemory::Network::remove(const PlServiceName& service)
{
    const int index = indexOf(service);
    // An unknown service is ignored, and browsers hear nothing of it.
    if (index < 0)
        return;
    services.removeAt(index);
    for (const auto& browser : std::as_const(browsers)) {
        if (browser)
            browser->tellRemoved(service);
    }
}

PlServiceDiscoveryMemory::PlServiceDiscoveryMemory() : m_network(std::make_shared<Network>()) {}

PlServiceDiscoveryMemory::~PlServiceDiscoveryMemory() = default;

std::unique_ptr<PlServiceBrowser> PlServiceDiscoveryMemory::browse(const QString& type, const QString& domain)
{
    auto browser = std::make_unique<PlMemoryServiceBrowser>(type, domain);
    // Clears out entries of deleted browsers, so the list does not grow with each browse.
    m_network->browsers.removeAll(nullptr);
    m_network->browsers.append(browser.get());
    // A new browser also hears of services announced earlier, in the order they were added.
    for (const PlResolvedService& record : std::as_const(m_network->services))
        browser->tellFound(record.service);
    return browser;
}

std::unique_ptr<PlServiceResolver> PlServiceDiscoveryMemory::resolve(const PlServiceName& service,
                                                                     std::chrono::milliseconds timeout)
{
    auto resolver = std::make_unique<PlMemoryServiceResolver>(service, timeout);
    ++m_network->resolutions[keyOf(service)];
    m_network->resolvers.removeAll(nullptr);
    m_network->resolvers.append(resolver.get());
    const int index = m_network->indexOf(service);
    // If the service is absent, the resolver stays listed and waits for add() or its time limit.
    if (index >= 0)
        resolver->offer(m_network->services.at(index));
    return resolver;
}

std::unique_ptr<PlServicePublication> PlServiceDiscoveryMemory::publish(const PlServiceName& service,
                                                                        quint16 port, const PlTxtRecord& txt)
{
    PlResolvedService record;
    record.service = service;
    record.hostName = QStringLiteral("localhost.local");
    record.port = port;
    // The publishing process is the host here, so its services resolve to the loopback address.
    record.addresses = {QHostAddress(QHostAddress::LocalHost)};
    record.txt = txt;
    return std::make_unique<PlMemoryServicePublication>(m_network, record);
}

bool PlServiceDiscoveryMemory::announce(const PlServiceName& service, quint16 port, const PlTxtRecord& txt,
                                        const QList<QHostAddress>& addresses)
{
    PlResolvedService record;
    // Normalised here because this call does not pass through PlServiceDiscovery: "_penlo._tcp."
    // is stored as "_penlo._tcp" and an empty domain as "local".
    record.service = PlServiceName{service.name, PlServiceDiscovery::normalisedType(service.type),
                                   PlServiceDiscovery::normalisedDomain(service.domain)};
    record.hostName = QStringLiteral("peer.local");
    record.port = port;
    record.addresses = addresses;
    record.txt = txt;
    // Takes effect at once, unlike publish(): the service is listed on return, and false means it
    // already was.
    return m_network->add(record);
}

void PlServiceDiscoveryMemory::withdrawAnnounced(const PlServiceName& service)
{
    m_network->remove(service);
}

bool PlServiceDiscoveryMemory::isAnnounced(const PlServiceName& service) const
{
    return m_network->indexOf(service) >= 0;
}

PlResolvedService PlServiceDiscoveryMemory::announced(const PlServiceName& service) const
{
    const int index = m_network->indexOf(service);
    // An absent service gives a default record, with port 0 and no addresses.
    return index >= 0 ? m_network->services.at(index) : PlResolvedService{};
}

QList<PlServiceName> PlServiceDiscoveryMemory::announcedServices() const
{
    QList<PlServiceName> names;
    for (const PlResolvedService& record : std::as_const(m_network->services))
        names.append(record.service);
    return names;
}

int PlServiceDiscoveryMemory::resolutionsStarted(const PlServiceName& service) const
{
    // A service never looked up gives 0, and reading does not add an entry.
    return m_network->resolutions.value(keyOf(service));
}
