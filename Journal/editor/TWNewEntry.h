#pragma once

#include "PlAttributedString.h"
#include "PlTextFormat.h"
#include "TWKCalendarView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTableView>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class PFEntry;
class QAbstractItemModel;
class QMimeData;
class QWidget;
class TWJournal;

// The new-entry sheet (window description "NewEntry") and the entries it makes. The main
// controller creates it on demand, sets what it is for and begins it as a sheet on the main
// window. What it is for follows from what is set: an entry to change moves that entry to another
// day, an entry to copy (also the entry of a chosen template) is copied to a day with new
// identifiers, and otherwise a plain entry is made, starting with the dated header, the subject
// and time lines and an optional text. The same controller makes today's entry without showing
// anything (goAheadWithNewEntryForDate, copyEntryToNewEntryWithDate).
//
// Every way out of the sheet goes through closeNewEntryWindow(); when the window has closed the
// controller tells the main controller (endNewEntrySession) and deletes itself, and its teardown
// clears the main controller's reference. A refusal (a date that cannot be read, a day that is
// taken, a failed write) leaves the sheet open with what the user typed; a locked journal, year or
// month closes it. A failed write leaves no package behind and changes nothing on disk.
class TWNewEntry : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("NewEntry"); }

    explicit TWNewEntry(QObject* parent = nullptr);
    ~TWNewEntry() override;

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);

    // What the sheet is for; set before it begins. An invalid date means none.
    QDate initialDate() const { return m_initialDate; }
    void setInitialDate(const QDate& date) { m_initialDate = date; }
    std::shared_ptr<PFEntry> entryToChange() const { return m_entryToChange; }
    void setEntryToChange(const std::shared_ptr<PFEntry>& entry) { m_entryToChange = entry; }
    std::shared_ptr<PFEntry> entryToCopy() const { return m_entryToCopy; }
    void setEntryToCopy(const std::shared_ptr<PFEntry>& entry) { m_entryToCopy = entry; }
    std::optional<PlAttributedString> textToCopy() const { return m_textToCopy; }
    void setTextToCopy(const std::optional<PlAttributedString>& text) { m_textToCopy = text; }
    QString entryTemplateName() const { return m_entryTemplateName; }
    void setEntryTemplateName(const QString& name) { m_entryTemplateName = name; }
    // The plain entry made last (nothing before one was made).
    std::shared_ptr<PFEntry> newEntry() const { return m_newEntry; }

    // The window description: the sheet and the new-note window. False (after the loader's log
    // line) when it cannot be loaded.
    bool loadDescription();
    // Loads the description when needed, turns the settings into the sheet's look and shows it
    // window-modal on `window`; nothing when the sheet is already shown.
    void beginSheet(QWidget* window);
    bool isSheetVisible() const;

    // Outlets, for the main controller and tests.
    QDialog* window() const { return m_window; }
    QDialog* newNoteWindow() const { return m_newNoteWindow; }
    QLineEdit* newEntryField() const { return m_newEntryField; }
    TWKCalendarView* calendarView() const { return m_calendarView; }
    QLineEdit* subjectField() const { return m_subjectField; }
    QLabel* subjectLabel() const { return m_subjectLabel; }
    QLabel* instructionLabel() const { return m_instructionLabel; }
    QPushButton* createButton() const { return m_createButton; }
    QWidget* upperView() const { return m_upperView; }
    QWidget* templatePopupView() const { return m_templatePopupView; }
    QComboBox* templatePopup() const { return m_templatePopup; }

    // Actions of the sheet.
    void selectTemplate();
    void chooseNewEntryDate();
    void calendarViewSelectNewEntryDate();
    void createNewEntry();
    void cancelNewEntry();
    // The new-note window's buttons: tag 1 carries the previous note over.
    void carryOverChoice(int tag);

    // Used by the main controller.
    // The day's package in the current journal (handed back through `packagePath` either way),
    // and whether anything is there.
    bool entryAlreadyExistsForDate(const QDate& date, QString* packagePath = nullptr) const;
    // Whether the current journal, the day's year or its month holds the lock marker.
    bool volumeOrMonthIsLocked(const QDate& date) const;
    // A plain entry for the day. False, with what the user must know told, when nothing was made.
    bool goAheadWithNewEntryForDate(const QDate& date, const QString& subject);
    // A copy of the entry to copy on the day, with new identifiers; the sheet closes after it.
    bool copyEntryToNewEntryWithDate(const QDate& date, const QString& subject);
    // Moves (or, byCopying, copies) the entry to the day in the current journal; the sheet
    // closes after it. On failure the entry is as it was, in memory and on disk.
    bool changeDateOfEntry(const std::shared_ptr<PFEntry>& entry, const QDate& date, const QString& subject,
                           bool byCopying);
    // Only while the sheet is shown.
    void closeNewEntryWindow();
    // "Item Locked": the journal, year or month of the day is locked.
    static void runItemLockedAlert();

    // The note carry-over of a plain entry.
    void runNewNoteWindow();
    void carryOverNote();

    // Tests answer the new-note window while a script lives (the newest one wins): each run
    // presses the window's button with the next queued tag. Without a script, and with a default
    // responder installed, the window is answered without carrying the note over.
    class NoteWindowScript
    {
    public:
        NoteWindowScript();
        ~NoteWindowScript();
        NoteWindowScript(const NoteWindowScript&) = delete;
        NoteWindowScript& operator=(const NoteWindowScript&) = delete;
        void queueButtonWithTag(int tag) { m_tags.append(tag); }
        int runs() const { return m_runs; }

    private:
        friend class TWNewEntry;
        QList<int> m_tags;
        int m_runs = 0;
        NoteWindowScript* m_previous = nullptr;
    };

    // ---- Import of files as entries (TWNewEntry_Import.cpp)
    // The file list: one record per file, {"file": its path} and, once it has one, "date" (a
    // QDate). Setting a list puts the sheet into import mode.
    QList<QVariantMap> filesArray() const { return m_filesArray; }
    void setFilesArray(const QList<QVariantMap>& files);
    bool isImportMode() const { return m_importMode; }
    // The sheet's import layout: the file table and automatic dates instead of the subject.
    void displayFileTable();
    // The selected rows, in ascending order, get `date`, the day after it, and so on.
    void addDate(const QDate& date);
    // Dates from the file names, or (the radio's tag 1) from the files' creation dates; a file
    // whose date cannot be had keeps what it had.
    void autodetectFileDates();
    void toggleAutodetection();
    void switchAutodetectionType();
    // Makes the entries of the dated files. False when the user stopped it (the sheet stays).
    bool importEntries();
    // The file table's data source and drag and drop, row by row as the table asks.
    int numberOfRowsInTableView() const { return int(m_filesArray.size()); }
    QString tableViewObjectValue(const QString& column, int row) const;
    // A drag of the table's own rows: "draggingData" holds their indexes.
    bool tableViewWriteRows(const QList<int>& rows, QMimeData* pasteboard);
    bool tableViewValidateDrop(const QMimeData* pasteboard, int row, bool ontoRow) const;
    bool tableViewAcceptDrop(const QMimeData* pasteboard, int row);
    // A dragged row (or -1 for a drag from outside) dropped before `row`.
    bool tableViewDidDepositRow(int draggedRow, int row, const QMimeData* pasteboard);
    QTableView* fileImportTable() const { return m_fileImportTable; }
    QCheckBox* importAutodetectCheckbox() const { return m_importAutodetectCheckbox; }
    QWidget* importAutodetectTypeRadio() const { return m_importAutodetectTypeRadio; }
    QWidget* importView() const { return m_importView; }
    // The MIME type of the table's own row drags.
    static QString draggingDataType() { return QStringLiteral("application/x-penloft-dragging-data"); }
    // Extensions of the files the import takes (exact case): those dropped on the table, and
    // those the import panel offers.
    static QStringList droppedFileExtensions();
    // Whether the import panel offers a file: one with an extension above (an ".rtfd" folder
    // too), or any file whose type is plain text.
    static bool isImportable(const QString& path);
    // The converter of Word 97 files that imports use: LibreOffice's, showing a progress window
    // while it converts; nothing when LibreOffice is not installed.
    static PlTextFormats::WordConverter wordConverter();

    // A date as the date field shows it (the user's date format), and typed text read back: in
    // that format, else as a person types dates in the user's locale. Nothing for text that is no
    // date.
    static QString textForDate(const QDate& date);
    static std::optional<QDate> dateFromText(const QString& text);

