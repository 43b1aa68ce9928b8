#pragma once

#include "PlDelegatePointer.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class PFEntry;
class PlAttributedString;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TWEntryTemplateManager;

// The delegate of the template sheets (the main controller). Every method is optional.
class TWEntryTemplateManagerDelegate
{
public:
    virtual ~TWEntryTemplateManagerDelegate() = default;
    // After every attempt to make a template from the name sheet, also a failed one.
    virtual void buildTemplatesMenu() {}
    // The manager sheet closed after at least one change.
    virtual void entryTemplateManagerDidFinishMakingChangesToTemplates(TWEntryTemplateManager* /*manager*/) {}
};

// Entry templates: saved entries from which new entries start. Each template is a folder of
// "_entry_templates" at the root of the journals folder, named by the template's name, holding a
// one-entry journal (the entry dated 1 January 2001) and optionally "preview.jpg". The default
// template's name is the defaults key "TWPFUseTemplateWithNameForAllEntries".
//
// A template's entry package is found by walking its folder (there is exactly one), never by
// building its dated path again, so a change of locale loses no template.
class TWEntryTemplateManager : public QObject
{
    Q_OBJECT
public:
    static TWEntryTemplateManager* sharedManager();

    static QString templateFolderName() { return QStringLiteral("_entry_templates"); }
    static QString defaultTemplateKey() { return QStringLiteral("TWPFUseTemplateWithNameForAllEntries"); }
    static QString previewFileName() { return QStringLiteral("preview.jpg"); }

    // Why a typed name cannot be a template's folder name; nothing when it can.
    static std::optional<QString> problemWithTemplateName(const QString& name);

    // The cache of names (empty until read).
    QStringList allTemplates() const { return m_allTemplates; }
    void setAllTemplates(const QStringList& names) { m_allTemplates = names; }
    std::shared_ptr<PFEntry> entryToCopy() const { return m_entryToCopy; }
    void setEntryToCopy(const std::shared_ptr<PFEntry>& entry) { m_entryToCopy = entry; }
    QString entryToCopyJournalPath() const { return m_entryToCopyJournalPath; }
    void setEntryToCopyJournalPath(const QString& path) { m_entryToCopyJournalPath = path; }

    // The path of "_entry_templates", created when missing.
    QString templateFolderPath();
    QStringList availableTemplates();
    void refreshTemplates();
    // The folder of a template; nothing for a name that is not one folder inside the templates.
    std::optional<QString> folderForTemplate(const QString& name);
    // The entry package inside a template's folder, found by walking it; empty when none.
    QString packagePathForTemplate(const QString& name);
    std::shared_ptr<PFEntry> entryFromTemplateWithName(const QString& name);
    QImage previewForTemplate(const QString& name); // null when it has none

    QString defaultTemplateName();
    void setDefaultTemplateName(const QString& name); // a null name removes the key

    // The name sheet, then the template.
    void createTemplateFromEntry(const std::shared_ptr<PFEntry>& entry, const QString& journalPath,
                                 QWidget* window, TWEntryTemplateManagerDelegate* delegate);
    // Makes the template (replacing one of the same name only once the new one is complete) and
    // tells the delegate to rebuild its templates menu. False when nothing was made.
    bool createTemplateFromEntry(const std::shared_ptr<PFEntry>& entry, const QString& name,
                                 const QString& journalPath, bool createPreview);
    bool deleteTemplateWithName(const QString& name);
    // Renames a template's folder; false (after telling the user) when the new name is taken or
    // not a valid name.
    bool renameTemplate(const QString& oldName, const QString& newName);

    // The manager sheet.
    void runEditingPanelAttachedToWindow(QWidget* window, TWEntryTemplateManagerDelegate* delegate);

    // Outlets of the sheets (null until loaded).
    QDialog* managerWindow() const;
    QTableWidget* managerTableView() const;
    QPushButton* managerDeleteButton() const;
    QLabel* managerTemplatePreview() const;
    QCheckBox* managerDefaultCheckbox() const;
    QDialog* titleWindow() const;
    QLineEdit* titleField() const;
    QPushButton* titleSaveButton() const;
    QCheckBox* titleCreatePreviewCheckbox() const;
    bool templatesWereChanged() const { return m_templatesWereChanged; }

    // The picture of a text's first 700 x 900 points.
    static QImage previewImageForText(const PlAttributedString& text);

public slots:
    void controlTextDidChange();
    void cancelNewTemplate();
    void saveNewTemplate();
    void closeTemplateEditingWindow();
    void addTemplateAction();
    void deleteTemplateAction();
    void defaultTemplateAction();

private slots:
    void tableViewSelectionDidChange();
    void tableViewItemChanged(int row, int column);

private:
    TWEntryTemplateManager();
    ~TWEntryTemplateManager() override;
    Q_DISABLE_COPY(TWEntryTemplateManager)

    bool loadSheets(QWidget* window);
    void reloadTable();
    QString selectedTemplateName() const;
    void tellDelegateToBuildMenu();
    bool buildTemplate(const std::shared_ptr<PFEntry>& entry, const QString& journalPath,
                       const QString& folder, bool createPreview);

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

    QStringList m_allTemplates;
    bool m_cacheRead = false;
    QString m_cacheFolder; // the template folder the cache was read from
    std::shared_ptr<PFEntry> m_entryToCopy;
    QString m_entryToCopyJournalPath;
    PlDelegatePointer<TWEntryTemplateManagerDelegate> m_templateDelegate;
    bool m_templatesWereChanged = false;
    bool m_reloadingTable = false;
};
