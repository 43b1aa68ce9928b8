// New entries through the real main window, library and editor: the new-entry sheet in its four
// modes, the first session of a plain entry, the note carried over, copies and moves, the flows
// that open the sheet (suggested day, the commands, the templates menu, today's entry) and what a
// failed write, a replaced entry or a locked keychain leave behind.
#include "EditorTestSupport.h"
#include "PenloftTest.h"
#include "PlAlertResponder.h"
#include "PlCommands.h"
#include "PlFileUtil.h"
#include "PlRichText.h"
#include "PlToolbar.h"
#include "TWAppDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWEntryTemplateManager.h"
#include "TWExtensions.h"
#include "TWHeaderUtil.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWJournalNode.h"
#include "TWKCalendarView.h"
#include "TWLibraryViewManager.h"
#include "TWNewEntry.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace EditorTest;

namespace {

// The editor's fixture with the journals folder named in the settings, as the template manager
// reads it.
class NewEntryFixture : public Fixture
{
public:
    // The order matters: the template manager is shared and outlives a single fixture, so it is
    // refreshed only once the setting names this fixture's folder. Otherwise it could go on
    // listing the templates of an earlier test.
    NewEntryFixture()
    {
        defaults().setString(root(), TWDefaultsKeys::saveDirectory);
        TWEntryTemplateManager::sharedManager()->refreshTemplates();
    }
};

// The day is filled in with arg() in the form longDate() gives, for example "An entry already
// exists for Sunday, March 9, 2008" under en_US.
const QString kExists = QStringLiteral("An entry already exists for %1");
const QString kDateNotChanged = QStringLiteral("Date Not Changed");
const QString kItemLocked = QStringLiteral("Item Locked");

// A default-constructed QLocale follows QLocale::setDefault(), so the expected text changes along
// with the locale a test sets.
QString longDate(const QDate& day)
{
    return QLocale().toString(day, QLocale::LongFormat);
}

QString packageFor(const Fixture& f, const QDate& day)
{
    return f.journal() + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(day);
}

// Null once the flow is over and the controller has been deleted. Tests ask for it again after
// each step instead of keeping the pointer past a close.
TWNewEntry* sheet(const Fixture& f)
{
    return f.twJournal()->newEntry();
}

// False both when there is no controller and when there is one whose sheet is hidden.
bool sheetShown(const Fixture& f)
{
    return sheet(f) && sheet(f)->isSheetVisible();
}

// Types the day into the sheet's date field (as the date field shows days) and the subject, and
// presses the create button.
void create(const Fixture& f, const QDate& day, const std::optional<QString>& subject = std::nullopt)
{
    // Presses the button synchronously, so answers to alerts must be queued before the call. A
    // failed check in here returns from this helper only, not from the test that called it.
    TWNewEntry* s = sheet(f);
    QVERIFY(s && s->isSheetVisible());
    // The day travels as text, so each call also goes through the sheet's own reading of dates.
    s->newEntryField()->setText(TWNewEntry::textForDate(day));
    // No subject leaves what the sheet filled in, such as the title of a copied entry. An empty
    // string is different: it clears the field.
    if (subject)
        s->subjectField()->setText(*subject);
    s->createButton()->click();
}

// The sheet went away: it deletes itself once its window has closed.
bool sheetGone(const Fixture& f)
{
    // deleteLater() is carried out by an event loop, and none is running between the test's
    // statements. Delivering the deferred deletes by hand makes the controller go now, so the
    // check below can tell a closed sheet from one left open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !f.twJournal()->newEntry();
}

// Reads the package from disk again, so a check sees what was written and not what the window's
// own entry object holds in memory. Null if it can't be read.
std::shared_ptr<PFEntry> stored(const QString& packagePath)
{
    return PFEntry::entryWithContentsOfFile(packagePath);
}

// Empty for an entry that can't be read, but also for main data that is no plain text, such as the
// map of an enciphered entry. Encrypted entries therefore need the crypto reader instead.
QString storedMainText(const QString& packagePath)
{
    const std::shared_ptr<PFEntry> entry = stored(packagePath);
    return entry ? entry->dataForMainEntry().value<PlAttributedString>().text() : QString();
}

// The day stored after a successful create; an invalid date if nothing, or something other than a
// date and time, is stored. Tests use the invalid result to show that a refused or failed create
// left no trace in the settings.
QDate lastDate()
{
    const QVariant value = defaults().objectForKey(TWAppDefaultsKeys::newEntryLastDate);
    // The conversion to local time comes before date(): midnight of March 9 at UTC+1 is still
    // March 8 in UTC, which would give the wrong day.
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime().toLocalTime().date() : QDate();
}

// A template made from an entry of the journal (its folder in the journals folder).
void makeTemplate(Fixture& f, const QString& name, const QStringList& texts, const QStringList& titles)
{
    // The 1999 entry is only raw material: it becomes the template and is then removed, so the
    // journal holds just the entries a test makes itself. Its date is far from the days the tests
    // use.
    const auto entry = f.makeEntry(QDate(1999, 1, 2), texts, titles);
    QVERIFY(
        TWEntryTemplateManager::sharedManager()->createTemplateFromEntry(entry, name, f.journal(), false));
    QVERIFY(QDir(entry->packagePath()).removeRecursively());
    // Takes the month and year folders away too, provided they are empty, which is why the package
    // has to be removed first.
    QDir(f.journal()).rmpath(QStringLiteral("1999/January"));
    // The manager keeps a list of templates, and the refresh makes it include the new one before a
    // menu or pop-up is built from it.
    TWEntryTemplateManager::sharedManager()->refreshTemplates();
}

// The three ways the sheet writes: a plain entry, a copy of the shown entry, the shown entry moved.
void writingModes()
{
    // Shared by the tests that must hold for each way of writing. The values are those
    // openSheetToWrite() branches on, where an unknown value would count as a move.
    QTest::addColumn<QString>("mode");
    QTest::newRow("plain") << "plain";
    QTest::newRow("copy") << "copy";
    QTest::newRow("move") << "move";
}

void openSheetToWrite(const Fixture& f, const QString& mode, const QDate& day,
                      const std::shared_ptr<PFEntry>& shown)
{
    // The day is used by the plain mode only; in the other two create() types it later. A copy
    // takes the entry on display, so the caller must have selected one, while a move works on the
    // entry passed in.
    if (mode == QLatin1String("plain"))
        f.twJournal()->runNewEntryWindowForDate(day, std::nullopt);
    else if (mode == QLatin1String("copy"))
        f.twJournal()->newEntryByCopyingEntry();
    else
        f.twJournal()->changeDateOfEntry(shown);
}

// A month folder that is a link: saves into it are refused, so a write of that day fails.
void linkMonthFolder(const Fixture& f, const QDate& day)
{
    const QString package = packageFor(f, day);
    const QString month = QFileInfo(package).path();
    // Only the year folder is made as a real one. The month must not exist yet, or the link can't
    // be created, so callers pick a day in a month without entries.
    QVERIFY(QDir().mkpath(QFileInfo(month).path()));
    // The link has a real folder behind it, so the write is refused because of the link and not
    // for want of a target. Anything that did slip through would land below root().
    QVERIFY(QDir().mkpath(f.root() + QStringLiteral("/elsewhere")));
    QVERIFY(QFile::link(f.root() + QStringLiteral("/elsewhere"), month));
}

} // namespace

// Each test builds its own fixture and drives the sheet or the window's commands. Where nothing
// may change, it takes a snapshot right before the action and compares it afterwards, so all
// preparation, including locks and links, has to come before the snapshot.
class TestTWNewEntry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The sheet.
    void typedDatesAreReadInTheUserLocale_data();
    void typedDatesAreReadInTheUserLocale();
    void aTakenDayIsToldByMode_data();
    void aTakenDayIsToldByMode();
    void lockedJournalYearOrMonthClosesTheSheet_data();
    void lockedJournalYearOrMonthClosesTheSheet();
    void showDuplicateShowsTheEntryOfThatDay();
    void templatesPopUpOffersTheTemplatesThenNone();

    // What a plain entry starts with.
    void firstSessionHoldsHeaderSubjectTimeAndCopiedText_data();
    void firstSessionHoldsHeaderSubjectTimeAndCopiedText();
    void notesCarryOver_data();
    void notesCarryOver();

    // Copies and moves.
    void copyLeavesTheSourceAndRenewsIdentifiers();
    void templateTitleIsReplacedOnlyOnItsOwnLine();

    // The flows.
    void suggestedDate_data();
    void suggestedDate();
    void runNewEntryOpensTheSheetBySender_data();
    void runNewEntryOpensTheSheetBySender();
    void templatesMenuListsTheTemplatesThenTheEditItem();
    void todayCommand_data();
    void todayCommand();
    void newEntryButtonIsHighlightedWhileTheSheetIsOpen();
    void typingAfterCreateGoesIntoTheNewEntry();

    // What must never happen to what is stored.
    void failedWriteKeepsTheSheetAndChangesNothing_data();
    void failedWriteKeepsTheSheetAndChangesNothing();
    void aDayTakenAfterTheCheckIsNeverWrittenInto_data();
    void aDayTakenAfterTheCheckIsNeverWrittenInto();
    void replaceLeavesNothingOfTheOldEntryAndItsRowOpensTheNewOne();
    void movedShownEntrySavedAgainKeepsItsNewHeader();
    void lockedKeychainWritesNothingPlain_data();
    void lockedKeychainWritesNothingPlain();
    void noFromTheSaveCheckOpensNothing_data();
    void noFromTheSaveCheckOpensNothing();
    void sessionWindowOpenDuringADayChangeChangesNothing_data();
    void sessionWindowOpenDuringADayChangeChangesNothing();
};

