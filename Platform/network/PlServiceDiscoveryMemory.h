#pragma once

#include "PlServiceDiscovery.h"

#include <QPointer>

class PlMemoryServiceBrowser;
class PlMemoryServiceResolver;
class PlMemoryServicePublication;

// A local network that exists only in this process, for unit tests. Services published through
// it are seen by its browsers at 127.0.0.1; a test plays another host with announce() and
// withdrawAnnounced(), giving the addresses that host would resolve to.
class PlServiceDiscoveryMemory : public PlServiceDiscoveryBackend
{
public:
    PlServiceDiscoveryMemory();
    ~PlServiceDiscoveryMemory() override;

    std::unique_ptr<PlServiceBrowser> browse(const QString& type, const QString& domain) override;
    std::unique_ptr<PlServiceResolver> resolve(const PlServiceName& service,
                                               std::chrono::milliseconds timeout) override;
    std::unique_ptr<PlServicePublication> publish(const PlServiceName& service, quint16 port,
                                                  const PlTxtRecord& txt) override;

    // Another host announces a service; false when the name is taken.
    bool announce(const PlServiceName& service, quint16 port, const PlTxtRecord& txt,
                  const QList<QHostAddress>& addresses = {QHostAddress(QHostAddress::LocalHost)});
    void withdrawAnnounced(const PlServiceName& service);

    // What the network holds now, whoever announced it.
    bool isAnnounced(const PlServiceName& service) const;
    PlResolvedService announced(const PlServiceName& service) const;
    QList<PlServiceName> announcedServices() const;
    // How many resolutions were started for a service, finished or not.
    int resolutionsStarted(const PlServiceName& service) const;

private:
    friend class PlMemoryServicePublication;
    friend class PlMemoryServiceResolver;
    friend class PlMemoryServiceBrowser;

    struct Network;
    std::shared_ptr<Network> m_network;
};
