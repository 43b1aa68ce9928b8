/*
 * Runs the preferences window: loads it from a description, fills the controls from the user
 * defaults, and writes them back when it closes. window() loads once; connectOutlets finds and
 * wires the controls, then awakeFromNib fills them, builds the toolbar and places the window.
 * While it is open, slots mainly enable dependent controls and correct typed numbers; a few
 * settings are stored at once. The window's Close event reaches eventFilter, which runs
 * windowWillClose once: encryption, password marker, autosave, then the rest. The object then
 * deletes itself, and its destructor deletes the windows.
 */
#include "TWJournalPrefs.h"

#include "TWJournalPrefsControls.h"

#include "PFEntryConverter.h"
#include "PlAlert.h"
#include "PlAnimation.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlRectString.h"
#include "PlSystemDateFormats.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWKImageExtensions.h"
#include "TWKeychainUtil.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <limits>

// Posted by storeRemainingSettings with this object as sender, and only when the chosen list
// format differs from the stored one. The new value is already in the defaults when observers are
// called.
const QString TWJournalPrefs::entriesListDateFormatDidChangeNotification =
    QStringLiteral("TW Penloft Entries List Default Date Format Did Change Notification");

using namespace TWJournalPrefsControls;

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The identifier the toolbar is made with.
const QString kToolbarIdentifier = QStringLiteral("Penloft Preferences Toolbar");

// The numeric fields: the range each keeps while the user types, and what replaces anything else.
struct FieldRule
{
    const char* name;
    int lowest;
    int highest;
    const char* fallback;
};
// The names must match the object names in the window description, because both the wiring in
// connectActions and the check in controlTextDidChange look fields up by them. A name with no
// matching field is skipped when wiring. Each fallback has to lie inside its own range, or the
// correction would leave a value the rule itself rejects.
constexpr FieldRule kFieldRules[] = {
    {"recentsTextField", 1, 99, "10"},
    {"autosaveIntervalField", 1, 99, "5"},
    {"lockoutTimeField", 1, 120, "120"},
    {"archiveLimitField", 1, 999, "20"},
};

// The state a checkbox stores as a number: 1 on, 0 off.
int stateOf(const QAbstractButton* box)
{
    return isOn(box) ? 1 : 0;
}

// Selects the item at `index` when there is one; the description's choice stays otherwise.
void selectItemAtIndex(QComboBox* popup, qint64 index)
{
    if (popup && index >= 0 && index < popup->count())
        popup->setCurrentIndex(int(index));
}

// A missing key leaves the text the description gave the field, so a first launch shows the
// description's default rather than an empty box or a zero. The validity check is what tells a
// missing key from a stored empty value.
void setTextWhenPresent(QLineEdit* field, const QString& key)
{
    const QVariant value = defaults().objectForKey(key);
    if (field && value.isValid())
        field->setText(defaults().stringForKey(key));
}

} // namespace

TWJournalPrefs::TWJournalPrefs(QObject* parent) : QObject(parent) {}

// Runs by way of deleteLater after the window has closed, or directly if the owner deletes the
// object. The journal's back pointer is cleared only if it still points here, so that a
// preferences object registered since then is not dropped. The journal itself is not owned and is
// not deleted.
TWJournalPrefs::~TWJournalPrefs()
{
    defaults().synchronize();
    if (m_twJournal && m_twJournal->preferencesObject() == this)
        m_twJournal->setPreferencesObject(nullptr);
    m_twJournal = nullptr;
    // The sheets and the accessory are windows of their own, not children of the window.
    delete m_passwordWindow.data();
    delete m_keyEntryWindow.data();
    delete m_backupAccessory.data();
    delete m_window.data();
}

TWJournal* TWJournalPrefs::twJournal() const
{
    return m_twJournal;
}

// Keeps a plain reference without taking ownership. Set it before the window is first loaded:
// awakeFromNib asks the journal whether an accessory is running, and the folder display falls back
// to the journal's path when no save directory is stored.
void TWJournalPrefs::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

// Replaces the two calls storeAutosaveSettings makes on the journal. A function that is set takes
// precedence, so the journal's own timer is left alone; an empty one falls through to the journal,
// if there is one.
void TWJournalPrefs::setAutosaveTimerCallsForTesting(std::function<void()> start,
                                                     std::function<void()> cancel)
{
    m_startAutosaveTimer = std::move(start);
    m_cancelAutosaving = std::move(cancel);
}

// ---------------------------------------------------------------------------------------------
// Loading

QWidget* TWJournalPrefs::window()
{
    // The load is tried once. Later calls return the same window, or null straight away after a
    // failure, so a broken description is not parsed again each time the user asks for the window.
    if (m_window || m_loadFailed)
        return m_window;
    PlWindowDescriptionLoader::Owner owner;
    // awakeFromNib depends on m_window and m_tabView, which connectOutlets sets, so the outlets
    // have to be connected first. With either one missing it returns without filling anything.
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    owner.awakeFromNib = [this] { awakeFromNib(); };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    // A description without a tab view, or with no panes in it, counts as a failed load, since the
    // toolbar, the sizing and the window title are all built from the panes. The half-made window
    // is deleted here because nobody else holds it yet.
    if (!root || !m_tabView || m_tabView->count() == 0) {
        delete root;
        m_window = nullptr;
        m_loadFailed = true;
        return nullptr;
    }
    return m_window;
}