// Qt Test runs this before each data row. Alert titles and typed dates depend on the default
// locale, so it must not come from the machine.
void TestTWNewEntry::init()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

// Runs after a failed row as well, so a German row that stops halfway doesn't leave its locale to
// the next test.
void TestTWNewEntry::cleanup()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

// ---- The sheet

void TestTWNewEntry::typedDatesAreReadInTheUserLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("day"); // invalid: no date

    // The rows cover the written, short and ISO forms. The two short forms put month and day in
    // opposite order, "3/5/08" and "05.03.08", and both must give March 5; the two-digit year
    // means 2008, not 1908.
    QTest::newRow("en_US written") << "en_US"
                                   << "Wednesday, March 5, 2008" << QDate(2008, 3, 5);
    QTest::newRow("en_US short") << "en_US"
                                 << "3/5/08" << QDate(2008, 3, 5);
    QTest::newRow("en_US ISO") << "en_US"
                               << "2008-03-05" << QDate(2008, 3, 5);
    // Qt Test turns a narrow string literal into a QString as UTF-8, so the umlaut arrives intact.
    QTest::newRow("de_DE written") << "de_DE"
                                   << "Mittwoch, 5. März 2008" << QDate(2008, 3, 5);
    QTest::newRow("de_DE short") << "de_DE"
                                 << "05.03.08" << QDate(2008, 3, 5);
    // Text that is no date and an empty field must be treated alike: refused with an alert, never
    // replaced by a default day.
    QTest::newRow("junk") << "en_US"
                          << "the day after never" << QDate();
    QTest::newRow("empty") << "de_DE"
                           << "" << QDate();
}

void TestTWNewEntry::typedDatesAreReadInTheUserLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QDate, day);
    // Set before the fixture, so the window and the sheet are built under the locale the row is
    // about.
    QLocale::setDefault(QLocale(locale));
    NewEntryFixture f;
    // The sheet opens on a day that differs from each expected one. If the typed text were
    // ignored, the entry would land in 2010 and the check for its package would fail.
    f.twJournal()->runNewEntryWindowForDate(QDate(2010, 1, 1), std::nullopt);
    QVERIFY(sheetShown(f));
    sheet(f)->newEntryField()->setText(typed);
    const auto before = snapshot(f.journal());

    PlAlertResponder alerts;
    // An answer is queued only for the bad dates. In the good rows an alert would be a failure,
    // which the empty list checks below.
    if (!day.isValid())
        alerts.queueButton(QStringLiteral("OK"));
    sheet(f)->createButton()->click();
    if (!day.isValid()) {
        QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Cannot use date")});
        QVERIFY(sheetShown(f));
        // The rejected text stays in the field, so the user can correct it and need not type it
        // again.
        QCOMPARE(sheet(f)->newEntryField()->text(), typed);
        QCOMPARE(snapshot(f.journal()), before);
        return;
    }
    QVERIFY(alerts.alerts().isEmpty());
    QVERIFY(sheetGone(f));
    QVERIFY(QFileInfo(packageFor(f, day)).isDir());
    // A successful create records the day, which suggestedDateForNewEntry() can build on later.
    QCOMPARE(lastDate(), day);
}

void TestTWNewEntry::aTakenDayIsToldByMode_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("taken");
    // Four ways to open the sheet, each with a free and a taken day, make eight rows.
    for (const char* mode : {"plain", "template", "copy", "change"}) {
        QTest::addRow("%s, free day", mode) << QString::fromLatin1(mode) << false;
        QTest::addRow("%s, taken day", mode) << QString::fromLatin1(mode) << true;
    }
}

void TestTWNewEntry::aTakenDayIsToldByMode()
{
    QFETCH(QString, mode);
    QFETCH(bool, taken);
    NewEntryFixture f;
    const QDate sourceDay(2008, 3, 5);
    const QDate target(2008, 3, 9);
    const auto source = f.makeEntry(sourceDay, {"the source"}, {"Source"});
    // The template is made in each mode, though only one uses it, so the folder looks the same in
    // all rows.
    makeTemplate(f, QStringLiteral("Trip"), {"the template"}, {"Trip"});
    if (taken)
        f.makeEntry(target, {"already there"});
    f.select(source);
    // Covers the whole root and not only the journal, so a change to the templates would show as
    // well.
    const auto before = snapshot(f.root());

    // Each mode has its own way in, but all end at the same create button. The change mode gets no
    // target here; create() types it.
    if (mode == QLatin1String("plain"))
        f.twJournal()->runNewEntryWindowForDate(target, std::nullopt);
    else if (mode == QLatin1String("template"))
        f.twJournal()->runNewEntryWindowForEntryTemplate(QStringLiteral("Trip"), target);
    else if (mode == QLatin1String("copy"))
        f.twJournal()->runNewEntryWindowForCopyingEntry(source, target);
    else
        f.twJournal()->changeDateOfEntry(source);
    QVERIFY(sheetShown(f));

    PlAlertResponder alerts;
    if (taken)
        alerts.queueButton(QStringLiteral("Cancel"));
    create(f, target);

    if (taken) {
        const PlAlertRecord told = alerts.last();
        // Moving an entry onto a taken day offers no way out but Cancel, so a move can't replace
        // another entry. The three other modes let the user look at the existing entry or replace
        // it.
        if (mode == QLatin1String("change")) {
            QCOMPARE(told.title, kDateNotChanged);
            QCOMPARE(told.buttons, QStringList{QStringLiteral("Cancel")});
        } else {
            QCOMPARE(told.title, kExists.arg(longDate(target)));
            QCOMPARE(told.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Show Duplicate"),
                                                QStringLiteral("Replace Existing Entry")}));
        }
        QCOMPARE(alerts.count(), 1);
        // After Cancel the sheet stays open for another day, and neither the files nor the
        // remembered date have changed.
        QVERIFY(sheetShown(f));
        QCOMPARE(snapshot(f.root()), before);
        QVERIFY(!lastDate().isValid());
        return;
    }
    QVERIFY(alerts.alerts().isEmpty());
    QVERIFY(sheetGone(f));
    QCOMPARE(lastDate(), target);
    // A plain entry without header, subject or time holds just the body's empty line. The template
    // gives its own text, and both copy and change keep the text of the source.
    const QString expected = mode == QLatin1String("template") ? QStringLiteral("the template")
                             : mode == QLatin1String("plain")  ? QStringLiteral("\n")
                                                               : QStringLiteral("the source");
    QCOMPARE(storedMainText(packageFor(f, target)), expected);
    // Only a change of date takes the entry away from its old day; the other modes leave it there.
    QCOMPARE(QFileInfo::exists(source->packagePath()), mode != QLatin1String("change"));
}

void TestTWNewEntry::lockedJournalYearOrMonthClosesTheSheet_data()
{
    QTest::addColumn<QString>("lockedFolder"); // below the journal
    // Each row locks one level above the same day, March 9, 2008. The empty name stands for the
    // journal folder itself.
    QTest::newRow("journal") << "";
    QTest::newRow("year") << "2008";
    QTest::newRow("month") << "2008/March";
}

void TestTWNewEntry::lockedJournalYearOrMonthClosesTheSheet()
{
    QFETCH(QString, lockedFolder);
    NewEntryFixture f;
    const QString folder = f.journal() + QLatin1Char('/') + lockedFolder;
    // Creates the year or month folder where needed, as the marker has to be written into an
    // existing folder. For the journal row it has nothing to do.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(TWJournalMarkers::writeMarker(folder, TWJournalFolderNames::lockMarker));
    const auto before = snapshot(f.root());

    // The sheet opens in spite of the lock, which is noticed only when the button is pressed.
    f.twJournal()->runNewEntryWindowForDate(QDate(2008, 3, 9), std::nullopt);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    create(f, QDate(2008, 3, 9));
    QCOMPARE(alertTitles(alerts), QStringList{kItemLocked});
    // Unlike a taken day, a lock closes the sheet after the alert.
    QVERIFY(sheetGone(f));
    QCOMPARE(snapshot(f.root()), before);
}

