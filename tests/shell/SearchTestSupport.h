#pragma once

// Journals written for the search tests: entries with session texts, titles, a note and tags,
// plain or encrypted, and lock markers.

#include "PFEntry.h"
#include "PlAttributedString.h"
#include "PlRichTextCodec.h"
#include "TWCryptoUtil.h"
#include "TWJournalFolderNames.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace SearchTest {

struct EntryContents
{
    QStringList texts{QStringLiteral("Text")}; // one per session
    QStringList titles{};                      // the session titles ("" untitled); default "Main"
    QString note{};                            // none when null
    QList<qint64> tags{};
    bool encrypted = false; // texts stored encrypted under the keychain's key
};

inline QString writeEntry(const QString& journal, const QDate& day, const EntryContents& contents = {})
{
    const QString firstTitle = contents.titles.value(0, QStringLiteral("Main"));
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(day, journal, firstTitle);
    if (!entry)
        return {};
    TWCryptoUtil crypto;
    auto dataOf = [&](const QString& text) {
        const PlAttributedString styled(text);
        if (!contents.encrypted)
            return QVariant::fromValue(styled);
        return QVariant(crypto.encryptedDataFromText(styled).value_or(QVariantMap()));
    };
    entry->setMainEntryData(dataOf(contents.texts.value(0)));
    for (int i = 1; i < contents.texts.size(); ++i)
        entry->addSessionWithTitle(contents.titles.value(i, QStringLiteral("Session %1").arg(i)),
                                   dataOf(contents.texts.at(i)));
    if (!contents.note.isNull())
        entry->setNoteData(PlRichTextCodec::storedData(PlAttributedString(contents.note)));
    if (!contents.tags.isEmpty())
        entry->addEntryTags(contents.tags);
    return entry->saveEntryData() ? entry->packagePath() : QString();
}

inline bool lock(const QString& folder)
{
    QFile marker(folder + QLatin1Char('/') + TWJournalFolderNames::lockMarker);
    return marker.open(QIODevice::WriteOnly);
}

} // namespace SearchTest