void TWJournalPrefs::showWindow()
{
    QWidget* shown = window();
    if (!shown)
        return;
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void TWJournalPrefs::connectOutlets(QWidget* root)
{
    using Loader = PlWindowDescriptionLoader;
    const auto box = [root](const char* name) {
        return Loader::outlet<QCheckBox>(root, QLatin1String(name));
    };
    const auto field = [root](const char* name) {
        return Loader::outlet<QLineEdit>(root, QLatin1String(name));
    };
    const auto popup = [root](const char* name) {
        return Loader::outlet<QComboBox>(root, QLatin1String(name));
    };
    // A radio group is reached through its containing widget; cellWithTag and selectedTag search
    // that container for its radio buttons, so the buttons need no outlets of their own.
    const auto matrix = [root](const char* name) {
        return Loader::outlet<QWidget>(root, QLatin1String(name));
    };

    // Set before anything else, as the wiring further down looks up buttons and fields through
    // m_window rather than through the root argument.
    m_window = root;
    m_tabView = Loader::outlet<QStackedWidget>(root, QStringLiteral("tabView"));
    m_autoUpdateCheckbox = box("autoUpdateCheckbox");
    m_recentsTextField = field("recentsTextField");
    m_useTitlePageCheckbox = box("useTitlePageCheckbox");
    m_showLastEntryCheckbox = box("showLastEntryCheckbox");
    m_useHeaderCheckbox = box("useHeaderCheckbox");
    m_insertSubjectsCheckbox = box("insertSubjectsCheckbox");
    m_insertSubjectsInSessionsCheckbox = box("insertSubjectsInSessionsCheckbox");
    m_noteDrawerEdgeRadio = matrix("noteDrawerEdgeRadio");
    m_currentTimeInsertCheckbox = box("currentTimeInsertCheckbox");
    m_currentTimeInsertInSessionsCheckbox = box("currentTimeInsertInSessionsCheckbox");
    m_multipleSelectionRadio = matrix("multipleSelectionRadio");
    m_coloredHyperlinksCheckbox = box("coloredHyperlinksCheckbox");
    m_resolutionRadio = matrix("resolutionRadio");
    m_carryOverNotePopup = popup("carryOverNotePopup");
    m_autosaveCheckbox = box("autosaveCheckbox");
    m_autosaveIntervalField = field("autosaveIntervalField");
    m_autosavePopup = popup("autosavePopup");
    m_autosaveRadio = matrix("autosaveRadio");
    m_timeBeforeSubjectCheckbox = box("timeBeforeSubjectCheckbox");
    m_defaultDatePopup = popup("defaultDatePopup");
    m_entriesListFormatPopup = popup("entriesListFormatPopup");
    m_dateFormatPopup = popup("dateFormatPopup");
    m_dateLongFormatField = field("dateLongFormatField");
    m_timeFormatField = field("timeFormatField");
    m_galleryAlignmentRadio = matrix("galleryAlignmentRadio");
    m_galleryMouseoverRadio = matrix("galleryMouseoverRadio");
    m_galleryZoomCheckbox = box("galleryZoomCheckbox");
    m_helpLabelCheckbox = box("helpLabelCheckbox");
    m_fileDirectoryDisplay = field("fileDirectoryDisplay");
    m_backupDirectoryDisplay = field("backupDirectoryDisplay");
    m_createBackupCheckbox = box("createBackupCheckbox");
    m_autoAskRadio = matrix("autoAskRadio");
    m_syncOnQuitCheckbox = box("syncOnQuitCheckbox");
    m_syncOnQuitRadio = matrix("syncOnQuitRadio");
    m_syncOnSaveCheckbox = box("syncOnSaveCheckbox");
    m_encryptCheckbox = box("encryptCheckbox");
    m_lockPassDisplay = field("lockPassDisplay");
    m_mainPassDisplay = field("mainPassDisplay");
    m_requirePassCheckbox = box("requirePassCheckbox");
    m_lockoutCheckbox = box("lockoutCheckbox");
    m_lockoutTimeField = field("lockoutTimeField");
    m_autosaveOnLockoutCheckbox = box("autosaveOnLockoutCheckbox");
    m_archiveRadio = matrix("archiveRadio");
    m_archiveLimitField = field("archiveLimitField");
    m_autoTagCheckbox = box("autoTagCheckbox");
    m_imageTagRadio = matrix("imageTagRadio");
    m_devicesAllowIncomingCheckbox = box("devicesAllowIncomingCheckbox");
    m_devicesMergeJournalsCheckbox = box("devicesMergeJournalsCheckbox");
    m_devicesTwoWaySyncCheckbox = box("devicesTwoWaySyncCheckbox");
    m_devicesEntriesRangePopup = popup("devicesEntriesRangePopup");
    m_devicesProtectionPopup = popup("devicesProtectionPopup");
    connectPaneOutlets(root);
    // Without a tab view there is nothing to wire or size; window() sees the null pointer
    // afterwards and gives the load up.
    if (!m_tabView)
        return;
    // This filter is how the closing is noticed: the Close event seen by eventFilter is what
    // stores the settings. Without it the window would close and most changes would be lost.
    m_window->installEventFilter(this);
    // The desktop's usual key for closing a window (there is no menu item in this window).
    auto* close = new QShortcut(QKeySequence::Close, m_window);
    connect(close, &QShortcut::activated, m_window, &QWidget::close);
    connectActions();
    // The description's height fits its selected pane, the eighth; its width the widest pane.
    fitWindowToPane(m_tabView->currentIndex());
}

// The choice of signal matters here. toggled also fires when the code sets a box, so dependent
// controls follow while the window is filled; clicked, activated and textEdited come only from the
// user, so filling a control does not set off the actions meant for a person's choice.
void TWJournalPrefs::connectActions()
{
    const auto onToggle = [this](QCheckBox* box, void (TWJournalPrefs::*action)()) {
        if (box)
            connect(box, &QCheckBox::toggled, this, action);
    };
    onToggle(m_createBackupCheckbox, &TWJournalPrefs::backupCheckboxChanged);
    onToggle(m_syncOnQuitCheckbox, &TWJournalPrefs::syncOnSaveCheckboxChanged);
    onToggle(m_lockoutCheckbox, &TWJournalPrefs::lockoutCheckboxChanged);
    onToggle(m_autosaveCheckbox, &TWJournalPrefs::autosaveCheckboxChanged);
    onToggle(m_timeBeforeSubjectCheckbox, &TWJournalPrefs::timeBeforeSubjectAction);
    onToggle(m_requirePassCheckbox, &TWJournalPrefs::setRequireMainPassword);
    // A click, not a change made by the code (opening, a cancelled key sheet).
    if (m_encryptCheckbox)
        connect(m_encryptCheckbox, &QCheckBox::clicked, this, &TWJournalPrefs::encryptCheckboxStateChanged);
    if (m_dateFormatPopup)
        connect(m_dateFormatPopup, &QComboBox::activated, this,
                [this](int index) { updateFormatFieldsWithFormatChoice(index); });

    // The button's tag is read at the moment of the click and handed to the action. Two password
    // buttons share changePassword and two help buttons share showSecurityHelp, and the tag is how
    // those methods tell their callers apart. A button missing from the description is skipped.
    const auto onClick = [this](const char* name, const std::function<void(int tag)>& action) {
        auto* button = PlWindowDescriptionLoader::outlet<QPushButton>(m_window, QLatin1String(name));
        if (button)
            connect(button, &QPushButton::clicked, this, [button, action] { action(tagOf(button)); });
    };
    onClick("changeMainPasswordButton", [this](int tag) { changePassword(tag); });
    onClick("changeLockingPasswordButton", [this](int tag) { changePassword(tag); });
    onClick("encryptionKeyHelpButton", [this](int tag) { showSecurityHelp(tag); });
    onClick("keychainHelpButton", [this](int tag) { showSecurityHelp(tag); });
    onClick("changeFileDirectoryButton", [this](int) { changeFileDirectory(); });
    onClick("changeBackupDirectoryButton", [this](int) { changeBackupDirectory(); });

    for (const FieldRule& rule : kFieldRules) {
        if (auto* field = m_window->findChild<QLineEdit*>(QLatin1String(rule.name)))
            connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    }
    // The two format fields are watched for losing the focus, so that eventFilter can bring the
    // user back to one left empty.
    for (QLineEdit* field : {m_dateLongFormatField.data(), m_timeFormatField.data()}) {
        if (field)
            field->installEventFilter(this);
    }
    // Numeric fields end up with two connections. Qt calls slots in the order they were connected,
    // so the range check runs first and the hiding of the mismatch text second.
    for (QLineEdit* field : m_window->findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidBeginEditing(field); });
    connectPaneActions();
}

