/*
 * Runs the sheet that makes a journal entry for a chosen day: a new one, a copy of an entry or
 * template, or an existing entry moved to another day. beginSheet loads and fills the window and
 * returns; from then on control comes through button, field and calendar signals. createNewEntry
 * checks the date, the locks and an entry already there, then picks one of the three ways, which
 * meet in writeIntoPackage for the disk work. Settings such as m_entryToChange and m_entryToCopy
 * must be in place before beginSheet, since they shape the sheet. Closing the window ends the
 * journal's session and deletes the object.
 */
#include "TWNewEntry.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlArchive.h"
#include "PlCalendarDate.h"
#include "PlDefaultResponder.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlSystemDateFormats.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWEntryTemplateManager.h"
#include "TWExtensions.h"
#include "TWHeaderUtil.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWJournalFolders.h"
#include "TWJournalMarkers.h"
#include "TWKCalendarView.h"
#include "TWLibraryManager.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

namespace {

// The innermost script now alive, or null when there is none; runNewNoteWindow looks here before
// it shows the window to a user.
TWNewEntry::NoteWindowScript* s_noteWindowScript = nullptr;

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

using PlFileUtil::itemExists;
using PlFileUtil::removeItem;

// The day in the general formatter's full style, as alerts name it.
QString fullDate(const QDate& date)
{
    return QLocale().toString(date, QLocale::LongFormat);
}

// The text of a session as held: its text, or the decrypted text of its encrypted form. Nothing
// when it cannot be had (the crypto object has told the user why when a key is missing).
std::optional<PlAttributedString> readableText(const QVariant& data, TWCryptoUtil& crypto)
{
    // The type held in the variant tells the two forms apart: attributed text is in the clear, a
    // map is the encrypted form. An invalid variant, as for a session without data, falls through
    // to nothing.
    if (data.typeId() == qMetaTypeId<PlAttributedString>())
        return data.value<PlAttributedString>();
    if (data.typeId() == QMetaType::QVariantMap)
        return crypto.decryptedTextFromDictionary(data.toMap());
    return std::nullopt;
}

// The first line that holds exactly the old title ("\n" + title + "\n") takes the subject, in
// the attributes of the title's first character. False when there is no such line.
bool replaceTitleLine(PlAttributedString& text, const QString& oldTitle, const QString& subject)
{
    // The match starts at the newline before the title, so the title itself begins at at + 1. In
    // "Mon\nWalk\nrest" with the old title "Walk", at is 3 and the four characters from 4 on are
    // exchanged. A title on the very first line has no newline before it and is not found.
    const int at = text.text().indexOf(QLatin1Char('\n') + oldTitle + QLatin1Char('\n'));
    // An empty old title would search for "\n\n" and put the subject into the first blank line.
    if (at < 0 || oldTitle.isEmpty())
        return false;
    // The attributes have to be read before the removal, while the title's first character is
    // still there.
    const PlCharAttributes attributes = text.attributesAt(at + 1);
    text.remove(at + 1, int(oldTitle.size()));
    text.insert(at + 1, PlAttributedString(subject, attributes));
    return true;
}

// A package set aside for "Replace Existing Entry": hidden beside its name, so that the library
// never lists it, until the new entry is complete.
QString setAside(const QString& packagePath)
{
    const QFileInfo info(packagePath);
    // The new name stays in the same folder, so the rename moves the package within one directory.
    // The unique suffix keeps it apart from a package left over from an earlier replacement.
    const QString aside = info.dir().filePath(QLatin1Char('.') + info.fileName() +
                                              QStringLiteral(".replaced-") + PlIdentifier::makeUnique());
    if (!QDir().rename(packagePath, aside)) {
        PlLog::log(QStringLiteral("Could not set the entry at path:%1 aside to replace it").arg(packagePath));
        // The empty string tells writeIntoPackage to stop; at this point the package still has its
        // own name.
        return {};
    }
    return aside;
}

// Compares cleaned paths as text, with a slash closing the folder name: without it "/a/Journal2/x"
// would count as inside "/a/Journal". The folder itself is not inside itself.
bool isInsideFolder(const QString& path, const QString& folder)
{
    QString prefix = QDir::cleanPath(folder);
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(prefix);
}

} // namespace

TWNewEntry::TWNewEntry(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("newEntry"));
}

// Also serves when the object goes without its sheet having closed. The journal's pointer is
// cleared only while it still names this object, so that a successor already registered there
// stays.
TWNewEntry::~TWNewEntry()
{
    // The windows hang on the main window, apart from the description's root.
    delete m_window.data();
    delete m_newNoteWindow.data();
    delete m_root.data();
    if (m_twJournal && m_twJournal->newEntry() == this)
        m_twJournal->setNewEntry(nullptr);
}

TWJournal* TWNewEntry::twJournal() const
{
    return m_twJournal;
}

void TWNewEntry::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

