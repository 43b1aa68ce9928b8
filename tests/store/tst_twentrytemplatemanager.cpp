/*
 * Drives the shared TWEntryTemplateManager against real entry packages in a temporary folder and
 * checks what ends up on disk, in the sheets and at the delegate. init() makes a new root for each
 * run of a test, and savedEntry() writes the two-session entry from which a template is made.
 * Alerts are answered from a queue, so a button has to be queued before the call that raises the
 * alert; cleanup() fails a test that raised an unexpected one. Because the manager outlives the
 * single test, init() also resets the counters and installs the sheet presenter again.
 */
#include "PFEntry.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlAttributedString.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"
#include "TWEntryTemplateManager.h"
#include "TWHeaderUtil.h"
#include "TWKeychainUtil.h"
#include "TemplateTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <memory>

using TemplateTest::TemplateDelegate;

// Stands in for the application's template sheets: records what the manager tells them.
class FakeTemplateSheets : public QObject, public TWTemplateSheetPresenter
{
public:
    // Returned by both run functions. False plays a sheet that cannot be built: the call is still
    // recorded, but the sheet does not count as open.
    bool builds = true;
    bool nameSheetOpen = false;
    bool managerSheetOpen = false;
    // Keeps its value after the sheet is closed and is not reset by init(), so it says something
    // only after a test has asked for a name sheet itself.
    QString proposedName;
    int reloads = 0;
    bool runNameSheet(TWEntryTemplateManager&, QWidget*, const QString& proposed) override
    {
        proposedName = proposed;
        nameSheetOpen = builds;
        return builds;
    }
    void closeNameSheet() override { nameSheetOpen = false; }
    bool runManagerSheet(TWEntryTemplateManager&, QWidget*) override
    {
        managerSheetOpen = builds;
        return builds;
    }
    void closeManagerSheet() override { managerSheetOpen = false; }
    void reloadManagerSheet() override { ++reloads; }
};

class TestTWEntryTemplateManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void templateFromEntry_data();
    void templateFromEntry();
    void headerEditedAwayKeepsText();
    void hostileNamesAreRefused_data();
    void hostileNamesAreRefused();
    void failedReplaceKeepsTheOldTemplate();
    void nameSheetOperations();
    void proposedNameNeedsATitleOfTwoCharacters_data();
    void proposedNameNeedsATitleOfTwoCharacters();
    void unreadableSessionsComeFromTheEntry_data();
    void unreadableSessionsComeFromTheEntry();
    void renameDeleteAndDefault();
    void templateSurvivesAnotherLocale();
    void encryptedTemplates();
    void managerSheetOperations();
    void sheetsThatCannotBeShownChangeNothing_data();
    void sheetsThatCannotBeShownChangeNothing();

private:
    // The journal and the templates folder are siblings under the temporary root, so a single ".."
    // in a template name is enough to get from one to the other.
    QString journal() const { return m_root->path() + QStringLiteral("/My Journal"); }
    QString templates() const { return m_root->path() + QStringLiteral("/_entry_templates"); }
    // Returns null when the entry cannot be saved. The entry has two sessions, the main one at
    // index 0 and "Second" at index 1.
    std::shared_ptr<PFEntry> savedEntry(const QDate& day, const QString& title, bool withHeader = true,
                                        const QString& body = QStringLiteral("Hello body\n"));
    // Works for readable text only: a variant that holds something else, such as the map of a
    // ciphered session, converts to a default PlAttributedString and loses the difference between
    // unreadable and empty.
    static QString mainText(const std::shared_ptr<PFEntry>& entry)
    {
        return entry->dataForMainEntry().value<PlAttributedString>().text();
    }
    // Deletes its folder when it is replaced, so the files of one test are gone once the next
    // init() has put a new root here.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<PlAlertResponder> m_responder;
    // The manager is handed the addresses of this delegate and of the sheets below, so they are
    // members that last for the whole run and not locals of one test.
    TemplateDelegate m_delegate;
    FakeTemplateSheets m_sheets;
};

