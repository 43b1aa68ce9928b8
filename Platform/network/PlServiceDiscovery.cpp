/*
 * Sends browse, resolve and publish requests to one backend shared by the whole process, after
 * bringing type and domain to a single spelling so that backends can compare them as plain text.
 * The backend sits in a function-local static, and a request that finds none creates the Avahi
 * one.
 */
#include "PlServiceDiscovery.h"

#include "PlServiceDiscoveryAvahi.h"

namespace {

std::unique_ptr<PlServiceDiscoveryBackend>& currentBackend()
{
    static std::unique_ptr<PlServiceDiscoveryBackend> backend;
    return backend;
}

QString withoutTrailingDot(const QString& text)
{
    return text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text;
}

PlServiceName normalised(PlServiceName service)
{
    // The name is passed on untouched; only type and domain have a second spelling.
    service.type = PlServiceDiscovery::normalisedType(service.type);
    service.domain = PlServiceDiscovery::normalisedDomain(service.domain);
    return service;
}

} // namespace

QHostAddress PlResolvedService::firstIPv4() const
{
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    return {};
}

std::unique_ptr<PlServiceBrowser> PlServiceDiscovery::browse(const QString& type, const QString& domain)
{
    return backend().browse(normalisedType(type), normalisedDomain(domain));
}

std::unique_ptr<PlServiceResolver> PlServiceDiscovery::resolve(const PlServiceName& service,
                                                               std::chrono::milliseconds timeout)
{
    return backend().resolve(normalised(service), timeout);
}

std::unique_ptr<PlServicePublication> PlServiceDiscovery::publish(const PlServiceName& service, quint16 port,
                                                                  const PlTxtRecord& txt)
{
    return backend().publish(normalised(service), port, txt);
}

PlServiceDiscoveryBackend& PlServiceDiscovery::backend()
{
    auto& backend = currentBackend();
    if (!backend)
        backend = std::make_unique<PlServiceDiscoveryAvahi>();
    return *backend;
}

void PlServiceDiscovery::setBackend(std::unique_ptr<PlServiceDiscoveryBackend> backend)
{
    // The previous backend is destroyed here, at once; after a null pointer the next backend()
    // call builds a new one.
    currentBackend() = std::move(backend);
}

QString PlServiceDiscovery::normalisedType(const QString& type)
{
    return withoutTrailingDot(type);
}

QString PlServiceDiscovery::normalisedDomain(const QString& domain)
{
    const QString trimmed = withoutTrailingDot(domain);
    // Tested after the dot is cut, so a domain of just "." also becomes "local", as an empty one
    // does.
    return trimmed.isEmpty() ? QStringLiteral("local") : trimmed;
}
