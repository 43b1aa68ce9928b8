#pragma once

#include "DropBoxTableView.h"
#include "PlDrawer.h"
#include "TWCalendarCloseTab.h"
#include "TWEntryView.h"
#include "TWKActionMenuButtonCell.h"
#include "TWKSplitView.h"
#include "TWPreview.h"

#include <QLabel>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class PlAttributedString;
class TWJournal;
class QAbstractTableModel;
class QAction;
class QMimeData;
class QWidget;

// The drop box: a drawer on the main window that lists the loose files of the journals folder's
// "DropBox" folder (pictures, movies and rich-text documents kept for later use in entries). The
// user adds files through an open panel or by dropping files or text clippings on the list,
// deletes and renames them, sorts the list by name or type, switches between large and small rows,
// sees a preview of the selected file, drags files out (into an entry, say), and edits an RTF or
// RTFD file in a small floating editor.
//
// The main controller creates the drop box when it is first toggled, loads the window description
// "DropBox" with it as owner and then gives it its back pointer; the drop box opens its drawer on
// the edge opposite to the notes drawer's ("Notes Drawer Open On Edge" 1: left, else right). It
// lives while its drawer is open: when the drawer has closed, the main window gets back the room
// it made and the drop box goes away, so the list is read from the folder at every opening.
//
// Names are one path component: a rename with "/", a leading "." or onto an existing name is
// refused aloud. Nothing kept is lost: a replaced file is written beside the old one and renamed
// over it, a clipping or picture whose name exists asks first, the editor's change between RTF and
// RTFD never lands on another file, a failed editor write keeps the editor open, and closing the
// drawer saves and closes the editor first (a failed save keeps the drawer). RTFD packages are
// folders, copied whole; links inside them are never followed, and deleting a link removes the
// link.
class TWDropBox : public QObject,
                  public PlDrawerDelegate,
                  public DropBoxTableViewDelegate,
                  public TWEntryViewDelegate
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("DropBox"); }
    static QString editDescriptionName() { return QStringLiteral("DropBoxEdit"); }

    // The keys of a file record (one per row): the full path, the desktop's icon, the extension.
    static QString filenameKey() { return QStringLiteral("filename"); }
    static QString iconKey() { return QStringLiteral("icon"); }
    static QString typeKey() { return QStringLiteral("type"); }

    // The tags of the action menu's size and sort items.
    enum MenuTag
    {
        LargeRowsTag = 1,
        SmallRowsTag = 2,
        SortByNameTag = 3,
        SortByTypeTag = 4
    };
    static constexpr double largeRowHeight = 32.0;
    static constexpr double smallRowHeight = 16.0;

    explicit TWDropBox(QObject* parent = nullptr);
    // Closes the editor without saving (closeDrawer saved it first), removes "Edit File..." and
    // clears the main controller's reference.
    ~TWDropBox() override;

    // Loads "DropBox" with this controller as owner; false when it cannot be loaded (the loader
    // logs "Failed to load DropBox.nib").
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);

    // The drawer while it is open (and closing); nothing before the first opening and after the
    // close.
    PlDrawer* dropBoxDrawer() const;

    // The outlets.
    QWidget* dropBoxView() const { return m_dropBoxView; }
    TWKSplitView* dropBoxSplitView() const { return m_dropBoxSplitView; }
    DropBoxTableView* fileTable() const { return m_fileTable; }
    TWKActionMenuButtonCell* popupButton() const { return m_popupButton; }
    QMenu* popupMenu() const { return m_popupMenu; }
    TWPreview* preview() const { return m_preview; }
    QLabel* prevText() const { return m_prevText; }
    QWidget* floatingEditWindow() const { return m_floatingEditWindow; }
    TWEntryView* editView() const { return m_editView; }
    // "Edit File..." in the main menu's "Text" menu, while the drop box exists.
    QAction* editFileMenuItem() const { return m_editFileMenuItem; }
    // The action menu's item with that tag (the size and sort items), or nullptr.
    QAction* menuItemWithTag(int tag) const;
    bool isEditing() const { return m_editing; }
    // The file the floating editor shows; empty while it is closed.
    QString editingPath() const { return m_editing ? m_editingPath : QString(); }

    void openDrawer();
    // Reads the folder into the list again.
    void updateDropBox();
    // Saves and closes the editor first; false, with the drawer left open, when that save failed.
    bool closeDrawer();

    // The action menu. The sender's "tag" chooses the row size (1 large, 2 small) and the sort
    // (3 by name, any other by type).
    void addFileAction(QObject* sender = nullptr);
    void deleteAction() override;
    void renameAction(QObject* sender = nullptr);
    void resizeRows(QObject* sender);
    void sortList(QObject* sender);
    // Whether the item may be used now: delete and rename need a selected row, "Edit File..." a
    // selected RTF or RTFD file; none of the three while the editor is open.
    bool validateMenuItem(QAction* item) const;

    // A rename typed into the name cell of `row`; true when the file was renamed.
    bool controlTextDidEndEditing(int row, const QString& text);

    // The base of a clipping's file name: the text trimmed of white space and line breaks, cut to
    // 28 characters, line feeds, tabs and "/" made blanks.
    static QString filenameForTextClipping(const QString& text);
    // A new record for the file, inserted at `row` (appended when out of range).
    void addFileToDropList(const QString& path, int row);
    // Sorts ascending by the record key with the plain string comparison (equal keys keep their
    // order), deselects all rows and reloads.
    void sortListByKey(const QString& key);

    QList<QVariantMap> dropFiles() const { return m_dropFiles; }
    void setDropFiles(const QList<QVariantMap>& files);
    QString dropBoxPath() const { return m_dropBoxPath; }
    void setDropBoxPath(const QString& path) { m_dropBoxPath = path; }
    QVariantMap dropBoxSettings() const { return m_dropBoxSettings; }
    void setDropBoxSettings(const QVariantMap& settings) { m_dropBoxSettings = settings; }
    // "Drop Box Settings" as stored, each missing or non-positive value replaced by its default.
    static QVariantMap storedSettingsWithDefaults();
    // The record paths in row order.
    QStringList fileNames() const;

    // The preview of the file; an empty path removes it.
    void showPreviewForPath(const QString& path);
    void tableViewSelectionDidChange();

    // The list's data source.
    int numberOfRowsInTableView() const { return int(m_dropFiles.size()); }
    QVariant tableViewObjectValue(const QString& columnKey, int row) const;

    // Drags and drops.
    QMimeData* tableViewWriteRows(DropBoxTableView* view, const QList<int>& rows) override;
    bool tableViewValidateDrop(DropBoxTableView* view, const QMimeData* data, bool fromThisList,
                               int row) override;
    // Takes a copy of the data and deposits it once the drag has ended (a question it asks must
    // not run inside the drop).
    bool tableViewAcceptDrop(DropBoxTableView* view, const QMimeData* data, int row) override;
    // Files, a rich or RTF clipping, or a picture of an RTFD drag, put in at `row`; true when the
    // drop was taken.
    bool tableViewDidDepositRowAt(int row, const QMimeData* data);
    bool selectionShouldChangeInTableView(DropBoxTableView* view) override;

    // The floating editor.
    void editTextFile(QObject* sender = nullptr);
    // Saves the text as RTF, or as RTFD when it holds pictures, and closes the editor; false, with
    // the editor left open, when the file could not be written.
    bool closeEditWindow(QObject* sender = nullptr);
    // Writes the editor's text to its file as closing does, and leaves the editor open; false,
    // with nothing shown to the user, when the file could not be written. A text not changed since
    // it was loaded or last written is not written.
    bool saveEditedText();
    // The Save command in the editor: saveEditedText, and a failure is told in a sheet on the
    // editor.
    bool saveEditWindow();
    // Whether the editor is open with changes its file does not hold yet.
    bool hasEditedText() const;
    // The preview pane's rectangle on the screen, 13 wider, inset by 1: where the editor grows
    // from and shrinks back into.
    QRect frameForFloatingEditWindow() const;
    // The editor's first frame when none is stored: `current` 1.2 times as big, moved 20 right
    // (or, with the drawer on the right edge, left to end at the right of `available` when it
    // would pass it) and 20 up, then kept inside `available` vertically.
    static QRect floatingEditFrame(const QRect& current, const QRect& available, bool drawerOnRight);
    void changeCheckboxStateInView(TWEntryView* view, const QString& imageName, int index);

    // The editor's text view.
    void textViewClickedOnCell(TWEntryView* view, int characterIndex) override;
    void insertGraphicFromPath(const QString& path) override;

    // PlDrawerDelegate
    bool drawerShouldClose(PlDrawer* drawer) override;
    void drawerDidOpen(PlDrawer* drawer) override;
    void drawerWillClose(PlDrawer* drawer) override;
    void drawerDidClose(PlDrawer* drawer) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class CopyResult
    {
        Added,
        Replaced,
        Skipped,
        Failed
    };

    void connectOutlets(QWidget* root);
    void awakeFromNib();
    void buildPopupMenu();
    void addEditFileMenuItem();
    void removeEditFileMenuItem();
    void applyRowHeight(double height);
    void setMenuItemsOn(int onTag, int offTag);
    void reloadData();
    int selectedRow() const;
    void selectRow(int row);
    QString folder() const;
    QVariantMap recordForPath(const QString& path) const;

    static bool isAcceptedFileName(const QString& name);
    static bool isImageFileName(const QString& name);
    static bool isMovieFileName(const QString& name);
    // The "Filename already exists" question; true for Replace.
    static bool askToReplace(const QString& name);
    void refuseName(const QString& message) const;
    CopyResult copyIntoDropBox(const QString& source);
    bool writeClipping(const QString& text, const QMimeData* data, int row);
    bool writeRtfdPicture(const QMimeData* data, int row);
    // Writes `writer` to a name of the folder, asking first when the name exists; the row is
    // inserted only for a new name.
    bool writeNamedItem(const QString& name, int row, const std::function<bool(const QString&)>& writer);

    bool loadEditWindow();
    void insertEditorText(const PlAttributedString& text);
    // Closes the editor window without saving.
    void dismissEditWindow();
    // The editor's text written to its file (renamed to or from a package as its pictures ask):
    // the path written, or nothing with `error` set.
    std::optional<QString> writeEditorText(QString* error);
    // The sheet "Could not save file" on the editor, for the file at `path`.
    void reportFailedEditorWrite(const QString& path);

    QPointer<TWJournal> m_twJournal;
    QPointer<QWidget> m_dropBoxView; // owned: deleted with the controller
    QPointer<TWKSplitView> m_dropBoxSplitView;
    QPointer<DropBoxTableView> m_fileTable;
    QPointer<TWKActionMenuButtonCell> m_popupButton;
    QPointer<QMenu> m_popupMenu;
    QPointer<TWPreview> m_preview;
    QPointer<QLabel> m_prevText;
    QPointer<QWidget> m_floatingEditWindow; // owned
    QPointer<TWEntryView> m_editView;
    QPointer<TWCalendarCloseTab> m_closeTab;
    QPointer<QAction> m_editFileMenuItem;
    QAbstractTableModel* m_model = nullptr;
    std::unique_ptr<PlDrawer> m_dropBoxDrawer;
    QVariantMap m_dropBoxSettings;
    QList<QVariantMap> m_dropFiles;
    QString m_dropBoxPath;
    QString m_editingPath;
    bool m_editing = false;
    bool m_closed = false;
    bool m_reloading = false;
};