void TestTWEntryTemplateManager::init()
{
    // Package paths contain month and weekday names, and the tests expect them in English whatever
    // the language of the machine.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // Has to come before the next step, because journal() reads the path out of m_root.
    m_root = std::make_unique<QTemporaryDir>();
    TemplateTest::useJournalsFolder(m_root->path(), journal());
    m_responder = std::make_unique<PlAlertResponder>();
    // One delegate serves all the tests, so counts such as "menus is 1" hold only when each test
    // starts from zero.
    m_delegate.menus = m_delegate.changes = 0;
    m_sheets.builds = true;
    m_sheets.reloads = 0;
    // Repeated for each test because sheetsThatCannotBeShownChangeNothing() may leave the manager
    // with no presenter at all.
    TWEntryTemplateManager::sharedManager()->setTemplateSheetPresenter(&m_sheets);
}

void TestTWEntryTemplateManager::cleanup()
{
    // Asked before the responder is destroyed, since the record of alerts goes with it.
    QVERIFY(m_responder->unexpectedAlerts().isEmpty());
    m_responder.reset();
    QLocale::setDefault(QLocale::c());
}

std::shared_ptr<PFEntry> TestTWEntryTemplateManager::savedEntry(const QDate& day, const QString& title,
                                                                bool withHeader, const QString& body)
{
    // The entry is built in memory first and reaches the disk only with saveEntryData(), which is
    // what lets templateFromEntry() tell saved text from later edits.
    auto entry = PFEntry::entryWithDate(day, journal(), title);
    PlAttributedString text;
    if (withHeader)
        text = TWHeaderUtil::sharedUtility().headerForDate(day, QStringLiteral("My Journal"), true, false);
    text.append(body);
    entry->setMainEntryData(QVariant::fromValue(text));
    // The extra session shows that a template takes over more than the main text, and gives
    // unreadableSessionsComeFromTheEntry() a file to damage besides the main one.
    entry->addSessionWithTitle(QStringLiteral("Second"),
                               QVariant::fromValue(PlAttributedString(QStringLiteral("More\n"))));
    if (!entry->saveEntryData())
        return nullptr;
    return entry;
}

void TestTWEntryTemplateManager::templateFromEntry_data()
{
    QTest::addColumn<QDate>("day");
    // The first date differs from the one templates are stored under, so date and header have to
    // be changed. The second is that very date, so source and template agree and nothing may go
    // wrong when there is nothing to move.
    QTest::newRow("5 March 2009") << QDate(2009, 3, 5);
    QTest::newRow("1 January 2001") << QDate(2001, 1, 1);
}

void TestTWEntryTemplateManager::templateFromEntry()
{
    QFETCH(QDate, day);
    auto entry = savedEntry(day, QStringLiteral("Trip"));
    QVERIFY(entry);
    // Unsaved edits do not go into the template.
    entry->setMainEntryData(QVariant::fromValue(PlAttributedString(QStringLiteral("unsaved edit"))));
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    // This overload opens the sheet and hands over the delegate without making a template.
    // Cancelling drops the request but not the delegate, which is why the direct creation below is
    // expected to raise menus to 1.
    manager->createTemplateFromEntry(entry, journal(), nullptr, &m_delegate); // the name sheet
    QVERIFY(m_sheets.nameSheetOpen);
    manager->cancelNewTemplate();
    QVERIFY(!m_sheets.nameSheetOpen);
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("Trip template"), journal(), true));
    QCOMPARE(m_delegate.menus, 1);
    QCOMPARE(manager->availableTemplates(), QStringList{QStringLiteral("Trip template")});

    const QString folder = templates() + QStringLiteral("/Trip template");
    // The path is year, month name, then day and weekday. 1 January 2001 was a Monday, which gives
    // "2001/January/01 Monday.pfentry" for both rows, whatever the date of the entry.
    QCOMPARE(manager->packagePathForTemplate(QStringLiteral("Trip template")),
             folder + QStringLiteral("/2001/January/01 Monday.pfentry"));
    // Hidden files are listed too, so the exact comparison also catches leftovers of the save.
    // Only the year folder and the preview may be there.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("2001"), QStringLiteral("preview.jpg")}));
    // The rows run from 0 to 899, so the pixel at (5, 895) lies in the bottom left corner, far
    // below the few lines of text. Lightness goes up to 255; a value above 240 means the
    // background was painted and not left dark.
    const QImage preview = manager->previewForTemplate(QStringLiteral("Trip template"));
    QCOMPARE(preview.size(), QSize(700, 900));
    QVERIFY(preview.pixelColor(5, 895).lightness() > 240); // a white page with the text at the top

    auto fromTemplate = manager->entryFromTemplateWithName(QStringLiteral("Trip template"));
    QVERIFY(fromTemplate);
    QCOMPARE(fromTemplate->entryDate(), QDate(2001, 1, 1));
    QVERIFY(!fromTemplate->hasBeenSentToDevice());
    QCOMPARE(fromTemplate->sessions().size(), 2);
    // The header is written anew for the template's date while the body stays. An entry of 5 March
    // 2009 comes back with the header of 1 January 2001 followed by "Hello body", and the unsaved
    // edit would show up here if it had been used.
    const QString newHeader =
        TWHeaderUtil::sharedUtility().headerStringForDate(QDate(2001, 1, 1), QStringLiteral("My Journal"));
    QCOMPARE(mainText(fromTemplate), newHeader + QStringLiteral("\nHello body\n"));
    // The entry itself stays where it was.
    QVERIFY(QFileInfo(entry->packagePath()).isDir());
    // A folder for 2009 would mean that the package was copied under its old date. In the row for
    // 2001 this holds anyway.
    QVERIFY(!QFileInfo::exists(templates() + QStringLiteral("/Trip template/2009")));
}

