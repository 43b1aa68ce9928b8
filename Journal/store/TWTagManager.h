#pragma once

#include "PlDelegatePointer.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class QColorDialog;
class QDialog;
class QPushButton;
class QTableWidget;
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

// The library's tags: one list of tag records (QVariantMap with "tagID", "tagName", "tagColor",
// "timeUpdated") shared by every journal, kept in the binary property list "._pf_entrytags.plist"
// at the root of the journals folder. Entries store only the IDs; this class knows the names and
// colours, hands out new IDs, draws the dots by which tags are shown, runs the tag editor sheet
// and converts the list to and from the phone's form.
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

    static QString tagFileName() { return QStringLiteral("._pf_entrytags.plist"); }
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

    // Nothing when no ID is free (logged; the list is unchanged).
    std::optional<QVariantMap> addNewTagWithName(const QString& name, const QColor& color);
    QVariantMap addNewTagWithName(const QString& name, const QColor& color, qint64 tagID);
    void removeTagWithID(qint64 tagID);

    QVariantList tagsWithColorsConvertedToComponents();
    // Merges the phone's records; records that fail the checks are skipped and logged.
    void updateTagsFromDeviceTags(const QVariantList& deviceTags);

    // Forgets the list in memory and reads the tag file again.
    void reloadTags();

    // Images (null where the caller would get nothing).
    static QImage colorSwatchImageWithColor(const QColor& color, const QSize& size, bool bordered);
    QImage colorDotImageWithSize(const QSize& size, qint64 tagID);
    QImage colorSequenceImageWithSize(const QSize& size, const QList<qint64>& tagIDs, bool trimmed);
    // state: 1 on, 0 off, -1 mixed.
    QImage colorDotButtonImageWithSize(const QSize& size, qint64 tagID, int state);

    // The editor sheet "TagWindow" on `window`.
    void runEditingPanelAttachedToWindow(QWidget* window, TWTagManagerDelegate* delegate);
    QDialog* editingWindow() const;
    QTableWidget* tagsTableView() const;
    QPushButton* tagDeleteButton() const;
    QColorDialog* colorPanel() const;
    bool tagsWereChanged() const { return m_tagsWereChanged; }

public slots:
    void closeTagEditingWindow();
    void addTagAction();
    void deleteTagAction();

private slots:
    void tableViewSelectionDidChange();
    void tableViewCellClicked(int row, int column);
    void tableViewItemChanged(int row, int column);
    void colorPanelChangedColor(const QColor& color);

private:
    TWTagManager();
    ~TWTagManager() override;
    Q_DISABLE_COPY(TWTagManager)

    void ensureLoaded();
    static QByteArray fileStamp(const QString& path);
    void getTags();
    bool saveTags(const QVariantList& tags);
    void save() { saveTags(m_tags); }
    std::optional<qint64> newTagID();
    int indexOfTag(qint64 tagID) const;
    void reloadTable();
    void runColorPanelForTagAtRow(int row);
    void markChanged() { m_tagsWereChanged = true; }

    QVariantList m_tags;
    bool m_loaded = false;
    QString m_loadedRoot;
    QByteArray m_fileStamp;     // device, inode, size and change time of the tag file as last read or written
    bool m_saveBlocked = false; // an unreadable tag file could not be kept aside
    PlDelegatePointer<TWTagManagerDelegate> m_taggingDelegate;
    bool m_tagsWereChanged = false;
    bool m_reloadingTable = false;
    QPointer<QDialog> m_editingWindow;
    QPointer<QTableWidget> m_tagsTableView;
    QPointer<QPushButton> m_tagDeleteButton;
    QPointer<QColorDialog> m_colorPanel;
    qint64 m_colorPanelTagID = -1; // the tag the colour panel is editing
};
