/*
 * Builds entries in memory, saves them below a temporary journal folder, then checks the result
 * both in the files on disk and through a second PFEntry opened on the same package. A package
 * opens in two ways: by reference, where texts are fetched when asked for, or with contents, where
 * they are loaded at once; several tests pin the difference. The tests share the journal folder
 * and the process-wide default locale. init() resets both before each test and each data row,
 * since folder names follow the locale and nearly all tests save to the same day, 5 March 2008.
 */
#include "PenloftTest.h"

#include "PFEntry.h"
#include "PFEntryTestSupport.h"
#include "PlLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

using namespace PFEntryTest;

// The entry package on disk: where it lies, what a save writes and in which form, what a
// reference reads, and what a save refuses.
class TestPFEntry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase();

    void packagePathRoundTripsInTheUserLocale_data();
    void packagePathRoundTripsInTheUserLocale();
    void anEntrysDayIsReadFromItsFoldersOnlyWhenTheyAgree_data();
    void anEntrysDayIsReadFromItsFoldersOnlyWhenTheyAgree();
    void firstSaveCreatesTheFoldersAndEveryFile();
    void aLongSessionReadsBackAsItWasSaved();
    void referencedEntryReadsTextsOnDemand();
    void referencedEntryRefusesToSave();
    void missingPackageGivesNothingAndMissingListsGiveEmptyMembers();
    void packageFilesTellWhetherThePackageIsThere_data();
    void packageFilesTellWhetherThePackageIsThere();
    void sessionFormatChangesLeaveOneFile_data();
    void sessionFormatChangesLeaveOneFile();
    void encryptedFileIsReadFirst();
    void oldGalleryFormReadsAsRecords();
    void noteStaysWhenNoneIsHeld();

private:
    // One temporary folder serves the whole run, because the test object is created once; init()
    // rebuilds only the journal below it.
    QTemporaryDir m_dir;
    QString journal() const { return m_dir.path() + QStringLiteral("/My Journal"); }
};

void TestPFEntry::init()
{
    // The tests spell out paths such as "March/05 Wednesday", which hold only under an English
    // locale. A Russian row of the path test would otherwise leave its locale to the next test.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // A package left by an earlier test would turn a first save into a second one and break the
    // check that no "2008" folder exists yet.
    QDir(journal()).removeRecursively();
    QDir().mkpath(journal());
}

void TestPFEntry::cleanupTestCase()
{
    // The default locale belongs to the process, not to this object, so it is put back once the
    // last test is done.
    QLocale::setDefault(QLocale::c());
}

void TestPFEntry::packagePathRoundTripsInTheUserLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("relativePath");
    // A path is the year, the full month name, then the two-digit day and the full weekday: 5
    // March 2008 was a Wednesday.
    QTest::newRow("English") << "en_US" << QStringLiteral("2008/March/05 Wednesday.pfentry");
    QTest::newRow("French") << "fr_FR" << QStringLiteral("2008/mars/05 mercredi.pfentry");
    // Polish and Russian inflect the month beside a day number; the month folder stands alone.
    QTest::newRow("Polish") << "pl_PL" << QStringLiteral("2008/marzec/05 środa.pfentry");
    // Standalone март, where the form beside a day number would be марта; in the same way Polish
    // has marzec against marca.
    QTest::newRow("Russian") << "ru_RU" << QStringLiteral("2008/март/05 среда.pfentry");
}

void TestPFEntry::packagePathRoundTripsInTheUserLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, relativePath);
    // Set before any path is built and kept until the package is reopened: writing and reading
    // must use the same month and weekday names.
    QLocale::setDefault(QLocale(locale));
    const QDate day(2008, 3, 5);

    QCOMPARE(PFEntry::localPathWithFileExtensionFromDate(day), relativePath);
    auto entry = PFEntry::entryWithDate(day, journal(), QStringLiteral("Title"));
    QCOMPARE(entry->packagePath(), journal() + QLatin1Char('/') + relativePath);
    entry->setMainEntryData(plainText(QStringLiteral("hello")));
    QVERIFY(entry->saveEntryData());

    auto reread = PFEntry::entryByReferencingFile(entry->packagePath());
    QVERIFY(reread);
    QCOMPARE(reread->entryDate(), day);
    // The main session's file is named after the package.
    QCOMPARE(sessionFilesIn(entry->packagePath()),
             QStringList{QFileInfo(relativePath).completeBaseName() + QStringLiteral(".rtf")});
}