// The manager exchanges a header only where the text has one. Here the first line is ordinary
// text, which must neither be taken for a header and removed nor get a new header put before it.
void TestTWEntryTemplateManager::headerEditedAwayKeepsText()
{
    auto entry =
        savedEntry(QDate(2009, 3, 5), QStringLiteral("T"), false, QStringLiteral("No header here\n"));
    QVERIFY(entry);
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("Plain"), journal(), false));
    auto fromTemplate = manager->entryFromTemplateWithName(QStringLiteral("Plain"));
    QVERIFY(fromTemplate);
    QCOMPARE(mainText(fromTemplate), QStringLiteral("No header here\n"));
    // The last argument of the creation call was false, so no picture is written.
    QVERIFY(!QFileInfo::exists(templates() + QStringLiteral("/Plain/preview.jpg")));
}

// Joined to the templates folder, these names would lead to the wrong place: "." is the templates
// folder itself, ".." the root with the journal in it, and "../My Journal" the journal, which a
// delete or replace would then hit. "a/b" would nest one template in another folder, and a leading
// dot would make a hidden one.
void TestTWEntryTemplateManager::hostileNamesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("climbs out") << QStringLiteral("../My Journal");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("leading dot") << QStringLiteral(".hidden");
}

// Sends the same name through creation, lookup, the name sheet, rename and delete, because each of
// them takes a name from its caller and could turn it into a path.
void TestTWEntryTemplateManager::hostileNamesAreRefused()
{
    QFETCH(QString, name);
    auto entry = savedEntry(QDate(2009, 3, 5), QStringLiteral("Trip"));
    QVERIFY(entry);
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    QVERIFY(TWEntryTemplateManager::problemWithTemplateName(name).has_value());
    // No button is queued here: called directly, creation and lookup refuse by their return value
    // alone, and an alert would fail cleanup(). Only the sheet and the rename further down tell
    // the user.
    QVERIFY(!manager->createTemplateFromEntry(entry, name, journal(), false));
    QVERIFY(!manager->entryFromTemplateWithName(name));
    // The list is empty both when the folder holds nothing and when it was never made, so either
    // outcome of a refusal passes.
    QCOMPARE(QDir(templates()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());

    // Typed in the name sheet: refused, the sheet stays open with the name.
    manager->createTemplateFromEntry(entry, journal(), nullptr, &m_delegate);
    m_responder->queueButton(QStringLiteral("OK"));
    manager->saveNewTemplate(name, false);
    QCOMPARE(m_responder->last().title, QStringLiteral("Invalid Template Name"));
    QVERIFY(m_sheets.nameSheetOpen);
    // The refused save leaves the request open, so it has to be cancelled before the test goes on
    // to something else.
    manager->cancelNewTemplate();

    // Typed as a new name in the list.
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("Good"), journal(), false));
    m_responder->queueButton(QStringLiteral("OK"));
    // "Good" exists and could be renamed, so the refusal can only come from the new name.
    QVERIFY(!manager->renameTemplate(QStringLiteral("Good"), name));
    QCOMPARE(manager->availableTemplates(), QStringList{QStringLiteral("Good")});
    QVERIFY(!manager->deleteTemplateWithName(name));
    QStringList rootItems =
        QDir(m_root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // QDir sorts without regard to case by default, which puts "_" before "m". Sorting again by
    // character code puts the capital "M" first and matches the expected list.
    rootItems.sort();
    QCOMPARE(rootItems, (QStringList{QStringLiteral("My Journal"), QStringLiteral("_entry_templates")}));
}

