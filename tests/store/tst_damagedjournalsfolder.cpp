// A journals folder as it arrives from backups, syncs and file managers: named pipes and device
// links where files belong, links at the names the store writes, damaged property lists. The
// entry store reads only regular files, never writes through a link, and keeps a damaged file
// aside instead of writing over it.

#include "HostileFiles.h"
#include "PFEntry.h"
#include "PFEntryTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlRtfWriter.h"
#include "PlUserDefaults.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWTagManager.h"
#include "TWTitleUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace PFEntryTest;

namespace {

const QDate kDay(2008, 3, 5);

// Everything an entry holds in memory, as one text, so that a test can ask whether anything
// from a hostile file got into it.
QString everythingHeld(PFEntry& entry)
{
    QStringList parts;
    parts << QString::fromUtf8(PlPropertyList::toXml(entry.entryInfo()));
    for (const QVariantMap& record : entry.sessionsInfo())
        parts << QString::fromUtf8(PlPropertyList::toXml(record));
    parts << QString::fromUtf8(PlPropertyList::toXml(entry.galleryInfo()));
    parts << QString::fromLatin1(entry.noteData());
    for (int i = 0; i < entry.sessions().size(); ++i)
        parts << textOf(entry.dataForSessionAtIndex(i));
    return parts.join(QLatin1Char('\n'));
}

int linesContaining(const PlLog::Capture& log, const QString& fragment)
{
    int count = 0;
    for (const QString& line : log.lines())
        count += line.contains(fragment) ? 1 : 0;
    return count;
}

QStringList keptAside(const QString& folder, const QString& name)
{
    return QDir(folder).entryList({name + QStringLiteral(".damaged-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

// A damaged file of 1.5 GiB that takes no room on disk (a hole), as a failed copy or a broken disk
// may leave one; below the 2 GiB that no reader takes, so only a size limit keeps it out.
constexpr qint64 kHugeSize = qint64(3) << 29;

bool makeHugeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(kHugeSize);
}

// The most memory the process has held so far.
qint64 peakMemory()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// Far less than the huge file: a reader that took it whole would go over.
constexpr qint64 kMemoryAllowance = qint64(256) * 1024 * 1024;

ino_t inodeOf(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

class TestDamagedJournalsFolder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readersTakeOnlyRegularFiles_data();
    void readersTakeOnlyRegularFiles();
    void titlePageReaderTakesOnlyRegularFiles();

    void writesReplaceALinkAndLeaveItsTarget_data();
    void writesReplaceALinkAndLeaveItsTarget();
    void aLinkedJournalsFolderIsStillWrittenInside();
    void noEntryIsSavedThroughALinkedYearMonthOrPackage_data();
    void noEntryIsSavedThroughALinkedYearMonthOrPackage();

    void damagedInfoFilesAreKeptAsideBeforeTheFirstWrite_data();
    void damagedInfoFilesAreKeptAsideBeforeTheFirstWrite();
    void aDamagedSessionsListIsRebuiltFromTheSessionFiles();
    void missingInfoFilesAreNotDamage();
    void damagedInfoFilesMoveWithARedatedEntry();
    void hugeFilesAreDamagedWithoutBeingRead_data();
    void hugeFilesAreDamagedWithoutBeingRead();
    void aHugeDamagedFileMovesWithARedatedEntryUncopied();

private:
    QString journal() const { return m_dir->path() + QStringLiteral("/Penloft/My Journal"); }
    // A saved entry of 5 March 2008: a main session, a second one, a note, tags and a gallery.
    std::shared_ptr<PFEntry> makeEntry();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_outside;
};

void TestDamagedJournalsFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_outside = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_outside->isValid());
}

void TestDamagedJournalsFolder::cleanup()
{
    m_dir.reset();
    m_outside.reset();
}

std::shared_ptr<PFEntry> TestDamagedJournalsFolder::makeEntry()
{
    auto entry = PFEntry::entryWithDate(kDay, journal(), QStringLiteral("Morning"));
    entry->setMainEntryData(plainText(QStringLiteral("Main text")));
    entry->addSessionWithTitle(QStringLiteral("Evening"), plainText(QStringLiteral("Evening text")));
    entry->setNoteData(PlRtfWriter::write(PlAttributedString(QStringLiteral("Note text"))));
    entry->setGalleryInfo({QVariantMap{{QStringLiteral("filename"), QStringLiteral("picture.png")},
                                       {QStringLiteral("timeAdded"), 10.0}}});
    if (!entry->saveEntryData())
        return nullptr;
    entry->addEntryTags({1001, 1003});
    return entry;
}

// ---------------------------------------------------------------------------------------------
// Reading

void TestDamagedJournalsFolder::readersTakeOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("file");     // the name in the package
    QTest::addColumn<QByteArray>("fed");   // what a pipe there offers; empty: a link to /dev/zero
    QTest::addColumn<bool>("sessionFile"); // the main session's file: marked unreadable

    const QByteArray rtf("{\\rtf1\\ansi Fed through the pipe\\par}");
    const QByteArray info =
        PlPropertyList::toXml(QVariantMap{{QStringLiteral("entryID"), QStringLiteral("Fed-ID")},
                                          {QStringLiteral("entryTags"), QVariantList{77}}});
    const QByteArray sessions = PlPropertyList::toXml(
        QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("Fed title")},
                                 {QStringLiteral("filename"), QStringLiteral("05 Wednesday")},
                                 {QStringLiteral("sessionID"), QStringLiteral("Fed-session")}}});
    const QByteArray gallery = PlPropertyList::toXml(
        QVariantList{QVariantMap{{QStringLiteral("filename"), QStringLiteral("Fed.png")}}});

    QTest::newRow("session file is a pipe") << QStringLiteral("05 Wednesday.rtf") << rtf << true;
    QTest::newRow("note is a pipe") << PFEntry::noteFileName << rtf << false;
    QTest::newRow("entry info is a pipe") << PFEntry::entryInfoFileName << info << false;
    QTest::newRow("sessions info is a pipe") << PFEntry::sessionsInfoFileName << sessions << false;
    QTest::newRow("gallery info is a pipe") << PFEntry::galleryInfoFileName << gallery << false;
    QTest::newRow("session file links to /dev/zero")
        << QStringLiteral("05 Wednesday.rtf") << QByteArray() << true;
    QTest::newRow("note links to /dev/zero") << PFEntry::noteFileName << QByteArray() << false;
}