void TestPFEntry::anEntrysDayIsReadFromItsFoldersOnlyWhenTheyAgree_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QDate>("expected"); // invalid: not an entry's path

    QTest::newRow("as written") << "2008/March/05 Wednesday.pfentry" << QDate(2008, 3, 5);
    // Folders above the year play no part, since the day is read from the last three parts of the
    // path. 2012 is a leap year and its 29 February was a Wednesday.
    QTest::newRow("another journal's depth")
        << "x/y/2012/February/29 Wednesday.pfentry" << QDate(2012, 2, 29);
    QTest::newRow("weekday not the date's") << "2008/March/05 Thursday.pfentry" << QDate();
    // The weekday alone would not give this one away: 1 March 2009, where a date rolled over from
    // 29 February would land, was a Sunday. The path is rejected because the day does not exist.
    QTest::newRow("no such day") << "2009/February/29 Sunday.pfentry" << QDate();
    // init() has set an English locale, so "mars" is no month name here, though the French row of
    // the path test writes it.
    QTest::newRow("month of another language") << "2008/mars/05 Wednesday.pfentry" << QDate();
    QTest::newRow("weekday missing") << "2008/March/05.pfentry" << QDate();
    // "08" is not taken to mean 2008; the year must be written in full.
    QTest::newRow("year of two digits") << "08/March/05 Wednesday.pfentry" << QDate();
}

void TestPFEntry::anEntrysDayIsReadFromItsFoldersOnlyWhenTheyAgree()
{
    QFETCH(QString, relativePath);
    QFETCH(QDate, expected);
    const QString path = journal() + QLatin1Char('/') + relativePath;
    // Even the rejected paths are created, so a refusal can come only from the names and not from
    // a folder that is absent.
    QVERIFY(QDir().mkpath(path));
    const auto entry = PFEntry::entryByReferencingFile(path);
    // A null entry and an entry with an invalid date both compare equal to QDate(), so a rejecting
    // row accepts either answer.
    QCOMPARE(entry ? entry->entryDate() : QDate(), expected);
}

void TestPFEntry::firstSaveCreatesTheFoldersAndEveryFile()
{
    auto entry = PFEntry::entryWithDate(QDate(2008, 3, 5), journal(), QStringLiteral("Morning"));
    // A new entry counts as loaded although nothing was read. That matters because saving is
    // refused to an entry whose data is not loaded.
    QVERIFY(entry->isDataLoaded());
    // Creating the entry and asking for its state touches no disk; the year folder appears only
    // with the save.
    QVERIFY(!QFileInfo::exists(journal() + QStringLiteral("/2008")));
    entry->setMainEntryData(plainText(QStringLiteral("First words")));
    entry->setNoteData(QByteArray("note bytes"));
    // The caller supplies the time, so the stored value can be compared with a known number
    // instead of the clock.
    QVERIFY(entry->saveEntryDataAndRegisterTime(1234.5));

    const QString package = journal() + QStringLiteral("/2008/March/05 Wednesday.pfentry");
    QCOMPARE(entry->packagePath(), package);
    // The list is compared whole, so an extra file fails as surely as an absent one. The gallery
    // list is written even though no picture was added.
    QCOMPARE(
        PlFileUtil::sortedEntryNames(package),
        (QStringList{QStringLiteral("05 Wednesday.rtf"), PFEntry::entryInfoFileName,
                     PFEntry::galleryInfoFileName, PFEntry::noteFileName, PFEntry::sessionsInfoFileName}));

    const QVariantMap info = plist(package + QLatin1Char('/') + PFEntry::entryInfoFileName).toMap();
    QCOMPARE(info.value(QStringLiteral("entryID")).toString(), entry->entryID());
    QCOMPARE(info.value(QStringLiteral("timeLastSaved")).toDouble(), 1234.5);
    QCOMPARE(info.value(QStringLiteral("selectedSession")).toInt(), 0);
    // The persisted records hold exactly the four keys; no text goes into the list.
    const QVariantList sessions = plist(package + QLatin1Char('/') + PFEntry::sessionsInfoFileName).toList();
    QCOMPARE(sessions.size(), 1);
    const QVariantMap record = sessions.first().toMap();
    QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Morning"));
    // The name is stored without an extension, because the extension follows the form of the text
    // and may change from save to save while the record stays valid.
    QCOMPARE(record.value(QStringLiteral("filename")).toString(), QStringLiteral("05 Wednesday"));
    QVERIFY(!record.contains(QStringLiteral("data")));
    QCOMPARE(readBytes(package + QLatin1Char('/') + PFEntry::noteFileName), QByteArray("note bytes"));
    // An empty gallery is stored as an empty list.
    QCOMPARE(plist(package + QLatin1Char('/') + PFEntry::galleryInfoFileName), QVariant(QVariantList()));
}