// Replacing must not remove the old template before the new one is complete. The test makes "T",
// lets a second creation under the same name fail, and reads "T" back.
void TestTWEntryTemplateManager::failedReplaceKeepsTheOldTemplate()
{
    auto first =
        savedEntry(QDate(2009, 3, 5), QStringLiteral("One"), true, QStringLiteral("first version\n"));
    QVERIFY(first);
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    QVERIFY(manager->createTemplateFromEntry(first, QStringLiteral("T"), journal(), false));
    // An entry whose package has gone cannot be made into a template: the old one stays whole.
    auto gone =
        savedEntry(QDate(2009, 3, 6), QStringLiteral("Two"), true, QStringLiteral("second version\n"));
    QVERIFY(gone);
    // Only the files go; the PFEntry object still has its text in memory. Creation has to fail all
    // the same, because a template is made from what is saved.
    QVERIFY(QDir(gone->packagePath()).removeRecursively());
    // The failed call is measured against this value, since the successful creation before it may
    // have rebuilt the menu already.
    const int menusBefore = m_delegate.menus;
    QVERIFY(!manager->createTemplateFromEntry(gone, QStringLiteral("T"), journal(), false));
    QCOMPARE(m_delegate.menus, menusBefore + 1); // the menu is rebuilt after a failure too
    auto kept = manager->entryFromTemplateWithName(QStringLiteral("T"));
    QVERIFY(kept);
    // Only the end is compared, because the text starts with the date header.
    QVERIFY(mainText(kept).endsWith(QStringLiteral("first version\n")));
    QCOMPARE(QDir(templates()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("T")}); // no staging folder left behind
}

// Follows one name through the sheet twice: first as a new template, then as one that exists
// already. Along the way it checks when the pending entry is held and when it is let go.
void TestTWEntryTemplateManager::nameSheetOperations()
{
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    auto one = savedEntry(QDate(2009, 3, 5), QStringLiteral("X"), true, QStringLiteral("one\n"));
    manager->createTemplateFromEntry(one, journal(), nullptr, &m_delegate);
    QCOMPARE(m_sheets.proposedName, QStringLiteral("untitled template")); // title of one character
    // The entry waits here between opening the sheet and a finished save or a cancel;
    // saveNewTemplate() gets only a name and takes the entry from this place.
    QCOMPARE(manager->entryToCopy(), one);
    manager->saveNewTemplate(QStringLiteral("Daily"), false);
    QVERIFY(!m_sheets.nameSheetOpen);
    QCOMPARE(m_delegate.menus, 1);
    QVERIFY(mainText(manager->entryFromTemplateWithName(QStringLiteral("Daily")))
                .endsWith(QStringLiteral("one\n")));
    // The first version is made without a preview and its replacement with one, so the file found
    // after "Replace" proves that the folder is really the new one.
    QVERIFY(!QFileInfo::exists(templates() + QStringLiteral("/Daily/preview.jpg")));

    // The same name again: "Cancel" keeps the sheet open, "Replace" swaps.
    auto two = savedEntry(QDate(2009, 3, 6), QStringLiteral("Trip"), true, QStringLiteral("two\n"));
    manager->createTemplateFromEntry(two, journal(), nullptr, &m_delegate);
    QCOMPARE(m_sheets.proposedName, QStringLiteral("Trip template"));
    m_responder->queueButton(QStringLiteral("Cancel"));
    manager->saveNewTemplate(QStringLiteral("Daily"), true);
    QCOMPARE(m_responder->last().title, QStringLiteral("Template Already Exists"));
    QVERIFY(m_sheets.nameSheetOpen);
    // After "Cancel" the entry is still pending, so the user can choose another name or try again.
    // The second saveNewTemplate() below depends on this, as the sheet is not opened anew.
    QCOMPARE(manager->entryToCopy(), two);
    m_responder->queueButton(QStringLiteral("Replace"));
    manager->saveNewTemplate(QStringLiteral("Daily"), true);
    QVERIFY(!m_sheets.nameSheetOpen);
    QVERIFY(mainText(manager->entryFromTemplateWithName(QStringLiteral("Daily")))
                .endsWith(QStringLiteral("two\n")));
    QVERIFY(QFileInfo::exists(templates() + QStringLiteral("/Daily/preview.jpg")));
    QCOMPARE(manager->availableTemplates(), QStringList{QStringLiteral("Daily")});
    QVERIFY(!manager->entryToCopy());
    // One rebuild for the first save and one for the replacement. The save that ended with
    // "Cancel" changed nothing and is not counted.
    QCOMPARE(m_delegate.menus, 2);
}