// Empty without a journal. goAheadWithNewEntryForDate and changeDateOfEntry both refuse an empty
// path, which would otherwise lead to targets at the root of the file system.
QString TWNewEntry::journalPath() const
{
    return m_twJournal ? m_twJournal->pathToJournal() : QString();
}

QString TWNewEntry::journalTitle() const
{
    return TWJournalFolders::journalTitle(journalPath());
}

// ---- The window

bool TWNewEntry::loadDescription()
{
    // Loading happens once. m_root is set only after a complete load, so a failed attempt leaves
    // it null and the next call tries again, while a later call after success just confirms that
    // both windows still exist.
    if (m_root)
        return m_window && m_newNoteWindow;
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    QWidget* parent = m_twJournal ? m_twJournal->mainJournalWindow() : nullptr;
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), parent, owner);
    if (!root)
        return false;
    // The code after this uses these outlets without checking them, so one that is missing fails
    // the whole load. The import view and the cancel, carry and skip buttons are left out of the
    // test and are checked where they are used.
    const bool complete = m_window && m_newNoteWindow && m_newEntryField && m_calendarView &&
                          m_subjectField && m_subjectLabel && m_instructionLabel && m_createButton &&
                          m_upperView && m_templatePopupView && m_templatePopup;
    if (!complete) {
        PlLog::log(QStringLiteral("Failed to load %1.nib").arg(descriptionName()));
        delete root;
        return false;
    }
    root->hide();
    m_root = root;
    m_templatePopupView->hide();
    if (m_importView)
        m_importView->hide();
    // Both dialogs leave the description's root and become children of the main window. Deleting
    // m_root therefore no longer deletes them, and the destructor has to do so itself.
    for (QDialog* dialog : {m_window.data(), m_newNoteWindow.data()}) {
        dialog->setParent(parent, Qt::Dialog);
        dialog->hide();
    }
    // Must follow setParent above, which replaces the window flags and would drop the sheet flag
    // again.
    m_window->setWindowFlag(Qt::Sheet);
    m_window->setWindowModality(Qt::WindowModal);
    // As high as its contents; the templates pop-up adds its own height.
    m_window->resize(m_window->width(), m_window->sizeHint().height());
    return true;
}

// Runs from inside the loader through owner.connectOutlets, before loadDescription has checked
// that the outlets exist; hence the null test before each connection.
void TWNewEntry::connectOutlets(QWidget* root)
{
    using L = PlWindowDescriptionLoader;
    m_window = L::outlet<QDialog>(root, QStringLiteral("newEntryWindow"));
    m_newNoteWindow = L::outlet<QDialog>(root, QStringLiteral("newNoteWindow"));
    m_newEntryField = L::outlet<QLineEdit>(root, QStringLiteral("newEntryField"));
    m_calendarView = L::outlet<TWKCalendarView>(root, QStringLiteral("calendarView"));
    m_subjectField = L::outlet<QLineEdit>(root, QStringLiteral("subjectField"));
    m_subjectLabel = L::outlet<QLabel>(root, QStringLiteral("subjectLabel"));
    m_instructionLabel = L::outlet<QLabel>(root, QStringLiteral("instructionLabel"));
    m_createButton = L::outlet<QPushButton>(root, QStringLiteral("createButton"));
    m_upperView = L::outlet<QWidget>(root, QStringLiteral("upperView"));
    m_templatePopupView = L::outlet<QWidget>(root, QStringLiteral("templatePopupView"));
    m_templatePopup = L::outlet<QComboBox>(root, QStringLiteral("templatePopup"));
    connectImportOutlets(root);
    auto* cancelButton = L::outlet<QPushButton>(root, QStringLiteral("cancelButton"));
    auto* carryButton = L::outlet<QPushButton>(root, QStringLiteral("newNoteCarryButton"));
    auto* skipButton = L::outlet<QPushButton>(root, QStringLiteral("newNoteSkipButton"));

    if (m_calendarView)
        connect(m_calendarView, &TWKCalendarView::action, this, [this] { chooseNewEntryDate(); });
    if (m_newEntryField)
        connect(m_newEntryField, &QLineEdit::editingFinished, this,
                [this] { calendarViewSelectNewEntryDate(); });
    if (m_createButton)
        connect(m_createButton, &QPushButton::clicked, this, [this] { createNewEntry(); });
    if (cancelButton)
        connect(cancelButton, &QPushButton::clicked, this, [this] { cancelNewEntry(); });
    // finished comes however the dialog ends, by closeNewEntryWindow or by the Escape key, so the
    // cleanup in windowDidClose hangs on this one signal and not on the buttons.
    if (m_window)
        connect(m_window, &QDialog::finished, this, [this] { windowDidClose(); });
    // One handler serves both buttons. The "tag" property from the window description tells them
    // apart, and carryOverChoice takes 1 as the wish to carry the note over.
    for (QPushButton* button : {carryButton, skipButton}) {
        if (button)
            connect(button, &QPushButton::clicked, this,
                    [this, button] { carryOverChoice(button->property("tag").toInt()); });
    }
}