void TestTWNewEntry::showDuplicateShowsTheEntryOfThatDay()
{
    NewEntryFixture f;
    const auto other = f.makeEntry(QDate(2008, 3, 5), {"another day"});
    const auto existing = f.makeEntry(QDate(2008, 3, 9), {"the ninth"});
    // Another entry is on display first, so seeing the text of the ninth afterwards proves that
    // the button switched entries.
    f.select(other);
    const auto before = snapshot(f.root());

    f.twJournal()->runNewEntryWindowForDate(QDate(2008, 3, 9), std::nullopt);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Show Duplicate"));
    create(f, QDate(2008, 3, 9));
    QVERIFY(sheetGone(f));
    QCOMPARE(f.shownText(0), QStringLiteral("the ninth"));
    // Showing the duplicate gives up the new entry: nothing is written and nothing removed.
    QCOMPARE(snapshot(f.root()), before);
}

void TestTWNewEntry::templatesPopUpOffersTheTemplatesThenNone()
{
    NewEntryFixture f;
    // The ampersand is there because Qt reads it as a shortcut mark in some texts; the pop-up must
    // show the name unchanged.
    makeTemplate(f, QStringLiteral("A&B"), {"from a and b"}, {"Title of A&B"});
    makeTemplate(f, QStringLiteral("Trip"), {"from the trip"}, {"Trip"});
    const auto source = f.makeEntry(QDate(2008, 3, 5), {"source"});

    // A copy offers no template.
    f.twJournal()->runNewEntryWindowForCopyingEntry(source, QDate(2008, 3, 9));
    QVERIFY(sheetShown(f));
    QVERIFY(!sheet(f)->templatePopupView()->isVisible());
    // The copy sheet hides the template row, so its height serves as the base. With templates the
    // window must be taller by exactly the height of that row.
    const int plainHeight = sheet(f)->window()->height();
    // The first sheet has to be gone before the next opens, so that sheet() returns the new one.
    sheet(f)->cancelNewEntry();
    QVERIFY(sheetGone(f));

    f.twJournal()->runNewEntryWindowForDate(QDate(2008, 3, 9), std::nullopt);
    TWNewEntry* s = sheet(f);
    QComboBox* popup = s->templatePopup();
    QVERIFY(s->templatePopupView()->isVisible());
    QCOMPARE(s->window()->height(), plainHeight + s->templatePopupView()->sizeHint().height());
    // Two templates, a separator and "none": indexes 0 and 1 are the templates, 2 is the separator
    // that can't be chosen, 3 is "none" and selected at first.
    QCOMPARE(popup->count(), 4);
    QCOMPARE(popup->itemText(0), QStringLiteral("A&B"));
    QCOMPARE(popup->itemText(1), QStringLiteral("Trip"));
    QVERIFY(popup->itemText(2).isEmpty() &&
            !(popup->model()->flags(popup->model()->index(2, 0)) & Qt::ItemIsEnabled));
    QCOMPARE(popup->currentText(), QStringLiteral("none"));

    // A change of index made in code does not emit the combo box's activated() signal, so the test
    // calls selectTemplate() itself after each one.
    popup->setCurrentIndex(0);
    s->selectTemplate();
    QCOMPARE(s->entryTemplateName(), QStringLiteral("A&B"));
    QCOMPARE(s->subjectField()->text(), QStringLiteral("Title of A&B"));
    QVERIFY(s->entryToCopy());
    // Going back to "none" takes everything back that the template brought: the entry to copy, its
    // name and the subject.
    popup->setCurrentIndex(3);
    s->selectTemplate();
    QVERIFY(!s->entryToCopy());
    QVERIFY(s->entryTemplateName().isEmpty() && s->subjectField()->text().isEmpty());

    // A template whose entry is gone leaves the choice before.
    popup->setCurrentIndex(1);
    s->selectTemplate();
    // The folder goes without a refresh, so the pop-up still lists a template that can no longer
    // be read. Choosing it must put both the name and the pop-up back to "Trip".
    QVERIFY(QDir(f.root() + QStringLiteral("/_entry_templates/A&B")).removeRecursively());
    popup->setCurrentIndex(0);
    s->selectTemplate();
    QCOMPARE(s->entryTemplateName(), QStringLiteral("Trip"));
    QCOMPARE(popup->currentText(), QStringLiteral("Trip"));

    // No subject is passed, so the one filled in from the template is used. The stored text shows
    // that the failed choice left "Trip" fully in effect.
    create(f, QDate(2008, 3, 9));
    QCOMPARE(storedMainText(packageFor(f, QDate(2008, 3, 9))), QStringLiteral("from the trip"));
}

// ---- What a plain entry starts with

void TestTWNewEntry::firstSessionHoldsHeaderSubjectTimeAndCopiedText_data()
{
    QTest::addColumn<bool>("useHeaders");
    QTest::addColumn<bool>("insertSubject");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("insertTime");
    QTest::addColumn<bool>("timeFirst");
    QTest::addColumn<QString>("copied");
    // The lines after the header, with "T" for the time line.
    QTest::addColumn<QStringList>("lines");

    // The subject is set although it isn't inserted: it must reach the session title and stay out
    // of the text.
    QTest::newRow("nothing but the empty line")
        << false << false << "Walk" << false << false << "" << QStringList{""};
    QTest::newRow("header") << true << false << "Walk" << false << false << "" << QStringList{""};
    QTest::newRow("subject") << false << true << "Walk" << false << false << "" << QStringList{"Walk", ""};
    // With an empty subject the insert setting must not leave a styled blank where the subject
    // would be.
    QTest::newRow("empty subject gives no line")
        << true << true << "" << false << false << "" << QStringList{""};
    QTest::newRow("time") << false << false << "Walk" << true << false << "" << QStringList{"T", ""};
    // "Time before subject" only orders two lines. With the subject line switched off, the time
    // alone must still appear, and just once.
    QTest::newRow("time first needs both lines")
        << false << false << "Walk" << true << true << "" << QStringList{"T", ""};
    QTest::newRow("subject, time, copied text")
        << true << true << "Walk" << true << false << "copied" << QStringList{"Walk", "T", "copied"};
    // Same settings as the row before except for the order, so the two together prove that the
    // setting swaps time and subject and leaves the copied text last.
    QTest::newRow("time first") << true << true << "Walk" << true << true << "copied"
                                << QStringList{"T", "Walk", "copied"};
}

void TestTWNewEntry::firstSessionHoldsHeaderSubjectTimeAndCopiedText()
{
    QFETCH(bool, useHeaders);
    QFETCH(bool, insertSubject);
    QFETCH(QString, subject);
    QFETCH(bool, insertTime);
    QFETCH(bool, timeFirst);
    QFETCH(QString, copied);
    QFETCH(QStringList, lines);
    NewEntryFixture f;
    defaults().setBool(useHeaders, TWDefaultsKeys::useHeaders);
    defaults().setBool(insertSubject, TWAppDefaultsKeys::insertSubjectsInNewEntries);
    defaults().setBool(insertTime, TWAppDefaultsKeys::insertTimeInNewEntries);
    defaults().setBool(timeFirst, TWDefaultsKeys::insertTimeBeforeSubject);
    const QDate day(2008, 3, 9);

    // An empty column means no text at all, not an empty one; the sheet tells the two apart.
    const std::optional<PlAttributedString> text =
        copied.isEmpty() ? std::nullopt : std::optional(PlAttributedString(copied));
    f.twJournal()->runNewEntryWindowForDate(day, text);
    // The time line is written during create(), and the minute may turn meanwhile. Taking the text
    // before and after gives the two values it can have.
    const QString before = TWExtensions::descriptionAsTimeForLocale(QDateTime::currentDateTime());
    create(f, day, subject);
    const QString after = TWExtensions::descriptionAsTimeForLocale(QDateTime::currentDateTime());
    QVERIFY(sheetGone(f));

    const auto entry = stored(packageFor(f, day));
    QVERIFY(entry);
    // The title is stored in each row, whether or not the subject also went into the text.
    QCOMPARE(entry->storedTitleOfSessionAtIndex(0), subject);
    const PlAttributedString first = entry->dataForMainEntry().value<PlAttributedString>();
    const QString header = useHeaders ? TWHeaderUtil::sharedUtility()
                                            .headerForDate(day, QStringLiteral("My Journal"), true, false)
                                            .text()
                                      : QString();
    // With headers off the expected header is empty, so this check passes and the split below
    // starts at the beginning of the text.
    QVERIFY2(first.text().startsWith(header), qPrintable(first.text()));
    QStringList shown = first.text().mid(header.size()).split(QLatin1Char('\n'));
    // Replaces the real time by "T" so it can be compared with the fixed lines of the row. Both
    // times are accepted.
    for (QString& line : shown)
        if (line == before || line == after)
            line = QStringLiteral("T");
    // The body's empty line comes before the copied text.
    if (!copied.isEmpty())
        QCOMPARE(shown.at(shown.size() - 2), QString());
    // Empty lines are dropped on both sides, so this comparison covers only which lines there are
    // and in what order. The blank before the copied text was checked above, while it was still in
    // the list.
    shown.removeAll(QString());
    QStringList expected = lines;
    expected.removeAll(QString());
    QCOMPARE(shown, expected);

    // The search starts after the header, so a match inside the header can't be taken for the
    // subject line. Rows without a subject line don't use the result.
    const int at = first.text().indexOf(QStringLiteral("Walk"), header.size());
    if (lines.contains(QStringLiteral("Walk")))
        QCOMPARE(first.attributesAt(at), TWHeaderUtil::sharedUtility()
                                             .subjectAttributesForJournal(QStringLiteral("My Journal"))
                                             .character);
}

