// The phone sync's entry work against floors measured in the same run.
//
// Incoming: received entries (one in five with a picture) taken into a new phone journal, then
// again into the same, existing journal, against the floor of saving the same texts and pictures
// through PFEntry and the atomic writer. Outgoing: the return of a generated journal, once with
// nothing changed since the last return (every entry referenced, none loaded) against referencing
// every entry, and once with every entry to send against loading every entry; the heap the return
// holds at its end against the size of the property list it makes.
//
//   phone_bench                      200 entries and a 2-year journal, the size `make bench` runs
//   phone_bench --entries 1000 --years 20   the full size

#include "BenchSupport.h"
#include "PFEntry.h"
#include "PlPropertyList.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWDeviceSyncEntryHandler.h"
#include "TWJournalsDelegate.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <cstdio>

namespace {

const char kUsage[] = "Usage: phone_bench [--entries N] [--years N] [--rounds N]\n";

// Makes a JPEG from a computed pattern, so every run works with the same image. The colour values
// wrap at 256: column 300 has a red value of 44.
QByteArray picture()
{
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Builds the entries in the nested map form that the handler takes, before any timing starts. Each
// falls on a day of its own from 1 January 2020, so no two share a date or an ID. The text is 20
// characters repeated 25 times, 500 in all.
QVariantList receivedEntries(int count)
{
    const QByteArray image = picture();
    const QString text = QStringLiteral("A day on the phone. ").repeated(25);
    QVariantList entries;
    const QDate first(2020, 1, 1);
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("E%1").arg(i);
        QVariantList images;
        // Entries 0, 5, 10 and so on get a picture. The number in the file name keeps the pictures
        // apart in one gallery folder.
        if (i % 5 == 0)
            images.append(QVariantMap{
                {"filename", QStringLiteral("p%1.jpg").arg(i)}, {"imageData", image}, {"timeUpdated", 7e8}});
        entries.append(QVariantMap{
            {"date", QDateTime(first.addDays(i), QTime(12, 0))},
            {"entryID", id},
            {"entryTags", QVariantList{}},
            {"sessions", QVariantList{QVariantMap{{"sessionID", QString(id + QStringLiteral("S"))},
                                                  {"title", "Day"},
                                                  {"text", text},
                                                  {"timeUpdated", 8e8 + i}}}},
            {"images", images},
            {"timeUpdated", 8e8 + i}});
    }
    return entries;
}

// The floor of the incoming side: the same texts saved as entries, the same pictures written.
void saveDirectly(const QVariantList& entries, const QString& journal)
{
    // The gallery lies beside the journal folder, not in it, so all rounds share one and later
    // rounds write the same file names again.
    const QString gallery = QFileInfo(journal).path() + QStringLiteral("/Floor Gallery");
    QDir().mkpath(gallery);
    for (const QVariant& item : entries) {
        const QVariantMap received = item.toMap();
        // first() needs a list that is not empty; receivedEntries gives each entry exactly one
        // session.
        const QVariantMap session = received.value("sessions").toList().first().toMap();
        const std::shared_ptr<PFEntry> entry = PFEntry::entryWithDate(
            received.value("date").toDateTime().date(), journal, session.value("title").toString());
        entry->setData(QVariant::fromValue(PlAttributedString(session.value("text").toString())), 0);
        entry->saveEntryDataAndRegisterTime(received.value("timeUpdated").toDouble());
        for (const QVariant& image : received.value("images").toList())
            PlFileUtil::writeFileAtomically(gallery + QLatin1Char('/') +
                                                image.toMap().value("filename").toString(),
                                            image.toMap().value("imageData").toByteArray());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    BenchSupport::isolate(scratch);
    QApplication app(argc, argv);
    int count = 200;
    int years = 2;
    int rounds = 3;
    // A value here means the run ends now with that exit code. Otherwise the options given have
    // been stored in the three variables through their pointers.
    if (const std::optional<int> exit =
            BenchSupport::readArguments(app.arguments().mid(1), kUsage,
                                        {{"--entries", &count}, {"--years", &years}, {"--rounds", &rounds}}))
        return *exit;
    // Every count must be at least 1, as the figures below divide by times measured over these
    // entries and rounds.
    if (count < 1 || years < 1 || rounds < 1)
        return BenchSupport::badUsage(kUsage);

    const QString root = scratch.path() + QStringLiteral("/Penloft");
    QDir().mkpath(root);
    PlUserDefaults& defaults = PlUserDefaults::standard();
    defaults.setString(root, TWDefaultsKeys::saveDirectory);
    defaults.setInteger(2, TWAppDefaultsKeys::devicesEntriesRange);
    TWDeviceSyncEntryHandler* handler = TWDeviceSyncEntryHandler::sharedHandler();
    // The same name forms the timeLastSentToDevice keys further down, so the three places must
    // change together.
    handler->setDeviceName(QStringLiteral("bench"));

    const QVariantList entries = receivedEntries(count);
    int round = 0;
    BenchSupport::Best floor;
    BenchSupport::Best created;
    BenchSupport::Best updated;
    for (int r = 0; r < rounds; ++r) {
        // Both folders of a round carry the same number, as round is raised only after the second
        // name is made. New folders each time keep the "new journal" figure from meeting entries
        // of an earlier round.
        const QString direct = root + QStringLiteral("/Floor %1").arg(round);
        const QString phone = root + QStringLiteral("/__pfm_Bench %1").arg(round++);
        QDir().mkpath(direct);
        QDir().mkpath(phone);
        floor.run([&] { saveDirectly(entries, direct); });
        created.run([&] {
            for (const QVariant& entry : entries)
                handler->createNewEntryFromDeviceEntryData(entry.toMap(), phone, QStringLiteral("Bench"),
                                                           true);
        });
        // Has to follow the created run of the same round, which writes the packages read here.
        // The path is worked out from the received day, and reading the existing package is part
        // of the time.
        updated.run([&] {
            for (const QVariant& item : entries) {
                const QVariantMap entry = item.toMap();
                const QString package =
                    phone + QLatin1Char('/') +
                    PFEntry::localPathWithFileExtensionFromDate(TWDeviceSyncEntryHandler::receivedDay(entry));
                if (const std::shared_ptr<PFEntry> existing = PFEntry::entryWithContentsOfFile(package))
                    handler->updateEntry(*existing, entry, phone, QStringLiteral("Bench"), 0);
            }
        });
    }
    // Rounds up to match the i % 5 test: 200 entries have 40 pictures, 201 have 41, because entry
    // 200 gets one too.
    std::printf("incoming, %d entries (%d pictures):\n", count, (count + 4) / 5);
    std::printf("  floor (PFEntry saves and picture writes)   %9.1f ms\n", floor.ms);
    std::printf("  into a new phone journal                   %9.1f ms   ratio %.2f (goal <= 1.5)\n",
                created.ms, created.ms / floor.ms);
    std::printf("  into the existing phone journal            %9.1f ms   ratio %.2f (goal <= 1.5)\n",
                updated.ms, updated.ms / floor.ms);

    // Outgoing: a generated journal, as a phone journal.
    const QString journal = BenchSupport::writeJournal(root, years);
    if (journal.isEmpty())
        return 1;
    const QString phoneJournal = root + QStringLiteral("/__pfm_Generated");
    QDir().rename(journal, phoneJournal);
    const QList<QVariantMap> records{{{TWJournalsDelegate::journalPathKey, phoneJournal},
                                      {TWJournalsDelegate::titleStringValueKey, QStringLiteral("Generated")},
                                      {TWJournalsDelegate::journalIDKey, QStringLiteral("GEN")},
                                      {TWJournalsDelegate::timeUpdatedKey, 0.0}}};
    // Listed after the rename, since the paths contain the journal folder's name.
    const QStringList packages = BenchSupport::packagePaths(phoneJournal);

    // Everything to send: no return before.
    defaults.removeObjectForKey(TWAppDefaultsKeys::timeLastSentToDevice(QStringLiteral("bench")));
    // Each entry is released before the next is loaded, so this floor covers the reading and not
    // the keeping of a whole journal in memory.
    const double loadFloor = BenchSupport::bestOf(rounds, [&] {
        for (const QString& package : packages)
            if (const std::shared_ptr<PFEntry> entry = PFEntry::entryByReferencingFile(package))
                entry->loadEntryData();
    });
    const double heapBefore = BenchSupport::heapInUseMB();
    QByteArray returned;
    double heapHeld = 0;
    // The time covers both gathering the entries and encoding them. The heap is read while
    // formatted is still alive and before this round's property list is built. heapHeld and
    // returned are overwritten each round, so the report uses the last round's values beside the
    // best time.
    const double all = BenchSupport::bestOf(rounds, [&] {
        const QVariantList formatted = handler->deviceFormattedJournalsFromJournals(records);
        heapHeld = BenchSupport::heapInUseMB() - heapBefore;
        returned = PlPropertyList::toBinary(QVariantMap{{QStringLiteral("userData"), formatted}});
    });
    // Kept out of the timed rounds, because each of them has to find every entry still to send.
    handler->markFormattedEntriesSent();

    // Nothing changed since the last return: every entry referenced, none sent.
    defaults.setObject(PlTimeStamp::nowReferenceSeconds() + 1,
                       TWAppDefaultsKeys::timeLastSentToDevice(QStringLiteral("bench")));
    const double referenceFloor = BenchSupport::bestOf(rounds, [&] {
        for (const QString& package : packages)
            PFEntry::entryByReferencingFile(package);
    });
    // The result is dropped and no property list is encoded, unlike in the figure for every entry,
    // so this is the cost of finding that there is nothing to send.
    const double nothing =
        BenchSupport::bestOf(rounds, [&] { handler->deviceFormattedJournalsFromJournals(records); });

    // The cast makes the argument fit %lld, as the width of qsizetype depends on the platform.
    std::printf("return of a %d-year journal (%lld entries):\n", years, qlonglong(packages.size()));
    std::printf("  nothing changed: floor (reference each)    %9.1f ms\n", referenceFloor);
    std::printf("  nothing changed: return                    %9.1f ms   ratio %.2f (goal <= 2)\n", nothing,
                nothing / referenceFloor);
    std::printf("  every entry: floor (load each)             %9.1f ms\n", loadFloor);
    std::printf("  every entry: return                        %9.1f ms   ratio %.2f (goal <= 2)\n", all,
                all / loadFloor);
    // Bytes to megabytes of 1024 x 1024. The ratio below is printed as 0 when the transfer is
    // empty, which avoids a division by zero.
    const double transferMB = returned.size() / (1024.0 * 1024.0);
    std::printf("  heap held by the return %.1f MB, transfer %.1f MB   ratio %.2f (goal <= 2)\n", heapHeld,
                transferMB, transferMB > 0 ? heapHeld / transferMB : 0.0);
    return 0;
}
