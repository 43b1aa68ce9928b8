#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QToolBar>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QAction;
class TWHeaderPref;
class TWJournal;
class TWTitlePref;

// The preferences window (window description "JournalPrefs"): every user setting in one window
// whose panes are the pages of a stacked widget, chosen with the checkable buttons of a toolbar.
// Opening copies the user defaults into the controls; closing writes them back, makes a change
// of the encryption setting take effect (offering to convert the existing entries) and creates
// or removes the marker that makes the launch ask for the main password. A few controls write
// their key at once, and the journals-folder and backup-folder sheets move real folders when
// they end.
//
// The main controller creates one on demand (openPreferences); the controller deletes itself
// when its window closes and then clears the main controller's reference, so every opening
// reads the defaults afresh. The password sheet ("PassChange"), the key sheet ("TWKeyEntry")
// and the backup sheet's accessory ("BackupAccessory") are further descriptions loaded into the
// same owner, each once, on first use; the security pane and its sheets are in
// TWJournalPrefsSecurity.cpp, the two folder sheets in TWJournalPrefsStorage.cpp.
//
// Radio groups ("matrices") are widgets holding radio buttons, each with its tag in the dynamic
// property "tag"; push buttons that share an action carry their tag the same way.
class TWJournalPrefs : public QObject
{
    Q_OBJECT

public:
    explicit TWJournalPrefs(QObject* parent = nullptr);
    ~TWJournalPrefs() override;

    static QString descriptionName() { return QStringLiteral("JournalPrefs"); }
    // The pane the window description's height fits, and which the first pane change measures.
    static constexpr int kEighthPane = 7;
    // "TW Penloft Entries List Default Date Format Did Change Notification"
    static const QString entriesListDateFormatDidChangeNotification;

