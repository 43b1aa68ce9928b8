// Reads arbitrary bytes as a property list; whatever reads must write back in both forms and
// read again as the same value.
#include "PlPropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QTime>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Same value and same type; NaN equals NaN; with `wholeSeconds` a date is compared with the
// fraction of a second dropped, as the XML form writes it.
bool same(const QVariant& original, const QVariant& copy, bool wholeSeconds)
{
    if (original.typeId() != copy.typeId())
        return false;
    switch (original.typeId()) {
    case QMetaType::QVariantList: {
        const QVariantList a = original.toList(), b = copy.toList();
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!same(a.at(i), b.at(i), wholeSeconds))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap a = original.toMap(), b = copy.toMap();
        if (a.keys() != b.keys())
            return false;
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            if (!same(it.value(), b.value(it.key()), wholeSeconds))
                return false;
        }
        return true;
    }
    case QMetaType::Double: {
        const double a = original.toDouble(), b = copy.toDouble();
        return (std::isnan(a) && std::isnan(b)) || a == b;
    }
    case QMetaType::QDateTime: {
        QDateTime a = original.toDateTime();
        if (wholeSeconds)
            a = a.addMSecs(-a.time().msec());
        return a == copy.toDateTime();
    }
    default:
        return original == copy;
    }
}

[[noreturn]] void failure(const char* what, const QString& error)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(error));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QVariant> value = PlPropertyList::parse(input);
    if (!value)
        return 0;

    QString error;
    const QByteArray binary = PlPropertyList::toBinary(*value, &error);
    if (binary.isEmpty())
        failure("a value that was read cannot be written in binary", error);
    const std::optional<QVariant> fromBinary = PlPropertyList::parse(binary, &error);
    if (!fromBinary)
        failure("the binary form does not read back", error);
    if (!same(*value, *fromBinary, false))
        failure("the binary form reads back differently", QString());

    const QByteArray xml = PlPropertyList::toXml(*value, &error);
    if (xml.isEmpty()) {
        // Only a character that XML cannot carry may stop the XML form.
        if (!error.contains(QLatin1String("U+")))
            failure("a value that was read cannot be written in XML", error);
        return 0;
    }
    const std::optional<QVariant> fromXml = PlPropertyList::parse(xml, &error);
    if (!fromXml)
        failure("the XML form does not read back", error);
    if (!same(*value, *fromXml, true))
        failure("the XML form reads back differently", QString());
    return 0;
}
