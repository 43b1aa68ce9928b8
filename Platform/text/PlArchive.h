#pragma once

#include "PlAttributedString.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// Penloft's own versioned binary archive (over QDataStream). It holds a tree of values:
// nothing (an invalid QVariant), bool, integers, double, QString, QByteArray, QColor, QFont,
// QDateTime, QDate, QVariantList, QVariantMap (string keys), PlAttributedString (with its
// attachments, lists and tables), PlCharAttributes and PlParagraphAttributes.
// Decoding checks every count against the bytes left and the nesting depth, so arbitrary bytes
// give an error, never a crash or a huge allocation.
namespace PlArchive {

// The archive of `value`; empty (and `error` set) when the value holds a type not listed above.
QByteArray archivedData(const QVariant& value, QString* error = nullptr);
std::optional<QVariant> unarchive(const QByteArray& data, QString* error = nullptr);

// Shorthands for the attributed text (the stored form of plain notes and session texts).
QByteArray archivedData(const PlAttributedString& text);
std::optional<PlAttributedString> unarchiveAttributedString(const QByteArray& data, QString* error = nullptr);

// True when the data begins with the archive's magic.
bool hasArchiveMagic(const QByteArray& data);

} // namespace PlArchive
