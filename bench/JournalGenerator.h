#pragma once

// Writes a large journal for benchmarks and for trying the application on a full library: one
// entry per day of N whole years, written through PFEntry itself, so the packages are exactly
// what the application writes. Shared by make-journal and the benchmarks that need a journal.

#include "PFEntry.h"
#include "PlArchive.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlPropertyList.h"
#include "PlRtfWriter.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWTagManager.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <random>

namespace JournalGenerator {

struct Options
{
    int years = 20;
    int lastYear = 2025; // fixed, so that every run writes the same journal
    QString journalName = TWJournalFolderNames::firstJournal;
};

// About `characters` characters of made-up prose, the same for the same seed.
inline QString prose(std::mt19937& random, int characters)
{
    static const QStringList words =
        QStringLiteral("the morning light over harbour walked along river quiet evening letters garden rain "
                       "coffee friends train station old market bread wrote again tomorrow remember window "
                       "autumn leaves children laughed music long conversation about nothing important yet "
                       "somehow everything mattered mountain path cold wind warm kitchen soup stories late "
                       "night stars thought of summer plans small victories tired but happy")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::uniform_int_distribution<int> pick(0, int(words.size()) - 1);
    QString text;
    int sentence = 0;
    while (text.size() < characters) {
        QString word = words.at(pick(random));
        if (sentence == 0)
            word[0] = word.at(0).toUpper();
        text += word;
        if (++sentence >= 9 + pick(random) % 8) {
            text += (pick(random) % 5 == 0) ? QStringLiteral(".\n") : QStringLiteral(". ");
            sentence = 0;
        } else {
            text += QLatin1Char(' ');
        }
    }
    return text;
}

// Writes `journalsFolder`/<journal name> with one entry per day of the years
// lastYear - years + 1 .. lastYear: a main session of about 2 KB of RTF, a second session every
// tenth day, one or two of the tags 1 to 7 and a note. Refuses a journal folder that already exists, so that
// nobody's journal is written over. Returns the number of entries, or -1 with `error` set.
inline int writeJournal(const QString& journalsFolder, const Options& options, QString* error,
                        const std::function<void(int written, int total)>& progress = {})
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return -1;
    };
    if (options.years < 1 || options.years > 200)
        return fail(QStringLiteral("the number of years must be between 1 and 200"));
    const std::optional<QString> journal = PlFileUtil::childPath(journalsFolder, options.journalName);
    if (!journal)
        return fail(
            QStringLiteral("the journal name must be one folder name: \"%1\"").arg(options.journalName));
    if (QFileInfo::exists(*journal))
        return fail(QStringLiteral("%1 already exists; choose another folder or journal name").arg(*journal));
    if (!QDir().mkpath(*journal))
        return fail(QStringLiteral("cannot create %1").arg(*journal));
    // The journals folder's own files: it is a journals folder, already in the layout of
    // several journals.
    const QString identifier = journalsFolder + QLatin1Char('/') + TWJournalFolderNames::identifierFile;
    if (!QFileInfo::exists(identifier) && !PlFileUtil::writeFileAtomically(identifier, QByteArray()))
        return fail(QStringLiteral("cannot write %1").arg(identifier));
    if (!TWJournalMarkers::markerExists(journalsFolder, TWJournalFolderNames::fleagleMarker) &&
        !TWJournalMarkers::writeMarker(journalsFolder, TWJournalFolderNames::fleagleMarker))
        return fail(QStringLiteral("cannot write the marker %1 in %2")
                        .arg(TWJournalFolderNames::fleagleMarker, journalsFolder));

    const QDate first(options.lastYear - options.years + 1, 1, 1);
    const QDate last(options.lastYear, 12, 31);
    const int total = int(first.daysTo(last)) + 1;
    int written = 0;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        std::mt19937 random(quint32(day.toJulianDay()));
        std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(day, *journal, QString());
        if (!entry)
            return fail(QStringLiteral("no entry could be made for %1").arg(day.toString(Qt::ISODate)));
        entry->setMainEntryData(QVariant::fromValue(PlAttributedString(prose(random, 1900))));
        if (day.day() % 10 == 0)
            entry->addSessionWithTitle(QStringLiteral("Evening"),
                                       QVariant::fromValue(PlAttributedString(prose(random, 600))));
        QList<qint64> tags{1 + qint64(random() % 3)};
        if (random() % 2)
            tags.append(4 + qint64(random() % 4));
        entry->replaceEntryTagsWithTags(tags);
        entry->setNoteData(PlRtfWriter::write(PlAttributedString(prose(random, 200))));
        if (!entry->saveEntryData())
            return fail(
                QStringLiteral("saving the entry of %1 failed (see the log)").arg(day.toString(Qt::ISODate)));
        ++written;
        if (progress)
            progress(written, total);
    }
    return written;
}

// The tags the journal's entries carry (IDs 1 to 7), with their names and the named colours
// they are shown in.
inline QList<QPair<QString, int>> tagNamesAndColours()
{
    return {{QStringLiteral("Family"), 2},  {QStringLiteral("Work"), 8},   {QStringLiteral("Travel"), 6},
            {QStringLiteral("Health"), 3},  {QStringLiteral("Ideas"), 11}, {QStringLiteral("Friends"), 7},
            {QStringLiteral("Reading"), 15}};
}

// Adds the records of the tags 1 to 7 to the journals folder's tag file (made when missing),
// leaving the tags it has; the other records of the file stay as they are. False with `error`
// set when the file cannot be read as a list or written.
inline bool writeTagRecords(const QString& journalsFolder, QString* error)
{
    const QString path = journalsFolder + QLatin1Char('/') + TWJournalFolderNames::tagFile;
    QVariantList records;
    if (QFileInfo::exists(path)) {
        const std::optional<QVariant> stored = PlPropertyList::readFile(path, error);
        if (!stored || stored->typeId() != QMetaType::QVariantList) {
            if (error && error->isEmpty())
                *error = QStringLiteral("%1 is not a list of tags").arg(path);
            return false;
        }
        records = stored->toList();
    }
    QList<qint64> present;
    for (const QVariant& record : std::as_const(records))
        present.append(record.toMap().value(QStringLiteral("tagID")).toLongLong());
    const QList<QPair<QString, int>> tags = tagNamesAndColours();
    for (int i = 0; i < tags.size(); ++i) {
        const qint64 tagID = i + 1;
        if (present.contains(tagID))
            continue;
        const QColor colour = TWTagManager::namedColors().at(tags.at(i).second).second;
        records.append(QVariantMap{{QStringLiteral("tagID"), tagID},
                                   {QStringLiteral("tagName"), tags.at(i).first},
                                   {QStringLiteral("tagColor"), PlArchive::archivedData(QVariant(colour))},
                                   {QStringLiteral("timeUpdated"), 0.0}});
    }
    return PlFileUtil::writeFileAtomically(path, PlPropertyList::toBinary(records, error), error);
}

} // namespace JournalGenerator