void TestTWNewEntry::notesCarryOver_data()
{
    // As the rows show, 0 never carries a note over, 1 always does, 2 does so for an entry of
    // today and 3 asks. Another value, such as 7, behaves like never.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("dayOffset"); // of the new entry, from today
    QTest::addColumn<int>("answer");    // the new-note window's button, -1: not shown
    QTest::addColumn<bool>("notedEntries");
    QTest::addColumn<bool>("replaceTodays");
    QTest::addColumn<QByteArray>("note"); // null: none

    const QByteArray old("old note");
    QTest::newRow("never") << 0 << 0 << -1 << true << false << QByteArray();
    QTest::newRow("always") << 1 << -1 << -1 << true << false << old;
    // This row and the next differ only in the day: mode 2 carries the note for today and drops it
    // for yesterday.
    QTest::newRow("for today, today") << 2 << 0 << -1 << true << false << old;
    QTest::newRow("for today, yesterday") << 2 << -1 << -1 << true << false << QByteArray();
    QTest::newRow("ask, carry") << 3 << -1 << 1 << true << false << old;
    QTest::newRow("ask, no") << 3 << -1 << 0 << true << false << QByteArray();
    QTest::newRow("unknown value") << 7 << 0 << -1 << true << false << QByteArray();
    // The entry being replaced has a note itself. That note goes before the older ones, so it has
    // to be picked up before the old entry is gone.
    QTest::newRow("today's note first") << 1 << 0 << -1 << true << true << QByteArray("today's note");
    // Carrying over is on but no entry has a note. The user is told, and the entry is created all
    // the same, without one.
    QTest::newRow("no previous note") << 1 << 0 << -1 << false << false << QByteArray();
}

void TestTWNewEntry::notesCarryOver()
{
    QFETCH(int, mode);
    QFETCH(int, dayOffset);
    QFETCH(int, answer);
    QFETCH(bool, notedEntries);
    QFETCH(bool, replaceTodays);
    QFETCH(QByteArray, note);
    NewEntryFixture f;
    defaults().setInteger(mode, TWDefaultsKeys::notesCarryOverContent);
    // Read once, so all days of the row are counted from the same date.
    const QDate today = QDate::currentDate();
    // The entry is read back from disk, given the note and saved again, so the search finds it in
    // the stored package.
    const auto withNote = [&](const QDate& day, const QByteArray& bytes) {
        auto entry = PFEntry::entryWithContentsOfFile(f.makeEntry(day, {"noted"})->packagePath());
        entry->setNoteData(bytes);
        QVERIFY(entry->saveEntryData());
    };
    // Two candidates, 30 and 3 days back: the expected "old note" proves that the nearer one is
    // taken and not merely the first found.
    if (notedEntries) {
        withNote(today.addDays(-30), "older note");
        withNote(today.addDays(-3), "old note");
    }
    // Nearer than both noted entries but without a note, so the search has to pass over it.
    f.makeEntry(today.addDays(-2), {"no note here"});
    if (replaceTodays)
        withNote(today, "today's note");

    const QDate day = today.addDays(dayOffset);
    f.twJournal()->runNewEntryWindowForDate(day, std::nullopt);
    // Must exist before create(), because the note window comes up during it. With an answer of -1
    // nothing is queued, and runs() then has to be 0.
    TWNewEntry::NoteWindowScript script;
    if (answer >= 0)
        script.queueButtonWithTag(answer);
    PlAlertResponder alerts;
    if (replaceTodays)
        alerts.queueButton(QStringLiteral("Replace Existing Entry"));
    // The alert about the absent note comes up during create() as well, so its answer is queued
    // here.
    if (!notedEntries)
        alerts.queueButton(QStringLiteral("OK"));
    create(f, day);

    QCOMPARE(script.runs(), answer >= 0 ? 1 : 0);
    QVERIFY(alerts.unexpectedAlerts().isEmpty());
    if (!notedEntries) {
        QCOMPARE(alerts.last().title, QStringLiteral("No Previous Note"));
        QCOMPARE(alerts.last().message,
                 QStringLiteral(
                     "No entry with a note could be found in the journal \"My Journal\" within the past "
                     "year."));
    }
    QVERIFY(sheetGone(f));
    const auto entry = stored(packageFor(f, day));
    QVERIFY(entry);
    QCOMPARE(entry->noteData(), note);
    // A null and an empty QByteArray compare equal, so the comparison above can't tell an empty
    // note from none. hasNote() makes the difference.
    QCOMPARE(entry->hasNote(), !note.isNull());
}

// ---- Copies and moves

void TestTWNewEntry::copyLeavesTheSourceAndRenewsIdentifiers()
{
    NewEntryFixture f;
    defaults().setBool(true, TWDefaultsKeys::useHeaders);
    const QDate from(2008, 3, 5);
    const QDate to(2008, 3, 9);
    // The source starts with a real header for its own day, so the copy can show whether it was
    // rewritten for the new one.
    const PlAttributedString header =
        TWHeaderUtil::sharedUtility().headerForDate(from, QStringLiteral("My Journal"), true, false);
    const auto source =
        f.makeEntry(from, {header.text() + QStringLiteral("first"), "second"}, {"Source", "Two"});
    {
        // Note and tag are saved before the entry is selected. The copy is made from the entry on
        // display, which therefore has to include them.
        auto withNote = stored(source->packagePath());
        withNote->setNoteData("the note");
        withNote->addEntryTags({4});
        QVERIFY(withNote->saveEntryData());
    }
    f.select(source);
    const auto sourceFiles = snapshot(source->packagePath());
    // Holds the identifiers as stored before the copy, for the comparison further down.
    const auto original = stored(source->packagePath());

    PlAlertResponder alerts;
    f.twJournal()->newEntryByCopyingEntry();
    QCOMPARE(sheet(f)->subjectField()->text(), QStringLiteral("Source"));
    create(f, to, QStringLiteral("Copied"));
    QVERIFY(sheetGone(f));
    QVERIFY(alerts.alerts().isEmpty());

    // A copy must leave each file of its source alone, identifiers included.
    QCOMPARE(snapshot(source->packagePath()), sourceFiles);
    const auto copy = stored(packageFor(f, to));
    QVERIFY(copy);
    // New identifiers for the entry and for both of its sessions. If they were shared, two entries
    // in the journal would answer to the same one.
    QVERIFY(copy->entryID() != original->entryID());
    QVERIFY(copy->idOfSessionAtIndex(0) != original->idOfSessionAtIndex(0));
    QVERIFY(copy->idOfSessionAtIndex(1) != original->idOfSessionAtIndex(1));
    QCOMPARE(copy->storedTitleOfSessionAtIndex(0), QStringLiteral("Copied"));
    // The old header is replaced, not joined by a second: the text is the header of March 9, a
    // line break and the body.
    QCOMPARE(copy->dataForMainEntry().value<PlAttributedString>().text(),
             TWHeaderUtil::sharedUtility().headerStringForDate(to, QStringLiteral("My Journal")) +
                 QStringLiteral("\nfirst"));
    // Only the first session gets the new subject and header. The second session, the note and the
    // tags come over unchanged.
    QCOMPARE(copy->dataForSessionAtIndex(1).value<PlAttributedString>().text(), QStringLiteral("second"));
    QCOMPARE(copy->noteData(), QByteArray("the note"));
    QCOMPARE(copy->entryTags(), QList<qint64>{4});
    // The library selects the copy, and the editor shows it.
    QVERIFY(f.library()->entriesDelegate()->journalData()->childWithEntryDate(to));
    // The display moves from the source to the copy, so what the user types next goes into the new
    // entry.
    QCOMPARE(f.manager()->currentEntry()->packagePath(), packageFor(f, to));
    QCOMPARE(f.shownText(1), QStringLiteral("second"));
}