// The rows stand on both sides of the limit: lengths 0 and 1 fall back to the fixed name, and 2 is
// the shortest title that is used, so "Go" becomes "Go template".
void TestTWEntryTemplateManager::proposedNameNeedsATitleOfTwoCharacters_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("untitled") << QString() << QStringLiteral("untitled template");
    QTest::newRow("one character") << QStringLiteral("X") << QStringLiteral("untitled template");
    QTest::newRow("two characters") << QStringLiteral("Go") << QStringLiteral("Go template");
}

void TestTWEntryTemplateManager::proposedNameNeedsATitleOfTwoCharacters()
{
    QFETCH(QString, title);
    QFETCH(QString, proposed);
    auto entry = savedEntry(QDate(2009, 3, 5), title);
    QVERIFY(entry);
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    manager->createTemplateFromEntry(entry, journal(), nullptr, &m_delegate);
    QCOMPARE(m_sheets.proposedName, proposed);
    // Ends the request, so the entry of this row is not left pending in the shared manager for the
    // next one.
    manager->cancelNewTemplate();
}

void TestTWEntryTemplateManager::unreadableSessionsComeFromTheEntry_data()
{
    // An index into the sessions: 0 is the main session and 1 is "Second". The two are separate
    // rows because the main file gets a new name in the template and the other keeps its own.
    QTest::addColumn<int>("session");    // the session whose text cannot be read
    QTest::addColumn<bool>("fileThere"); // its file is in the entry's package
    QTest::newRow("second session") << 1 << true;
    QTest::newRow("main session") << 0 << true;
    QTest::newRow("file missing") << 1 << false;
}