void TestDamagedJournalsFolder::readersTakeOnlyRegularFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, fed);
    QFETCH(bool, sessionFile);
    const auto saved = makeEntry();
    QVERIFY(saved);
    const QString package = saved->packagePath();
    const QString path = package + QLatin1Char('/') + file;
    QVERIFY(QFile::remove(path));

    std::unique_ptr<HostileFiles::FedPipe> pipe;
    if (fed.isEmpty()) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        pipe = std::make_unique<HostileFiles::FedPipe>(path, fed);
        QVERIFY(pipe->isMade());
    }

    PlLog::Capture log;
    const auto entry = PFEntry::entryWithContentsOfFile(package);
    QVERIFY(entry);
    QVERIFY(entry->isDataLoaded());
    // One line for the item that was not read, as for any unreadable file.
    QCOMPARE(linesContaining(log, path), 1);
    if (sessionFile) {
        QVERIFY(entry->isSessionUnreadable(0));
        QVERIFY(log.contains(QStringLiteral("Could not read session file for path:") + path));
        // The other session is read as before.
        QCOMPARE(textOf(entry->dataForSessionAtIndex(1)), QStringLiteral("Evening text"));
    }
    if (file == PFEntry::noteFileName)
        QVERIFY(entry->noteData().isNull());
    const QString held = everythingHeld(*entry);
    QVERIFY2(!held.contains(QStringLiteral("Fed")), qPrintable(held));
    QVERIFY(!entry->noteData().contains('\0'));
}