// Shows the sheet and returns without waiting for an answer. A call while the sheet is already up
// does nothing, and neither does one whose window description fails to load.
void TWNewEntry::beginSheet(QWidget* window)
{
    if (isSheetVisible() || !loadDescription())
        return;
    configureSheet();
    // The flags are passed on because setParent with the parent alone would clear them and turn
    // the sheet into a plain child widget.
    if (window && m_window->parentWidget() != window)
        m_window->setParent(window, m_window->windowFlags());
    PlModal::postGoingModal();
    m_window->open();
}

bool TWNewEntry::isSheetVisible() const
{
    return m_window && m_window->isVisible();
}

// The settings become the sheet's look, as the window description loads.
void TWNewEntry::configureSheet()
{
    // The pop-up is for new entries only, and has to be decided before the template below is
    // looked up: that step fills m_entryToCopy, which would then keep the pop-up away.
    if (!m_entryToCopy && !m_entryToChange && !m_importMode)
        addTemplatesPopup();
    // A named template is treated from here on as an entry to copy. When the manager has no entry
    // for the name, m_entryToCopy keeps what it had.
    if (!m_entryTemplateName.isEmpty()) {
        if (std::shared_ptr<PFEntry> entry =
                TWEntryTemplateManager::sharedManager()->entryFromTemplateWithName(m_entryTemplateName))
            m_entryToCopy = entry;
    }
    if (m_initialDate.isValid())
        showDate(m_initialDate);
    // A change of date goes before a copy when both are set, in the same order as createNewEntry
    // chooses between them.
    if (m_entryToChange) {
        m_instructionLabel->setText(QStringLiteral("Choose a new date for your entry:"));
        m_subjectField->setText(m_entryToChange->storedTitleOfSessionAtIndex(0));
        m_createButton->setText(QStringLiteral("Save"));
    } else if (m_entryToCopy) {
        m_instructionLabel->setText(QStringLiteral("Choose a date for your entry:"));
        m_subjectField->setText(m_entryToCopy->storedTitleOfSessionAtIndex(0));
    }
    m_newEntryField->setFocus();
    m_newEntryField->selectAll();
}

void TWNewEntry::addTemplatesPopup()
{
    TWEntryTemplateManager* manager = TWEntryTemplateManager::sharedManager();
    // The flag keeps a second call from adding the view, its height and the signal connection
    // again. Without templates the flag stays unset and the sheet keeps its size.
    if (m_popupAdded || manager->availableTemplates().isEmpty())
        return;
    m_popupAdded = true;
    const int height = m_templatePopupView->sizeHint().height();
    m_upperView->layout()->addWidget(m_templatePopupView);
    m_templatePopupView->show();
    // The sheet grows by the pop-up's height; its top edge stays.
    m_window->resize(m_window->width(), m_window->height() + height);
    fillTemplatesPopup();
    // activated comes only from a choice by the user, so the setCurrentIndex calls in
    // fillTemplatesPopup and selectTemplate do not lead back into selectTemplate.
    connect(m_templatePopup, &QComboBox::activated, this, [this] { selectTemplate(); });
}

void TWNewEntry::fillTemplatesPopup()
{
    // Items carry the template's name as data; "none" carries nothing, so that a template named
    // "none" is still a template.
    m_templatePopup->clear();
    for (const QString& name : TWEntryTemplateManager::sharedManager()->availableTemplates())
        m_templatePopup->addItem(name, name);
    m_templatePopup->insertSeparator(m_templatePopup->count());
    m_templatePopup->addItem(QStringLiteral("none"));
    const int chosen = m_entryTemplateName.isEmpty() ? -1 : m_templatePopup->findData(m_entryTemplateName);
    // "none" is the last item and the fallback. With two templates they sit at 0 and 1, the
    // separator at 2 and "none" at 3, which is count() - 1.
    m_templatePopup->setCurrentIndex(chosen >= 0 ? chosen : m_templatePopup->count() - 1);
}

void TWNewEntry::selectTemplate()
{
    if (!m_templatePopup)
        return;
    const QString name = m_templatePopup->currentData().toString();
    // Either "none" was chosen, whose data is empty, or nothing is current. The copy, its name and
    // the subject are dropped together, so createNewEntry goes back to making a blank entry.
    if (name.isEmpty()) {
        m_entryToCopy.reset();
        m_entryTemplateName.clear();
        m_subjectField->clear();
        return;
    }
    std::shared_ptr<PFEntry> entry = TWEntryTemplateManager::sharedManager()->entryFromTemplateWithName(name);
    if (!entry) {
        // The previous choice stays, in the pop-up too.
        const int previous =
            m_entryTemplateName.isEmpty() ? -1 : m_templatePopup->findData(m_entryTemplateName);
        m_templatePopup->setCurrentIndex(previous >= 0 ? previous : m_templatePopup->count() - 1);
        return;
    }
    // Name and entry change together, and only after the template has been read; the fallback
    // above relies on the name still being that of the last good choice.
    m_entryTemplateName = name;
    m_entryToCopy = entry;
    m_subjectField->setText(entry->storedTitleOfSessionAtIndex(0));
}

