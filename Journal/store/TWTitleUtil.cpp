/*
 * Builds the text shown for a journal without a selected entry, and finds, reads, writes and
 * converts the file that holds the user's own page. A caller gets the file's path from
 * titlePagePathForJournal, which may first convert an old file, and hands it to
 * textForTitleWithName, which reads it through readTitlePageFile and titlePageFromData. Reading
 * failures travel back as an empty optional with a message, and end in the default page. The class
 * has no data members, so nothing is cached and each call reads the file again.
 */
#include "TWTitleUtil.h"

#include "PlArchive.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <memory>

const QString TWTitleUtil::titlePageFileName = QStringLiteral("PenloftTitlePage.plist");
const QString TWTitleUtil::oldTitlePageFileName = QStringLiteral("PenloftTitlePage.jnts");
const QString TWTitleUtil::userContentKey = QStringLiteral("userContent");
const QString TWTitleUtil::backgroundColorKey = QStringLiteral("backgroundColor");

namespace {

const QString kLogoResource = QStringLiteral(":/penloft/images/PenloftLowAlpha.png");
const QString kHintText = QStringLiteral(
    "\n\n(You can create your own custom page to display here. Go to the Journal section of Preferences and "
    "click Edit Page.)");

PlTextAttachmentPtr logoAttachment()
{
    QFile file(kLogoResource);
    // A missing logo is logged and gives null; the default page then shows the hint alone.
    if (!file.open(QIODevice::ReadOnly)) {
        PlLog::log(QStringLiteral("The title page logo %1 is missing").arg(kLogoResource));
        return nullptr;
    }
    auto attachment = std::make_shared<PlTextAttachment>();
    attachment->fileName = QStringLiteral("PenloftLowAlpha.png");
    attachment->contents = file.readAll();
    return attachment;
}

} // namespace

TWTitleUtil& TWTitleUtil::sharedInstance()
{
    static TWTitleUtil instance;
    return instance;
}

PlCharAttributes TWTitleUtil::baseAttributes()
{
    PlCharAttributes attributes;
    attributes.pointSize = 14; // the default (system) font family
    attributes.foreground = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.25f);
    return attributes;
}

PlParagraphAttributes TWTitleUtil::centredParagraph()
{
    PlParagraphAttributes paragraph;
    paragraph.alignment = PlTextAlignment::Center;
    return paragraph;
}

PlAttributedString TWTitleUtil::textForTitleWithName(const QString& ownerName, const QString& path,
                                                     QColor* backgroundColor) const
{
    const PlCharAttributes base = baseAttributes();
    const PlParagraphAttributes centred = centredParagraph();
    const bool hasName = !ownerName.isEmpty();

    // The line break is there with or without a name, so what follows starts on a line of its own:
    // "Ada" gives "Ada's Penloft" and a break, no name gives just the break.
    PlAttributedString text(hasName ? QStringLiteral("%1's Penloft\n").arg(ownerName) : QStringLiteral("\n"),
                            base, centred);
    // Returning here, before the file is read, also leaves the caller's colour untouched.
    if (hasName && PlUserDefaults::standard().boolForKey(TWDefaultsKeys::suppressTitlePage))
        return text;

    std::optional<TitlePage> page;
    // An empty path is the normal case of a journal without a page and is not logged; only a
    // failed read is. Both leave `page` empty for the default below.
    if (!path.isEmpty()) {
        QString error;
        page = readTitlePageFile(path, &error);
        if (!page)
            PlLog::log(QStringLiteral("Could not read the title page %1 (%2); showing the default page")
                           .arg(path, error));
    }
    // The logo goes straight into `text` while the hint waits in `page` until the append at the
    // end, so the logo stands between the title line and the hint. The hint's two leading line
    // breaks put it below the logo.
    if (!page) {
        page = TitlePage{PlAttributedString(kHintText, base, centred), QColor(Qt::white)};
        if (const PlTextAttachmentPtr logo = logoAttachment())
            text.appendAttachment(logo, base, centred);
    }
    if (!page->backgroundColor.isValid())
        page->backgroundColor = QColor(Qt::white);
    if (backgroundColor)
        *backgroundColor = page->backgroundColor;
    text.append(page->text);
    return text;
}