void TestDamagedJournalsFolder::titlePageReaderTakesOnlyRegularFiles()
{
    const QString page = journal() + QLatin1Char('/') + TWTitleUtil::titlePageFileName;
    QVERIFY(QDir().mkpath(journal()));
    QVERIFY(TWTitleUtil::writeTitlePageFile(page, PlAttributedString(QStringLiteral("Fed page")), Qt::white));
    const QByteArray valid = readBytes(page);
    QVERIFY(QFile::remove(page));
    HostileFiles::FedPipe pipe(page, valid);
    QVERIFY(pipe.isMade());
    QString error;
    QVERIFY(!TWTitleUtil::readTitlePageFile(page, &error));
    QVERIFY(!error.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Writing

void TestDamagedJournalsFolder::writesReplaceALinkAndLeaveItsTarget_data()
{
    QTest::addColumn<QString>("file"); // in the package; "@tags" the tag file, "@marker" a lock marker
    QTest::addColumn<QByteArray>("target");

    const QByteArray info =
        PlPropertyList::toXml(QVariantMap{{QStringLiteral("entryID"), QStringLiteral("X")}});
    const QByteArray list = PlPropertyList::toXml(QVariantList{});
    QTest::newRow("entry info") << PFEntry::entryInfoFileName << info;
    QTest::newRow("sessions info") << PFEntry::sessionsInfoFileName << list;
    QTest::newRow("gallery info") << PFEntry::galleryInfoFileName << list;
    QTest::newRow("session file") << QStringLiteral("05 Wednesday.rtf")
                                  << QByteArray("{\\rtf1\\ansi Someone else's letter\\par}");
    QTest::newRow("note") << PFEntry::noteFileName << QByteArray("{\\rtf1\\ansi Someone else's note\\par}");
    QTest::newRow("tag file") << QStringLiteral("@tags") << PlPropertyList::toBinary(QVariantList{});
    QTest::newRow("lock marker") << QStringLiteral("@marker") << QByteArray("someone else's file");
    QTest::newRow("title page") << TWTitleUtil::titlePageFileName << QByteArray("someone else's file");
}

void TestDamagedJournalsFolder::writesReplaceALinkAndLeaveItsTarget()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, target);
    const auto saved = makeEntry();
    QVERIFY(saved);
    const QString package = saved->packagePath();
    const QString root = m_dir->path() + QStringLiteral("/Penloft");
    const QString outside = m_outside->filePath(QStringLiteral("outside file"));
    QVERIFY(writeBytes(outside, target));

    QString name;
    if (file == QLatin1String("@tags"))
        name = root + QLatin1Char('/') + TWJournalFolderNames::tagFile;
    else if (file == QLatin1String("@marker"))
        name = package + QLatin1Char('/') + TWJournalFolderNames::lockMarker;
    else if (file == TWTitleUtil::titlePageFileName)
        name = journal() + QLatin1Char('/') + file;
    else
        name = package + QLatin1Char('/') + file;
    QFile::remove(name);
    QVERIFY(QFile::link(outside, name));

    if (file == QLatin1String("@tags")) {
        PlUserDefaults::standard().setString(root, QStringLiteral("Save Directory"));
        TWTagManager::sharedManager()->reloadTags();
        QVERIFY(TWTagManager::sharedManager()->addNewTagWithName(QStringLiteral("Travel"), Qt::blue));
    } else if (file == QLatin1String("@marker")) {
        QVERIFY(TWJournalMarkers::writeMarker(package, TWJournalFolderNames::lockMarker,
                                              QStringLiteral("<Values>\n\t<NULL>")));
    } else if (file == TWTitleUtil::titlePageFileName) {
        QVERIFY(
            TWTitleUtil::writeTitlePageFile(name, PlAttributedString(QStringLiteral("Title")), Qt::white));
    } else {
        const auto entry = PFEntry::entryWithContentsOfFile(package);
        QVERIFY(entry);
        entry->setMainEntryData(plainText(QStringLiteral("New main text")));
        QVERIFY(entry->saveEntryData());
    }

    // The name holds a file of its own now; what the link pointed at is as it was.
    const QFileInfo written(name);
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    QCOMPARE(readBytes(outside), target);
}