void TestPFEntry::referencedEntryReadsTextsOnDemand()
{
    auto entry = PFEntry::entryWithDate(QDate(2008, 3, 5), journal(), QString());
    entry->setMainEntryData(plainText(QStringLiteral("main")));
    // This session gets index 1, after the main session at index 0.
    entry->addSessionWithTitle(QStringLiteral("Evening"), textWithImage(QStringLiteral("with picture")));
    entry->setNoteData(QByteArray("a note"));
    QVERIFY(entry->saveEntryData());

    auto referenced = PFEntry::entryByReferencingFile(entry->packagePath());
    QVERIFY(referenced);
    QVERIFY(!referenced->isDataLoaded());
    // A null note together with hasNote() being true means "there is one, not read yet"; callers
    // must not take the null for an absent note.
    QVERIFY(referenced->noteData().isNull());
    QVERIFY(referenced->hasNote());
    QCOMPARE(referenced->sessions().size(), 2);
    QVERIFY(!referenced->sessions().at(1).contains(QStringLiteral("data")));
    QCOMPARE(referenced->entryID(), entry->entryID());
    // The main session was created with a null title, which reads back as this placeholder.
    QCOMPARE(referenced->titleOfSessionAtIndex(0), QStringLiteral("untitled session"));

    // Asking for the text reads it from the package and keeps it in the session record, so the
    // record checked above without "data" has it on the next line. The order of these checks
    // therefore matters.
    QVERIFY(sameContent(referenced->dataForSessionAtIndex(1), entry->dataForSessionAtIndex(1)));
    QVERIFY(referenced->sessions().at(1).contains(QStringLiteral("data")));
    // With two sessions, index 2 is one past the end and gives an invalid QVariant.
    QVERIFY(!referenced->dataForSessionAtIndex(2).isValid());

    auto whole = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QVERIFY(whole->isDataLoaded());
    QCOMPARE(whole->noteData(), QByteArray("a note"));
    QCOMPARE(textOf(whole->dataForMainEntry()), QStringLiteral("main"));
    // Unloading brings the entry back to the state of a referenced one: the session records stay,
    // their texts and the note bytes go.
    whole->unloadEntryData();
    QVERIFY(!whole->isDataLoaded());
    QVERIFY(whole->noteData().isNull());
    QVERIFY(!whole->sessions().at(0).contains(QStringLiteral("data")));
}