// The entry is saved intact and then one of its files is spoiled on disk. Whether that file is
// still there decides everything that follows: the expected result, the alert and what is in the
// templates folder.
void TestTWEntryTemplateManager::unreadableSessionsComeFromTheEntry()
{
    // A session whose text cannot be read is not written by the template's save: its file is
    // copied from the entry, so the template holds it as the entry does. When it cannot be had,
    // there is no template rather than one with a session that has no file.
    QFETCH(int, session);
    QFETCH(bool, fileThere);
    auto entry = savedEntry(QDate(2009, 3, 5), QStringLiteral("Trip"));
    QVERIFY(entry);
    // The stored name has no extension. It is read before the template is made, because it is
    // needed again to find the copy of the second session.
    const QString name = entry->sessionsInfo().at(session).value(QStringLiteral("filename")).toString();
    const QString file = QDir(entry->packagePath()).filePath(name + QStringLiteral(".rtf"));
    // The length is given because the first byte is zero, where a plain C string would end. The 18
    // bytes are the 17 of the literal and its closing zero.
    const QByteArray garbage("\x00\x01 not RTF at all", 18);
    QVERIFY(QFile::remove(file));
    // The file is closed at the end of this block, so its bytes are on disk before the manager
    // reads them.
    if (fileThere) {
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(garbage) == garbage.size());
    }

    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    // Queued only for the row that raises an alert.
    if (!fileThere)
        m_responder->queueButton(QStringLiteral("OK"));
    const bool made = manager->createTemplateFromEntry(entry, QStringLiteral("T"), journal(), false);
    QCOMPARE(made, fileThere);
    if (!fileThere) {
        // The user is told once, not once for each step that fails. The message names the session
        // by its title, which is why this row uses the second session.
        QCOMPARE(m_responder->count(), 1);
        QCOMPARE(m_responder->last().title, QStringLiteral("Template Not Created"));
        QCOMPARE(m_responder->last().message,
                 QStringLiteral("The session \"Second\" could not be copied, so the template was not "
                                "created. Your entry is unchanged."));
        // Neither a half-made template nor a working folder may stay behind after the failure.
        QVERIFY(
            QDir(templates()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        QVERIFY(manager->availableTemplates().isEmpty());
        // The checks below read the finished template, which does not exist in this row.
        return;
    }
    const QString package = manager->packagePathForTemplate(QStringLiteral("T"));
    // The package is opened afresh from disk, so the session names come from what was written and
    // not from the manager's memory.
    auto madeEntry = PFEntry::entryByReferencingFile(package);
    QVERIFY(madeEntry);
    QCOMPARE(madeEntry->sessionsInfo().size(), 2);
    // The main session's file is named after the template's date, as every main file is.
    const QString madeName =
        madeEntry->sessionsInfo().at(session).value(QStringLiteral("filename")).toString();
    // For the main session the expected name is that of the package without its extension: "01
    // Monday.pfentry" gives "01 Monday". The second session keeps the name it has in the entry.
    QCOMPARE(madeName, session == 0 ? QFileInfo(package).completeBaseName() : name);
    QFile copied(QDir(package).filePath(madeName + QStringLiteral(".rtf")));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    // Compared byte for byte: the unreadable content is carried over unchanged, neither converted
    // nor replaced by an empty text.
    QCOMPARE(copied.readAll(), garbage);
    // A damaged but copied session is no reason to disturb the user.
    QVERIFY(m_responder->alerts().isEmpty());
}

// The default template is stored by name, so a rename has to carry it along and a delete has to
// clear it; otherwise the setting would point to a template that is gone.
void TestTWEntryTemplateManager::renameDeleteAndDefault()
{
    auto entry = savedEntry(QDate(2009, 3, 5), QStringLiteral("Trip"));
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("A"), journal(), false));
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("B"), journal(), false));
    manager->setDefaultTemplateName(QStringLiteral("A"));
    QVERIFY(manager->renameTemplate(QStringLiteral("A"), QStringLiteral("C")));
    QCOMPARE(manager->defaultTemplateName(), QStringLiteral("C"));
    manager->refreshTemplates();
    QCOMPARE(manager->availableTemplates(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));

    // "B" belongs to another template and "C" is the template's own name. Both count as taken, so
    // renaming a template to itself is refused as well and must leave it in place.
    for (const QString& taken : {QStringLiteral("B"), QStringLiteral("C")}) {
        m_responder->queueButton(QStringLiteral("OK"));
        QVERIFY(!manager->renameTemplate(QStringLiteral("C"), taken));
        QCOMPARE(m_responder->last().title, QStringLiteral("Duplicate Title"));
    }
    QVERIFY(manager->entryFromTemplateWithName(QStringLiteral("C")));

    QVERIFY(manager->deleteTemplateWithName(QStringLiteral("C")));
    QVERIFY(manager->defaultTemplateName().isNull());
    // The stored setting is removed and not just set to an empty name, so nothing is left for a
    // later start to read.
    QVERIFY(!PlUserDefaults::standard().objectForKey(TWDefaultsKeys::defaultTemplate).isValid());
    // Has to be in place before the lookup, which reports a missing template in the log and by a
    // null entry, not by an alert.
    PlLog::Capture log;
    QVERIFY(!manager->entryFromTemplateWithName(QStringLiteral("C")));
    QVERIFY(log.contains(QStringLiteral("TWEntryTemplateManager failed to find template at path ")));
    QCOMPARE(manager->availableTemplates(), QStringList{QStringLiteral("B")});
}

// The template is saved under English folder names and looked up with German as the default. A
// path put together again from the date would say "Januar" and "Montag" and miss "January/01
// Monday", so the package has to be found from what is on disk.
void TestTWEntryTemplateManager::templateSurvivesAnotherLocale()
{
    auto entry = savedEntry(QDate(2009, 3, 5), QStringLiteral("Trip"));
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("Trip"), journal(), false));
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    auto fromTemplate = manager->entryFromTemplateWithName(QStringLiteral("Trip"));
    QVERIFY(fromTemplate);
    QVERIFY(mainText(fromTemplate).endsWith(QStringLiteral("Hello body\n")));
}

