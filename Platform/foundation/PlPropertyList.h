#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Property lists: our own reader and writer of the XML and binary ("bplist00") forms.
//
// Values map to QVariant as follows: integer <-> qint64 (an unsigned value above INT64_MAX, which
// only a 16-byte binary integer or a large XML integer can hold, reads as quint64), real <-> double,
// true/false <-> bool, string <-> QString, data <-> QByteArray, date <-> QDateTime (UTC), array <->
// QVariantList, dict <-> QVariantMap. For writing, int, uint, qlonglong, qulonglong, float and
// QStringList are accepted too; any other QVariant type is an error.
//
// Reading never trusts the input: malformed, truncated, cyclic, too deep or too large input is
// refused with a message.
namespace PlPropertyList {

enum class Format
{
    Xml,
    Binary
};

// Reads either form (detected from the first bytes). On failure returns nothing and sets `error`.
std::optional<QVariant> parse(const QByteArray& data, QString* error = nullptr, Format* detected = nullptr);

// The XML form. Empty (with `error` set) when the value has no property-list form, a string
// holds a character XML cannot carry, or a date lies outside the years 1-9999.
QByteArray toXml(const QVariant& root, QString* error = nullptr);

// The binary form, "bplist00". Empty (with `error` set) when the value has no property-list form.
QByteArray toBinary(const QVariant& root, QString* error = nullptr);

// Size limits of the files read as property lists, by kind. Each lies far above anything the
// program writes, so that only a damaged file goes over one; such a file is refused before it is
// read (PlFileUtil::readRegularFileWithin) and its reader treats it as any unreadable file.
inline constexpr qint64 smallListLimit = qint64(16) * 1024 * 1024; // an entry's lists, the tag list
inline constexpr qint64 fileLimit = qint64(64) * 1024 * 1024;      // the settings file, a post archive
inline constexpr qint64 encryptedSessionLimit = qint64(1024) * 1024 * 1024; // a whole text, pictures too

// Reads and parses the file, refusing one larger than `maximumSize`.
std::optional<QVariant> readFile(const QString& path, QString* error = nullptr,
                                 qint64 maximumSize = fileLimit);

// Writes the whole file atomically, or nothing (the previous file stays whole).
bool writeFile(const QString& path, const QVariant& root, Format format = Format::Xml,
               QString* error = nullptr);

} // namespace PlPropertyList
