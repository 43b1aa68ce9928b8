#pragma once

#include "PlDelegatePointer.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class PFEntry;
class PlAttributedString;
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

// The two template sheets, which the application shows for the manager (the main window's loader
// installs them): the name sheet, asking for the name of a new template, and the manager sheet,
// listing the templates with a preview. The sheets hand the user's actions to the manager's
// operations; the manager decides, saves and tells the sheets.
class TWTemplateSheetPresenter
{
public:
    virtual ~TWTemplateSheetPresenter() = default;
    // Shows the name sheet on `window` with `proposedName` selected in its field. False when the
    // sheets cannot be built (the failure is logged and nothing is shown); the same for the
    // manager sheet.
    virtual bool runNameSheet(TWEntryTemplateManager& manager, QWidget* window,
                              const QString& proposedName) = 0;
    virtual void closeNameSheet() = 0;
    // Shows the manager sheet on `window` listing availableTemplates(), the first one selected.
    virtual bool runManagerSheet(TWEntryTemplateManager& manager, QWidget* window) = 0;
    virtual void closeManagerSheet() = 0;
    // Lists the templates again, keeping the selected name (nothing while never shown).
    virtual void reloadManagerSheet() = 0;
};

// Entry templates: saved entries from which new entries start. Each template is a folder of
// "_entry_templates" at the root of the journals folder, named by the template's name, holding a
// one-entry journal (the entry dated 1 January 2001) and optionally "preview.jpg". The default
// template's name is the defaults key "TWPFUseTemplateWithNameForAllEntries".
//
// A template's entry package is found by walking its folder (there is exactly one), never by
// building its dated path again, so a change of locale loses no template. The sheets are the
// application's, reached through TWTemplateSheetPresenter.
class TWEntryTemplateManager : public QObject
{
    Q_OBJECT
public:
    static TWEntryTemplateManager* sharedManager();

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
    bool templatesWereChanged() const { return m_templatesWereChanged; }

    // The sheets, installed once at start-up; not owned.
    TWTemplateSheetPresenter* templateSheetPresenter() const { return m_sheets; }
    void setTemplateSheetPresenter(TWTemplateSheetPresenter* presenter) { m_sheets = presenter; }

    // The picture of a text's first 700 x 900 points.
    static QImage previewImageForText(const PlAttributedString& text);

    // The name sheet's operations. saveNewTemplate keeps the sheet open when the name is refused
    // or the user keeps an existing template of that name.
    void cancelNewTemplate();
    void saveNewTemplate(const QString& name, bool createPreview);
    // The manager sheet's operations, on the template selected there.
    void closeTemplateEditingWindow();
    void addTemplateAction();
    void deleteTemplateAction(const QString& name);
    void defaultTemplateAction(const QString& name, bool makeDefault);

private:
    TWEntryTemplateManager();
    ~TWEntryTemplateManager() override;
    Q_DISABLE_COPY(TWEntryTemplateManager)

    void reloadManagerSheet();
    void tellDelegateToBuildMenu();
    bool buildTemplate(const std::shared_ptr<PFEntry>& entry, const QString& journalPath,
                       const QString& folder, bool createPreview);

    PlDelegatePointer<TWTemplateSheetPresenter> m_sheets;
    QStringList m_allTemplates;
    QString m_cacheFolder; // the template folder the cache was read from
    std::shared_ptr<PFEntry> m_entryToCopy;
    QString m_entryToCopyJournalPath;
    PlDelegatePointer<TWEntryTemplateManagerDelegate> m_templateDelegate;
    bool m_templatesWereChanged = false;
};