void TWJournalPrefs::awakeFromNib()
{
    // A further description ("PassChange", "TWKeyEntry", "BackupAccessory") is being loaded into
    // this owner: the controls must not be reset.
    if (m_twJournal && m_twJournal->isRunningAccessory())
        return;
    if (!m_window || !m_tabView)
        return;
    fillControlsFromDefaults();
    // The description's own title becomes a prefix for the pane names. A window titled "Settings"
    // gives "Settings - ", and with a pane titled "General" the title reads "Settings - General".
    // It has to be taken before mapTabsToToolbar, which overwrites the window title.
    if (!m_window->windowTitle().isEmpty())
        m_baseWindowName = QStringLiteral("%1 - ").arg(m_window->windowTitle());
    mapTabsToToolbar();
    placeWindow();
}

// Each control read here has a counterpart in one of the store methods, and the two must agree on
// keys, tags and inversions. Keys that suppress or hide something are shown inverted: the box is
// on when the key is false. Change one side only and a setting would flip each time the window is
// opened and closed.
void TWJournalPrefs::fillControlsFromDefaults()
{
    PlUserDefaults& settings = defaults();
    namespace App = TWAppDefaultsKeys;
    namespace Store = TWDefaultsKeys;

    // An index outside the panes, such as one stored when there were more of them, leaves the
    // description's pane showing. This comes before mapTabsToToolbar, which reads the current pane
    // to check its button and set the title.
    const qint64 pane = settings.integerForKey(App::tabViewLastSelectedItem);
    if (pane >= 0 && pane < m_tabView->count())
        selectPane(int(pane));
    setChecked(m_autoUpdateCheckbox, !settings.boolForKey(App::suppressAutomaticUpdateChecking));
    // Kept beyond the display: storeMainPasswordMarker writes its marker into this folder, and the
    // entry converter uses it when there is no journal. The journal's path steps in when nothing
    // is stored.
    m_fileDirectory = PlPath::expandTilde(settings.stringForKey(Store::saveDirectory));
    if (m_fileDirectory.isEmpty() && m_twJournal)
        m_fileDirectory = m_twJournal->pathStart();
    showFolder(m_fileDirectoryDisplay, m_fileDirectory);
    if (const QString backup = settings.stringForKey(Store::backupDirectory); !backup.isEmpty()) {
        m_backupDirectory = PlPath::expandTilde(backup);
        showFolder(m_backupDirectoryDisplay, m_backupDirectory);
    }
    // Without a stored dictionary the box and the radio group keep the description's state.
    // Reading an absent one would give false and 0 and force both.
    if (settings.objectForKey(App::backupSettings).isValid()) {
        const QVariantMap backup = settings.dictionaryForKey(App::backupSettings);
        const bool onQuit = backup.value(App::backupOnQuit).toBool();
        setChecked(m_createBackupCheckbox, onQuit);
        selectCellWithTag(m_autoAskRadio, backup.value(App::backupAutoOrAsk).toInt());
        setEnabled(m_autoAskRadio, onQuit);
    }
    setChecked(m_syncOnQuitCheckbox, settings.boolForKey(App::syncOnQuit));
    selectCellWithTag(m_syncOnQuitRadio, int(settings.integerForKey(App::syncOnQuitAutoOrAsk)));
    // Set explicitly even though the box has a slot for it: toggled fires only when the state
    // changes, so a box that already had the stored state would leave the radio group as the
    // description made it.
    setEnabled(m_syncOnQuitRadio, settings.boolForKey(App::syncOnQuit));
    setChecked(m_syncOnSaveCheckbox, settings.boolForKey(App::syncWhenSaving));
    setChecked(m_coloredHyperlinksCheckbox, settings.integerForKey(Store::hyperlinksColourCoded) != 0);
    selectCellWithTag(m_galleryAlignmentRadio, settings.boolForKey(App::galleryVertical) ? 1 : 0);
    selectCellWithTag(m_galleryMouseoverRadio, settings.boolForKey(App::gallerySuppressMouseover) ? 1 : 0);
    setChecked(m_galleryZoomCheckbox, settings.boolForKey(App::galleryHQZoom));
    setChecked(m_helpLabelCheckbox, !settings.boolForKey(App::galleryHideHelpLabel));
    setChecked(m_lockoutCheckbox, settings.boolForKey(Store::lockoutActive));
    if (isOn(m_lockoutCheckbox))
        setEnabled(m_autosaveOnLockoutCheckbox, true);
    setChecked(m_autosaveOnLockoutCheckbox, settings.boolForKey(Store::lockoutAutosave));
    setTextWhenPresent(m_lockoutTimeField, Store::lockoutInterval);
    // ("Blog Settings" and the account controls are the blog pane's own.)
    setTextWhenPresent(m_archiveLimitField, App::blogArchiveLimit);
    // The tag is the reverse of what the flag suggests: 0 stands for archiving everything, 1 for
    // the limit. storeRemainingSettings tests for tag 0 to match, and the image tag group below
    // works the same way.
    selectCellWithTag(m_archiveRadio, settings.boolForKey(App::blogArchiveAll) ? 0 : 1);
    setChecked(m_autoTagCheckbox, settings.boolForKey(App::blogAutotagPosts));
    selectCellWithTag(m_imageTagRadio, settings.boolForKey(App::blogAutotagImagePlaceholders) ? 0 : 1);
    setChecked(m_useTitlePageCheckbox, !settings.boolForKey(Store::suppressTitlePage));
    setChecked(m_showLastEntryCheckbox, settings.boolForKey(App::showLastEntryAtLaunch));
    setChecked(m_useHeaderCheckbox, settings.boolForKey(Store::useHeaders));
    // Two flags share one popup: item 2 is incremented dates, 1 is yesterday's date, 0 neither. If
    // both flags are stored, incremented dates win. Closing writes at most one of them as true, so
    // the pair is back in step afterwards.
    if (settings.boolForKey(App::newEntriesUseIncrementedDates))
        selectItemAtIndex(m_defaultDatePopup, 2);
    else
        selectItemAtIndex(m_defaultDatePopup, settings.boolForKey(App::newEntriesUseYesterdaysDate) ? 1 : 0);
    selectCellWithTag(m_multipleSelectionRadio,
                      settings.boolForKey(App::multipleSelectionIncludeSessions) ? 1 : 0);
    setChecked(m_currentTimeInsertCheckbox, settings.boolForKey(App::insertTimeInNewEntries));
    setChecked(m_currentTimeInsertInSessionsCheckbox, settings.boolForKey(App::insertTimeInNewSessions));
    setChecked(m_insertSubjectsCheckbox, settings.boolForKey(App::insertSubjectsInNewEntries));
    setChecked(m_insertSubjectsInSessionsCheckbox, settings.boolForKey(App::insertSubjectsInNewSessions));
    const bool autosave = settings.boolForKey(Store::autosaveEntries);
    setChecked(m_autosaveCheckbox, autosave);
    setEnabled(m_autosaveRadio, autosave);
    setEnabled(m_autosaveIntervalField, autosave);
    selectCellWithTag(m_autosaveRadio, settings.boolForKey(Store::autosaveEntriesConstant) ? 1 : 0);
    setTextWhenPresent(m_autosaveIntervalField, Store::autosaveEntriesInterval);
    // The unit is found by its text, not its position, so the popup's items can be reordered but
    // must keep the exact words "seconds" and "minutes". findText gives -1 for a missing word,
    // which selectItemAtIndex ignores.
    if (m_autosavePopup) {
        const int unit = m_autosavePopup->findText(settings.boolForKey(App::autosaveIntervalSeconds)
                                                       ? QStringLiteral("seconds")
                                                       : QStringLiteral("minutes"));
        selectItemAtIndex(m_autosavePopup, unit);
    }
    if (settings.boolForKey(App::displayImagesAtPixelRes))
        selectCellWithTag(m_resolutionRadio, 1);
    setChecked(m_encryptCheckbox, settings.boolForKey(Store::encryptFiles));
    selectCellWithTag(m_noteDrawerEdgeRadio, int(settings.integerForKey(Store::notesDrawerOpenOnEdge)));
    selectItemAtIndex(m_carryOverNotePopup, settings.integerForKey(Store::notesCarryOverContent));
    if (settings.objectForKey(App::entriesHistory).isValid() && m_recentsTextField)
        m_recentsTextField->setText(
            settings.dictionaryForKey(App::entriesHistory).value(App::numberOfHistoryItems).toString());
    // Only the flag that a password exists is looked at here. The field gets a filler text in
    // place of the password, and the controls that make sense only with a password are enabled.
    if (settings.boolForKey(Store::hasMainPassword)) {
        if (m_mainPassDisplay)
            m_mainPassDisplay->setText(passwordFiller());
        setEnabled(m_requirePassCheckbox, true);
        setEnabled(m_lockoutCheckbox, true);
        setEnabled(m_lockoutTimeField, true);
        setChecked(m_requirePassCheckbox, settings.integerForKey(App::passCheckBoxState) != 0);
    }
    if (settings.boolForKey(Store::lockingPasswordSet) && m_lockPassDisplay)
        m_lockPassDisplay->setText(passwordFiller());
    setChecked(m_timeBeforeSubjectCheckbox, settings.boolForKey(Store::insertTimeBeforeSubject));
    selectItemAtIndex(m_entriesListFormatPopup, settings.integerForKey(Store::entriesListDateFormat));
    const int formats = settings.boolForKey(Store::useCustomTimeDateFormats) ? 1 : 0;
    // Choosing an item from code does not emit activated, so the format fields have to be updated
    // by the direct call that follows.
    selectItemAtIndex(m_dateFormatPopup, formats);
    updateFormatFieldsWithFormatChoice(formats);
    setChecked(m_devicesAllowIncomingCheckbox, settings.boolForKey(App::devicesAllowIncoming));
    setChecked(m_devicesMergeJournalsCheckbox, settings.boolForKey(App::devicesMergeMatchingJournals));
    setChecked(m_devicesTwoWaySyncCheckbox, settings.boolForKey(App::devicesTwoWaySync));
    selectItemAtIndex(m_devicesEntriesRangePopup, settings.integerForKey(App::devicesEntriesRange));
    selectItemAtIndex(m_devicesProtectionPopup, settings.integerForKey(App::devicesProtectionLevel));
    fillPanesFromDefaults();
}