void TestTWNewEntry::templateTitleIsReplacedOnlyOnItsOwnLine()
{
    NewEntryFixture f;
    // The title occurs within a line, alone on a line, as the start of a longer word and alone
    // once more. Only the first line that is nothing but "Trip" may become "Hike", so the second
    // line changes and the fourth stays.
    makeTemplate(f, QStringLiteral("Trip"), {"Trip plans mention Trip\nTrip\nTripping on\nTrip\n"}, {"Trip"});
    f.twJournal()->runNewEntryWindowForEntryTemplate(QStringLiteral("Trip"), QDate(2008, 3, 9));
    QCOMPARE(sheet(f)->subjectField()->text(), QStringLiteral("Trip"));
    create(f, QDate(2008, 3, 9), QStringLiteral("Hike"));
    QVERIFY(sheetGone(f));
    const auto entry = stored(packageFor(f, QDate(2008, 3, 9)));
    QCOMPARE(entry->dataForMainEntry().value<PlAttributedString>().text(),
             QStringLiteral("Trip plans mention Trip\nHike\nTripping on\nTrip\n"));
    QCOMPARE(entry->storedTitleOfSessionAtIndex(0), QStringLiteral("Hike"));
    // The template stays as it was.
    const auto kept =
        TWEntryTemplateManager::sharedManager()->entryFromTemplateWithName(QStringLiteral("Trip"));
    // The template's entry has to be loaded before its text can be compared.
    kept->loadEntryData();
    QCOMPARE(kept->dataForMainEntry().value<PlAttributedString>().text(),
             QStringLiteral("Trip plans mention Trip\nTrip\nTripping on\nTrip\n"));
}

// ---- The flows

void TestTWNewEntry::suggestedDate_data()
{
    QTest::addColumn<bool>("incremented");
    QTest::addColumn<bool>("yesterday");
    QTest::addColumn<QVariant>("last");
    // 100 is no real offset but a mark for the rows that expect the stored date plus one, March 6,
    // 2008.
    QTest::addColumn<int>("offset"); // from today; 100: the day after the stored date

    // Noon keeps the stored moment well inside March 5.
    const QVariant stored = QDateTime(QDate(2008, 3, 5), QTime(12, 0));
    QTest::newRow("today") << false << false << stored << 0;
    QTest::newRow("yesterday") << false << true << stored << -1;
    QTest::newRow("after the last") << true << false << stored << 100;
    // With both settings on, the day after the last entry goes before yesterday.
    QTest::newRow("after the last wins") << true << true << stored << 100;
    // Without a stored date the increment has nothing to build on, and the yesterday setting
    // decides; with that off as well, it is today.
    QTest::newRow("no last, yesterday") << true << true << QVariant() << -1;
    QTest::newRow("no last, today") << true << false << QVariant() << 0;
    // A stored value of another type than a date counts as no date at all, so the row ends like
    // the one without a last date.
    QTest::newRow("unreadable last") << true << true << QVariant(QByteArray("archive")) << -1;
}

void TestTWNewEntry::suggestedDate()
{
    QFETCH(bool, incremented);
    QFETCH(bool, yesterday);
    QFETCH(QVariant, last);
    QFETCH(int, offset);
    NewEntryFixture f;
    defaults().setBool(incremented, TWAppDefaultsKeys::newEntriesUseIncrementedDates);
    defaults().setBool(yesterday, TWAppDefaultsKeys::newEntriesUseYesterdaysDate);
    // The rows without a last date leave the key unset instead of storing an invalid value.
    if (last.isValid())
        defaults().setObject(last, TWAppDefaultsKeys::newEntryLastDate);
    QCOMPARE(f.twJournal()->suggestedDateForNewEntry(),
             offset == 100 ? QDate(2008, 3, 6) : QDate::currentDate().addDays(offset));
}

void TestTWNewEntry::runNewEntryOpensTheSheetBySender_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("defaultTemplate");
    QTest::addColumn<bool>("calendarDay");   // else the suggested day
    // The dash keeps "no text" apart from an empty text, which the caret row expects.
    QTest::addColumn<QString>("textToCopy"); // "-": none
    QTest::addColumn<bool>("templateUsed");

    QTest::newRow("menu item") << "menu" << false << false << "-" << false;
    QTest::newRow("menu item, default template") << "menu" << true << false << "-" << true;
    QTest::newRow("selected text") << "selection" << false << false << "lected t" << false;
    // Text from the editor goes before the default template: the sheet gets either the text or the
    // template, not both.
    QTest::newRow("selected text beats the template") << "selection" << true << false << "lected t" << false;
    // With only a caret there is a text, though an empty one, and that is enough to keep the
    // default template out.
    QTest::newRow("no selection is an empty text") << "caret" << true << false << "" << false;
    QTest::newRow("calendar") << "calendar" << false << true << "-" << false;
    QTest::newRow("calendar, default template") << "calendar" << true << true << "-" << true;
}

void TestTWNewEntry::runNewEntryOpensTheSheetBySender()
{
    QFETCH(QString, sender);
    QFETCH(bool, defaultTemplate);
    QFETCH(bool, calendarDay);
    QFETCH(QString, textToCopy);
    QFETCH(bool, templateUsed);
    NewEntryFixture f;
    makeTemplate(f, QStringLiteral("Trip"), {"the template"}, {"Trip"});
    if (defaultTemplate)
        TWEntryTemplateManager::sharedManager()->setDefaultTemplateName(QStringLiteral("Trip"));
    // Makes the suggested day yesterday, so it differs from today and from the day in the
    // calendar. A sheet opened on the wrong one of the three is noticed.
    defaults().setBool(true, TWAppDefaultsKeys::newEntriesUseYesterdaysDate);
    const auto shown = f.makeEntry(QDate(2008, 3, 5), {"some selected text"});
    f.select(shown);

    QAction item(QStringLiteral("New Entry..."));
    TWKCalendarView calendar;
    QObject* from = &item;
    // A calendar as sender brings its own selected day; a menu item gets the suggested one.
    if (sender == QLatin1String("calendar")) {
        calendar.setSelectedDay(QDate(2008, 6, 1));
        from = &calendar;
    } else if (sender != QLatin1String("menu")) {
        // Only the selection and caret rows give the item this tag, and only they expect a text to
        // copy. The plain menu row has the same item without it.
        PlCommands::setTag(&item, 1001);
        f.view(0)->setFocus();
        QTextCursor cursor = f.view(0)->textCursor();
        // In "some selected text" the positions 7 to 15 cover "lected t". The selection cuts
        // through words on purpose to show that it is taken as it is. The caret row stays at 7
        // with nothing selected.
        cursor.setPosition(7);
        if (sender == QLatin1String("selection"))
            cursor.setPosition(15, QTextCursor::KeepAnchor);
        f.view(0)->setTextCursor(cursor);
    }
    f.twJournal()->runNewEntry(from);

    TWNewEntry* s = sheet(f);
    QVERIFY(s && s->isSheetVisible());
    QCOMPARE(s->initialDate(), calendarDay ? QDate(2008, 6, 1) : QDate::currentDate().addDays(-1));
    // Whether there is a text is checked apart from what it says, so an empty text is not mistaken
    // for none.
    QCOMPARE(s->textToCopy().has_value(), textToCopy != QLatin1String("-"));
    if (s->textToCopy())
        QCOMPARE(s->textToCopy()->text(), textToCopy);
    QCOMPARE(s->entryTemplateName(), templateUsed ? QStringLiteral("Trip") : QString());
    QCOMPARE(bool(s->entryToCopy()), templateUsed);
    // The button is highlighted for each kind of sender, not only when it was pressed itself, and
    // goes back once the sheet is gone.
    QVERIFY(f.twJournal()->newEntryButtonHighlighted());
    s->cancelNewEntry();
    QVERIFY(sheetGone(f));
    QVERIFY(!f.twJournal()->newEntryButtonHighlighted());
}

void TestTWNewEntry::templatesMenuListsTheTemplatesThenTheEditItem()
{
    NewEntryFixture f;
    QMenu* menu = f.twJournal()->entryTemplatesMenu();
    QVERIFY(menu);
    // Writes separators as "-", so the order of the whole menu can be compared as one list.
    const auto titles = [menu] {
        QStringList list;
        for (QAction* item : menu->actions())
            list.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return list;
    };
    f.twJournal()->buildTemplatesMenu();
    // Without templates the separator and the edit item are still there.
    QCOMPARE(titles(), (QStringList{"-", "Edit Templates..."}));

    makeTemplate(f, QStringLiteral("A&B"), {"from a and b"}, {"AB"});
    makeTemplate(f, QStringLiteral("Trip"), {"from the trip"}, {"Trip"});
    f.twJournal()->buildTemplatesMenu();
    // In a menu text a single ampersand marks a shortcut, so the name is doubled to show as "A&B".
    QCOMPARE(titles(), (QStringList{"A&&B", "Trip", "-", "Edit Templates..."}));

    // The item opens the sheet with the template it names.
    QVERIFY(PlCommands::send(menu->actions().at(0)));
    QVERIFY(sheetShown(f));
    // The sheet must get the real name with one ampersand. If the doubled menu text were used, no
    // template of that name would be found.
    QCOMPARE(sheet(f)->entryTemplateName(), QStringLiteral("A&B"));
    QCOMPARE(sheet(f)->subjectField()->text(), QStringLiteral("AB"));
    create(f, QDate(2008, 3, 9));
    QCOMPARE(storedMainText(packageFor(f, QDate(2008, 3, 9))), QStringLiteral("from a and b"));
}