// ---- Dates

QString TWNewEntry::textForDate(const QDate& date)
{
    // Uses the same format key as dateFromText, so that what showDate writes into the field can be
    // read back when the user presses the create button.
    return PlCalendarDate::format(date, defaults().stringForKey(PlSystemDateFormats::dateFormatKey),
                                  QLocale());
}

// Reads a typed day in two steps: strictly by the user's date format when one is set, then as
// natural language, of which only the day is kept. Blank or unreadable text gives nothing, which
// createNewEntry answers with an alert.
std::optional<QDate> TWNewEntry::dateFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString format = defaults().stringForKey(PlSystemDateFormats::dateFormatKey);
    if (!format.isEmpty()) {
        if (const std::optional<QDate> day = PlCalendarDate::parseDay(trimmed, format, QLocale()))
            return day;
    }
    if (const std::optional<QDateTime> moment = PlCalendarDate::parseNatural(trimmed, QLocale()))
        return moment->date();
    return std::nullopt;
}

// Brings calendar and field to the same day. It needs the outlets, so loadDescription must have
// succeeded.
void TWNewEntry::showDate(const QDate& date)
{
    m_calendarView->setVisibleMonth(date);
    m_calendarView->setSelectedDay(date);
    m_newEntryField->setText(textForDate(date));
}

// The calendar's side of the pairing: a clicked day is written into the field, which is what
// createNewEntry reads. In import mode the day is handed to addDate as well.
void TWNewEntry::chooseNewEntryDate()
{
    const QDate day = m_calendarView ? m_calendarView->selectedDay() : QDate();
    if (!day.isValid())
        return;
    m_newEntryField->setText(textForDate(day));
    if (m_importMode)
        addDate(day);
}

// The field's side of the pairing, run when editing ends. Text that is no date leaves the calendar
// as it was and raises no alert here; that waits until createNewEntry.
void TWNewEntry::calendarViewSelectNewEntryDate()
{
    if (const std::optional<QDate> day = dateFromText(m_newEntryField->text())) {
        m_calendarView->setVisibleMonth(*day);
        m_calendarView->setSelectedDay(*day);
    }
}

// The path is handed back whether or not something is there. copyEntryToNewEntryWithDate calls
// this for the path alone and ignores the answer.
bool TWNewEntry::entryAlreadyExistsForDate(const QDate& date, QString* packagePath) const
{
    const QString path = journalPath() + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(date);
    if (packagePath)
        *packagePath = path;
    return itemExists(path);
}

// Looks for the lock marker at three levels: the journal and the first two folders of the day's
// local path. For a local path "a/b/c" these are the journal, "a" and "a/b". A marker on one of
// them is enough.
bool TWNewEntry::volumeOrMonthIsLocked(const QDate& date) const
{
    const QString journal = journalPath();
    const QStringList parts = PFEntry::localPathWithFileExtensionFromDate(date).split(QLatin1Char('/'));
    const QString year = journal + QLatin1Char('/') + parts.value(0);
    const QString month = year + QLatin1Char('/') + parts.value(1);
    for (const QString& folder : {journal, year, month})
        if (TWJournalMarkers::markerExists(folder, TWJournalFolderNames::lockMarker))
            return true;
    return false;
}

// ---- Create

