#pragma once

#include "PlServiceDiscovery.h"

// Service discovery through the Avahi daemon (avahi-client), driven by the Qt event loop. The
// daemon is reached lazily, on the first browse, resolve or publish; when it cannot be reached
// every object fails with the daemon's reason, and the next request tries again.
class PlServiceDiscoveryAvahi : public PlServiceDiscoveryBackend
{
public:
    PlServiceDiscoveryAvahi();
    ~PlServiceDiscoveryAvahi() override;

    std::unique_ptr<PlServiceBrowser> browse(const QString& type, const QString& domain) override;
    std::unique_ptr<PlServiceResolver> resolve(const PlServiceName& service,
                                               std::chrono::milliseconds timeout) override;
    std::unique_ptr<PlServicePublication> publish(const PlServiceName& service, quint16 port,
                                                  const PlTxtRecord& txt) override;

    struct Connection;

private:
    std::shared_ptr<Connection> connection();

    std::shared_ptr<Connection> m_connection;
};
