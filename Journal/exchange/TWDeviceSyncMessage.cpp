#include "TWDeviceSyncMessage.h"

#include <QDateTime>

#include <initializer_list>

namespace {

enum class Kind
{
    String,
    Number,
    Integer,
    Date,
    Data,
    Array,
    Dictionary,
};

bool isInteger(const QVariant& value)
{
    const auto type = value.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::ULongLong;
}

bool hasKind(const QVariant& value, Kind kind)
{
    switch (kind) {
    case Kind::String:
        return value.metaType().id() == QMetaType::QString;
    case Kind::Number:
        return isInteger(value) || value.metaType().id() == QMetaType::Double;
    case Kind::Integer:
        return isInteger(value);
    case Kind::Date:
        return value.metaType().id() == QMetaType::QDateTime;
    case Kind::Data:
        return value.metaType().id() == QMetaType::QByteArray;
    case Kind::Array:
        return value.metaType().id() == QMetaType::QVariantList;
    case Kind::Dictionary:
        return value.metaType().id() == QMetaType::QVariantMap;
    }
    return false;
}

struct Field
{
    const char* key;
    Kind kind;
};

// Checks the listed keys of a dictionary; `where` names the dictionary in the reason.
std::optional<QString> checkFields(const QVariant& value, const QString& where,
                                   std::initializer_list<Field> fields)
{
    if (!hasKind(value, Kind::Dictionary))
        return QStringLiteral("%1 is not a dictionary").arg(where);
    const QVariantMap map = value.toMap();
    for (const Field& field : fields) {
        const auto it = map.constFind(QLatin1String(field.key));
        if (it != map.constEnd() && !hasKind(*it, field.kind))
            return QStringLiteral("%1 has a \"%2\" of the wrong type").arg(where, QLatin1String(field.key));
    }
    return std::nullopt;
}

// Checks every element of an array (a missing array is empty).
template <typename Check>
std::optional<QString> checkEach(const QVariantMap& map, const char* key, const QString& where, Check check)
{
    const QVariantList list = map.value(QLatin1String(key)).toList();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (auto problem =
                check(list.at(i), QStringLiteral("%1 %2 %3").arg(where, QLatin1String(key)).arg(i)))
            return problem;
    }
    return std::nullopt;
}

std::optional<QString> checkEntry(const QVariant& entry, const QString& where)
{
    if (auto problem = checkFields(entry, where,
                                   {{"date", Kind::Date},
                                    {"entryID", Kind::String},
                                    {"entryTags", Kind::Array},
                                    {"sessions", Kind::Array},
                                    {"images", Kind::Array},
                                    {"timeUpdated", Kind::Number}}))
        return problem;
    const QVariantMap map = entry.toMap();
    // The day decides where the entry is stored: an entry without one could be stored nowhere.
    if (!map.contains(QStringLiteral("date")))
        return QStringLiteral("%1 has no \"date\"").arg(where);
    if (auto problem = checkEach(map, "entryTags", where, [](const QVariant& tag, const QString& at) {
            return hasKind(tag, Kind::Integer)
                       ? std::nullopt
                       : std::optional<QString>(QStringLiteral("%1 is not an integer").arg(at));
        }))
        return problem;
    if (auto problem = checkEach(map, "sessions", where, [](const QVariant& session, const QString& at) {
            return checkFields(session, at,
                               {{"sessionID", Kind::String},
                                {"title", Kind::String},
                                {"text", Kind::String},
                                {"timeUpdated", Kind::Number}});
        }))
        return problem;
    return checkEach(map, "images", where, [](const QVariant& image, const QString& at) {
        return checkFields(
            image, at,
            {{"filename", Kind::String}, {"imageData", Kind::Data}, {"timeUpdated", Kind::Number}});
    });
}

std::optional<QString> checkJournal(const QVariant& journal, const QString& where)
{
    if (auto problem = checkFields(journal, where,
                                   {{"journalID", Kind::String},
                                    {"title", Kind::String},
                                    {"timeUpdated", Kind::Number},
                                    {"entries", Kind::Array}}))
        return problem;
    return checkEach(journal.toMap(), "entries", where, checkEntry);
}

std::optional<QString> checkTag(const QVariant& tag, const QString& where)
{
    return checkFields(tag, where,
                       {{"tagID", Kind::Integer},
                        {"tagName", Kind::String},
                        {"tagColorComponents", Kind::Array},
                        {"timeUpdated", Kind::Number}});
}

} // namespace

std::optional<QString> TWDeviceSyncMessage::problemWith(const QVariant& root)
{
    const QString top = QStringLiteral("the message");
    if (auto problem = checkFields(
            root, top, {{"allTags", Kind::Array}, {"userData", Kind::Array}, {"lastSent", Kind::Number}}))
        return problem;
    const QVariantMap map = root.toMap();
    if (auto problem = checkEach(map, "allTags", top, checkTag))
        return problem;
    return checkEach(map, "userData", top, checkJournal);
}