void TestPFEntry::aLongSessionReadsBackAsItWasSaved()
{
    // A session file several times longer than the pieces its reader parses it in, with styles
    // and escaped characters that fall across the pieces' seams.
    PlCharAttributes plain;
    plain.family = QStringLiteral("DejaVu Sans");
    plain.pointSize = 12;
    PlCharAttributes bold = plain;
    bold.bold = true;
    PlCharAttributes italic = plain;
    italic.italic = true;
    PlParagraphAttributes centred;
    centred.alignment = PlTextAlignment::Center;
    PlAttributedString text;
    // Paragraphs 0, 7, 14 and so on are centred, and each paragraph is built from a plain, a bold
    // and an italic piece, 27,000 pieces in all.
    for (int i = 0; i < 9000; ++i) {
        const PlParagraphAttributes paragraph = i % 7 == 0 ? centred : PlParagraphAttributes();
        text.append(QStringLiteral("Day %1 by the river, caf\u00e9 at noon ").arg(i), plain, paragraph);
        text.append(QStringLiteral("\u20ac%1 ").arg(i), bold, paragraph);
        // This character lies outside the 16-bit range and takes two QChar units, so it must not
        // be torn apart on the way to the file or back.
        text.append(QStringLiteral("\U0001F600 and home.\n"), italic, paragraph);
    }
    auto entry = PFEntry::entryWithDate(QDate(2008, 3, 5), journal(), QStringLiteral("Long"));
    entry->setMainEntryData(QVariant::fromValue(text));
    QVERIFY(entry->saveEntryData());
    const QString file = entry->packagePath() + QStringLiteral("/05 Wednesday.rtf");
    // Guards the test's own premise. Should the text or the format shrink so that the file no
    // longer exceeds 786,432 bytes (3 × 262,144), the test fails here instead of quietly ceasing
    // to cover the seams.
    QVERIFY(QFileInfo(file).size() > 3 * 256 * 1024);

    const auto reread = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QVERIFY(reread);
    const PlAttributedString back = reread->dataForMainEntry().value<PlAttributedString>();
    QCOMPARE(back.text(), text.text());
    // Equal text is not enough: a style cut in two at a seam would leave the text intact but raise
    // the number of runs.
    QCOMPARE(back.runs().size(), text.runs().size());
    // Offset 0 is plain and centred. Offset 40 lies in the first paragraph's italic piece, which
    // starts at 36 after 33 plain and 3 bold units. The last offset lies in the closing italic
    // piece of paragraph 8999, which is not centred since 8999 % 7 is 4.
    for (const int at : {0, 40, back.length() / 2 + 3, back.length() - 8}) {
        QCOMPARE(back.attributesAt(at), text.attributesAt(at));
        QCOMPARE(back.paragraphAttributes(back.paragraphIndexAt(at)),
                 text.paragraphAttributes(text.paragraphIndexAt(at)));
    }
}

void TestPFEntry::referencedEntryRefusesToSave()
{
    auto entry = PFEntry::entryWithDate(QDate(2008, 3, 5), journal(), QString());
    entry->setMainEntryData(plainText(QStringLiteral("kept")));
    QVERIFY(entry->saveEntryData());
    const auto before = snapshot(journal());

    auto referenced = PFEntry::entryByReferencingFile(entry->packagePath());
    // The change is made in memory, so the entry has something to save and the refusal is not just
    // a save with nothing to do.
    referenced->setTitle(QStringLiteral("changed"), 0, false);
    // The capture must exist before the save whose message it is to catch.
    PlLog::Capture log;
    QVERIFY(!referenced->saveEntryData());
    QVERIFY(log.contains(QStringLiteral("Failed to save entry. Data is loaded:0")));
    // The refusal comes before any write: a referenced entry does not hold its texts, and the
    // files must keep the bytes they had.
    QCOMPARE(snapshot(journal()), before);
}

void TestPFEntry::missingPackageGivesNothingAndMissingListsGiveEmptyMembers()
{
    // This path is well formed, so the null result comes from the absent folder; the next two
    // paths are not an entry's path at all.
    QVERIFY(!PFEntry::entryByReferencingFile(journal() + QStringLiteral("/2008/March/05 Wednesday.pfentry")));
    QVERIFY(!PFEntry::entryWithContentsOfFile(journal() + QStringLiteral("/nowhere.pfentry")));
    QVERIFY(!PFEntry::entryByReferencingFile(QString()));

    const QString bare = journal() + QStringLiteral("/2008/March/06 Thursday.pfentry");
    QDir().mkpath(bare);
    auto entry = PFEntry::entryByReferencingFile(bare);
    QVERIFY(entry);
    // The folder is empty, so the date can come only from the path. The entry still gets an ID,
    // though there is no list to read one from.
    QCOMPARE(entry->entryDate(), QDate(2008, 3, 6));
    QVERIFY(!entry->entryID().isEmpty());
    QVERIFY(entry->sessions().isEmpty());
    QVERIFY(entry->galleryInfo().isEmpty());
    QVERIFY(!entry->hasNote());
}

