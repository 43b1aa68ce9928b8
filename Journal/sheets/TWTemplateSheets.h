#pragma once

#include "TWEntryTemplateManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

// The template manager's two sheets, built from one window description ("TemplateManager"): the
// name sheet, which asks for the name of a new template and whether to make a preview, and the
// manager sheet, which lists the templates (icon, editable name, default mark) beside the
// selected one's preview and its "Use for all new entries" check box. The sheets show what the
// manager holds and pass each action on to the manager's operations.
class TWTemplateSheets : public QObject, public TWTemplateSheetPresenter
{
    Q_OBJECT

public:
    // `descriptionName` is the window description the sheets are built from.
    explicit TWTemplateSheets(const QString& descriptionName = QStringLiteral("TemplateManager"),
                              QObject* parent = nullptr);
    ~TWTemplateSheets() override;

    bool runNameSheet(TWEntryTemplateManager& manager, QWidget* window, const QString& proposedName) override;
    void closeNameSheet() override;
    bool runManagerSheet(TWEntryTemplateManager& manager, QWidget* window) override;
    void closeManagerSheet() override;
    void reloadManagerSheet() override;

    // Outlets (null until the sheets were built).
    QDialog* managerWindow() const;
    QTableWidget* managerTableView() const;
    QPushButton* managerDeleteButton() const;
    QLabel* managerTemplatePreview() const;
    QCheckBox* managerDefaultCheckbox() const;
    QDialog* titleWindow() const;
    QLineEdit* titleField() const;
    QPushButton* titleSaveButton() const;
    QCheckBox* titleCreatePreviewCheckbox() const;

    // The name field changed: "Save" needs a name.
    void controlTextDidChange();

private:
    bool loadSheets(QWidget* window);
    static void attachToWindow(QDialog* sheet, QWidget* window);
    QString selectedTemplateName() const;
    void tableViewSelectionDidChange();
    // The name cell's editor was confirmed with `name`, changed or not.
    void nameEditCommitted(int row, const QString& name);

    QString m_descriptionName;
    QPointer<TWEntryTemplateManager> m_manager;
    QStringList m_listedNames; // the names in the list's rows, as last listed
    bool m_reloadingTable = false;
    QPointer<QWidget> m_sheetsRoot;
    QPointer<QDialog> m_managerWindow;
    QPointer<QTableWidget> m_managerTableView;
    QPointer<QPushButton> m_managerDeleteButton;
    QPointer<QPushButton> m_managerCloseButton;
    QPointer<QLabel> m_managerTemplatePreview;
    QPointer<QCheckBox> m_managerDefaultCheckbox;
    QPointer<QDialog> m_titleWindow;
    QPointer<QLineEdit> m_titleField;
    QPointer<QPushButton> m_titleSaveButton;
    QPointer<QCheckBox> m_titleCreatePreviewCheckbox;
};
