#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// A service on the local network, as service discovery names it. The type is written without
// the trailing dot ("_penlo._tcp") and the domain is "local" for link-local discovery.
struct PlServiceName
{
    QString name;
    QString type;
    QString domain = QStringLiteral("local");

    bool operator==(const PlServiceName& other) const = default;
};

// The TXT record of a service: raw bytes per key. Each reader decodes the values it needs with
// the encoding its protocol gives that key. A key present without "=" reads as empty bytes.
using PlTxtRecord = QMap<QString, QByteArray>;

struct PlResolvedService
{
    PlServiceName service;
    QString hostName;
    quint16 port = 0;
    QList<QHostAddress> addresses; // IPv4 addresses first
    PlTxtRecord txt;

    // The first IPv4 address, or a null address when the service has none.
    QHostAddress firstIPv4() const;
};

Q_DECLARE_METATYPE(PlServiceName)
Q_DECLARE_METATYPE(PlResolvedService)

// Every object below reports only through its signals, always from the event loop and never
// from inside the call that created it, so that the caller can connect first. Deleting an object
// stops what it does (a deleted publication is withdrawn).

// Watches for services of one type. A service is found once however many interfaces and
// protocols it is seen on, and removed when the last of them goes.
class PlServiceBrowser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void serviceFound(const PlServiceName& service);
    void serviceRemoved(const PlServiceName& service);
    // Browsing is impossible (no discovery daemon, for one) or has broken down.
    void failed(const QString& reason);
};

// Looks up the host, port, addresses and TXT record of one service, within a time limit.
class PlServiceResolver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void resolved(const PlResolvedService& service);
    // The time limit passed, the service went away, or discovery is unavailable.
    void failed(const QString& reason);
};

// One service announced by this process under its exact name: a name already in use is not
// announced under another one, it fails. The TXT record is part of the announcement.
class PlServicePublication : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual PlServiceName service() const = 0;
    // Stops announcing; stopped() follows once.
    virtual void withdraw() = 0;

signals:
    void published();
    void notPublished(const QString& reason);
    void stopped();
};

// Where discovery really happens: Avahi on a desktop, an in-memory network in unit tests.
class PlServiceDiscoveryBackend
{
public:
    virtual ~PlServiceDiscoveryBackend() = default;
    virtual std::unique_ptr<PlServiceBrowser> browse(const QString& type, const QString& domain) = 0;
    virtual std::unique_ptr<PlServiceResolver> resolve(const PlServiceName& service,
                                                       std::chrono::milliseconds timeout) = 0;
    virtual std::unique_ptr<PlServicePublication> publish(const PlServiceName& service, quint16 port,
                                                          const PlTxtRecord& txt) = 0;
};

// The one place that chooses the backend. Main thread only.
class PlServiceDiscovery
{
public:
    PlServiceDiscovery() = delete;

    // A type or domain given with its trailing dot ("_penlo._tcp.", "local.") is accepted.
    static std::unique_ptr<PlServiceBrowser> browse(const QString& type,
                                                    const QString& domain = QStringLiteral("local"));
    static std::unique_ptr<PlServiceResolver> resolve(const PlServiceName& service,
                                                      std::chrono::milliseconds timeout);
    static std::unique_ptr<PlServicePublication> publish(const PlServiceName& service, quint16 port,
                                                         const PlTxtRecord& txt);

    // Avahi unless another backend was set (unit tests set the in-memory one). Passing nullptr
    // goes back to Avahi.
    static PlServiceDiscoveryBackend& backend();
    static void setBackend(std::unique_ptr<PlServiceDiscoveryBackend> backend);

    static QString normalisedType(const QString& type);
    static QString normalisedDomain(const QString& domain);
};