void TWJournalPrefs::showFolder(QLineEdit* display, const QString& path)
{
    if (display)
        display->setText(path);
}

void TWJournalPrefs::placeWindow()
{
    // The stored point is the top left corner of the window including its frame, as
    // storeRemainingSettings saves it, and move() takes the same corner. Mixing it with the inner
    // geometry would shift the window by its title bar at each opening. Text that holds no point
    // gives no origin and leads to the centred place.
    const std::optional<QPoint> origin =
        PlRectString::toPoint(defaults().stringForKey(TWAppDefaultsKeys::preferencesFrameOrigin));
    if (origin && QGuiApplication::screenAt(*origin)) {
        m_window->move(*origin);
        return;
    }
    // No stored place, or one that lies on no screen now: the middle of the main screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
}

// ---------------------------------------------------------------------------------------------
// Panes and toolbar

void TWJournalPrefs::mapTabsToToolbar()
{
    auto* mainWindow = qobject_cast<QMainWindow*>(m_window.data());
    auto* toolbar = new QToolBar(m_window);
    toolbar->setObjectName(kToolbarIdentifier);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // Qt's button for the panes that do not fit shows only an arrow.
    if (auto* more = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(tr("More toolbar items"));
    // Stored before the items are made, because toolbarItemForItemIdentifier uses it as their
    // parent; otherwise they would belong to this object instead of the toolbar.
    m_toolbar = toolbar;
    // The table of identifiers and titles must be complete before the items are made:
    // toolbarItemForItemIdentifier refuses an identifier that is not in it. A pane's object name
    // is its identifier, so two panes with one name would share a single entry.
    for (int i = 0; i < m_tabView->count(); ++i) {
        const QWidget* pane = m_tabView->widget(i);
        m_itemsList.insert(pane->objectName(), pane->windowTitle());
    }
    auto* group = new QActionGroup(toolbar);
    group->setExclusive(true);
    for (const QString& identifier : toolbarDefaultItemIdentifiers()) {
        if (QAction* item = toolbarItemForItemIdentifier(identifier)) {
            group->addAction(item);
            toolbar->addAction(item);
        }
    }
    if (mainWindow) {
        // As a window that gets a toolbar does, it grows by the toolbar: the panes keep their room.
        const int without = chromeHeight();
        mainWindow->addToolBar(Qt::TopToolBarArea, toolbar);
        // The growth is the difference in chrome before and after the toolbar. With a height of
        // 500, 20 around the panes before and 84 after, the new height is 500 + 84 - 20 = 564, and
        // the panes keep their 480.
        m_window->resize(std::max(m_window->width(), m_window->sizeHint().width()),
                         m_window->height() + chromeHeight() - without);
    }

    const int current = m_tabView->currentIndex() >= 0 ? m_tabView->currentIndex() : 0;
    const QWidget* pane = m_tabView->widget(current);
    m_window->setWindowTitle(m_baseWindowName + pane->windowTitle());
    // Checking an item from code emits toggled but not triggered, so marking the current pane's
    // button does not run changePanes.
    for (QAction* item : toolbar->actions()) {
        if (item->data().toInt() == current)
            item->setChecked(true);
    }
}

// Makes the button for one pane. Its data holds the pane's index, which changePanes and
// mapTabsToToolbar read back, and its object name is the identifier. Returns null for an
// identifier not in m_itemsList, so that table has to be filled first.
QAction* TWJournalPrefs::toolbarItemForItemIdentifier(const QString& identifier)
{
    if (!m_itemsList.contains(identifier) || !m_tabView)
        return nullptr;
    auto* item =
        new QAction(m_itemsList.value(identifier), m_toolbar ? static_cast<QObject*>(m_toolbar) : this);
    item->setObjectName(identifier);
    item->setCheckable(true);
    int index = -1;
    for (int i = 0; i < m_tabView->count(); ++i) {
        if (m_tabView->widget(i)->objectName() == identifier)
            index = i;
    }
    item->setData(index);
    // The picture is looked up under the pane's identifier. If there is none, the button shows its
    // text alone.
    const QImage image = TWKImageExtensions::imageNamed(identifier);
    if (!image.isNull())
        item->setIcon(QIcon(QPixmap::fromImage(image)));
    connect(item, &QAction::triggered, this, [this, item] { changePanes(item); });
    return item;
}

// Walks the tab view rather than m_itemsList so that the buttons stand in the order of the panes,
// whatever order the table keeps its keys in. Without a tab view the list is empty.
QStringList TWJournalPrefs::toolbarDefaultItemIdentifiers() const
{
    QStringList identifiers;
    for (int i = 0; m_tabView && i < m_tabView->count(); ++i)
        identifiers.append(m_tabView->widget(i)->objectName());
    return identifiers;
}

// Empty until mapTabsToToolbar has filled the table.
QStringList TWJournalPrefs::toolbarAllowedItemIdentifiers() const
{
    return m_itemsList.keys();
}

QStringList TWJournalPrefs::toolbarSelectableItemIdentifiers() const
{
    return m_itemsList.keys();
}

// Called when the user clicks a toolbar button. The pane's index is stored at once, so the choice
// is in the defaults before the window closes; closing writes the current index again.
void TWJournalPrefs::changePanes(QAction* item)
{
    if (!item || !m_tabView)
        return;
    const int index = item->data().toInt();
    selectPane(index);
    item->setChecked(true);
    m_window->setWindowTitle(m_baseWindowName + item->text());
    defaults().setInteger(index, TWAppDefaultsKeys::tabViewLastSelectedItem);
}

// An index out of range or the pane already showing does nothing, which also spares the hiding and
// resizing. The resize is prepared before the switch, because tabViewWillSelectTabViewItem
// measures the old pane by the tab view's current index.
void TWJournalPrefs::selectPane(int index)
{
    if (!m_tabView || index < 0 || index >= m_tabView->count() || index == m_tabView->currentIndex())
        return;
    tabViewWillSelectTabViewItem(index);
    m_tabView->setCurrentIndex(index);
}

// Gives the height the pane's controls need without its margins, or 0 when there is no pane at
// that index. Only differences between two panes are used, so the part common to both drops out.
int TWJournalPrefs::paneContentHeight(int index) const
{
    const QWidget* pane = m_tabView ? m_tabView->widget(index) : nullptr;
    if (!pane)
        return 0;
    // Qt lays the controls out: the union of their frames at the pane's preferred size is what
    // the layout asks for, less its margins.
    if (const QLayout* layout = pane->layout()) {
        const QMargins margins = layout->contentsMargins();
        return layout->sizeHint().height() - margins.top() - margins.bottom();
    }
    return pane->childrenRect().height();
}

// Has to run before the window is given a smaller height. A page with the Ignored policy counts as
// zero in the stacked layout, so just the chosen page sets the minimum; otherwise Qt would stop
// the window from shrinking below the tallest one.
void TWJournalPrefs::letOnlyPaneAskForRoom(int index)
{
    // The others would hold the window at the tallest pane's height.
    for (int i = 0; i < m_tabView->count(); ++i) {
        const QSizePolicy::Policy policy = i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        m_tabView->widget(i)->setSizePolicy(policy, policy);
    }
    // Hidden pages tell no layout of the change: the tab view and every layout up to the window's
    // are told here, and the window's smallest size follows at once.
    for (QWidget* holder = m_tabView; holder && holder != m_window; holder = holder->parentWidget()) {
        holder->updateGeometry();
        if (holder->layout())
            holder->layout()->invalidate();
    }
    m_window->layout()->invalidate();
    m_window->layout()->activate();
}

int TWJournalPrefs::chromeHeight() const
{
    // What the window takes around the panes (toolbar, margins). Qt's layouts may count it a
    // little larger for the smallest size than for the preferred one; the larger keeps a pane
    // change from being held back by the window's smallest size.
    const int preferred = m_window->sizeHint().height() - m_tabView->sizeHint().height();
    const int smallest = m_window->minimumSizeHint().height() - m_tabView->minimumSizeHint().height();
    // For example, a preferred height of 500 with 410 for the tab view leaves 90, and a smallest
    // height of 480 with 384 leaves 96; the result is 96.
    return std::max(preferred, smallest);
}

// Sets the first size, before any pane change. The width comes from the widest pane, so later
// changes need to alter only the height: panes of 600, 640 and 580 with 20 around them give 660
// whichever one shows.
void TWJournalPrefs::fitWindowToPane(int index)
{
    letOnlyPaneAskForRoom(index);
    int width = 0;
    for (int i = 0; i < m_tabView->count(); ++i)
        width = std::max(width, m_tabView->widget(i)->sizeHint().width());
    const int chromeWidth = m_window->sizeHint().width() - m_tabView->sizeHint().width();
    m_window->resize(width + chromeWidth, chromeHeight() + m_tabView->widget(index)->sizeHint().height());
}

// Resizes the window for the pane about to be shown and must be called while the old one is still
// current. The tab view is hidden meanwhile and shown again by the closing callback, so the
// controls are not seen being squeezed or stretched.
void TWJournalPrefs::tabViewWillSelectTabViewItem(int index)
{
    if (!m_tabView || !m_window)
        return;
    // The window's height fits the eighth pane until the first change, whichever pane shows.
    const int oldIndex = m_isInitialized ? m_tabView->currentIndex() : kEighthPane;
    m_isInitialized = true;
    // With 420 for the old pane and 300 for the new one, dH is -120 and a window 500 high ends at
    // 380. The animation goes from the start height to that target, so at a progress of 0.5 the
    // window is 440 high.
    const int dH = paneContentHeight(index) - paneContentHeight(oldIndex);
    // The window keeps its width and its top edge; it grows or shrinks downwards.
    QRect frame = m_window->geometry();
    frame.setHeight(frame.height() + dH);
    letOnlyPaneAskForRoom(index);
    m_tabView->hide();
    QPointer<QStackedWidget> tabView = m_tabView;
    PlAnimation::run(
        m_window,
        [window = m_window, start = m_window->geometry(), frame](qreal progress) {
            // The window can be deleted while the animation still runs, so each step checks the
            // guarded pointer first; the closing callback does the same for the tab view.
            if (!window)
                return;
            QRect step = frame;
            step.setHeight(start.height() + qRound((frame.height() - start.height()) * progress));
            window->setGeometry(step);
        },
        [tabView] {
            if (tabView)
                tabView->show();
        });
}

// ---------------------------------------------------------------------------------------------
// Radio groups and tags

QAbstractButton* TWJournalPrefs::cellWithTag(QWidget* matrix, int tag)
{
    if (!matrix)
        return nullptr;
    for (QRadioButton* cell : matrix->findChildren<QRadioButton*>()) {
        if (tagOf(cell) == tag)
            return cell;
    }
    return nullptr;
}

// Gives -1 when there is no group or no button is checked. If such a -1 is stored as a number, the
// next filling normally finds no cell with that tag and keeps the description's choice.
int TWJournalPrefs::selectedTag(QWidget* matrix)
{
    if (!matrix)
        return -1;
    for (QRadioButton* cell : matrix->findChildren<QRadioButton*>()) {
        if (cell->isChecked())
            return tagOf(cell);
    }
    return -1;
}

void TWJournalPrefs::selectCellWithTag(QWidget* matrix, int tag)
{
    if (QAbstractButton* cell = cellWithTag(matrix, tag))
        cell->setChecked(true);
}

// A button without a "tag" property reads as 0, the same as one tagged 0. In a radio group this
// means that at most one button can go untagged, or cellWithTag would return the first it meets.
int TWJournalPrefs::tagOf(const QObject* sender)
{
    return sender ? sender->property("tag").toInt() : 0;
}

// ---------------------------------------------------------------------------------------------
// Actions of the panes

void TWJournalPrefs::backupCheckboxChanged()
{
    setEnabled(m_autoAskRadio, isOn(m_createBackupCheckbox));
}

void TWJournalPrefs::syncOnSaveCheckboxChanged()
{
    setEnabled(m_syncOnQuitRadio, isOn(m_syncOnQuitCheckbox));
}

void TWJournalPrefs::lockoutCheckboxChanged()
{
    setEnabled(m_lockoutTimeField, isOn(m_lockoutCheckbox));
    setEnabled(m_autosaveOnLockoutCheckbox, isOn(m_lockoutCheckbox));
}

void TWJournalPrefs::autosaveCheckboxChanged()
{
    setEnabled(m_autosaveIntervalField, isOn(m_autosaveCheckbox));
    setEnabled(m_autosaveRadio, isOn(m_autosaveCheckbox));
}

// Unlike most boxes, this one is stored as soon as it changes. It also runs when filling the
// window changes the box, and then just writes back the value that was read.
void TWJournalPrefs::timeBeforeSubjectAction()
{
    defaults().setBool(isOn(m_timeBeforeSubjectCheckbox), TWDefaultsKeys::insertTimeBeforeSubject);
}

// Choice 1 is the custom format and the only one in which the fields can be edited. Any other
// choice shows the system formats read-only. If custom is chosen before any format has been
// stored, the system formats stay in the fields as a starting point to edit.
void TWJournalPrefs::updateFormatFieldsWithFormatChoice(int choice)
{
    PlUserDefaults& settings = defaults();
    QString date = settings.stringForKey(PlSystemDateFormats::dateFormatKey);
    QString time = settings.stringForKey(PlSystemDateFormats::timeFormatKey);
    if (choice == 1 && settings.objectForKey(TWDefaultsKeys::customDateFormat).isValid()) {
        date = settings.stringForKey(TWDefaultsKeys::customDateFormat);
        time = settings.stringForKey(TWDefaultsKeys::customTimeFormat);
    }
    for (QLineEdit* field : {m_dateLongFormatField.data(), m_timeFormatField.data()}) {
        if (!field)
            continue;
        field->setText(field == m_dateLongFormatField ? date : time);
        field->setEnabled(choice == 1);
        field->setReadOnly(choice != 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Field rules

int TWJournalPrefs::leadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        // Checked after each digit, so the 64-bit value stays far from its own limit however long
        // the text is. "99999999999" returns the largest int, and "-2147483648" leaves here too,
        // with the smallest int, which is its exact value.
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return int(negative ? -value : value);
}

// Runs after each keystroke. The key field only switches its save button, which needs at least
// four characters; the numeric fields are corrected on the spot. In recentsTextField, "0", "100"
// or an emptied field becomes "10", while "12x" stays as typed because it reads as 12.
void TWJournalPrefs::controlTextDidChange(QLineEdit* field)
{
    if (!field)
        return;
    if (field == m_keyEntryField) {
        if (m_saveKeyButton)
            m_saveKeyButton->setEnabled(field->text().size() > 3);
        return;
    }
    for (const FieldRule& rule : kFieldRules) {
        if (field->objectName() != QLatin1String(rule.name))
            continue;
        const int value = leadingInteger(field->text());
        // An empty text is named for clarity of the rule, though it reads as 0 and falls below the
        // ranges too. setText does not emit textEdited, so the correction does not call this
        // method again.
        if (field->text().isEmpty() || value < rule.lowest || value > rule.highest)
            field->setText(QLatin1String(rule.fallback));
        return;
    }
}

// Typing a password again takes away the notice that the last two did not match. The key field is
// left out because it has nothing to do with that notice.
void TWJournalPrefs::controlTextDidBeginEditing(QLineEdit* field)
{
    if (field && field != m_keyEntryField && m_doesNotMatchText)
        m_doesNotMatchText->hide();
}

// Only the two format fields may hold the user back, and only while they are empty. Null and other
// fields pass.
bool TWJournalPrefs::controlTextShouldEndEditing(QLineEdit* field) const
{
    if (!field || (field != m_dateLongFormatField && field != m_timeFormatField))
        return true;
    return !field->text().isEmpty();
}

bool TWJournalPrefs::eventFilter(QObject* watched, QEvent* event)
{
    // The flag is set before the settings are stored, because storing can open modal alerts that
    // run their own event loop. A second Close arriving meanwhile then stores nothing twice.
    // Returning false lets the window go on closing.
    if (watched == m_window && event->type() == QEvent::Close && !m_closed) {
        m_closed = true;
        windowWillClose();
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (field && !controlTextShouldEndEditing(field)) {
            // The focus comes back once the new owner has taken it.
            QPointer<QLineEdit> guard(field);
            // A zero delay puts the call after the current focus change; setting the focus inside
            // FocusOut would be undone by the widget now receiving it. The visibility check keeps
            // a field on a closed window or a hidden pane from pulling the focus back.
            QTimer::singleShot(0, field, [guard] {
                if (guard && guard->isVisible())
                    guard->setFocus(Qt::OtherFocusReason);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TWJournalPrefs::windowWillClose()
{
    storeEncryptionSetting();
    storeMainPasswordMarker();
    storeAutosaveSettings();
    storeRemainingSettings();
    // Deferred because this runs inside the window's own Close event, and the destructor deletes
    // that window. Whoever holds a plain pointer to this object must not use it after the window
    // has closed.
    deleteLater();
}

// Goes through close() so that the ordinary path stores the settings. Nothing happens if the
// window was never loaded or its closing has already been handled.
void TWJournalPrefs::closeWindowAtQuit()
{
    if (m_window && !m_closed)
        m_window->close();
}

// The keychain is unlocked before the key is looked up. The status starts as Unavailable, so a
// lookup that leaves it untouched counts as a failure, and so does a successful one that returns
// an empty key.
bool TWJournalPrefs::encryptionKeyCanBeRead() const
{
    TWKeychainUtil* keychain = TWKeychainUtil::sharedInstance();
    if (keychain->unlockUserKeychain() != TWKeychainUtil::StatusSuccess)
        return false;
    PlKeychainStatus status = PlKeychainStatus::Unavailable;
    const QString key = keychain->passwordForGenericService(TWKeychainNames::encryptionKeyService(),
                                                            TWKeychainNames::passwordsAccount(), &status);
    return status == PlKeychainStatus::Ok && !key.isEmpty();
}

// Asks about existing entries only when the box differs from the stored setting, so closing an
// unchanged window raises no question. Declining the conversion still stores the new setting,
// which then governs entries saved from now on.
void TWJournalPrefs::storeEncryptionSetting()
{
    PlUserDefaults& settings = defaults();
    bool on = isOn(m_encryptCheckbox);
    const bool stored = settings.boolForKey(TWDefaultsKeys::encryptFiles);
    if (on != stored) {
        const QString state = on ? QStringLiteral("on") : QStringLiteral("off");
        const QString verb = on ? QStringLiteral("encrypt") : QStringLiteral("decrypt");
        const int answer =
            PlAlert::panel(
                QStringLiteral("Encryption State Changed"),
                QStringLiteral("You have switched %1 encryption. This change will only apply to new "
                               "entries. Your existing entries will not be affected by this change "
                               "unless you edit and re-save them individually. You can save "
                               "yourself the effort by altering them all now. Do you want to %2 all "
                               "your existing entries now?")
                    .arg(state, verb),
                on ? QStringLiteral("Encrypt My Existing Entries")
                   : QStringLiteral("Decrypt My Existing Entries"),
                {}, QStringLiteral("Leave Them Alone"))
                .runModal();
        if (answer == PlAlert::DefaultReturn) {
            PFEntryConverter converter(m_twJournal ? m_twJournal->pathStart() : m_fileDirectory);
            if (on)
                converter.encryptAllEntries();
            else
                converter.decryptAllEntries();
        }
        // Encryption is only switched on with a key to encrypt with: without one every later save
        // of an entry would be refused.
        if (on && !encryptionKeyCanBeRead()) {
            // Both the local value and the box are reset, since the lines at the end store the
            // local value and pass it to the journal. The three then agree that encryption is off.
            on = false;
            setChecked(m_encryptCheckbox, false);
            PlAlert(QStringLiteral("Encryption Not Switched On"),
                    QStringLiteral("Penloft could not read your encryption key from your keychain, so "
                                   "encryption stays off and your entries are saved as before. Switch "
                                   "encryption on again in the Security section of Preferences once your "
                                   "keychain is unlocked or a key is set."),
                    {QStringLiteral("OK")}, PlAlert::Style::Warning)
                .runModal();
        }
    }
    // The open journal gets the same value as the defaults, so the current session follows the
    // setting without a restart.
    settings.setBool(on, TWDefaultsKeys::encryptFiles);
    if (m_twJournal)
        m_twJournal->setEncryptFiles(on);
}

// Makes the marker file in the journal folder match the box, then looks at the disk again to learn
// the real outcome. If the box is on but the file could not be written and none is there, the user
// is told and both keys are stored as off. With no folder known, nothing is written and both keys
// are off too.
void TWJournalPrefs::storeMainPasswordMarker()
{
    const bool required = isOn(m_requirePassCheckbox);
    const QString& folder = m_fileDirectory;
    const QString marker = TWJournalFolderNames::dongleMarker;
    bool onDisk = false;
    if (!folder.isEmpty()) {
        const bool done = required ? TWJournalMarkers::writeMarker(folder, marker)
                                   : TWJournalMarkers::removeMarker(folder, marker);
        onDisk = TWJournalMarkers::markerExists(folder, marker);
        if (!done) {
            const QString path = QDir(folder).filePath(marker);
            const QString message =
                QStringLiteral(
                    "Penloft could not %1 the file \"%2\", which makes it ask for your main password "
                    "when it starts. ")
                    .arg(required ? QStringLiteral("write") : QStringLiteral("remove"), path) +
                (onDisk ? QStringLiteral("The password will be asked for when Penloft starts.")
                        : QStringLiteral("The password will not be asked for when Penloft starts."));
            PlAlert(QStringLiteral("Main Password Setting Not Saved"), message, {QStringLiteral("OK")},
                    PlAlert::Style::Warning)
                .runModal();
        }
    }
    // What the launch will find decides, not the box.
    defaults().setBool(onDisk, TWDefaultsKeys::mainPasswordRequired);
    defaults().setInteger(onDisk ? 1 : 0, TWAppDefaultsKeys::passCheckBoxState);
}

// Compares the controls with the stored values before overwriting them, so the order of reading
// and writing matters: once the new interval is stored, a change could no longer be detected.
void TWJournalPrefs::storeAutosaveSettings()
{
    PlUserDefaults& settings = defaults();
    namespace Store = TWDefaultsKeys;
    const bool on = isOn(m_autosaveCheckbox);
    const bool constant = selectedTag(m_autosaveRadio) != 0;
    const bool seconds = m_autosavePopup && m_autosavePopup->currentText() == QLatin1String("seconds");
    const int interval = leadingInteger(textOf(m_autosaveIntervalField));
    const auto start = [this] {
        if (m_startAutosaveTimer)
            m_startAutosaveTimer();
        else if (m_twJournal)
            m_twJournal->startAutosaveTimer();
    };
    const auto cancel = [this] {
        if (m_cancelAutosaving)
            m_cancelAutosaving();
        else if (m_twJournal)
            m_twJournal->cancelAutosaving();
    };
    // Covers the unit, interval and mode but not the on/off box. Switching autosave on with its
    // old 5 minutes therefore counts as unchanged and only starts the timer, without a cancel.
    const bool unchanged = seconds == settings.boolForKey(TWAppDefaultsKeys::autosaveIntervalSeconds) &&
                           interval == settings.integerForKey(Store::autosaveEntriesInterval) &&
                           constant == settings.boolForKey(Store::autosaveEntriesConstant);
    if (on && unchanged) {
        settings.setInteger(interval, Store::autosaveEntriesInterval);
        settings.setBool(seconds, TWAppDefaultsKeys::autosaveIntervalSeconds);
        if (!constant)
            start(); // does nothing while a timer runs
    } else {
        // Cancels when autosave is on with new values or was on until now; if it was off and stays
        // off there is nothing to cancel. Going from 5 to 10 minutes cancels, stores 10 and then
        // starts again. In constant mode no timer is started.
        if (on || settings.boolForKey(Store::autosaveEntries))
            cancel();
        settings.setInteger(interval, Store::autosaveEntriesInterval);
        settings.setBool(seconds, TWAppDefaultsKeys::autosaveIntervalSeconds);
        if (on && !constant)
            start();
    }
    settings.setBool(on, Store::autosaveEntries);
    settings.setBool(constant, Store::autosaveEntriesConstant);
}

void TWJournalPrefs::storeRemainingSettings()
{
    PlUserDefaults& settings = defaults();
    namespace App = TWAppDefaultsKeys;
    namespace Store = TWDefaultsKeys;

    // The order is the one the rest of the closing has always had: the date format's notice goes
    // out between the keys before and after it.
    settings.setInteger(m_tabView ? m_tabView->currentIndex() : 0, App::tabViewLastSelectedItem);
    settings.setBool(!isOn(m_autoUpdateCheckbox), App::suppressAutomaticUpdateChecking);
    const int datePopup = indexOfSelectedItem(m_defaultDatePopup);
    settings.setBool(datePopup == 2, App::newEntriesUseIncrementedDates);
    settings.setBool(datePopup == 1, App::newEntriesUseYesterdaysDate);
    settings.setBool(selectedTag(m_multipleSelectionRadio) == 1, App::multipleSelectionIncludeSessions);
    const int listFormat = indexOfSelectedItem(m_entriesListFormatPopup);
    // Worked out before the write below, since afterwards the stored value would equal the popup's
    // and no notice would go out.
    const bool listFormatChanged = listFormat != settings.integerForKey(Store::entriesListDateFormat);
    settings.setInteger(listFormat, Store::entriesListDateFormat);
    if (listFormatChanged)
        PlNotificationCenter::defaultCenter().post(entriesListDateFormatDidChangeNotification, this);
    const bool customFormats = indexOfSelectedItem(m_dateFormatPopup) == 1;
    settings.setBool(customFormats, Store::useCustomTimeDateFormats);
    // The custom formats are written only while custom is chosen, so switching to the system
    // formats keeps the old ones for a later return. An empty field takes the system format, so
    // what is stored is not blank merely because a field was.
    if (customFormats) {
        QString date = textOf(m_dateLongFormatField);
        QString time = textOf(m_timeFormatField);
        if (date.isEmpty())
            date = settings.stringForKey(PlSystemDateFormats::dateFormatKey);
        if (time.isEmpty())
            time = settings.stringForKey(PlSystemDateFormats::timeFormatKey);
        settings.setString(date, Store::customDateFormat);
        settings.setString(time, Store::customTimeFormat);
    }
    settings.setInteger(selectedTag(m_noteDrawerEdgeRadio), Store::notesDrawerOpenOnEdge);
    settings.setBool(isOn(m_useHeaderCheckbox), Store::useHeaders);

    settings.setBool(isOn(m_currentTimeInsertCheckbox), App::insertTimeInNewEntries);
    settings.setBool(isOn(m_currentTimeInsertInSessionsCheckbox), App::insertTimeInNewSessions);
    settings.setBool(isOn(m_insertSubjectsCheckbox), App::insertSubjectsInNewEntries);
    settings.setBool(isOn(m_insertSubjectsInSessionsCheckbox), App::insertSubjectsInNewSessions);
    settings.setBool(selectedTag(m_resolutionRadio) == 1, App::displayImagesAtPixelRes);
    settings.setInteger(indexOfSelectedItem(m_carryOverNotePopup), Store::notesCarryOverContent);
    // Written back whole: the recent entries the dictionary lists stay.
    QVariantMap history = settings.dictionaryForKey(App::entriesHistory);
    // Stored as the field's text, not as a number; fillControlsFromDefaults reads it back as a
    // string.
    history.insert(App::numberOfHistoryItems, textOf(m_recentsTextField));
    settings.setObject(history, App::entriesHistory);
    settings.setBool(!isOn(m_useTitlePageCheckbox), Store::suppressTitlePage);
    settings.setBool(isOn(m_showLastEntryCheckbox), App::showLastEntryAtLaunch);

    settings.setBool(isOn(m_lockoutCheckbox), Store::lockoutActive);
    settings.setBool(isOn(m_autosaveOnLockoutCheckbox), Store::lockoutAutosave);
    settings.setInteger(leadingInteger(textOf(m_lockoutTimeField)), Store::lockoutInterval);
    // Storing the flag alone does not reach the open journal, so it is told directly to drop its
    // lockout.
    if (!isOn(m_lockoutCheckbox) && m_twJournal)
        m_twJournal->cancelLockout();

    settings.setBool(selectedTag(m_archiveRadio) == 0, App::blogArchiveAll);
    settings.setInteger(leadingInteger(textOf(m_archiveLimitField)), App::blogArchiveLimit);
    settings.setBool(isOn(m_autoTagCheckbox), App::blogAutotagPosts);
    settings.setBool(selectedTag(m_imageTagRadio) == 0, App::blogAutotagImagePlaceholders);

    settings.setBool(selectedTag(m_galleryAlignmentRadio) == 1, App::galleryVertical);
    settings.setBool(selectedTag(m_galleryMouseoverRadio) == 1, App::gallerySuppressMouseover);
    settings.setBool(isOn(m_galleryZoomCheckbox), App::galleryHQZoom);
    settings.setBool(!isOn(m_helpLabelCheckbox), App::galleryHideHelpLabel);
    settings.setInteger(stateOf(m_coloredHyperlinksCheckbox), Store::hyperlinksColourCoded);
    // Replaces the whole dictionary with these two values, unlike the history above, so any
    // further key kept under backupSettings would be lost here.
    settings.setObject(QVariantMap{{App::backupOnQuit, isOn(m_createBackupCheckbox)},
                                   {App::backupAutoOrAsk, selectedTag(m_autoAskRadio)}},
                       App::backupSettings);
    settings.setBool(isOn(m_syncOnQuitCheckbox), App::syncOnQuit);
    settings.setInteger(selectedTag(m_syncOnQuitRadio), App::syncOnQuitAutoOrAsk);
    settings.setBool(isOn(m_syncOnSaveCheckbox), App::syncWhenSaving);

    // Taken from the frame, not the inner geometry, to fit what placeWindow hands to move().
    // Without a window the point is the origin.
    settings.setString(PlRectString::fromPoint(m_window ? m_window->frameGeometry().topLeft() : QPoint()),
                       App::preferencesFrameOrigin);
    // Written out once at the end, after the earlier store methods have put in their values too.
    settings.synchronize();
}