void TestDamagedJournalsFolder::aLinkedJournalsFolderIsStillWrittenInside()
{
    // The journals folder itself may be a link (a folder kept on another disk): writes go into it.
    const QString real = m_outside->filePath(QStringLiteral("Penloft"));
    QVERIFY(QDir().mkpath(real));
    QVERIFY(QFile::link(real, m_dir->path() + QStringLiteral("/Penloft")));
    const auto entry = makeEntry();
    QVERIFY(entry);
    const QString package = real + QStringLiteral("/My Journal/2008/March/05 Wednesday.pfentry");
    QVERIFY(QFileInfo(package + QStringLiteral("/05 Wednesday.rtf")).isFile());
    const auto reread = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QVERIFY(reread);
    QCOMPARE(textOf(reread->dataForSessionAtIndex(0)), QStringLiteral("Main text"));
    QCOMPARE(reread->entryTags(), (QList<qint64>{1001, 1003}));
}

void TestDamagedJournalsFolder::noEntryIsSavedThroughALinkedYearMonthOrPackage_data()
{
    QTest::addColumn<QString>("linked"); // relative to the journal
    QTest::newRow("year") << QStringLiteral("2008");
    QTest::newRow("month") << QStringLiteral("2008/March");
    QTest::newRow("package") << QStringLiteral("2008/March/05 Wednesday.pfentry");
}

void TestDamagedJournalsFolder::noEntryIsSavedThroughALinkedYearMonthOrPackage()
{
    QFETCH(QString, linked);
    const QString elsewhere = m_outside->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    const QString link = journal() + QLatin1Char('/') + linked;
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(elsewhere, link));

    PlLog::Capture log;
    auto entry = PFEntry::entryWithDate(kDay, journal(), QStringLiteral("Morning"));
    entry->setMainEntryData(plainText(QStringLiteral("Main text")));
    QVERIFY(!entry->saveEntryData());
    QCOMPARE(PlFileUtil::sortedEntryNames(elsewhere), QStringList());
    QVERIFY(log.contains(QStringLiteral("is a symbolic link")));
}

// ---------------------------------------------------------------------------------------------
// Damaged property lists

void TestDamagedJournalsFolder::damagedInfoFilesAreKeptAsideBeforeTheFirstWrite_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<bool>("throughATagChange"); // else a whole save

    const QByteArray dictionary =
        PlPropertyList::toXml(QVariantMap{{QStringLiteral("entryID"), QStringLiteral("OLD-ID")},
                                          {QStringLiteral("entryTags"), QVariantList{4, 5}}});
    const QByteArray list = PlPropertyList::toXml(
        QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("Morning")},
                                 {QStringLiteral("filename"), QStringLiteral("05 Wednesday")},
                                 {QStringLiteral("sessionID"), QStringLiteral("05 Wednesday")}}});

    QTest::newRow("entry info truncated")
        << PFEntry::entryInfoFileName << dictionary.left(dictionary.size() / 2) << true;
    QTest::newRow("entry info empty") << PFEntry::entryInfoFileName << QByteArray("") << true;
    QTest::newRow("entry info garbage")
        << PFEntry::entryInfoFileName << QByteArray("\x01\x02garbage\xff", 11) << false;
    QTest::newRow("entry info not a dictionary") << PFEntry::entryInfoFileName << list << true;
    QTest::newRow("sessions info truncated")
        << PFEntry::sessionsInfoFileName << list.left(list.size() / 2) << false;
    QTest::newRow("sessions info empty") << PFEntry::sessionsInfoFileName << QByteArray("") << true;
    QTest::newRow("sessions info garbage")
        << PFEntry::sessionsInfoFileName << QByteArray("<plist><array>") << false;
    QTest::newRow("sessions info not a list") << PFEntry::sessionsInfoFileName << dictionary << true;
    QTest::newRow("gallery info garbage")
        << PFEntry::galleryInfoFileName << QByteArray("bplist00\xff") << false;
}