void TestTWEntryTemplateManager::encryptedTemplates()
{
    auto keychain = std::make_unique<PlKeychainMemory>();
    // The memory keychain takes the place of the real one for the whole process, so the test
    // neither needs nor changes the keychain of the machine.
    PlKeychain::setBackend(std::move(keychain));
    QVERIFY(TWKeychainUtil::sharedInstance()->addGenericPassword(
        QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), TWKeychainNames::encryptionKeyService(),
        TWKeychainNames::passwordsAccount()));
    // The entry is saved before "Encrypt Files" is turned on. Its text therefore does not come
    // ciphered by that setting, and the making of the template has to do it.
    auto entry =
        savedEntry(QDate(2009, 3, 5), QStringLiteral("Trip"), true, QStringLiteral("secret words\n"));
    PlUserDefaults::standard().setBool(true, QStringLiteral("Encrypt Files"));
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("Locked"), journal(), true));
    auto fromTemplate = manager->entryFromTemplateWithName(QStringLiteral("Locked"));
    QVERIFY(fromTemplate);
    // A ciphered session comes back as a map with the key "ciphered" in place of attributed text.
    // The loop covers the second session too, not only the main one.
    for (int i = 0; i < fromTemplate->sessions().size(); ++i)
        QVERIFY(fromTemplate->dataForSessionAtIndex(i).toMap().contains(QStringLiteral("ciphered")));
    // No file of the template holds the words in the clear.
    QDirIterator files(templates() + QStringLiteral("/Locked"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("secret words"), qPrintable(file.fileName()));
    }
    // The preview would be a picture of the text: none is written, even when asked for, and one
    // that an older version left is not shown.
    QVERIFY(!QFileInfo::exists(templates() + QStringLiteral("/Locked/preview.jpg")));
    QVERIFY(manager->previewForTemplate(QStringLiteral("Locked")).isNull());
    // A real image that can be loaded, so the null result below means that the manager declines to
    // show it and not that reading failed.
    QImage planted(20, 20, QImage::Format_RGB32);
    planted.fill(Qt::red);
    QVERIFY(planted.save(templates() + QStringLiteral("/Locked/preview.jpg")));
    QVERIFY(manager->previewForTemplate(QStringLiteral("Locked")).isNull());

    // Without a key no template is made, and the user is told.
    QVERIFY(TWKeychainUtil::sharedInstance()->deleteGenericPasswordOnService(
        TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount()));
    // Two alerts are answered in this order: the first by its first button, the second by "OK".
    // The title checked below is that of the second.
    m_responder->queueCode(PlAlert::FirstButtonReturn);
    m_responder->queueButton(QStringLiteral("OK"));
    QVERIFY(!manager->createTemplateFromEntry(entry, QStringLiteral("No key"), journal(), false));
    QCOMPARE(m_responder->last().title, QStringLiteral("Template Not Created"));
    QVERIFY(!QFileInfo::exists(templates() + QStringLiteral("/No key")));
    // "Locked" is still listed although the key is gone: listing needs the names of the folders
    // and not their text.
    QCOMPARE(manager->availableTemplates(), QStringList{QStringLiteral("Locked")});
    // The backend is shared by the whole process, so it is taken out again before other tests run.
    PlKeychain::setBackend(nullptr);
}

