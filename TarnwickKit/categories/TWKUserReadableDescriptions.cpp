/*
 * Turns a stored QVariant into text in two styles, choosing by its exact type id and keeping no
 * state between calls. description() calls itself for the elements of lists and maps and indents
 * each nested level further. userReadableDescription() words only the outermost value in its own
 * way and leaves everything inside a container to description(), so a lone boolean reads "Yes" but
 * the same boolean in a list reads 1.
 */
#include "TWKUserReadableDescriptions.h"

#include "TWKValueConversion.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QMetaType>
#include <QStringList>
#include <QTimeZone>

namespace TWKUserReadableDescriptions {

namespace {

// The one-byte integer types count as booleans too: a char holding 5 reads "Yes" in
// userReadableDescription(), while description() still prints 5.
bool holdsBoolean(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QString indented(const QString& text)
{
    QString result = QStringLiteral("    ") + text;
    // The prefix covers the first line and the replacement covers the rest. Text that was already
    // indented by a deeper level gains four more spaces here, which is how nesting builds up.
    return result.replace(u'\n', QStringLiteral("\n    "));
}

QString dataDescription(const QByteArray& data)
{
    QString hex = QString::fromLatin1(data.toHex());
    // Groups of four bytes, as the usual data dump reads.
    for (qsizetype i = hex.size() - hex.size() % 8; i > 0; i -= 8) {
        // Working from the end keeps the offsets still to come valid after an insertion. Five
        // bytes give ten digits, so the only space goes in at 8; eight bytes start at 16, the very
        // end, where no trailing space is wanted.
        if (i < hex.size())
            hex.insert(i, u' ');
    }
    return u'<' + hex + u'>';
}

} // namespace

QString description(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("(null)");
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // A float is widened to double first, so its shortest text shows the widened value: 0.1f
        // reads 0.10000000149011612.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return dataDescription(value.toByteArray());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        // The fixed " +0000" is true only because the time is converted to UTC first: 12:00 at two
        // hours ahead prints as 10:00:00.
        return value.toDateTime()
                   .toTimeZone(QTimeZone::utc())
                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QStringLiteral(" +0000");
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList lines;
        for (const QVariant& element : value.toList())
            lines.append(indented(description(element)));
        // Joining an empty list would leave a blank line between the brackets, hence the separate
        // case.
        return lines.isEmpty()
                   ? QStringLiteral("(\n)")
                   : QStringLiteral("(\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
    }
    case QMetaType::QVariantMap: {
        QString text = QStringLiteral("{\n");
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text +=
                indented(it.key() + QStringLiteral(" = ") + description(it.value())) + QStringLiteral(";\n");
        return text + u'}';
    }
    default:
        break;
    }
    // Unsigned 64-bit values above the signed maximum would print as negative numbers if they went
    // through toLongLong().
    if (holdsBoolean(value) || TWKValueConversion::isNumber(value))
        return value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong
                   ? QString::number(value.toULongLong())
                   : QString::number(value.toLongLong());
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromLatin1(value.metaType().name());
}

QString userReadableDescription(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QStringLiteral("data length: %1").arg(value.toByteArray().size());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QString text;
        for (const QVariant& element : value.toList())
            text += description(element) + u'\n';
        return text;
    }
    case QMetaType::QVariantMap: {
        QString text;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += it.key() + QStringLiteral(": ") + description(it.value()) + u'\n';
        return text;
    }
    default:
        break;
    }
    if (holdsBoolean(value))
        return value.toLongLong() != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
    return description(value);
}

} // namespace TWKUserReadableDescriptions