void TestDamagedJournalsFolder::damagedInfoFilesAreKeptAsideBeforeTheFirstWrite()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, damaged);
    QFETCH(bool, throughATagChange);
    const auto saved = makeEntry();
    QVERIFY(saved);
    const QString package = saved->packagePath();
    QVERIFY(writeBytes(package + QLatin1Char('/') + file, damaged));

    PlLog::Capture log;
    const auto entry = PFEntry::entryWithContentsOfFile(package);
    QVERIFY(entry);
    QCOMPARE(keptAside(package, file), QStringList()); // reading writes nothing
    if (throughATagChange)
        entry->addEntryTags({1002});
    else
        QVERIFY(entry->saveEntryData());

    const QStringList aside = keptAside(package, file);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readBytes(package + QLatin1Char('/') + aside.first()), damaged);
    QCOMPARE(linesContaining(log, aside.first()), 1);
    QVERIFY(log.lines().filter(aside.first()).first().contains(package));
    // Every list is whole again, and the session texts are still named by it.
    QVERIFY(plist(package + QLatin1Char('/') + PFEntry::entryInfoFileName).canConvert<QVariantMap>());
    QVERIFY(plist(package + QLatin1Char('/') + PFEntry::sessionsInfoFileName).typeId() ==
            QMetaType::QVariantList);
    QVERIFY(plist(package + QLatin1Char('/') + PFEntry::galleryInfoFileName).typeId() ==
            QMetaType::QVariantList);
    const auto reread = PFEntry::entryWithContentsOfFile(package);
    QCOMPARE(reread->sessions().size(), 2);
    QStringList texts;
    for (int i = 0; i < 2; ++i)
        texts << textOf(reread->dataForSessionAtIndex(i));
    texts.sort();
    QCOMPARE(texts, (QStringList{QStringLiteral("Evening text"), QStringLiteral("Main text")}));

    // A second write keeps nothing aside again.
    entry->addEntryTags({1004});
    QCOMPARE(keptAside(package, file).size(), 1);
}

void TestDamagedJournalsFolder::aDamagedSessionsListIsRebuiltFromTheSessionFiles()
{
    auto made = PFEntry::entryWithDate(kDay, journal(), QStringLiteral("Morning"));
    made->setMainEntryData(plainText(QStringLiteral("Main text")));
    made->addSessionWithTitle(QStringLiteral("Zebra"), plainText(QStringLiteral("Second text")), QString(),
                              QStringLiteral("B-SESSION"));
    made->addSessionWithTitle(QStringLiteral("Picture"), textWithImage(QStringLiteral("Third text")),
                              QString(), QStringLiteral("A-SESSION"));
    made->addSessionWithTitle(QStringLiteral("Secret"), encrypted("cipher bytes"), QString(),
                              QStringLiteral("C-SESSION"));
    QVERIFY(made->saveEntryData());
    const QString package = made->packagePath();
    QVERIFY(writeBytes(package + QLatin1Char('/') + PFEntry::sessionsInfoFileName, "garbage"));
    // Files that are no session: hidden items and other names.
    QVERIFY(writeBytes(package + QStringLiteral("/.B-SESSION.rtf.saving"), "x"));
    QVERIFY(writeBytes(package + QStringLiteral("/notes.txt"), "x"));

    const auto entry = PFEntry::entryByReferencingFile(package);
    QVERIFY(entry);
    QStringList filenames;
    QStringList titles;
    for (const QVariantMap& record : entry->sessionsInfo()) {
        filenames << record.value(QStringLiteral("filename")).toString();
        titles << record.value(QStringLiteral("title")).toString();
    }
    const QStringList expected{QStringLiteral("05 Wednesday"), QStringLiteral("A-SESSION"),
                               QStringLiteral("B-SESSION"), QStringLiteral("C-SESSION")};
    QCOMPARE(filenames, expected);
    QCOMPARE(titles, expected);
    entry->loadEntryData();
    QCOMPARE(textOf(entry->dataForSessionAtIndex(0)), QStringLiteral("Main text"));
    QVERIFY(entry->dataForSessionAtIndex(1).value<PlAttributedString>().hasAttachments());
    QCOMPARE(textOf(entry->dataForSessionAtIndex(2)), QStringLiteral("Second text"));
    QCOMPARE(entry->dataForSessionAtIndex(3), encrypted("cipher bytes"));

    QVERIFY(entry->saveEntryData());
    const QVariantList stored = plist(package + QLatin1Char('/') + PFEntry::sessionsInfoFileName).toList();
    QCOMPARE(stored.size(), 4);
    QCOMPARE(stored.first().toMap().value(QStringLiteral("filename")).toString(),
             QStringLiteral("05 Wednesday"));
}