void TestPFEntry::packageFilesTellWhetherThePackageIsThere_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("exists");
    QTest::newRow("saved") << "saved" << true;
    // Listed with its month, then removed by another program before its files are read.
    QTest::newRow("removed after listing") << "removed" << false;
    // Bare of its three lists, that is; the session's .rtf file is still in the folder.
    QTest::newRow("bare folder") << "bare" << true;
    QTest::newRow("only the sessions list") << "sessions" << true;
    QTest::newRow("only a damaged list") << "damaged" << true;
}

void TestPFEntry::packageFilesTellWhetherThePackageIsThere()
{
    QFETCH(QString, state);
    QFETCH(bool, exists);
    const QDate day(2008, 3, 5);
    auto saved = PFEntry::entryWithDate(day, journal(), QStringLiteral("Title"));
    saved->setMainEntryData(plainText(QStringLiteral("hello")));
    QVERIFY(saved->saveEntryData());
    const QString package = saved->packagePath();
    // A QVERIFY that fails in here returns from the lambda only; the failure is recorded, but the
    // test runs on.
    const auto removeList = [&package](const QString& name) {
        QVERIFY(QFile::remove(package + QLatin1Char('/') + name));
    };
    if (state == QLatin1String("removed")) {
        QVERIFY(QDir(package).removeRecursively());
    } else if (state != QLatin1String("saved")) {
        for (const QString& name : {PFEntry::entryInfoFileName, PFEntry::galleryInfoFileName})
            removeList(name);
        if (state != QLatin1String("sessions"))
            removeList(PFEntry::sessionsInfoFileName);
        // A folder under the list's name is present yet cannot be read as a list, which gives
        // damage without depending on how a broken file is parsed.
        if (state == QLatin1String("damaged"))
            QVERIFY(QDir().mkpath(package + QLatin1Char('/') + PFEntry::entryInfoFileName));
    }

    const PFEntry::PackageFiles files = PFEntry::readPackageFiles(package);
    QCOMPARE(files.exists, exists);
    // The removed package has a well-formed path too, but gets no date: the date is given only for
    // a package that is there.
    QCOMPARE(files.date, exists ? day : QDate());
    // An absent list is not a damaged one: "bare" and "sessions" lack this list as well and must
    // report false.
    QCOMPARE(files.entryInfo.damaged, state == QLatin1String("damaged"));
    QCOMPARE(bool(files.sessionsInfo.value),
             state == QLatin1String("saved") || state == QLatin1String("sessions"));
    // Builds the entry from what was just read. A damaged or absent list does not prevent that;
    // the entry then opens without sessions.
    const std::shared_ptr<PFEntry> entry = PFEntry::entryByReferencingFile(files);
    QCOMPARE(bool(entry), exists);
    if (entry)
        QCOMPARE(entry->sessions().size(),
                 state == QLatin1String("saved") || state == QLatin1String("sessions") ? 1 : 0);
}

void TestPFEntry::sessionFormatChangesLeaveOneFile_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    for (const char* from : {"rtf", "rtfd", "jrnl"}) {
        for (const char* to : {"rtf", "rtfd", "jrnl"}) {
            // Nine pairs less the three equal ones leave six rows. The strings are compared with
            // qstrcmp() because == would compare addresses.
            if (qstrcmp(from, to) != 0)
                QTest::addRow("%s to %s", from, to) << QString::fromLatin1(from) << QString::fromLatin1(to);
        }
    }
}