    // The window, loaded on first use (its controls filled from the defaults); nothing when the
    // description cannot be loaded.
    QWidget* window();
    // Makes the window key and brings it to the front.
    void showWindow();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);
    QStackedWidget* tabView() const { return m_tabView; }
    bool isInitialized() const { return m_isInitialized; }
    void setIsInitialized(bool initialized) { m_isInitialized = initialized; }

    // ---- Panes and toolbar
    QString baseWindowName() const { return m_baseWindowName; }
    // Pane identifier -> pane label.
    QMap<QString, QString> itemsList() const { return m_itemsList; }
    QToolBar* toolbar() const { return m_toolbar; }
    void mapTabsToToolbar();
    // A new item for the pane with that identifier (label, tag = the pane's index, the image
    // named like the identifier), or nothing for an unknown identifier.
    QAction* toolbarItemForItemIdentifier(const QString& identifier);
    QStringList toolbarDefaultItemIdentifiers() const;
    QStringList toolbarAllowedItemIdentifiers() const;
    QStringList toolbarSelectableItemIdentifiers() const;
    // A toolbar item was chosen: its pane is selected, the title follows and the pane's index is
    // stored at once.
    void changePanes(QAction* item);
    // Selects a pane through the tab view: the window makes room for it first.
    void selectPane(int index);
    // Resizes the window for the pane about to be shown: same width, top edge fixed, animated.
    void tabViewWillSelectTabViewItem(int index);
    // The height the controls of a pane take when laid out (the union of their frames).
    int paneContentHeight(int index) const;

    // ---- Actions of the panes
    void backupCheckboxChanged();
    void syncOnSaveCheckboxChanged();
    void lockoutCheckboxChanged();
    void autosaveCheckboxChanged();
    void timeBeforeSubjectAction();
    void updateFormatFieldsWithFormatChoice(int choice);

    // ---- Field rules
    // The integer a text begins with (after blanks, an optional sign); 0 when there is none.
    static int leadingInteger(const QString& text);
    // On every keystroke.
    void controlTextDidChange(QLineEdit* field);
    // When a field starts being edited.
    void controlTextDidBeginEditing(QLineEdit* field);
    // Whether the field may give up the focus.
    bool controlTextShouldEndEditing(QLineEdit* field) const;

    // ---- Closing: writes everything back, in order, and deletes the controller.
    void windowWillClose();
    // At quit: an open window closes as its close button would, so that what it shows is stored.
    void closeWindowAtQuit();

    // ---- Security pane and its two sheets (TWJournalPrefsSecurity.cpp)
    // Tag 1: the main password; any other tag: the locking password.
    void changePassword(int tag);
    void enterNewPassword();
    void cancelNewPassword();
    void encryptCheckboxStateChanged();
    void saveKeyAction();
    void cancelKeyAction();
    void closeKeyEntryWindow();
    void generateKeyAction();
    // Tag 101: the encryption key's help; any other tag: the help about keychains.
    void showSecurityHelp(int tag);
    // Nothing: the box is read when the window closes.
    void setRequireMainPassword();
    QDialog* passwordWindow() const { return m_passwordWindow; }
    QDialog* keyEntryWindow() const { return m_keyEntryWindow; }
    // The fixed filler the password displays show when a password is set.
    static QString passwordFiller() { return QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022"); }

    // ---- Journals-folder and backup-folder sheets (TWJournalPrefsStorage.cpp)
    void changeFileDirectory();
    void didEndDirectorySheet(int returnCode, const QString& path);
    void changeBackupDirectory();
    void didEndBackupSheet(int returnCode, const QString& path);
    // The save panel's name rule: while its prompt is "Backup" a name loses its extension, unless
    // nothing but dots would be left.
    static QString panelUserEnteredFilename(const QString& prompt, const QString& name);
    // The journals folder and the backup folder as shown (full paths).
    QString fileDirectory() const { return m_fileDirectory; }
    QString backupDirectory() const { return m_backupDirectory; }
    QWidget* backupAccessory() const { return m_backupAccessory; }

    // ---- Blog, date and device panes (TWJournalPrefsPanes.cpp)
    // The blog pane: one account per service in "Blog Settings", its password in the keychain
    // (service = the service's name, account = the user name).
    void retrieveBlogSettingsForServer(const QString& server);
    void setBlogServer();
    // Stores the selected service's account; false (Save stays enabled, the user is told) when
    // the keychain did not take the password.
    bool saveBlogSettings();
    void enterBlogID();
    void resetBlogURL();
    void showBlogHelp();
    // The date pane: the system's or the user's own formats, with examples of both.
    void dateFormatChoiceAction();
    void updateExampleFields();
    void showDateFormatHelp();
    // The moment the examples show: 21 February 2005, 21:43:17 local time.
    static QDateTime exampleMoment();
    // The devices pane.
    void devicesAllowIncomingAction();
    // Tag 0 deletes the selected device, any other tag explains how devices are added.
    void devicesAddOrDeleteAction(int tag);
    void devicesMergeMatchingJournalsAction();
    void devicesTwoWayTransferAction();
    void devicesSetEntriesRangeAction();
    void devicesSetProtectionLevelAction();
    void showDeviceSyncHelp();
    QTableView* devicesTableView() const { return m_devicesTableView; }

    // ---- The header style and title page editors (TWJournalPrefsPanes.cpp)
    // The header editor for the current journal, run application-modal until it closes.
    void editHeaderTemplate();
    // The title page editor for the current journal; not modal.
    void editTitlePage();
    // After a title page was saved: the main window shows it when no entry is selected.
    void redisplayTitlePage();
    static void redisplayTitlePageOf(TWJournal* journal);
    TWHeaderPref* headerPref() const;
    void setHeaderPref(TWHeaderPref* editor);
    TWTitlePref* titlePref() const;
    void setTitlePref(TWTitlePref* editor);

    // Tests count the autosave timer's operations through these (by default the main
    // controller's startAutosaveTimer and cancelAutosaving).
    void setAutosaveTimerCallsForTesting(std::function<void()> start, std::function<void()> cancel);

    // The cell tagged `tag` of a radio group, its selected tag (-1 for none) and its selection.
    static QAbstractButton* cellWithTag(QWidget* matrix, int tag);
    static int selectedTag(QWidget* matrix);
    static void selectCellWithTag(QWidget* matrix, int tag);
    // A button's "tag" property (0 when it has none).
    static int tagOf(const QObject* sender);

    // At launch, before the journals folder is read: a move of the journals folder or of the
    // backup that the process did not live to finish is finished (its new place was recorded) or
    // undone, from the record the move wrote before it began; a folder it had set aside for the
    // backup is put back. Nothing when no move was under way.
    static void finishInterruptedFolderMove();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectOutlets(QWidget* root);
    void awakeFromNib();
    void fitWindowToPane(int index);
    void letOnlyPaneAskForRoom(int index);
    int chromeHeight() const;
    void placeWindow();
    void connectActions();
    bool loadAccessory(const QString& name, const std::function<void(QWidget*)>& connect);
    void fillControlsFromDefaults();
    void showFolder(QLineEdit* display, const QString& path);
    // The closing steps.
    void storeEncryptionSetting();
    void storeMainPasswordMarker();
    void storeAutosaveSettings();
    void storeRemainingSettings();
    bool encryptionKeyCanBeRead() const;
    // Sheets.
    void beginSheet(QDialog* sheet);
    void endSheet(QDialog* sheet);
    bool unlockOrSay() const;
    void runKeychainNotUnlockedAlert() const;
    // Folder moves.
    bool refuseWhileBackupRuns() const;
    void moveJournalsFolder(const QString& chosenFolder);
    void moveBackupFolder(const QString& oldFolder, const QString& newFolder);
    void startNewBackup(const QString& path);
    void reportLeftover(const QString& movedTo, const QString& leftover, const QString& what) const;
    // The panes of TWJournalPrefsPanes.cpp.
    void connectPaneOutlets(QWidget* root);
    void connectPaneActions();
    void fillPanesFromDefaults();
    void reloadDevices();

    QPointer<TWJournal> m_twJournal;
    QPointer<QWidget> m_window;
    QPointer<QStackedWidget> m_tabView;
    QPointer<QToolBar> m_toolbar;
    QMap<QString, QString> m_itemsList;
    QString m_baseWindowName;
    bool m_isInitialized = false;
    bool m_loadFailed = false;
    bool m_closed = false;
    std::function<void()> m_startAutosaveTimer;
    std::function<void()> m_cancelAutosaving;

    // General, journal, editing, gallery and storage controls.
    QPointer<QCheckBox> m_autoUpdateCheckbox;
    QPointer<QLineEdit> m_recentsTextField;
    QPointer<QCheckBox> m_useTitlePageCheckbox;
    QPointer<QCheckBox> m_showLastEntryCheckbox;
    QPointer<QCheckBox> m_useHeaderCheckbox;
    QPointer<QCheckBox> m_insertSubjectsCheckbox;
    QPointer<QCheckBox> m_insertSubjectsInSessionsCheckbox;
    QPointer<QWidget> m_noteDrawerEdgeRadio;
    QPointer<QCheckBox> m_currentTimeInsertCheckbox;
    QPointer<QCheckBox> m_currentTimeInsertInSessionsCheckbox;
    QPointer<QWidget> m_multipleSelectionRadio;
    QPointer<QCheckBox> m_coloredHyperlinksCheckbox;
    QPointer<QWidget> m_resolutionRadio;
    QPointer<QComboBox> m_carryOverNotePopup;
    QPointer<QCheckBox> m_autosaveCheckbox;
    QPointer<QLineEdit> m_autosaveIntervalField;
    QPointer<QComboBox> m_autosavePopup;
    QPointer<QWidget> m_autosaveRadio;
    QPointer<QCheckBox> m_timeBeforeSubjectCheckbox;
    QPointer<QComboBox> m_defaultDatePopup;
    QPointer<QComboBox> m_entriesListFormatPopup;
    QPointer<QComboBox> m_dateFormatPopup;
    QPointer<QLineEdit> m_dateLongFormatField;
    QPointer<QLineEdit> m_timeFormatField;
    QPointer<QWidget> m_galleryAlignmentRadio;
    QPointer<QWidget> m_galleryMouseoverRadio;
    QPointer<QCheckBox> m_galleryZoomCheckbox;
    QPointer<QCheckBox> m_helpLabelCheckbox;
    QPointer<QLineEdit> m_fileDirectoryDisplay;
    QPointer<QLineEdit> m_backupDirectoryDisplay;
    QPointer<QCheckBox> m_createBackupCheckbox;
    QPointer<QWidget> m_autoAskRadio;
    QPointer<QCheckBox> m_syncOnQuitCheckbox;
    QPointer<QWidget> m_syncOnQuitRadio;
    QPointer<QCheckBox> m_syncOnSaveCheckbox;
    // The security pane.
    QPointer<QCheckBox> m_encryptCheckbox;
    QPointer<QLineEdit> m_lockPassDisplay;
    QPointer<QLineEdit> m_mainPassDisplay;
    QPointer<QCheckBox> m_requirePassCheckbox;
    QPointer<QCheckBox> m_lockoutCheckbox;
    QPointer<QLineEdit> m_lockoutTimeField;
    QPointer<QCheckBox> m_autosaveOnLockoutCheckbox;
    // The blog pane's archive options and the devices pane's stored choices.
    QPointer<QWidget> m_archiveRadio;
    QPointer<QLineEdit> m_archiveLimitField;
    QPointer<QCheckBox> m_autoTagCheckbox;
    QPointer<QWidget> m_imageTagRadio;
    QPointer<QCheckBox> m_devicesAllowIncomingCheckbox;
    QPointer<QCheckBox> m_devicesMergeJournalsCheckbox;
    QPointer<QCheckBox> m_devicesTwoWaySyncCheckbox;
    QPointer<QComboBox> m_devicesEntriesRangePopup;
    QPointer<QComboBox> m_devicesProtectionPopup;
    // The blog account, the date examples and the device list.
    QPointer<QComboBox> m_blogServerPopUp;
    QPointer<QLineEdit> m_blogURLField;
    QPointer<QLabel> m_blogURLLabel;
    QPointer<QPushButton> m_resetURLButton;
    QPointer<QLineEdit> m_blogUsernameField;
    QPointer<QLineEdit> m_blogPasswordField;
    QPointer<QComboBox> m_blogIDCombo;
    QPointer<QLabel> m_blogIDLabel;
    QPointer<QPushButton> m_saveBlogSettingsButton;
    QPointer<QLabel> m_dateLongFormatExampleField;
    QPointer<QLabel> m_timeFormatExampleField;
    QPointer<QTableView> m_devicesTableView;
    QPointer<QPushButton> m_devicesDeleteButton;
    QStandardItemModel* m_devicesModel = nullptr;
    QPointer<TWHeaderPref> m_headerPref;
    QPointer<TWTitlePref> m_titlePref;
    // The password sheet.
    QPointer<QDialog> m_passwordWindow;
    QPointer<QLabel> m_setPassTitleText;
    QPointer<QLineEdit> m_currentPassField;
    QPointer<QLabel> m_currentPassIncorrectText;
    QPointer<QLineEdit> m_enterPassField;
    QPointer<QLineEdit> m_confirmPassField;
    QPointer<QLabel> m_doesNotMatchText;
    QPointer<QLineEdit> m_passHintField;
    // The key sheet.
    QPointer<QDialog> m_keyEntryWindow;
    QPointer<QLineEdit> m_keyEntryField;
    QPointer<QPushButton> m_saveKeyButton;
    // The backup sheet's accessory.
    QPointer<QWidget> m_backupAccessory;
    QPointer<QWidget> m_emptyOrBackupRadio;

    // The folders shown in the two displays: kept here, not read back from the labels.
    QString m_fileDirectory;
    QString m_backupDirectory;
    QMetaObject::Connection m_backupEnd;
};
