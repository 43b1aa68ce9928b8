#pragma once

#include "TWTagManager.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QColor;
class QColorDialog;
class QDialog;
class QPushButton;
class QTableWidget;
class QWidget;

// The tag editor sheet ("TagWindow") and its colour panel: a list of the tags, each with a colour
// swatch and an editable name, and buttons to add, delete and close. A click on a swatch opens
// the colour panel for that tag; every colour it reports is applied at once. The sheet shows
// what the tag manager holds and passes each action on to the manager's operations.
class TWTagEditorSheet : public QObject, public TWTagSheetPresenter
{
    Q_OBJECT

public:
    // `descriptionName` is the window description the sheet is built from.
    explicit TWTagEditorSheet(const QString& descriptionName = QStringLiteral("TagWindow"),
                              QObject* parent = nullptr);
    ~TWTagEditorSheet() override;

    bool runTagSheet(TWTagManager& manager, QWidget* window) override;
    void closeTagSheet() override;
    void reloadTagSheet() override;
    void tagWasDeleted(qint64 tagID) override;

    // Outlets (null until the sheet was built).
    QDialog* editingWindow() const;
    QTableWidget* tagsTableView() const;
    QPushButton* tagDeleteButton() const;
    QColorDialog* colorPanel() const;

private:
    bool loadSheet(QWidget* window);
    void tableViewSelectionDidChange();
    void tableViewCellClicked(int row, int column);
    void tableViewItemChanged(int row, int column);
    void runColorPanelForTagAtRow(int row);
    void colorPanelChangedColor(const QColor& color);
    void deleteTagAction();
    // The tag shown in a row; -1 when there is none.
    qint64 tagIDAtRow(int row) const;

    QString m_descriptionName;
    QPointer<TWTagManager> m_manager;
    bool m_reloadingTable = false;
    bool m_itemChanging = false; // inside the table's own change signal: its items must stay
    QPointer<QDialog> m_editingWindow;
    QPointer<QTableWidget> m_tagsTableView;
    QPointer<QPushButton> m_tagDeleteButton;
    QPointer<QColorDialog> m_colorPanel;
    qint64 m_colorPanelTagID = -1; // the tag the colour panel is editing
};
