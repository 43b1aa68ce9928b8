#pragma once

#include "PlDelegatePointer.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class QWidget;
class TWTagManager;

// The tag editor's delegate (the library browser). Every method is optional.
class TWTagManagerDelegate
{
public:
    virtual ~TWTagManagerDelegate() = default;
    // The editor closed after at least one change.
    virtual void tagManagerDidFinishMakingChangesToTags(TWTagManager* /*manager*/) {}
};

// The tag editor sheet with its colour panel, which the application shows for the manager (the
// main window's loader installs it). The sheet lists the manager's tags and hands the user's
// actions to the manager's operations; the manager decides, saves and tells the sheet.
class TWTagSheetPresenter
{
public:
    virtual ~TWTagSheetPresenter() = default;
    // Shows the editor on `window` with the manager's tags and no row selected. False when the
    // sheet cannot be built (the failure is logged and nothing is shown).
    virtual bool runTagSheet(TWTagManager& manager, QWidget* window) = 0;
    // Hides the editor and its colour panel.
    virtual void closeTagSheet() = 0;
    // Lists the manager's tags again, keeping the selected row (nothing while never shown).
    virtual void reloadTagSheet() = 0;
    // The tag was deleted from the editor: no row stays selected, and the colour panel closes when
    // it was editing that tag.
    virtual void tagWasDeleted(qint64 tagID) = 0;
};

// The library's tags: one list of tag records (QVariantMap with "tagID", "tagName", "tagColor",
// "timeUpdated") shared by every journal, kept in the binary property list "._pf_entrytags.plist"
// at the root of the journals folder. Entries store only the IDs; this class knows the names and
// colours, hands out new IDs, draws the dots by which tags are shown, runs the tag editor sheet
// (through its TWTagSheetPresenter) and converts the list to and from the phone's form.
//
// The list follows the journals folder: it is read again whenever the root in "Save Directory"
// differs from the one it was read from, whenever the tag file was replaced or changed since it
// was last read or written here (a restore, a sync from the target, a merge), and on
// reloadTags(), so a newer tag file is never overwritten with a list cached earlier.
class TWTagManager : public QObject
{
    Q_OBJECT
public:
    static TWTagManager* sharedManager();

    // The tag file of the current journals folder (empty when no folder is set).
    static QString tagFilePath();

    // The colour list that stands where a system colour list would: starter colours and the
    // random colour of a new tag come from it (docs/tags.md).
    static const QList<QPair<QString, QColor>>& namedColors();
    // The colour of phone tags that arrive without colour components.
    static QColor orangeColor() { return QColor::fromRgbF(1.0, 0.5, 0.0); }
    // Lowest and highest ID of a tag made here.
    static constexpr qint64 FirstLocalTagID = 1000;
    static constexpr qint64 LastLocalTagID = 5999;

    QVariantList tags();
    QList<qint64> tagIDs();
    QColor colorForTagWithID(qint64 tagID); // invalid for an unknown ID
    QString nameForTagWithID(qint64 tagID); // null for an unknown ID
    // The names of these tags that have one, in the order given (for a reader of an entry's tags).
    QStringList namesForTagIDs(const QList<qint64>& tagIDs);

    // Every change is saved at once. When the tag file cannot be written (a full disk), the change
    // is undone in memory too, the user is told ("Tags Not Saved") and the caller gets the failure:
    // nothing, or false.

    // Nothing when no ID is free (logged; the list is unchanged) or the list could not be saved.
    std::optional<QVariantMap> addNewTagWithName(const QString& name, const QColor& color);
    std::optional<QVariantMap> addNewTagWithName(const QString& name, const QColor& color, qint64 tagID);
    // True also for an ID that is not in the list (nothing to change).
    bool removeTagWithID(qint64 tagID);

    QVariantList tagsWithColorsConvertedToComponents();
    // Merges the phone's records; records that fail the checks are skipped and logged. False when
    // the merged list could not be saved (the list is as it was).
    bool updateTagsFromDeviceTags(const QVariantList& deviceTags);

    // Forgets the list in memory and reads the tag file again.
    void reloadTags();

    // Images (null where the caller would get nothing).
    static QImage colorSwatchImageWithColor(const QColor& color, const QSize& size, bool bordered);
    QImage colorDotImageWithSize(const QSize& size, qint64 tagID);
    QImage colorSequenceImageWithSize(const QSize& size, const QList<qint64>& tagIDs, bool trimmed);
    // state: 1 on, 0 off, -1 mixed.
    QImage colorDotButtonImageWithSize(const QSize& size, qint64 tagID, int state);

    // The editor sheet, installed once at start-up; not owned.
    TWTagSheetPresenter* tagSheetPresenter() const { return m_tagSheet; }
    void setTagSheetPresenter(TWTagSheetPresenter* presenter) { m_tagSheet = presenter; }

    // The editor sheet on `window`; the delegate hears of it when it closes after a change.
    void runEditingPanelAttachedToWindow(QWidget* window, TWTagManagerDelegate* delegate);
    bool tagsWereChanged() const { return m_tagsWereChanged; }

    // The editor's operations.
    void closeTagEditingWindow();
    // A tag named "untitled tag" in a random colour of the list (white aside).
    void addTagAction();
    // Asks, then deletes the tag.
    void deleteTagAction(qint64 tagID);
    // A name or colour changed in the editor; each change is saved and stamped at once. False when
    // it could not be saved: the tag keeps its name or colour and the sheet shows it again.
    bool setNameForTagWithID(qint64 tagID, const QString& name);
    bool setColorForTagWithID(qint64 tagID, const QColor& color);

private:
    TWTagManager();
    ~TWTagManager() override;
    Q_DISABLE_COPY(TWTagManager)

    void ensureLoaded();
    static QByteArray fileStamp(const QString& path);
    void getTags();
    // Takes the records read from the tag file (`contents`), skipping those that cannot be tags.
    void useReadTags(const QVariantList& records, const QByteArray& contents);
    bool saveTags(const QVariantList& tags, QString* error = nullptr);
    void save() { saveTags(m_tags); }
    // Saves the list after a change; when that fails, puts `previous` back and tells the user.
    bool saveChange(const QVariantList& previous);
    static QVariantMap tagRecord(const QString& name, const QColor& color, qint64 tagID);
    std::optional<qint64> newTagID();
    int indexOfTag(qint64 tagID) const;
    // colorForTagWithID without looking at the tag file first.
    QColor colorOfLoadedTag(qint64 tagID) const;
    void reloadSheet();
    void markChanged() { m_tagsWereChanged = true; }

    QVariantList m_tags;
    bool m_loaded = false;
    QString m_loadedRoot;
    QByteArray m_fileStamp;     // device, inode, size and change time of the tag file as last read or written
    bool m_saveBlocked = false; // an unreadable tag file could not be kept aside
    PlDelegatePointer<TWTagManagerDelegate> m_taggingDelegate;
    bool m_tagsWereChanged = false;
    PlDelegatePointer<TWTagSheetPresenter> m_tagSheet;
};