void TWNewEntry::createNewEntry()
{
    // Import mode has its own way of creating entries and never reaches the checks below.
    if (m_importMode) {
        createImportedEntries();
        return;
    }
    // The field counts, not the calendar: text typed just before the click is read here even if
    // the calendar never followed it.
    const std::optional<QDate> typed = dateFromText(m_newEntryField->text());
    if (!typed) {
        PlAlert::panel(
            QStringLiteral("Cannot use date"),
            QStringLiteral("Please try again. If problem persists, Penloft may be having trouble with "
                           "the language/date format you are using. Contact TarnwickSoft Support using "
                           "the Report a Bug command in the Help menu."),
            QStringLiteral("OK"))
            .runModal();
        return;
    }
    const QDate date = *typed;
    const QString subject = m_subjectField->text();
    // Asked before the search for an existing entry, so that a locked month never gets as far as
    // the offer to replace something in it.
    if (volumeOrMonthIsLocked(date)) {
        runItemLockedAlert();
        closeNewEntryWindow();
        return;
    }

    QString existing;
    if (entryAlreadyExistsForDate(date, &existing)) {
        // An entry being moved never replaces another one. The sheet stays open for another date,
        // and the replacing branch below therefore deals only with copies and new entries.
        if (m_entryToChange) {
            PlAlert::panel(
                QStringLiteral("Date Not Changed"),
                QStringLiteral("The date you have chosen is the same as the date already assigned to "
                               "the selected entry."),
                QStringLiteral("Cancel"))
                .runModal();
            return;
        }
        const int answer =
            PlAlert::panel(
                QStringLiteral("An entry already exists for %1").arg(fullDate(date)),
                QStringLiteral("If you create this entry, the existing entry will be overwritten."),
                QStringLiteral("Cancel"), QStringLiteral("Show Duplicate"),
                QStringLiteral("Replace Existing Entry"))
                .runModal();
        if (answer == PlAlert::AlternateReturn) {
            if (m_twJournal && m_twJournal->libraryManager())
                m_twJournal->libraryManager()->selectEntryAtPath(existing);
            closeNewEntryWindow();
            return;
        }
        // Cancel, or an alert closed without a choice, leaves the sheet open with its date and
        // subject.
        if (answer != PlAlert::OtherReturn)
            return;
        // The existing package goes only once the new entry is written whole.
        m_replacing = true;
        const bool written = m_entryToCopy ? copyEntryToNewEntryWithDate(date, subject)
                                           : goAheadWithNewEntryForDate(date, subject);
        // The permission to replace covers this one write. Left on, it would let a later try from
        // the same sheet set aside an entry the user was never asked about.
        m_replacing = false;
        if (written)
            closeNewEntryWindow();
        return;
    }

    // The first setting that applies wins: change of date, then copy, then new entry. Each way
    // reports success, and on failure the sheet stays open so the user can try again.
    bool written = false;
    if (m_entryToChange)
        written = changeDateOfEntry(m_entryToChange, date, subject, false);
    else if (m_entryToCopy)
        written = copyEntryToNewEntryWithDate(date, subject);
    else
        written = goAheadWithNewEntryForDate(date, subject);
    if (!written)
        return;
    // Remembered only after a successful write, so a failed try does not move the last used date.
    defaults().setObject(QDateTime(date, QTime(12, 0)), TWAppDefaultsKeys::newEntryLastDate);
    // changeDateOfEntry has already closed the sheet by itself; for that way this call finds it
    // hidden and does nothing.
    closeNewEntryWindow();
}

// Builds the opening text in a fixed order: header, subject and time lines, an empty line, then
// text to copy. Each part but the empty line depends on a setting or on being present. With the
// subject "Walk" and the time 9:15 the lines read "Walk\n9:15\n\n", or "9:15\nWalk\n\n" when the
// time goes first.
PlAttributedString TWNewEntry::firstSessionText(const QDate& date, const QString& subject) const
{
    const QString journal = journalTitle();
    const TWHeaderUtil& headers = TWHeaderUtil::sharedUtility();
    const TWTextAttributes body = headers.bodyAttributesForJournal(journal);
    PlAttributedString text;
    if (defaults().boolForKey(TWDefaultsKeys::useHeaders))
        text.append(headers.headerForDate(date, journal, true, false));

    std::optional<PlAttributedString> subjectLine;
    if (defaults().boolForKey(TWAppDefaultsKeys::insertSubjectsInNewEntries) && !subject.isEmpty()) {
        const TWTextAttributes attributes = headers.subjectAttributesForJournal(journal);
        subjectLine =
            PlAttributedString(subject + QLatin1Char('\n'), attributes.character, attributes.paragraph);
    }
    std::optional<PlAttributedString> timeLine;
    if (defaults().boolForKey(TWAppDefaultsKeys::insertTimeInNewEntries)) {
        const TWTextAttributes attributes = headers.timeAttributesForJournal(journal);
        timeLine = PlAttributedString(TWExtensions::descriptionAsTimeForLocale(QDateTime::currentDateTime()) +
                                          QLatin1Char('\n'),
                                      attributes.character, attributes.paragraph);
    }
    // The setting matters only when both lines exist. With one of them missing this is false, and
    // the other is added in its usual place.
    const bool timeFirst =
        subjectLine && timeLine && defaults().boolForKey(TWDefaultsKeys::insertTimeBeforeSubject);
    if (subjectLine && !timeFirst)
        text.append(*subjectLine);
    if (timeLine)
        text.append(*timeLine);
    if (subjectLine && timeFirst)
        text.append(*subjectLine);
    // This newline carries the body's attributes, so the text goes on in the body style and not in
    // that of the subject or time line above it.
    text.append(QStringLiteral("\n"), body.character, body.paragraph);
    if (m_textToCopy)
        text.append(*m_textToCopy);
    return text;
}

