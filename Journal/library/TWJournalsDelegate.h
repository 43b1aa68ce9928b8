#pragma once

#include "PlDelegatePointer.h"
#include "TWKResizingTableView.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class TWJournalsDelegate;

// What the journals list tells the library hub and asks of it.
class TWJournalsDelegateManager
{
public:
    virtual ~TWJournalsDelegateManager() = default;

    // The path is empty when no journal is selected. newSelection: the user chose another
    // journal; forceReload: the same journal changed on disk.
    virtual void journalsDelegateDidSelectJournalAtPath(TWJournalsDelegate* delegate, const QString& path,
                                                        bool newSelection, bool forceReload) = 0;
    // Asked before a journal row is selected, before a journal is deleted and before the
    // selected journal is locked: the shown entry is saved or left first.
    virtual bool journalsDelegateShouldSelectJournalAtIndex(TWJournalsDelegate* delegate, int row) = 0;
    virtual void journalsDelegateClickedOnLockedJournalAtIndex(TWJournalsDelegate* delegate, int row) = 0;
    virtual void journalsDelegateDidDeleteJournalAtIndex(TWJournalsDelegate* delegate, int row) = 0;
    virtual void journalsDelegateDidCreateNewJournalAtPath(TWJournalsDelegate* delegate, const QString& path,
                                                           bool select) = 0;
    virtual void journalsDelegateReceivedEntryPaths(TWJournalsDelegate* delegate, const QStringList& paths,
                                                    const QString& sourceTitle, const QString& sourcePath,
                                                    const QString& destinationTitle,
                                                    const QString& destinationPath) = 0;
    virtual void journalsDelegateDidFinishMergingJournals(TWJournalsDelegate* delegate) = 0;
    virtual void journalsDelegateDidFinishUpdatingJournalsFromDeviceData(TWJournalsDelegate* delegate) = 0;
};