void TestPFEntry::sessionFormatChangesLeaveOneFile()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // Gives content for which a save picks the wanted extension: text alone becomes .rtf, text
    // with an image .rtfd, and an encrypted value .jrnl.
    auto dataIn = [](const QString& form) {
        if (form == QLatin1String("rtf"))
            return plainText(QStringLiteral("plain"));
        if (form == QLatin1String("rtfd"))
            return textWithImage(QStringLiteral("picture"));
        return encrypted(QByteArray("\x01\x02secret-cipher", 15));
    };
    auto entry = PFEntry::entryWithDate(QDate(2008, 3, 5), journal(), QString());
    entry->setMainEntryData(dataIn(from));
    QVERIFY(entry->saveEntryData());
    QCOMPARE(sessionFilesIn(entry->packagePath()), QStringList{QStringLiteral("05 Wednesday.") + from});

    entry->setMainEntryData(dataIn(to));
    QVERIFY(entry->saveEntryData());
    // The file of the former format must be gone. A .jrnl left behind would even win over the
    // newer text, since it is read first.
    QCOMPARE(sessionFilesIn(entry->packagePath()), QStringList{QStringLiteral("05 Wednesday.") + to});
    QCOMPARE(entry->isEncrypted(), to == QLatin1String("jrnl"));
    auto reread = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QVERIFY(sameContent(reread->dataForMainEntry(), dataIn(to)));
}

void TestPFEntry::encryptedFileIsReadFirst()
{
    auto entry = PFEntry::entryWithDate(QDate(2008, 3, 5), journal(), QString());
    entry->setMainEntryData(plainText(QStringLiteral("clear")));
    QVERIFY(entry->saveEntryData());
    // Written past the entry, so that both forms lie side by side, a state that saving through
    // PFEntry does not leave.
    QVERIFY(PlPropertyList::writeFile(entry->packagePath() + QStringLiteral("/05 Wednesday.jrnl"),
                                      encrypted(QByteArray("cipher"))));

    auto reread = PFEntry::entryWithContentsOfFile(entry->packagePath());
    QVERIFY(reread->isEncrypted());
    QCOMPARE(reread->dataForMainEntry(), encrypted(QByteArray("cipher")));
}

void TestPFEntry::oldGalleryFormReadsAsRecords()
{
    auto entry = PFEntry::entryWithDate(QDate(2008, 3, 5), journal(), QString());
    entry->setMainEntryData(plainText(QStringLiteral("text")));
    QVERIFY(entry->saveEntryData());
    // The old form is a list of bare file names. Each one is read as a record with "filename" and,
    // as no time is known, a "timeAdded" of 0.
    QVERIFY(PlPropertyList::writeFile(entry->packagePath() + QLatin1Char('/') + PFEntry::galleryInfoFileName,
                                      QVariantList{QStringLiteral("a.jpg"), QStringLiteral("b.png")}));

    auto reread = PFEntry::entryWithContentsOfFile(entry->packagePath());
    const QVariantList gallery = reread->galleryInfo();
    QCOMPARE(gallery.size(), 2);
    QCOMPARE(gallery.at(1).toMap().value(QStringLiteral("filename")).toString(), QStringLiteral("b.png"));
    QCOMPARE(gallery.at(0).toMap().value(QStringLiteral("timeAdded")), QVariant(0.0));
    // The next save writes the records, so the package leaves the old form for good.
    QVERIFY(reread->saveEntryData());
    QCOMPARE(plist(reread->packagePath() + QLatin1Char('/') + PFEntry::galleryInfoFileName).toList(),
             gallery);
}

void TestPFEntry::noteStaysWhenNoneIsHeld()
{
    auto entry = PFEntry::entryWithDate(QDate(2008, 3, 5), journal(), QString());
    entry->setMainEntryData(plainText(QStringLiteral("text")));
    entry->setNoteData(QByteArray("first note"));
    QVERIFY(entry->saveEntryData());
    // A null note means that none is held in memory, not that the stored one should go. Were it
    // taken as a deletion, saving an entry whose note had not been loaded would destroy the note.
    entry->setNoteData(QByteArray());
    QVERIFY(entry->saveEntryData());
    QCOMPARE(readBytes(entry->packagePath() + QLatin1Char('/') + PFEntry::noteFileName),
             QByteArray("first note"));
    QVERIFY(entry->hasNote());
}

PENLOFT_TEST_MAIN(TestPFEntry)
#include "tst_pfentry.moc"