// Builds the entry in memory, with note, text and background, and writes it once at the end.
// Leaving early therefore leaves the disk as it was, including an entry that was to be replaced,
// since setting it aside happens only in writeIntoPackage.
bool TWNewEntry::goAheadWithNewEntryForDate(const QDate& date, const QString& subject)
{
    const QString journal = journalPath();
    if (journal.isEmpty() || !date.isValid())
        return false;
    // Has to be set before the note is dealt with: carryOverNote puts the note into m_newEntry and
    // does nothing without it.
    m_newEntry = PFEntry::entryWithDate(date, journal, subject);
    const PlAttributedString text = firstSessionText(date, subject);

    // 1 carries a note over for each new entry, 2 only for an entry dated today, and 3 asks in a
    // modal window. The other values carry nothing.
    switch (defaults().integerForKey(TWDefaultsKeys::notesCarryOverContent)) {
    case 1:
        carryOverNote();
        break;
    case 2:
        if (date == QDate::currentDate())
            carryOverNote();
        break;
    case 3:
        runNewNoteWindow();
        break;
    default:
        break;
    }

    QVariant data = QVariant::fromValue(text);
    if (defaults().boolForKey(TWDefaultsKeys::encryptFiles)) {
        // Without a key nothing is written: the text stays in the sheet for another try (the
        // key alert has said why).
        TWCryptoUtil crypto;
        const std::optional<QVariantMap> encrypted = crypto.encryptedDataFromText(text);
        if (!encrypted) {
            PlLog::log(QStringLiteral("No new entry for %1: its text could not be encrypted")
                           .arg(date.toString(Qt::ISODate)));
            return false;
        }
        data = QVariant(*encrypted);
    }
    m_newEntry->setMainEntryData(data);

    // White holds unless the journal has a stored colour that unarchives to a valid QColor.
    // Missing data, data of another type and an invalid colour all end in white.
    QColor background(Qt::white);
    const QByteArray archived = defaults().dataForKey(TWDefaultsKeys::backgroundColor(journalTitle()));
    if (const std::optional<QVariant> value =
            archived.isEmpty() ? std::nullopt : PlArchive::unarchive(archived);
        value && value->metaType().id() == QMetaType::QColor && value->value<QColor>().isValid())
        background = value->value<QColor>();
    m_newEntry->setEntryBackgroundColor(background);

    const std::shared_ptr<PFEntry> entry = m_newEntry;
    if (!writeIntoPackage(entry->packagePath(), [&entry] { return entry->saveEntryData(); })) {
        runCouldNotSaveAlert(date);
        return false;
    }
    if (m_twJournal) {
        // The journal hears of the entry only after it is on disk.
        m_twJournal->setDateOfCurrentEntry(entry->entryDate());
        m_twJournal->didCreateNewEntry(entry);
    }
    return true;
}

// Runs the write against a package path that is either free or may be replaced. A package in the
// way is renamed first, so the write always starts from a free path, and it is deleted only after
// the write succeeds or renamed back after it fails. The result says whether the new entry stands.
bool TWNewEntry::writeIntoPackage(const QString& packagePath, const std::function<bool()>& write)
{
    QString aside;
    if (itemExists(packagePath)) {
        // A new entry never lands in another entry's package, not even one that appeared after
        // the day was found free.
        if (!m_replacing) {
            PlLog::log(
                QStringLiteral("Refused to write a new entry into the package at path:%1").arg(packagePath));
            return false;
        }
        aside = setAside(packagePath);
        if (aside.isEmpty())
            return false;
    }
    const bool written = write();
    // Nothing was set aside, so the result of the write is the whole answer.
    if (aside.isEmpty())
        return written;
    if (!written) {
        // The old package returns only to a free path. If the failed write left something there,
        // or the rename fails, the old one stays under its hidden name, and the log tells where to
        // find it.
        if (itemExists(packagePath) || !QDir().rename(aside, packagePath))
            PlLog::log(QStringLiteral("Could not put the entry back at path:%1; it is kept at path:%2")
                           .arg(packagePath, aside));
        return false;
    }
    // A leftover is only logged: the new entry is complete by now, and reporting failure would
    // make the caller undo changes that are already on disk.
    if (!removeItem(aside))
        PlLog::log(QStringLiteral("Failed to remove the replaced entry at path:%1").arg(aside));
    return true;
}

void TWNewEntry::runItemLockedAlert()
{
    PlAlert::panel(
        QStringLiteral("Item Locked"),
        QStringLiteral("The, journal, volume or month is locked. You will need to unlock it before you "
                       "can create an entry inside it."),
        QStringLiteral("OK"))
        .runModal();
}

void TWNewEntry::runCouldNotSaveAlert(const QDate& date) const
{
    PlAlert::panel(
        QStringLiteral("Could Not Save Entry"),
        QStringLiteral(
            "Penloft could not save the entry for %1, so nothing was changed. You might not have "
            "Write permission for the journal's folder, or a session of the entry could not be read. "
            "If problem persists, please contact TarnwickSoft for help.")
            .arg(fullDate(date)),
        QStringLiteral("OK"))
        .runModal();
}

// ---- Copies and moves

bool TWNewEntry::copyEntryToNewEntryWithDate(const QDate& date, const QString& subject)
{
    if (!m_entryToCopy)
        return false;
    QString target;
    entryAlreadyExistsForDate(date, &target);
    // Both paths are cleaned first, so that a doubled slash or a "." does not hide that they are
    // the same. True is returned because the caller should treat the request as done.
    if (QDir::cleanPath(target) == QDir::cleanPath(m_entryToCopy->packagePath())) {
        // Replacing an entry by a copy of itself would change nothing but its identifiers.
        closeNewEntryWindow();
        return true;
    }
    // A fresh object of its own: the entry to copy and its package are never touched.
    const std::shared_ptr<PFEntry> copy = PFEntry::entryWithContentsOfFile(m_entryToCopy->packagePath());
    if (!copy) {
        runCouldNotSaveAlert(date);
        return false;
    }
    return changeDateOfEntry(copy, date, subject, true);
}