void TestTWNewEntry::todayCommand_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("alerts");
    // Does double duty: it is the text expected for today, and when empty it says that nothing may
    // have been written.
    QTest::addColumn<QString>("todaysText"); // empty: no entry for today afterwards

    QTest::newRow("free day") << "free"
                              << "" << QStringList() << "\n";
    QTest::newRow("default template") << "template"
                                      << "" << QStringList() << "the template";
    // The default names a template that doesn't exist. The command then ends without an alert and
    // writes nothing, not even a plain entry.
    QTest::newRow("unreadable default template") << "lost template"
                                                 << "" << QStringList() << "";
    QTest::newRow("entry exists, Cancel") << "exists"
                                          << "Cancel" << QStringList{"Entry Exists"} << "today's";
    QTest::newRow("entry exists, Show Me") << "exists"
                                           << "Show Me" << QStringList{"Entry Exists"} << "today's";
    QTest::newRow("locked month") << "locked"
                                  << "OK" << QStringList{kItemLocked} << "";
    // In full screen the command does nothing and says nothing.
    QTest::newRow("full screen") << "full screen"
                                 << "" << QStringList() << "";
}

void TestTWNewEntry::todayCommand()
{
    QFETCH(QString, situation);
    QFETCH(QString, answer);
    QFETCH(QStringList, alerts);
    QFETCH(QString, todaysText);
    NewEntryFixture f;
    const QDate today = QDate::currentDate();
    // The library reads the journal when it first selects an entry.
    const auto other = f.makeEntry(today.addDays(-1), {"yesterday's"});
    // Has to happen before select(), or the library would read the journal without today's entry.
    if (situation == QLatin1String("exists"))
        f.makeEntry(today, {"today's"});
    f.select(other);
    if (situation == QLatin1String("template") || situation == QLatin1String("lost template")) {
        makeTemplate(f, QStringLiteral("Trip"), {"the template"}, {"Trip"});
        TWEntryTemplateManager::sharedManager()->setDefaultTemplateName(
            situation == QLatin1String("template") ? QStringLiteral("Trip") : QStringLiteral("Gone"));
    } else if (situation == QLatin1String("locked")) {
        const QString month = QFileInfo(packageFor(f, today)).path();
        // Yesterday's entry may lie in another month, on the first of a month for example, so the
        // folder of the current month is not sure to exist.
        QVERIFY(QDir().mkpath(month));
        QVERIFY(TWJournalMarkers::writeMarker(month, TWJournalFolderNames::lockMarker));
    } else if (situation == QLatin1String("full screen")) {
        f.twJournal()->setIsFullScreen(true);
    }
    // Taken after the template, the marker and the entries are in place, so only what the command
    // does can differ from it.
    const auto before = snapshot(f.root());

    PlAlertResponder responder;
    if (!answer.isEmpty())
        responder.queueButton(answer);
    f.twJournal()->createNewEntryForTodayAction();
    QCOMPARE(alertTitles(responder), alerts);
    QVERIFY(responder.unexpectedAlerts().isEmpty());
    // No sheet shows, and its controller is gone with the flow.
    QVERIFY(!f.twJournal()->newEntry());
    // Not even a successful run records today as the last date, unlike a create through the sheet.
    QVERIFY(!lastDate().isValid());
    if (todaysText.isEmpty()) {
        QCOMPARE(snapshot(f.root()), before);
        return;
    }
    QCOMPARE(storedMainText(packageFor(f, today)), todaysText);
    // Neither Cancel nor Show Me writes anything.
    if (situation == QLatin1String("exists"))
        QCOMPARE(snapshot(f.root()), before);
    // Show Me must bring up today's entry in place of yesterday's. A newly created entry must also
    // have its row in the library without a restart.
    if (answer == QLatin1String("Show Me"))
        QCOMPARE(f.shownText(0), QStringLiteral("today's"));
    else if (situation != QLatin1String("exists"))
        QVERIFY(f.library()->entriesDelegate()->journalData()->childWithEntryDate(today));
}

void TestTWNewEntry::newEntryButtonIsHighlightedWhileTheSheetIsOpen()
{
    NewEntryFixture f;
    // The item is looked up in the toolbar below, so the toolbar has to be set up first.
    f.twJournal()->setupToolbar();
    PlToolbarItem* button = f.twJournal()->toolbar()->itemWithIdentifier(QStringLiteral("newEntry"));
    QVERIFY(button);
    // Rendered to a QImage because images compare by their pixels. The highlight is checked by
    // what the button looks like and not by a flag.
    const QImage plain = button->image().pixmap(32).toImage();

    // Goes through the command by its name, with the button as sender, as a click would.
    QVERIFY(PlCommands::perform(QStringLiteral("runNewEntry:"), button));
    QVERIFY(sheetShown(f));
    const QImage highlighted = button->image().pixmap(32).toImage();
    QVERIFY(highlighted != plain);
    sheet(f)->window()->reject(); // Escape
    QVERIFY(sheetGone(f));
    QCOMPARE(button->image().pixmap(32).toImage(), plain);

    // In full screen the date opener opens nothing, and nothing stays highlighted.
    f.twJournal()->setIsFullScreen(true);
    // The highlight must not be left on by a call that opens no sheet, since no closing would ever
    // take it off again.
    f.twJournal()->runNewEntry(button);
    QVERIFY(!f.twJournal()->newEntry());
    QCOMPARE(button->image().pixmap(32).toImage(), plain);
}

void TestTWNewEntry::typingAfterCreateGoesIntoTheNewEntry()
{
    NewEntryFixture f;
    // Puts a subject line into the text, so it can be seen that typing starts below it.
    defaults().setBool(true, TWAppDefaultsKeys::insertSubjectsInNewEntries);
    // An entry is shown, and the focus is in the library, where a click on its row left it.
    f.select(f.makeEntry(QDate(2011, 4, 1), {"yesterday"}));
    TWKOutlineView* outline = f.library()->libraryViewManager()->entriesOutlineView();
    outline->setFocus(Qt::MouseFocusReason);
    // Makes sure of the starting point: if the editor already had the focus, the test would prove
    // nothing.
    QCOMPARE(f.window()->focusWidget(), outline);

    const QDate day(2011, 4, 2);
    f.twJournal()->runNewEntryWindowForDate(day, std::nullopt);
    QVERIFY(sheetShown(f));
    create(f, day, QStringLiteral("Walk"));
    QVERIFY(sheetGone(f));
    // The widget the window gives the keyboard to when it is active again.
    QTRY_COMPARE(f.window()->focusWidget(), static_cast<QWidget*>(f.view(0)));

    // What is typed lands below the subject, in the new entry.
    QTest::keyClicks(f.window()->focusWidget(), QStringLiteral("By the river"));
    // The keys went to whatever widget had the focus, not to the editor view by name. The change
    // mark and the text below show that this was the new entry's view.
    QVERIFY(f.marked());
    QVERIFY2(f.shownText(0).endsWith(QStringLiteral("By the river")), qPrintable(f.shownText(0)));
    QVERIFY(f.shownText(0).contains(QStringLiteral("Walk")));
    QCOMPARE(f.manager()->currentEntry()->packagePath(), packageFor(f, day));
}

// ---- What must never happen to what is stored

void TestTWNewEntry::failedWriteKeepsTheSheetAndChangesNothing_data()
{
    writingModes();
}