void TestTWEntryTemplateManager::managerSheetOperations()
{
    auto entry = savedEntry(QDate(2009, 3, 5), QStringLiteral("Trip"));
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    // Both are made before the panel opens, and the check of templatesWereChanged() further down
    // shows that they do not count as changes made in it.
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("Alpha"), journal(), true));
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("Beta"), journal(), false));
    manager->runEditingPanelAttachedToWindow(nullptr, &m_delegate);
    QVERIFY(m_sheets.managerSheetOpen);

    // Making a template the default, and taking it back, is no change of templates.
    manager->defaultTemplateAction(QStringLiteral("Alpha"), true);
    QCOMPARE(manager->defaultTemplateName(), QStringLiteral("Alpha"));
    // The reload count follows the actions that had an effect: 1 after setting the default, 2
    // after taking it back, still 2 after the call with no name, and 3 after the confirmed delete.
    // The cancelled delete adds none.
    QCOMPARE(m_sheets.reloads, 1);
    manager->defaultTemplateAction(QStringLiteral("Alpha"), false);
    QVERIFY(manager->defaultTemplateName().isNull());
    manager->defaultTemplateAction(QString(), true); // nothing selected
    QVERIFY(manager->defaultTemplateName().isNull());
    QCOMPARE(m_sheets.reloads, 2);
    QVERIFY(!manager->templatesWereChanged());

    // Delete: "Cancel" keeps, "Delete Template" removes.
    m_responder->queueButton(QStringLiteral("Cancel"));
    manager->deleteTemplateAction(QStringLiteral("Beta"));
    QCOMPARE(manager->availableTemplates().size(), 2);
    QVERIFY(!manager->templatesWereChanged());
    m_responder->queueButton(QStringLiteral("Delete Template"));
    manager->deleteTemplateAction(QStringLiteral("Beta"));
    QCOMPARE(m_responder->last().title, QStringLiteral("Delete Template?"));
    QCOMPARE(manager->availableTemplates(), QStringList{QStringLiteral("Alpha")});
    QVERIFY(manager->templatesWereChanged());
    QCOMPARE(m_sheets.reloads, 3);

    // No entry has been given to the panel to make a template from, so adding ends with a request
    // to select one.
    m_responder->queueButton(QStringLiteral("OK"));
    manager->addTemplateAction();
    QCOMPARE(m_responder->last().title, QStringLiteral("Select an Entry"));

    manager->closeTemplateEditingWindow();
    QVERIFY(!m_sheets.managerSheetOpen);
    // The delegate hears of changes once, when the window closes, and not at each action.
    QCOMPARE(m_delegate.changes, 1);
    // Opening and closing without a change tells nothing.
    manager->runEditingPanelAttachedToWindow(nullptr, &m_delegate);
    manager->closeTemplateEditingWindow();
    QCOMPARE(m_delegate.changes, 1);
}

// Two ways to have no sheet: no presenter at all, or one that answers false. The manager has to
// treat both as if it had not been asked.
void TestTWEntryTemplateManager::sheetsThatCannotBeShownChangeNothing_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("no sheets installed") << false;
    QTest::newRow("sheets cannot be built") << true;
}

void TestTWEntryTemplateManager::sheetsThatCannotBeShownChangeNothing()
{
    QFETCH(bool, installed);
    auto entry = savedEntry(QDate(2009, 3, 5), QStringLiteral("Trip"));
    QVERIFY(entry);
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    // Matters only in the row with a presenter; in the other one m_sheets is not reached.
    m_sheets.builds = false;
    manager->setTemplateSheetPresenter(installed ? &m_sheets : nullptr);
    // A local object that ends with this test, so a manager that kept its address would later call
    // into a dead delegate. Its counters also tell a call to it from one to m_delegate.
    TemplateDelegate delegate;
    PlLog::Capture log;
    manager->createTemplateFromEntry(entry, journal(), nullptr, &delegate);
    QVERIFY(!manager->entryToCopy());
    manager->runEditingPanelAttachedToWindow(nullptr, &delegate);
    // Compared with !installed, so the message must appear when there is no presenter and must not
    // appear when there is one that fails.
    QCOMPARE(log.contains(QStringLiteral("TWEntryTemplateManager: no template sheets are installed")),
             !installed);
    // The delegate was not taken: a change and a close do not reach it.
    QVERIFY(manager->createTemplateFromEntry(entry, QStringLiteral("Made"), journal(), false));
    // Both calls would normally lead to a message to the delegate, which makes the zero counts
    // below mean something.
    manager->closeTemplateEditingWindow();
    QCOMPARE(delegate.menus, 0);
    QCOMPARE(delegate.changes, 0);
    QVERIFY(!m_sheets.nameSheetOpen && !m_sheets.managerSheetOpen);
}

PENLOFT_TEST_MAIN(TestTWEntryTemplateManager)
#include "tst_twentrytemplatemanager.moc"