std::optional<TWTitleUtil::TitlePage> TWTitleUtil::titlePageFromData(const QByteArray& fileData,
                                                                     QString* error)
{
    const auto fail = [error](const QString& message) -> std::optional<TitlePage> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    QString plistError;
    const std::optional<QVariant> root = PlPropertyList::parse(fileData, &plistError);
    if (!root)
        return fail(plistError);
    // The exact type is compared because toMap() turns an unsuitable value into an empty map,
    // which would be reported as missing page text instead.
    if (root->metaType() != QMetaType::fromType<QVariantMap>())
        return fail(QStringLiteral("the file holds no dictionary"));
    const QVariantMap dictionary = root->toMap();
    const QVariant content = dictionary.value(userContentKey);
    // This catches a missing key too: value() then gives an invalid QVariant, whose type is not
    // QByteArray.
    if (content.metaType() != QMetaType::fromType<QByteArray>())
        return fail(QStringLiteral("the page text is missing"));
    QString archiveError;
    std::optional<PlAttributedString> text =
        PlArchive::unarchiveAttributedString(content.toByteArray(), &archiveError);
    if (!text)
        return fail(QStringLiteral("the page text cannot be read: %1").arg(archiveError));

    TitlePage page{*text, QColor()};
    // A page whose colour is missing or unreadable is still shown, on the default background.
    const QVariant colourData = dictionary.value(backgroundColorKey);
    if (colourData.metaType() == QMetaType::fromType<QByteArray>()) {
        const std::optional<QVariant> colour = PlArchive::unarchive(colourData.toByteArray());
        // `colour` must be tested first, since an empty optional may not be dereferenced.
        if (colour && colour->metaType() == QMetaType::fromType<QColor>() &&
            colour->value<QColor>().isValid())
            page.backgroundColor = colour->value<QColor>();
    }
    return page;
}

std::optional<TWTitleUtil::TitlePage> TWTitleUtil::readTitlePageFile(const QString& path, QString* error)
{
    const std::optional<QByteArray> data =
        PlFileUtil::readRegularFileWithin(path, maximumTitlePageSize, error);
    if (!data)
        return std::nullopt;
    return titlePageFromData(*data, error);
}

bool TWTitleUtil::writeTitlePageFile(const QString& path, const PlAttributedString& text,
                                     const QColor& backgroundColor, QString* error)
{
    // Both values are stored as archived bytes because titlePageFromData accepts only a QByteArray
    // under either key.
    QVariantMap dictionary;
    dictionary.insert(userContentKey, PlArchive::archivedData(text));
    dictionary.insert(backgroundColorKey, PlArchive::archivedData(QVariant(backgroundColor)));
    return PlPropertyList::writeFile(path, dictionary, PlPropertyList::Format::Xml, error);
}

bool TWTitleUtil::updateTitlePageFileAtPath(const QString& oldFilePath) const
{
    QString readError;
    const std::optional<QByteArray> old =
        PlFileUtil::readRegularFileWithin(oldFilePath, maximumTitlePageSize, &readError);
    if (!old) {
        PlLog::log(QStringLiteral("Could not read the old title page %1: %2").arg(oldFilePath, readError));
        return false;
    }
    const QByteArray oldBytes = *old;

    const QFileInfo info(oldFilePath);
    // completeBaseName() drops only the last suffix: "PenloftTitlePage.jnts" becomes
    // "PenloftTitlePage.plist", the name titlePagePathForJournal looks for.
    const QString newPath =
        info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".plist");
    QVariantMap dictionary;
    // The bytes are not unarchived here; whether they hold a readable text shows only when
    // titlePageFromData reads the new file.
    dictionary.insert(userContentKey, oldBytes);
    dictionary.insert(backgroundColorKey, PlArchive::archivedData(QVariant(QColor(Qt::white))));
    QString error;
    if (!PlPropertyList::writeFile(newPath, dictionary, PlPropertyList::Format::Xml, &error)) {
        PlLog::log(QStringLiteral("Could not write the title page %1: %2").arg(newPath, error));
        return false;
    }
    // A failed removal still counts as success: the new file is written, and
    // titlePagePathForJournal prefers it over the leftover.
    if (!QFile::remove(oldFilePath))
        PlLog::log(QStringLiteral("Could not remove the old title page %1").arg(oldFilePath));
    return true;
}

QString TWTitleUtil::titlePagePathForJournal(const QString& journalPath) const
{
    if (journalPath.isEmpty())
        return QString();
    const QString path = journalPath + QLatin1Char('/') + titlePageFileName;
    // Looking for the new file first keeps a leftover old one from being converted over a page the
    // user has since edited.
    if (QFileInfo::exists(path))
        return path;
    const QString oldPath = journalPath + QLatin1Char('/') + oldTitlePageFileName;
    // The order matters: conversion runs only when an old file exists, and the path is returned
    // only once the new file is really there. This lookup can therefore write and delete files in
    // the journal's folder.
    if (QFileInfo::exists(oldPath) && updateTitlePageFileAtPath(oldPath) && QFileInfo::exists(path))
        return path;
    return QString();
}