void TestTWNewEntry::failedWriteKeepsTheSheetAndChangesNothing()
{
    QFETCH(QString, mode);
    NewEntryFixture f;
    defaults().setBool(true, TWDefaultsKeys::useHeaders);
    const QDate from(2008, 3, 5);
    // Another year than the source, so its month folder doesn't exist yet and can be made as a
    // link.
    const QDate to(2009, 6, 7);
    const QString header =
        TWHeaderUtil::sharedUtility().headerStringForDate(from, QStringLiteral("My Journal"));
    const auto source = f.makeEntry(from, {header + QStringLiteral("\nbody")}, {"Source"});
    // The copy takes the entry on display, and the later checks look at the same one, so it has to
    // be selected before the sheet opens.
    f.select(source);
    linkMonthFolder(f, to);
    const auto before = snapshot(f.root());
    // Read from disk, since a copy gives out new identifiers and a failed one must not leave them
    // with the source.
    const QString sourceID = stored(source->packagePath())->entryID();

    openSheetToWrite(f, mode, to, source);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    create(f, to, QStringLiteral("Typed subject"));

    QCOMPARE(alertTitles(alerts), QStringList{kCouldNotSave});
    // The message names the day that could not be written, which is the typed one and not that of
    // the source.
    QVERIFY(alerts.last().message.contains(longDate(to)));
    QVERIFY(sheetShown(f));
    // What was typed survives the failure, so the user can choose another day and press again.
    QCOMPARE(sheet(f)->subjectField()->text(), QStringLiteral("Typed subject"));
    QCOMPARE(snapshot(f.root()), before);
    QVERIFY(!lastDate().isValid());
    QCOMPARE(stored(source->packagePath())->entryID(), sourceID);
    // The entry on display is as it was: a save now writes it where it is, unchanged.
    const auto shown = f.manager()->currentEntry();
    // The files are unchanged, but the entry in memory could still carry the new day, title or
    // header from the attempt. The next save would then write them, so path, day, title and text
    // are each compared.
    QCOMPARE(shown->packagePath(), source->packagePath());
    QCOMPARE(shown->entryDate(), from);
    QCOMPARE(shown->storedTitleOfSessionAtIndex(0), QStringLiteral("Source"));
    QCOMPARE(shown->dataForMainEntry().value<PlAttributedString>().text(), header + QStringLiteral("\nbody"));
    sheet(f)->cancelNewEntry();
    QVERIFY(sheetGone(f));
}

void TestTWNewEntry::aDayTakenAfterTheCheckIsNeverWrittenInto_data()
{
    writingModes();
}

void TestTWNewEntry::aDayTakenAfterTheCheckIsNeverWrittenInto()
{
    // The sheet found the day free; another entry arrives there before the write (the writes the
    // main controller asks for directly, as today's entry does after its own check).
    QFETCH(QString, mode);
    NewEntryFixture f;
    const QDate from(2008, 3, 5);
    const QDate to(2008, 3, 9);
    const auto source = f.makeEntry(from, {"the source"}, {"Source"});
    f.select(source);
    // The sheet opens while the day is still free; the other entry is made only after that.
    openSheetToWrite(f, mode, to, source);
    TWNewEntry* s = sheet(f);
    QVERIFY(s && s->isSheetVisible());
    // The new entry goes straight to disk behind the open sheet, and the snapshot then includes it
    // as something to be kept.
    f.makeEntry(to, {"arrived meanwhile"});
    const auto before = snapshot(f.root());
    const QString sourceID = stored(source->packagePath())->entryID();

    PlAlertResponder alerts;
    // The only answer is OK to a failed save. No offer to replace the entry is expected at this
    // stage.
    alerts.queueButton(QStringLiteral("OK"));
    // Calls the three writing methods directly and so passes by the check the button makes. Each
    // must notice the taken day itself, return false and leave both entries as they are.
    if (mode == QLatin1String("plain"))
        QVERIFY(!s->goAheadWithNewEntryForDate(to, QStringLiteral("New")));
    else if (mode == QLatin1String("copy"))
        QVERIFY(!s->copyEntryToNewEntryWithDate(to, QStringLiteral("New")));
    else
        QVERIFY(!s->changeDateOfEntry(s->entryToChange(), to, QStringLiteral("New"), false));
    QCOMPARE(alertTitles(alerts), QStringList{kCouldNotSave});
    QCOMPARE(snapshot(f.root()), before);
    QCOMPARE(storedMainText(packageFor(f, to)), QStringLiteral("arrived meanwhile"));
    QCOMPARE(stored(source->packagePath())->entryID(), sourceID);
    // The editor still shows the source at its old place, which matters most for the move.
    QCOMPARE(f.manager()->currentEntry()->packagePath(), source->packagePath());
    QVERIFY(sheetShown(f));
}

void TestTWNewEntry::replaceLeavesNothingOfTheOldEntryAndItsRowOpensTheNewOne()
{
    NewEntryFixture f;
    const QDate day(2008, 3, 9);
    // The old entry has more of everything than the new one: a second session, a note and gallery
    // information. Whatever is not removed would show up in the new entry.
    const auto old = f.makeEntry(day, {"old first", "old second"}, {"Old", "Second"});
    {
        auto withNote = stored(old->packagePath());
        withNote->setNoteData("old note");
        withNote->setGalleryInfo({QVariantMap{{QStringLiteral("filename"), QStringLiteral("a.jpg")}}});
        QVERIFY(withNote->saveEntryData());
    }
    f.select(PFEntry::entryByReferencingFile(old->packagePath()));
    // The old second session is on display, so the editor holds it in memory when the entry is
    // replaced.
    QCOMPARE(f.shownText(1), QStringLiteral("old second"));

    f.twJournal()->runNewEntryWindowForDate(day, PlAttributedString(QStringLiteral("brand new")));
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("Replace Existing Entry"));
    create(f, day, QStringLiteral("New"));
    QVERIFY(sheetGone(f));
    QCOMPARE(alertTitles(alerts), QStringList{kExists.arg(longDate(day))});

    // Nothing of the old entry is left in the package, nor beside it.
    const QString package = packageFor(f, day);
    // The month folder must contain the package and nothing else, so no set-aside copy of the old
    // entry is left next to it.
    QCOMPARE(PlFileUtil::sortedEntryNames(QFileInfo(package).path()),
             QStringList{QFileInfo(package).fileName()});
    const auto entry = stored(package);
    QCOMPARE(entry->sessions().size(), 1);
    QVERIFY(!entry->hasNote());
    QVERIFY(entry->galleryInfo().isEmpty());
    // The blank line of the body, then the copied text.
    QCOMPARE(entry->dataForMainEntry().value<PlAttributedString>().text(), QStringLiteral("\nbrand new"));
    // A replaced day doesn't count as the last new date, though the create succeeded.
    QVERIFY(!lastDate().isValid());

    // The row and the editor hold the new entry; what the editor shows is saved as it is.
    const TWJournalNode::Ptr row = f.library()->entriesDelegate()->journalData()->childWithEntryDate(day);
    QVERIFY(row);
    // The same object, not just the same path. With two objects for one package, the row could
    // open or save the old contents later.
    QCOMPARE(row->representedEntry(), f.manager()->currentEntry());
    QCOMPARE(row->numberOfChildren(), 1);
    QCOMPARE(f.tabs()->numberOfItems(), 1);
    QCOMPARE(f.shownText(0), QStringLiteral("\nbrand new"));
    // The real trial is the next save: if the editor still held parts of the old entry, typing and
    // saving would write the second session or the note back.
    f.type(0, QStringLiteral(" and more"));
    QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    const auto saved = stored(package);
    QCOMPARE(saved->sessions().size(), 1);
    QCOMPARE(saved->dataForMainEntry().value<PlAttributedString>().text(),
             QStringLiteral("\nbrand new and more"));
    QVERIFY(!saved->hasNote());
}

void TestTWNewEntry::movedShownEntrySavedAgainKeepsItsNewHeader()
{
    NewEntryFixture f;
    defaults().setBool(true, TWDefaultsKeys::useHeaders);
    const QDate from(2008, 3, 5);
    const QDate to(2008, 3, 9);
    const QString oldHeader =
        TWHeaderUtil::sharedUtility().headerStringForDate(from, QStringLiteral("My Journal"));
    const QString newHeader =
        TWHeaderUtil::sharedUtility().headerStringForDate(to, QStringLiteral("My Journal"));
    const auto entry = f.makeEntry(from, {oldHeader + QStringLiteral("\nbody"), "second"}, {"Walk", "Two"});
    f.select(entry);
    f.view(1)->setFocus();
    // The second session is in front while the date changes, so the header and the subject must go
    // to the first session no matter which tab is active.
    f.tabs()->selectItemAtIndex(1);

    f.twJournal()->changeDateOfEntry(f.manager()->currentEntry());
    // The button says Save here, as nothing new is created.
    QCOMPARE(sheet(f)->createButton()->text(), QStringLiteral("Save"));
    QCOMPARE(sheet(f)->subjectField()->text(), QStringLiteral("Walk"));
    create(f, to, QStringLiteral("Long walk"));
    QVERIFY(sheetGone(f));

    // The fixture's object still names the old package, so its path serves to check that nothing
    // is left there.
    QVERIFY(!QFileInfo::exists(entry->packagePath()));
    QCOMPARE(f.manager()->currentEntry()->packagePath(), packageFor(f, to));
    QCOMPARE(f.shownText(0), newHeader + QStringLiteral("\nbody"));
    QCOMPARE(f.tabs()->labelAtIndex(0), QStringLiteral("Long walk"));
    // The new header and title are in the editor but don't count as unsaved changes, as the move
    // has already written them.
    QVERIFY(!f.marked());

    f.type(0, QStringLiteral(" on"));
    QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    // The save must go to the new day. An editor that kept the old path would bring the old
    // package back to life here.
    QVERIFY(!QFileInfo::exists(entry->packagePath()));
    const auto saved = stored(packageFor(f, to));
    // The typed words follow the new header. If the editor had kept its old text, this save would
    // have put back the header of March 5.
    QCOMPARE(saved->dataForMainEntry().value<PlAttributedString>().text(),
             newHeader + QStringLiteral("\nbody on"));
    QCOMPARE(saved->storedTitleOfSessionAtIndex(0), QStringLiteral("Long walk"));
    QCOMPARE(saved->dataForSessionAtIndex(1).value<PlAttributedString>().text(), QStringLiteral("second"));
    // The library has the entry once, on its new day.
    const auto journal = f.library()->entriesDelegate()->journalData();
    // A move has to drop the old row as well as add the new one, or the library would list the
    // entry twice.
    QVERIFY(!journal->childWithEntryDate(from));
    QVERIFY(journal->childWithEntryDate(to));
}

