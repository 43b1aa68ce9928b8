// libsecret comes first: GLib's headers use `signals` as a field name, which Qt defines as a macro.
#include <libsecret/secret.h>

#include "PlKeychainSecretService.h"

#include "PlKeychainDeadline.h"
#include "PlLog.h"

#include <QByteArray>

#include <memory>

namespace {

// Search, store and delete share this one schema, so an item written by one is matched by the
// others. It is static because callers receive a pointer to it. With SECRET_SCHEMA_NONE libsecret
// matches the schema name as well as the attributes, so renaming either would put passwords
// already stored out of reach.
const SecretSchema* passwordSchema()
{
    static const SecretSchema schema = {
        "org.penloft.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Lets unique_ptr give back the one reference that a libsecret call hands over.
template <typename T> struct GObjectDeleter
{
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// One libsecret call: a cancellable that the deadline cancels, and the error it left.
class Call
{
public:
    explicit Call(PlKeychainDeadline& deadline)
        : m_deadline(deadline), m_cancellable(g_cancellable_new(), g_object_unref)
    {
        // The handler keeps its own reference to the cancellable instead of a pointer to this
        // Call, so an expiry that comes after the Call is gone still cancels a live object.
        std::shared_ptr<GCancellable> cancellable = m_cancellable;
        m_deadline.setExpiryHandler([cancellable] { g_cancellable_cancel(cancellable.get()); });
    }
    ~Call()
    {
        if (m_error)
            g_error_free(m_error);
    }
    // A copy would free m_error a second time.
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    GCancellable* cancellable() const { return m_cancellable.get(); }
    // GLib wants the error empty when a call begins, so after a failure the backend's methods
    // return instead of making another call with the same object.
    GError** error() { return &m_error; }
    bool failed() const { return m_error != nullptr; }

    // Logs why the keychain could not answer (never anything of an item's value).
    PlKeychainStatus unavailable(const char* what, const char* reason = "no answer")
    {
        QString why = QString::fromUtf8(reason);
        // A call cancelled by the deadline also leaves an error, so the deadline is asked first.
        // The caller's own reason is logged only when neither explains the failure.
        if (m_deadline.hasExpired())
            why = QStringLiteral("no answer in time");
        else if (m_error)
            why = QString::fromUtf8(m_error->message);
        PlLog::log(QStringLiteral("Keychain unavailable (%1): %2").arg(QString::fromUtf8(what), why));
        return PlKeychainStatus::Unavailable;
    }

    SecretService* service()
    {
        // Connects at the first use and keeps the proxy, so that several steps of one operation
        // share a connection. On failure it returns null and leaves the cause in m_error.
        if (!m_service)
            m_service.reset(secret_service_get_sync(SECRET_SERVICE_NONE, cancellable(), error()));
        return m_service.get();
    }

    // The default collection, or nothing (logged) when there is none or the service cannot say.
    GObjectPtr<SecretCollection> defaultCollection()
    {
        SecretService* svc = service();
        if (!svc) {
            unavailable("connect");
            return {};
        }
        // Null without an error means that no collection has the default alias; null with an error
        // means that the question itself failed. unavailable() tells the two apart in the log.
        GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            svc, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable(), error()));
        if (!collection)
            unavailable("default keychain", "there is none");
        return collection;
    }

    // "Nothing there" means that the item is missing only when the default collection is unlocked.
    PlKeychainStatus missingOrUnavailable()
    {
        const GObjectPtr<SecretCollection> collection = defaultCollection();
        if (!collection)
            return PlKeychainStatus::Unavailable;
        // A locked collection may hide the item, so reporting NotFound here could make a caller
        // believe that a stored password is gone.
        if (secret_collection_get_locked(collection.get()))
            return unavailable("keychain", "it is locked");
        return PlKeychainStatus::NotFound;
    }

private:
    PlKeychainDeadline& m_deadline;
    std::shared_ptr<GCancellable> m_cancellable;
    GObjectPtr<SecretService> m_service;
    GError* m_error = nullptr;
};

struct AttributeTable
{
    AttributeTable(const QString& service, const QString& account)
        : serviceBytes(service.toUtf8()), accountBytes(account.toUtf8()),
          table(secret_attributes_build(passwordSchema(), "service", serviceBytes.constData(), "account",
                                        accountBytes.constData(), nullptr))
    {
    }
    ~AttributeTable() { g_hash_table_unref(table); }
    AttributeTable(const AttributeTable&) = delete;
    AttributeTable& operator=(const AttributeTable&) = delete;

    // The two byte arrays must stay declared before the table: members are initialised in this
    // order, and building the table reads both.
    QByteArray serviceBytes;
    QByteArray accountBytes;
    GHashTable* table;
};

} // namespace

// Tries the matching items until one gives its secret. Without one, the answer depends on what was
// seen: a match that could not be read is unavailable, and no match at all is left to
// missingOrUnavailable().
PlKeychainItem PlKeychainSecretService::find(const QString& service, const QString& account,
                                             PlKeychainDeadline& deadline)
{
    Call call(deadline);
    SecretService* svc = call.service();
    if (!svc)
        return {call.unavailable("connect"), {}};

    // Searching never prompts: an item in a locked collection comes back locked, which makes the
    // answer unavailable rather than missing.
    AttributeTable attributes(service, account);
    // SECRET_SEARCH_ALL matters because libsecret otherwise returns a single match, and a locked
    // one could then hide a readable one. The secrets are loaded in the same call, so the loop
    // below only picks them up.
    GList* items = secret_service_search_sync(
        svc, passwordSchema(), attributes.table,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), call.cancellable(), call.error());
    if (call.failed())
        return {call.unavailable("search"), {}};