private:
    void connectOutlets(QWidget* root);
    void connectImportOutlets(QWidget* root);
    void reloadFileTable();
    int selectedAutodetectType() const;
    void createImportedEntries();
    void configureSheet();
    void addTemplatesPopup();
    void fillTemplatesPopup();
    void showDate(const QDate& date);
    void windowDidClose();
    void runCouldNotSaveAlert(const QDate& date) const;
    QString journalPath() const;
    QString journalTitle() const;
    PlAttributedString firstSessionText(const QDate& date, const QString& subject) const;
    // Writes into the day's package: onto a free day, or, after "Replace Existing Entry", in
    // place of the entry there, which is set aside first and comes back when the write fails.
    bool writeIntoPackage(const QString& packagePath, const std::function<bool()>& write);

    QPointer<TWJournal> m_twJournal;
    QDate m_initialDate;
    std::shared_ptr<PFEntry> m_entryToChange;
    std::shared_ptr<PFEntry> m_entryToCopy;
    std::optional<PlAttributedString> m_textToCopy;
    QString m_entryTemplateName;
    std::shared_ptr<PFEntry> m_newEntry;
    // "Replace Existing Entry" was chosen for the write under way.
    bool m_replacing = false;
    bool m_closed = false;
    bool m_popupAdded = false;

    QPointer<QWidget> m_root;
    QPointer<QDialog> m_window;
    QPointer<QDialog> m_newNoteWindow;
    QPointer<QLineEdit> m_newEntryField;
    QPointer<TWKCalendarView> m_calendarView;
    QPointer<QLineEdit> m_subjectField;
    QPointer<QLabel> m_subjectLabel;
    QPointer<QLabel> m_instructionLabel;
    QPointer<QPushButton> m_createButton;
    QPointer<QWidget> m_upperView;
    QPointer<QWidget> m_templatePopupView;
    QPointer<QComboBox> m_templatePopup;

    QList<QVariantMap> m_filesArray;
    bool m_importMode = false;
    bool m_fileTableShown = false;
    int m_draggedRow = -1;
    QPointer<QWidget> m_importView;
    QPointer<QTableView> m_fileImportTable;
    QPointer<QCheckBox> m_importAutodetectCheckbox;
    QPointer<QWidget> m_importAutodetectTypeRadio;
    QPointer<QAbstractItemModel> m_fileTableModel;
};