void TestTWNewEntry::lockedKeychainWritesNothingPlain_data()
{
    writingModes();
}

void TestTWNewEntry::lockedKeychainWritesNothingPlain()
{
    QFETCH(QString, mode);
    NewEntryFixture f;
    // The key is in place from the start, so the failure below comes from the locked keychain and
    // not from having no key.
    f.setEncryptionKey();
    defaults().setBool(true, TWDefaultsKeys::useHeaders);
    const QDate from(2008, 3, 5);
    const QDate to(2008, 3, 9);
    const QString header =
        TWHeaderUtil::sharedUtility().headerStringForDate(from, QStringLiteral("My Journal"));
    const auto source = f.makeEntry(from, {header + QStringLiteral("\nsecret")}, {"Source"});
    f.select(source);
    // Switched on only after the source was written, which is therefore plain on disk. From here
    // on whatever the sheet writes has to be enciphered.
    defaults().setBool(true, TWDefaultsKeys::encryptFiles);
    const auto before = snapshot(f.root());

    openSheetToWrite(f, mode, to, source);
    // Locked after the sheet has opened, so the failure falls on the write. The refused unlock
    // stands for a user who dismisses the question.
    f.keychain()->setLocked(true);
    f.keychain()->setUnlockAccepted(false);
    PlAlertResponder alerts;
    alerts.queueButton(QStringLiteral("OK"));
    create(f, to, QStringLiteral("Subject"));
    QCOMPARE(alertTitles(alerts), QStringList{QStringLiteral("Could not unlock your keychain")});
    QVERIFY(sheetShown(f));
    QCOMPARE(snapshot(f.root()), before);
    // The failure must not be got round by turning encryption off: nothing is written in plain
    // text, and the setting stays on.
    QVERIFY(defaults().boolForKey(TWDefaultsKeys::encryptFiles));

    // Unlocked, the same press writes the entry, enciphered.
    f.keychain()->setLocked(false);
    // The same sheet is used again with the subject typed before, since no new one is passed.
    create(f, to);
    QVERIFY(sheetGone(f));
    const QString package = packageFor(f, to);
    // Plain text would be stored as an RTF file or folder in the package, and there must be none.
    QVERIFY(QDir(package).entryList({QStringLiteral("*.rtf"), QStringLiteral("*.rtfd")}).isEmpty());
    TWCryptoUtil reader;
    const auto entry = PFEntry::entryByReferencingFile(package);
    const auto text = reader.decryptedTextFromDictionary(entry->dataForMainEntry().toMap());
    QVERIFY(text);
    // A plain entry has no body of its own to compare; copy and move must still end with the text
    // of the source once deciphered.
    if (mode != QLatin1String("plain"))
        QVERIFY(text->text().endsWith(QStringLiteral("\nsecret")));
}

void TestTWNewEntry::noFromTheSaveCheckOpensNothing_data()
{
    QTest::addColumn<QString>("command");
    // The names ending in a colon are commands, most of them run by name below. The others are
    // called directly, as is the template command, which needs an item as its sender.
    for (const char* command : {"runNewEntry:", "createNewEntryForTodayAction:", "newEntryByCopyingEntry:",
                                "newEntryFromTemplate:", "change date", "Services new entry"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

void TestTWNewEntry::noFromTheSaveCheckOpensNothing()
{
    QFETCH(QString, command);
    NewEntryFixture f;
    makeTemplate(f, QStringLiteral("Trip"), {"the template"}, {"Trip"});
    const auto entry = f.makeEntry(QDate(2008, 3, 5), {"Dear diary"});
    f.select(entry);
    // The unsaved change makes each command ask first, and the blocked file makes the save fail.
    // Both have to be in place before the snapshot.
    f.type(0, QStringLiteral(" unsaved"));
    blockSessionFile(entry->packagePath());
    const auto before = snapshot(f.root());

    PlAlertResponder alerts;
    // Two alerts in this order: the question whether to save, answered with Save, then the failure
    // of that save, confirmed with OK.
    alerts.queueButton(QStringLiteral("Save"));
    alerts.queueButton(QStringLiteral("OK"));
    QAction templateItem(QStringLiteral("Trip"));
    // The command needs to know which template is meant, and the item carries the name as its data
    // as well as its text.
    templateItem.setData(QStringLiteral("Trip"));
    if (command == QLatin1String("change date"))
        f.twJournal()->changeDateOfEntry(entry);
    else if (command == QLatin1String("newEntryFromTemplate:"))
        f.twJournal()->newEntryFromTemplate(&templateItem);
    else if (command == QLatin1String("Services new entry"))
        f.twJournal()->newEntryFromSelection({{QStringLiteral("text/plain"), QByteArray("from elsewhere")}});
    else
        QVERIFY(PlCommands::perform(command, nullptr));
    // Waits while the event loop runs, so a command that does its work a little later is covered
    // too.
    QTRY_COMPARE(alertTitles(alerts), (QStringList{kQuestion, kCouldNotSave}));
    QVERIFY(!f.twJournal()->newEntry());
    QCOMPARE(snapshot(f.root()), before);
    // With the save failed, the only copy of the added words is in the editor. It must keep both
    // the text and the change mark, and no sheet may have opened over it.
    QCOMPARE(f.shownText(0), QStringLiteral("Dear diary unsaved"));
    QVERIFY(f.marked());
}

void TestTWNewEntry::sessionWindowOpenDuringADayChangeChangesNothing_data()
{
    QTest::addColumn<bool>("renaming");
    // Both uses of the session window are tried: one would change the title of an existing
    // session, the other add a session.
    QTest::newRow("rename") << true;
    QTest::newRow("new session") << false;
}

void TestTWNewEntry::sessionWindowOpenDuringADayChangeChangesNothing()
{
    // The session window was opened for the entry on its old day, and the entry moves through
    // the sheet while it is open.
    QFETCH(bool, renaming);
    NewEntryFixture f;
    const QDate from(2008, 3, 5);
    const QDate to(2008, 3, 9);
    const auto entry = f.makeEntry(from, {"first", "second"}, {"One", "Two"});
    f.select(entry);
    // The rename is about the second session, so its title "Two" is the one a late press could
    // change.
    f.tabs()->selectItemAtIndex(1);
    if (renaming)
        f.manager()->editSessionAction();
    else
        f.manager()->newSessionAction(nullptr);
    QVERIFY(f.manager()->newSessionWindow()->isVisible());

    // Moves the entry on display while the session window is still open for it.
    f.twJournal()->changeDateOfEntry(f.manager()->currentEntry());
    create(f, to);
    QVERIFY(sheetGone(f));
    const QString moved = packageFor(f, to);
    QCOMPARE(f.manager()->currentEntry()->packagePath(), moved);

    // The window closed with the move; a press that still reaches its button changes nothing.
    QVERIFY(!f.manager()->newSessionWindow()->isVisible());
    // The button is pressed on the hidden window with a title typed in, which stands for a press
    // already under way when the window closed.
    f.manager()->newSessionTitleField()->setText(QStringLiteral("Renamed"));
    f.manager()->newSessionCreateButton()->click();
    // Two tabs rule out an added session, the label "Two" rules out a rename, and the cleared mark
    // shows that not even an empty change was noted.
    QCOMPARE(f.tabs()->numberOfItems(), 2);
    QCOMPARE(f.tabs()->labelAtIndex(1), QStringLiteral("Two"));
    QVERIFY(!f.marked());
    // Saving afterwards shows that nothing was left waiting in memory: the moved package has the
    // same two sessions, and the old one has not come back.
    QVERIFY(f.twJournal()->saveEntryPrompted(false, false));
    const auto saved = stored(moved);
    QCOMPARE(saved->sessions().size(), 2);
    QCOMPARE(saved->storedTitleOfSessionAtIndex(1), QStringLiteral("Two"));
    QVERIFY(!QFileInfo::exists(entry->packagePath()));
}

PENLOFT_TEST_MAIN(TestTWNewEntry)
#include "tst_twnewentry.moc"