    PlKeychainItem result;
    bool anyItem = false;
    for (GList* node = items; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        anyItem = true;
        // A locked match does not end the search, since a later one may be readable.
        if (secret_item_get_locked(item))
            continue;
        SecretValue* value = secret_item_get_secret(item);
        if (!value)
            continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        result = {PlKeychainStatus::Ok, QString::fromUtf8(bytes, qsizetype(length))};
        secret_value_unref(value);
        break;
    }
    // The search hands over both the list and a reference to each item, so both are released here,
    // before the result is judged.
    g_list_free_full(items, g_object_unref);

    if (result.found())
        return result;
    if (anyItem)
        return {call.unavailable("find", "the item is locked"), {}};
    return {call.missingOrUnavailable(), {}};
}

// libsecret updates an item with the same attributes instead of adding a second one, so storing
// again replaces the password. The service name also serves as the label that keychain programs
// show.
PlKeychainStatus PlKeychainSecretService::store(const QString& service, const QString& account,
                                                const QString& password, PlKeychainDeadline& deadline)
{
    Call call(deadline);
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    QByteArray secret = password.toUtf8();
    const bool stored =
        secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, serviceBytes.constData(),
                                   secret.constData(), call.cancellable(), call.error(), "service",
                                   serviceBytes.constData(), "account", accountBytes.constData(), nullptr);
    // toUtf8() made this buffer for us alone, so filling it wipes the converted password itself.
    // It happens before the result is checked, so that the failure path is covered too.
    secret.fill('\0');
    if (!stored || call.failed())
        return call.unavailable("store");
    return PlKeychainStatus::Ok;
}

PlKeychainStatus PlKeychainSecretService::remove(const QString& service, const QString& account,
                                                 PlKeychainDeadline& deadline)
{
    Call call(deadline);
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    // False without an error means that nothing was deleted, which can be a missing item or a
    // locked keychain; missingOrUnavailable() decides which.
    const bool removed =
        secret_password_clear_sync(passwordSchema(), call.cancellable(), call.error(), "service",
                                   serviceBytes.constData(), "account", accountBytes.constData(), nullptr);
    if (call.failed())
        return call.unavailable("delete");
    if (removed)
        return PlKeychainStatus::Ok;
    return call.missingOrUnavailable();
}

PlKeychainStatus PlKeychainSecretService::unlock(PlKeychainDeadline& deadline)
{
    Call call(deadline);
    const GObjectPtr<SecretCollection> collection = call.defaultCollection();
    if (!collection)
        return PlKeychainStatus::Unavailable;
    // An unlocked collection needs no request, so the user sees no prompt.
    if (!secret_collection_get_locked(collection.get()))
        return PlKeychainStatus::Ok;

    // Shows the system's unlock prompt where it can; without a display the prompt never comes
    // and the deadline cancels the wait.
    GList objects = {collection.get(), nullptr, nullptr};
    // The result is the number of objects unlocked. A dismissed prompt gives 0 without an error,
    // hence the test for less than 1 besides failed().
    const gint unlocked =
        secret_service_unlock_sync(call.service(), &objects, call.cancellable(), nullptr, call.error());
    if (call.failed() || unlocked < 1)
        return call.unavailable("unlock", "not unlocked");
    return PlKeychainStatus::Ok;
}