void TestDamagedJournalsFolder::missingInfoFilesAreNotDamage()
{
    const auto saved = makeEntry();
    QVERIFY(saved);
    const QString package = saved->packagePath();
    for (const QString& name : {PFEntry::entryInfoFileName, PFEntry::galleryInfoFileName})
        QVERIFY(QFile::remove(package + QLatin1Char('/') + name));

    PlLog::Capture log;
    const auto entry = PFEntry::entryWithContentsOfFile(package);
    QVERIFY(entry);
    QVERIFY(entry->saveEntryData());
    QCOMPARE(QDir(package).entryList({QStringLiteral("*.damaged-*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
    QVERIFY(!log.contains(QStringLiteral("damaged")));
}

void TestDamagedJournalsFolder::damagedInfoFilesMoveWithARedatedEntry()
{
    const auto saved = makeEntry();
    QVERIFY(saved);
    const QString package = saved->packagePath();
    QVERIFY(writeBytes(package + QLatin1Char('/') + PFEntry::entryInfoFileName, "garbage"));

    const auto entry = PFEntry::entryByReferencingFile(package);
    QVERIFY(entry->changeEntryDateToDate(QDate(2008, 3, 6), true));
    QVERIFY(!QFileInfo::exists(package));
    const QString moved = entry->packagePath();
    const QStringList aside = keptAside(moved, PFEntry::entryInfoFileName);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readBytes(moved + QLatin1Char('/') + aside.first()), QByteArray("garbage"));
}

void TestDamagedJournalsFolder::hugeFilesAreDamagedWithoutBeingRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("title page") << "title page";
    QTest::newRow("tag list") << "tag list";
    QTest::newRow("entry info") << "entry info";
    QTest::newRow("sessions list") << "sessions list";
    QTest::newRow("encrypted session") << "encrypted session";
}

void TestDamagedJournalsFolder::hugeFilesAreDamagedWithoutBeingRead()
{
    QFETCH(QString, kind);
    const qint64 memoryBefore = peakMemory();
    PlLog::Capture log;

    if (kind == QLatin1String("title page")) {
        QVERIFY(QDir().mkpath(journal()));
        const QString page = journal() + QLatin1Char('/') + TWTitleUtil::titlePageFileName;
        QVERIFY(makeHugeFile(page));
        const PlAttributedString shown =
            TWTitleUtil::sharedInstance().textForTitleWithName(QString(), page, nullptr);
        QVERIFY(!shown.isEmpty()); // the default page
        QVERIFY(log.contains(QStringLiteral("Could not read the title page")));
        QCOMPARE(QFileInfo(page).size(), kHugeSize);
    } else if (kind == QLatin1String("tag list")) {
        const QString root = m_dir->path();
        PlUserDefaults::standard().setString(root, QStringLiteral("Save Directory"));
        const QString tags = root + QLatin1Char('/') + TWJournalFolderNames::tagFile;
        QVERIFY(makeHugeFile(tags));
        const ino_t inode = inodeOf(tags);
        PlAlertResponder responder;
        responder.queueButton(QStringLiteral("OK"));
        TWTagManager::sharedManager()->reloadTags();
        QVERIFY(TWTagManager::sharedManager()->tags().isEmpty());
        QCOMPARE(responder.count(), 1);
        QCOMPARE(responder.last().title, QStringLiteral("Tags Could Not Be Read"));
        // Kept under another name: the same file, renamed.
        const QStringList aside =
            QDir(root).entryList({QStringLiteral("._pf_entrytags *.plist")}, QDir::Files | QDir::Hidden);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(inodeOf(root + QLatin1Char('/') + aside.first()), inode);
        QCOMPARE(QFileInfo(root + QLatin1Char('/') + aside.first()).size(), kHugeSize);
    } else if (kind == QLatin1String("encrypted session")) {
        auto made = PFEntry::entryWithDate(kDay, journal(), QStringLiteral("Morning"));
        made->setMainEntryData(plainText(QStringLiteral("Main text")));
        made->addSessionWithTitle(QStringLiteral("Secret"), encrypted("cipher bytes"), QString(),
                                  QStringLiteral("C-SESSION"));
        QVERIFY(made->saveEntryData());
        const QString file = made->packagePath() + QStringLiteral("/C-SESSION.jrnl");
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(makeHugeFile(file));
        const auto entry = PFEntry::entryWithContentsOfFile(made->packagePath());
        QVERIFY(entry);
        entry->loadEntryData();
        QCOMPARE(entry->sessions().size(), 2);
        QVERIFY(entry->isSessionUnreadable(1));
        QCOMPARE(textOf(entry->dataForSessionAtIndex(0)), QStringLiteral("Main text"));
        QVERIFY(entry->saveEntryData());
        QCOMPARE(QFileInfo(file).size(), kHugeSize); // left as it is
    } else {
        const QString name =
            kind == QLatin1String("entry info") ? PFEntry::entryInfoFileName : PFEntry::sessionsInfoFileName;
        const auto saved = makeEntry();
        QVERIFY(saved);
        const QString package = saved->packagePath();
        QVERIFY(makeHugeFile(package + QLatin1Char('/') + name));
        const ino_t inode = inodeOf(package + QLatin1Char('/') + name);
        const auto entry = PFEntry::entryWithContentsOfFile(package);
        QVERIFY(entry);
        QVERIFY(entry->saveEntryData());
        const QStringList aside = keptAside(package, name);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(inodeOf(package + QLatin1Char('/') + aside.first()), inode);
        QCOMPARE(linesContaining(log, aside.first()), 1);
        QCOMPARE(PFEntry::entryWithContentsOfFile(package)->sessions().size(), 2);
    }
    QVERIFY2(peakMemory() - memoryBefore < kMemoryAllowance,
             qPrintable(QStringLiteral("%1 MiB more").arg((peakMemory() - memoryBefore) >> 20)));
}

void TestDamagedJournalsFolder::aHugeDamagedFileMovesWithARedatedEntryUncopied()
{
    const auto saved = makeEntry();
    QVERIFY(saved);
    const QString package = saved->packagePath();
    const QString list = package + QLatin1Char('/') + PFEntry::sessionsInfoFileName;
    QVERIFY(makeHugeFile(list));
    const ino_t inode = inodeOf(list);
    const qint64 memoryBefore = peakMemory();

    const auto entry = PFEntry::entryByReferencingFile(package);
    QVERIFY(entry->changeEntryDateToDate(QDate(2008, 3, 6), true));
    QVERIFY(!QFileInfo::exists(package));
    const QString moved = entry->packagePath();
    const QStringList aside = keptAside(moved, PFEntry::sessionsInfoFileName);
    QCOMPARE(aside.size(), 1);
    // The same file under its new name, not a copy of it.
    QCOMPARE(inodeOf(moved + QLatin1Char('/') + aside.first()), inode);
    QCOMPARE(QFileInfo(moved + QLatin1Char('/') + aside.first()).size(), kHugeSize);
    QVERIFY(peakMemory() - memoryBefore < kMemoryAllowance);
}

PENLOFT_TEST_MAIN(TestDamagedJournalsFolder)
#include "tst_damagedjournalsfolder.moc"
