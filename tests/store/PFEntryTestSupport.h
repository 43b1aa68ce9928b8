#pragma once

// Small helpers shared by the entry tests: texts in the three stored forms and quick file reads.

#include "PFEntry.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlPropertyList.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace PFEntryTest {

inline QVariant plainText(const QString& text)
{
    return QVariant::fromValue(PlAttributedString(text));
}

// A text with one PNG-named attachment, so that it is stored as an RTFD folder.
inline QVariant textWithImage(const QString& text)
{
    PlAttributedString value(text);
    auto image = std::make_shared<PlTextAttachment>();
    image->fileName = QStringLiteral("picture.png");
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QBuffer buffer(&image->contents);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    value.appendAttachment(image);
    return QVariant::fromValue(value);
}

// The encrypted form as the store keeps it.
inline QVariant encrypted(const QByteArray& cipherText)
{
    return QVariantMap{{QStringLiteral("ciphered"), cipherText}};
}

inline QString textOf(const QVariant& data)
{
    return data.value<PlAttributedString>().text();
}

// Same text and attachments (attributes may come back spelled out by the RTF reader), or equal
// values of any other kind.
inline bool sameContent(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType() != QMetaType::fromType<PlAttributedString>())
        return a == b;
    const PlAttributedString x = a.value<PlAttributedString>();
    const PlAttributedString y = b.value<PlAttributedString>();
    if (x.text() != y.text() || x.allAttachments().size() != y.allAttachments().size())
        return false;
    for (int i = 0; i < x.allAttachments().size(); ++i) {
        if (*x.allAttachments().at(i) != *y.allAttachments().at(i))
            return false;
    }
    return true;
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    return PlFileUtil::writeFileAtomically(path, bytes);
}

// The names in a package that are not its three property lists and note.
inline QStringList sessionFilesIn(const QString& packagePath)
{
    QStringList names = PlFileUtil::sortedEntryNames(packagePath);
    for (const QString& fixed : {PFEntry::entryInfoFileName, PFEntry::sessionsInfoFileName,
                                 PFEntry::galleryInfoFileName, PFEntry::noteFileName})
        names.removeAll(fixed);
    return names;
}

// Every file below a folder with its bytes, to show that something was left exactly as it was.
// Anything that is not a regular file (a named pipe) is listed by its kind only: reading it says
// nothing about the folder and may not give the same bytes twice.
inline QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QString current = pending.takeFirst();
        for (const QString& name : PlFileUtil::sortedEntryNames(current)) {
            const QString path = current + QLatin1Char('/') + name;
            const QFileInfo info(path);
            if (info.isDir())
                pending.append(path);
            else if (!info.isFile())
                files.insert(root.relativeFilePath(path), QByteArrayLiteral("<not a regular file>"));
            else
                files.insert(root.relativeFilePath(path), readBytes(path));
        }
    }
    return files;
}

inline QVariant plist(const QString& path)
{
    return PlPropertyList::readFile(path).value_or(QVariant());
}

} // namespace PFEntryTest