// The journals list of the library: one JournalRecord (a QVariantMap) per journal folder of the
// journals root, the computer's journals first, then those received from the phone ("__pfm_"
// folders). It is the table's model, data source and delegate; it scans the root, keeps the
// records current, selects journals and remembers the selection, locks and unlocks journals
// through the lock column, creates and renames journals in the window "JournalEdit", deletes
// journals, and takes entry packages dropped from the program's own outlines onto another
// journal. docs/library-browser.md describes its choices.
class TWJournalsDelegate : public QAbstractTableModel,
                           public TWKTableViewDataSource,
                           public TWKTableViewDelegate
{
    Q_OBJECT

public:
    enum Column
    {
        JournalsColumn = 0, // "journals": the record
        LockedColumn = 1,   // "locked": the lock state
        ColumnCount = 2
    };
    static QString columnIdentifier(int column);

    // The record's keys.
    static const QString journalPathKey;        // "journalPath"
    static const QString titleStringValueKey;   // "titleStringValue"
    static const QString journalIDKey;          // "journalID"
    static const QString timeUpdatedKey;        // "timeUpdated"
    static const QString lockedKey;             // "locked"
    static const QString journalTypeKey;        // "journalType"
    static const QString iconImageKey;          // "iconImage"
    static const QString commentStringValueKey; // "commentStringValue"
    // The files of a journal folder besides its years.
    static const QString journalIDFileName;   // ".journal_nonvolatile"
    static const QString journalTimeFileName; // ".journal_nonvolatile_t"

    // What the edit window does on "Create" or "Rename".
    enum class EditMode
    {
        Create,
        Rename
    };

    explicit TWJournalsDelegate(QObject* parent = nullptr);
    ~TWJournalsDelegate() override;

    TWJournalsDelegateManager* libraryManager() const { return m_libraryManager.get(); }
    void setLibraryManager(TWJournalsDelegateManager* manager) { m_libraryManager = manager; }
    TWKResizingTableView* journalsTableView() const { return m_journalsTableView; }
    // Connects to the table's selection and takes its drops.
    void setJournalsTableView(TWKResizingTableView* view);

    QList<QVariantMap> journalsArray() const { return m_journalsArray; }
    void setJournalsArray(const QList<QVariantMap>& records);
    QString rootPath() const { return m_rootPath; }
    void setRootPath(const QString& path) { m_rootPath = path; }
    QStringList journalTitles() const;
    QStringList journalPaths() const;
    int journalCounter() const { return m_journalCounter; }
    int deviceJournalCounter() const { return m_deviceJournalCounter; }
    int selectedRow() const;

    // The scan, and the records.
    void retrieveJournalsFromPath(const QString& rootPath);
    void getJournalsInfo();
    // The records read again and drawn again: a locking password was set or removed, so the
    // lock column has marks to show (or none).
    void refreshLockMarks();
    void updateJournalInfoForSelectedJournal();
    void updateJournalInfoForJournal(QVariantMap& record);
    void updateInfoForJournal(QVariantMap& record, const QStringList& yearNames);
    // " • N entries" (" • 1 entry"): the entry packages below the journal folder, links not followed.
    static QString entriesCountStringForJournalAtPath(const QString& path);

    // Selecting.
    bool selectJournalAtPath(const QString& path, bool warnIfLocked = false);
    bool selectJournalWithTitle(const QString& title, bool warnIfLocked = false);
    // Selects the journal's row (none for a path no record has) without a report: the hub puts
    // back the journal it shows when the editor kept an edited entry.
    void selectJournalAtPathQuietly(const QString& path);
    // Unlocks the journal for this run; false, after an alert, when its lock marker stays on disk.
    bool unlockJournalAtIndex(int row);

    // Creating and renaming: the menu actions open the edit window; saveChanges acts on the typed
    // title and keeps the window open when it cannot.
    void createNewJournal();
    // Renames the journal selected when the window opened, whichever is selected at Save.
    void renameSelectedJournal();
    void saveChanges();
    void cancelEdit();
    QDialog* editWindow() const { return m_editWindow; }
    QLineEdit* renameTextField() const { return m_renameTextField; }
    QPushButton* saveButton() const { return m_saveButton; }
    QLabel* titleInstructionField() const { return m_titleInstructionField; }
    EditMode editMode() const { return m_editMode; }
    bool validateRenameSelectedJournal() const { return selectedRow() >= 0; }
    // False, after an alert naming the folder, when the folder could not be moved.
    bool renameJournalAtPath(const QString& path, const QString& journalID, const QString& oldName,
                             const QString& newName);
    // The journal title rule for typed titles and received names: nothing when the title may be
    // used, else the alert's title ("Duplicate Title" or "Invalid Title") with its message.
    QString titleProblem(const QString& title, QString* message = nullptr) const;

    // Phone journals: the "__pfm_" folders mirroring the phone's journals, after the computer's.
    void mergeMatchingJournals();
    void unmergeSelectedJournal();
    bool selectedJournalIsDeviceBased() const;
    bool selectedJournalIsDeviceJournal() const { return selectedJournalIsDeviceBased(); }
    static QString folderNameForDeviceJournalWithPrefixedTitle(const QString& title);
    // Takes in the journals received from a phone: each updates the phone journal of its ID or
    // becomes a new one (a computer journal holding that ID is given a new one); then the hub is
    // told journalsDelegateDidFinishUpdatingJournalsFromDeviceData. False, with the reason, when
    // anything received could not be stored (no encryption key, a folder that cannot be made, an
    // entry not saved): the hub is not told, the phone gets no reply, and a journal folder this
    // call made that holds no entry is removed again.
    bool updateDeviceBasedJournalsWithReceivedData(const QVariantList& journals, const QString& deviceName,
                                                   double lastReceived, QString* error = nullptr);
    // The return data of a two-way sync: {"formattedJournals", "excludedJournalTitles", "allTags"}.
    QVariantMap journalsFormattedForReturnSync();

    // The model.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // As the table's data source and delegate.
    void tableViewDeleteSelectedRows(TWKTableView* tableView, const QList<int>& rows) override;
    bool tableViewShouldSelectRow(TWKTableView* tableView, int row) override;
    void tableViewSelectionDidChange();
    // Drops: only entry packages dragged from the program's own outline views, onto a row other
    // than the selected one that is not locked.
    bool tableViewValidateDrop(QObject* dragSource, int row, bool ontoRow) const;
    bool tableViewAcceptDrop(QObject* dragSource, const QStringList& paths, int row, bool ontoRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool updateDeviceBasedJournal(int row, const QVariantMap& received, double lastReceived, QString* error);
    // `madeFolders` gets the journal's folder when this call made it.
    bool createDeviceBasedJournalWithReceivedDeviceJournalData(const QVariantMap& received, QString* error,
                                                               QStringList* madeFolders);
    int rowOfDeviceJournalWithID(const QString& journalID) const;
    // Gives every computer journal holding `journalID` a new ID (logged). False, with the reason,
    // when one could not be written.
    bool releaseComputerJournalID(const QString& journalID, const QString& phoneTitle, QString* error);
    // Of the folders a failed transfer made, those without an entry go, with their rows.
    void removeEmptyJournalsMadeByFailedTransfer(const QStringList& folders);
    bool loadEditWindow();
    void showEditWindow();
    bool createJournal(const QString& title);
    bool lockJournalAtRow(int row);
    void reloadTable();
    int rowOfPath(const QString& path) const;
    bool isLocked(int row) const;
    // Selects the journal at `row` unless it is locked; a locked one stays unselected, with an
    // alert when `warnIfLocked`. Whether it was selected.
    bool selectRowUnlessLocked(int row, bool warnIfLocked);
    // The row under a point of the table's viewport, and whether the point is onto it rather
    // than between two rows; -1 beside the rows.
    int dropRow(const QPoint& viewportPoint, bool* ontoRow) const;

    PlDelegatePointer<TWJournalsDelegateManager> m_libraryManager;
    QPointer<TWKResizingTableView> m_journalsTableView;
    QPointer<QWidget> m_journalsViewport; // the table's viewport, which this filters
    QString m_rootPath;
    QList<QVariantMap> m_journalsArray;
    int m_journalCounter = 0;
    int m_deviceJournalCounter = 0;
    QMetaObject::Connection m_selectionConnection;

    QPointer<QDialog> m_editWindow;
    QPointer<QLabel> m_titleInstructionField;
    QPointer<QLineEdit> m_renameTextField;
    QPointer<QPushButton> m_saveButton;
    EditMode m_editMode = EditMode::Create;
    QString m_journalBeingRenamed; // the folder of the journal the rename window was opened for
};