// Gives the entry its new day, title and header, as a move or, with byCopying, as a copy. The work
// is done on the object in memory first and then written by changeEntryDateToDate inside
// writeIntoPackage. Failures after the first change in memory go through restore, so the object
// again holds what it held before.
bool TWNewEntry::changeDateOfEntry(const std::shared_ptr<PFEntry>& entry, const QDate& date,
                                   const QString& subject, bool byCopying)
{
    const QString journal = journalPath();
    if (!entry || !date.isValid() || journal.isEmpty())
        return false;
    const QString title = journalTitle();
    // Day, title and place are taken before anything changes: the header search needs the old day,
    // and the journal is told which day a moved entry has left.
    const QDate previousDay = entry->entryDate();
    const bool inJournal = isInsideFolder(entry->packagePath(), journal);
    const bool encrypt = defaults().boolForKey(TWDefaultsKeys::encryptFiles);
    entry->loadEntryData();

    // What changes in memory before the write comes back when the write fails: the entry on
    // display keeps its text and title.
    QList<QPair<int, QVariant>> replacedData;
    const QString oldTitle = entry->storedTitleOfSessionAtIndex(0);
    // Puts back each recorded session and the title. It runs forwards, so two records for one
    // session would end with the later one and not the original. That does not happen now: once
    // session 0 is replaced by its encrypted form, the encrypting loop passes it over.
    const auto restore = [&] {
        for (const auto& [index, data] : std::as_const(replacedData))
            entry->setData(data, index);
        entry->setTitle(oldTitle, 0, false);
    };
    // Session data should be changed through this helper only, because it records the old data
    // first; a direct setData would be missed by restore.
    const auto setSessionText = [&](int index, const QVariant& data) {
        replacedData.append({index, entry->sessions().at(index).value(QStringLiteral("data"))});
        entry->setData(data, index);
    };

    TWCryptoUtil crypto;
    // An entry from inside the journal with headers switched off needs no change to its text, so
    // it can move even when its text cannot be decrypted.
    if (!inJournal || defaults().boolForKey(TWDefaultsKeys::useHeaders)) {
        // Session 0 is read to put the new header and title in; one that cannot be read is never
        // written over.
        std::optional<PlAttributedString> text = readableText(entry->dataForMainEntry(), crypto);
        if (!text) {
            // Only missing data needs an alert here. For an encrypted session without its key the
            // crypto object has already spoken.
            if (!entry->dataForMainEntry().isValid())
                runCouldNotSaveAlert(date);
            return false;
        }
        // Only an entry from outside the journal gets the new subject written into its text. The
        // old title is needed for the search, so this has to come before setTitle below.
        bool changed = !inJournal && replaceTitleLine(*text, entry->titleOfSessionAtIndex(0), subject);
        // replaceHeader stands to the left of the || on purpose: with changed in front, a replaced
        // title line would skip the header.
        if (defaults().boolForKey(TWDefaultsKeys::useHeaders))
            changed = TWHeaderUtil::sharedUtility().replaceHeader(*text, previousDay, title, date, title) ||
                      changed;
        if (changed) {
            if (encrypt) {
                const std::optional<QVariantMap> encrypted = crypto.encryptedDataFromText(*text);
                // Nothing has been changed in memory yet, so there is nothing to restore.
                if (!encrypted)
                    return false;
                setSessionText(0, QVariant(*encrypted));
            } else {
                setSessionText(0, QVariant::fromValue(*text));
            }
        }
    }
    if (encrypt) {
        // With encryption on no session text is written in the clear, in a copy or a moved entry.
        for (int i = 0; i < entry->sessions().size(); ++i) {
            const QVariant data = entry->sessions().at(i).value(QStringLiteral("data"));
            // Sessions already encrypted, and those without data, are passed over.
            if (data.typeId() != qMetaTypeId<PlAttributedString>())
                continue;
            const std::optional<QVariantMap> encrypted =
                crypto.encryptedDataFromText(data.value<PlAttributedString>());
            if (!encrypted) {
                restore();
                return false;
            }
            setSessionText(i, QVariant(*encrypted));
        }
    }
    entry->setTitle(subject, 0, false);
    // A copy is an entry of its own: its new identifiers go into its package with everything
    // else, in the one write that makes it (never a second write that could fail on its own, and
    // never into the source's package).
    if (byCopying)
        entry->renewIDs(false);

    // Built the same way as in entryAlreadyExistsForDate, so the write goes to the very path that
    // createNewEntry checked.
    const QString target = journal + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(date);
    const bool moved =
        writeIntoPackage(target, [&] { return entry->changeEntryDateToDate(date, !byCopying, journal); });
    if (!moved) {
        restore();
        runCouldNotSaveAlert(date);
        return false;
    }
    if (m_twJournal) {
        m_twJournal->setDateOfCurrentEntry(entry->entryDate());
        // A move reports the day the entry left; a copy leaves its source in place and reports the
        // day the sheet was opened with.
        m_twJournal->didChangeDateOfSelectedEntry(entry, byCopying ? m_initialDate : previousDay, byCopying);
    }
    closeNewEntryWindow();
    return true;
}

// ---- Notes

void TWNewEntry::runNewNoteWindow()
{
    if (!m_newNoteWindow && !loadDescription())
        return; // the loader has logged "Failed to load NewEntry.nib"; no note is carried over
    // Centred over the sheet while that is visible, otherwise over the window's parent, and
    // without a parent on the primary screen.
    QWidget* over =
        m_window && m_window->isVisible() ? static_cast<QWidget*>(m_window) : m_newNoteWindow->parentWidget();
    const QRect area =
        over ? over->geometry()
             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                 : QRect());
    QRect frame = m_newNoteWindow->geometry();
    frame.moveCenter(area.center());
    m_newNoteWindow->setGeometry(frame);
    if (NoteWindowScript* script = s_noteWindowScript) {
        ++script->m_runs;
        // Each run uses up one tag from the front, and an empty list gives 0. With the tags 1 and
        // 0 the first run clicks the button tagged 1, the second the one tagged 0, and a third
        // again 0.
        const int tag = script->m_tags.isEmpty() ? 0 : script->m_tags.takeFirst();
        PlModal::runModalForWindow(m_newNoteWindow, [this, tag] {
            for (QPushButton* button : m_newNoteWindow->findChildren<QPushButton*>())
                if (button->property("tag").toInt() == tag)
                    return button->click();
        });
        return;
    }
    // Here the window is never shown and no note is carried over, as if it had been skipped.
    if (PlDefaultResponder::answersUnscripted(QStringLiteral("new-note window")))
        return;
    PlModal::runModalForWindow(m_newNoteWindow);
}

// Scripts stack: a new one takes over and remembers the one before. They have to go in the reverse
// order of their making, as local objects do, or the pointer would come to name a destroyed
// script.
TWNewEntry::NoteWindowScript::NoteWindowScript() : m_previous(s_noteWindowScript)
{
    s_noteWindowScript = this;
}

TWNewEntry::NoteWindowScript::~NoteWindowScript()
{
    s_noteWindowScript = m_previous;
}

void TWNewEntry::carryOverChoice(int tag)
{
    // The note is put into m_newEntry before the modal run ends, so it is there when
    // goAheadWithNewEntryForDate goes on to save.
    if (tag == 1)
        carryOverNote();
    PlModal::stopModal();
    if (m_newNoteWindow)
        m_newNoteWindow->hide();
}

void TWNewEntry::carryOverNote()
{
    if (!m_newEntry)
        return;
    // The newest note of the past year, today's first (an entry being replaced gives its own).
    const QString journal = journalPath();
    const QDate today = QDate::currentDate();
    // Offsets run from 0 to -364, which makes 365 days with today included. The search counts back
    // from today, whatever day the new entry is for.
    for (int offset = 0; offset > -365; --offset) {
        const QString path =
            journal + QLatin1Char('/') + PFEntry::localPathWithFileExtensionFromDate(today.addDays(offset));
        if (!itemExists(path))
            continue;
        const std::shared_ptr<PFEntry> previous = PFEntry::entryByReferencingFile(path);
        if (!previous || !previous->hasNote())
            continue;
        previous->loadNoteData();
        const QByteArray note = previous->noteData();
        // Only a null note is passed over; one that is empty but not null is taken and ends the
        // search.
        if (note.isNull())
            continue;
        m_newEntry->setNoteData(note);
        return;
    }
    PlAlert::panel(
        QStringLiteral("No Previous Note"),
        QStringLiteral("No entry with a note could be found in the journal \"%1\" within the past year.")
            .arg(journalTitle()),
        QStringLiteral("OK"))
        .runModal();
}

// ---- Closing

void TWNewEntry::cancelNewEntry()
{
    closeNewEntryWindow();
}

// Leads through QDialog::finished to windowDidClose. The result code is the same after success and
// after cancel, and the handler does not look at it.
void TWNewEntry::closeNewEntryWindow()
{
    if (!isSheetVisible())
        return;
    m_window->done(QDialog::Rejected);
}

void TWNewEntry::windowDidClose()
{
    // Session end and deletion must happen once, even if the dialog reports its end again before
    // the deferred deletion takes place.
    if (m_closed)
        return;
    m_closed = true;
    if (m_twJournal) {
        m_twJournal->endNewEntrySession();
        // An opener from now on (a Services request that waited for this sheet) makes a new one.
        if (m_twJournal->newEntry() == this)
            m_twJournal->setNewEntry(nullptr);
    }
    // The click that closed the sheet may still be on the stack.
    deleteLater();
}
