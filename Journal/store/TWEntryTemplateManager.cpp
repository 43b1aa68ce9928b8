/*
 * Keeps entry templates as folders below the journals folder, each holding a copied entry package
 * and perhaps a preview picture. Names become paths through folderForTemplate, which refuses names
 * that could lead elsewhere. Making a template runs in two halves: a name sheet opens and the
 * entry is remembered, then saveNewTemplate builds the copy in a hidden folder and swaps it in.
 * Listing works from a cached list of names, which creating, renaming and deleting keep up to
 * date. The manager sheet collects changes in a flag, and closing it tells the delegate when
 * something changed.
 */
#include "TWEntryTemplateManager.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlRichText.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWHeaderUtil.h"
#include "TWJournalFolderNames.h"
#include "TWJournalFolders.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPainter>
#include <QTextDocument>

namespace {

// Read from the settings at each call, so a change of journals folder takes effect without a
// restart; availableTemplates notices it by comparing folders.
QString journalsRoot()
{
    return PlPath::expandTilde(PlUserDefaults::standard().stringForKey(TWDefaultsKeys::saveDirectory));
}

// The one date templates are filed under. buildTemplate uses it both for the header in the text
// and for the package, and the two must agree.
QDate templateDate()
{
    return QDate(2001, 1, 1);
}

} // namespace

TWEntryTemplateManager* TWEntryTemplateManager::sharedManager()
{
    // Created at first use and never deleted, so pointers to it stay valid until the process ends.
    static TWEntryTemplateManager* instance = new TWEntryTemplateManager;
    return instance;
}

TWEntryTemplateManager::TWEntryTemplateManager() = default;
TWEntryTemplateManager::~TWEntryTemplateManager() = default;

// Returns the sentence to show the user, or nothing when the name will do. The name is judged but
// not changed: "  Trip" passes and keeps its spaces.
std::optional<QString> TWEntryTemplateManager::problemWithTemplateName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("A template needs a name.");
    // A leading dot is reserved for the hidden work folders ".new ..." and ".removed ...", which
    // availableTemplates leaves out. A template named that way would never be listed.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.startsWith(QLatin1Char('.')))
        return QStringLiteral("A template name cannot begin with \".\".");
    // A slash would make a nested folder out of one name, and a null character would cut the path
    // short in the system calls.
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QStringLiteral("A template name cannot contain \"/\".");
    return std::nullopt;
}

// ---- the folder and the names ----

namespace {

QString templateFolderIn(const QString& root)
{
    return (root.isEmpty() ? QString() : root + QLatin1Char('/')) + TWJournalFolderNames::entryTemplates;
}

} // namespace

// Makes the folder if it is missing, so callers that only want to look use templateFolderIn
// instead. The path is returned even when making it failed; the failure shows up only in the log
// and in the caller's next file operation.
QString TWEntryTemplateManager::templateFolderPath()
{
    const QString root = journalsRoot();
    const QString path = templateFolderIn(root);
    // The test for an empty root comes first because mkpath would otherwise create the folder
    // relative to the current directory.
    if (root.isEmpty() || !QDir().mkpath(path))
        PlLog::log(
            QStringLiteral("TWEntryTemplateManager failed to create template folder at path %1").arg(path));
    return path;
}

QStringList TWEntryTemplateManager::availableTemplates()
{
    // Listing makes nothing: the templates menu is listed at every launch, and a journals folder
    // without templates stays without their folder.
    const QString root = journalsRoot();
    const QString folder = templateFolderIn(root);
    if (root.isEmpty())
        return {};
    // The cache holds for one folder only and is not checked against the disk, so changes made
    // outside this class show after refreshTemplates. An empty list counts as no cache and is read
    // again at each call.
    if (!m_allTemplates.isEmpty() && folder == m_cacheFolder)
        return m_allTemplates;
    m_cacheFolder = folder;
    m_allTemplates.clear();
    // Hidden folders are the manager's own work in progress, never templates.
    for (const QString& name : PlFileUtil::sortedEntryNames(folder, QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Links are left out as well, since a linked folder may lie outside the journals folder.
        if (!name.startsWith(QLatin1Char('.')) && !QFileInfo(folder + QLatin1Char('/') + name).isSymLink())
            m_allTemplates.append(name);
    }
    return m_allTemplates;
}

void TWEntryTemplateManager::refreshTemplates()
{
    // An empty list is what makes availableTemplates read the disk again; without the clearing it
    // would hand back the old names.
    m_allTemplates.clear();
    availableTemplates();
}

// The gate between a template name and the file system. It answers with a cleaned path strictly
// inside the template folder, or nothing. It does not say that the template exists, so callers
// test that themselves, and as a side effect the template folder is made.
std::optional<QString> TWEntryTemplateManager::folderForTemplate(const QString& name)
{
    if (problemWithTemplateName(name))
        return std::nullopt;
    const QString folder = templateFolderPath();
    const auto path = PlFileUtil::childPath(folder, name);
    // The template folder itself is refused explicitly, because renaming or deleting it would take
    // all templates along.
    if (!path || QDir::cleanPath(*path) == QDir::cleanPath(folder) ||
        !PlFileUtil::pathIsInside(*path, folder))
        return std::nullopt;
    return QDir::cleanPath(*path);
}

// Finds the entry package at any depth below the template's folder, so the date folders above it
// need not be known. Returns an empty string when the name is refused, the folder is missing or no
// package is in it.
QString TWEntryTemplateManager::packagePathForTemplate(const QString& name)
{
    const auto folder = folderForTemplate(name);
    if (!folder || !QFileInfo(*folder).isDir())
        return {};
    QStringList packages;
    const QString suffix = QLatin1Char('.') + PFEntry::packageExtension;
    QDirIterator it(*folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(suffix) && !it.fileInfo().isSymLink())
            packages.append(path);
    }
    // Directory order differs between file systems; sorting by path makes the choice the same each
    // time should there be more than one package.
    packages.sort();
    return packages.isEmpty() ? QString() : packages.first();
}

std::shared_ptr<PFEntry> TWEntryTemplateManager::entryFromTemplateWithName(const QString& name)
{
    const QString package = packagePathForTemplate(name); // empty unless the template's folder is there
    if (package.isEmpty()) {
        // Looked up again only for the log message, with a plain joined path when the name itself
        // was refused.
        const auto folder = folderForTemplate(name);
        PlLog::log(QStringLiteral("TWEntryTemplateManager failed to find template at path %1")
                       .arg(folder.value_or(templateFolderPath() + QLatin1Char('/') + name)));
        return nullptr;
    }
    return PFEntry::entryWithContentsOfFile(package);
}

// A null image stands for every case without a picture: a refused name, an encrypted template, or
// a preview that is missing or unreadable.
QImage TWEntryTemplateManager::previewForTemplate(const QString& name)
{
    const auto folder = folderForTemplate(name);
    if (!folder)
        return {};
    // An encrypted template shows no picture of its text, whatever an older version left there.
    // Whether it is encrypted is seen from the package's files: nothing in it needs to be read.
    const QString package = packagePathForTemplate(name);
    if (!package.isEmpty() && PFEntry::entryWithPath(package)->isEncrypted())
        return {};
    const std::optional<QByteArray> data =
        PlFileUtil::readRegularFile(*folder + QLatin1Char('/') + previewFileName());
    return data ? QImage::fromData(*data) : QImage();
}

// A null string means that no default is set. The name is returned as stored, without a check that
// such a template still exists.
QString TWEntryTemplateManager::defaultTemplateName()
{
    const QVariant value = PlUserDefaults::standard().objectForKey(TWDefaultsKeys::defaultTemplate);
    return value.isValid() ? value.toString() : QString();
}

void TWEntryTemplateManager::setDefaultTemplateName(const QString& name)
{
    // Null removes the setting, so that defaultTemplateName answers null again afterwards.
    if (name.isNull())
        PlUserDefaults::standard().removeObjectForKey(TWDefaultsKeys::defaultTemplate);
    else
        PlUserDefaults::standard().setString(name, TWDefaultsKeys::defaultTemplate);
}

// ---- making a template ----

void TWEntryTemplateManager::createTemplateFromEntry(const std::shared_ptr<PFEntry>& entry,
                                                     const QString& journalPath, QWidget* window,
                                                     TWEntryTemplateManagerDelegate* delegate)
{
    // This overload only opens the name sheet. The template is made later by saveNewTemplate, or
    // given up by cancelNewTemplate.
    TWTemplateSheetPresenter* sheets = m_sheets;
    if (!sheets) {
        PlLog::log(QStringLiteral("TWEntryTemplateManager: no template sheets are installed"));
        return;
    }
    // The stored title: an untitled session proposes "untitled template", not its display name.
    const QString title = entry ? entry->storedTitleOfSessionAtIndex(0) : QString();
    // "Trip" proposes "Trip template", while an empty or one-character title such as "A" proposes
    // "untitled template".
    const QString proposed =
        title.size() >= 2 ? QStringLiteral("%1 template").arg(title) : QStringLiteral("untitled template");
    if (!sheets->runNameSheet(*this, window, proposed))
        return;
    // Stored only after the sheet has opened, so a refused sheet leaves the earlier state alone.
    // It follows that runNameSheet must return while the sheet is still open: an answer given
    // before that would not find this entry.
    m_entryToCopy = entry;
    m_entryToCopyJournalPath = journalPath;
    m_templateDelegate = delegate;
}

void TWEntryTemplateManager::cancelNewTemplate()
{
    if (TWTemplateSheetPresenter* sheets = m_sheets)
        sheets->closeNameSheet();
    // Lets go of the shared entry, which would otherwise stay in memory until the next template is
    // made.
    m_entryToCopy.reset();
    m_entryToCopyJournalPath.clear();
}

void TWEntryTemplateManager::saveNewTemplate(const QString& name, bool createPreview)
{
    if (const auto problem = problemWithTemplateName(name)) {
        PlAlert::runAlertPanel(QStringLiteral("Invalid Template Name"), *problem, QStringLiteral("OK"));
        return; // the sheet stays open with the name
    }
    // A refused folder asks no question here; createTemplateFromEntry logs it and makes nothing.
    const auto folder = folderForTemplate(name);
    if (folder && QFileInfo::exists(*folder)) {
        const int answer = PlAlert::runCriticalAlertPanel(
            QStringLiteral("Template Already Exists"),
            QStringLiteral(
                "A template called \"%1\" already exists. Replacing it will overwrite its current contents.")
                .arg(name),
            QStringLiteral("Cancel"), QStringLiteral("Replace"));
        // Anything but Replace returns with the sheet open and the entry still remembered, so the
        // user can enter another name.
        if (answer != PlAlert::AlternateReturn)
            return;
        // The old template stays until the new one is complete (createTemplateFromEntry).
    }
    if (TWTemplateSheetPresenter* sheets = m_sheets)
        sheets->closeNameSheet();
    // The build can show alerts, during which cancelNewTemplate could clear the members. These
    // copies keep the entry and the path alive until the build is done.
    const auto entry = m_entryToCopy;
    const QString journalPath = m_entryToCopyJournalPath;
    createTemplateFromEntry(entry, name, journalPath, createPreview);
    // Forgotten whether or not the template was made; another try starts again from the entry.
    m_entryToCopy.reset();
    m_entryToCopyJournalPath.clear();
}

void TWEntryTemplateManager::tellDelegateToBuildMenu()
{
    if (TWEntryTemplateManagerDelegate* delegate = m_templateDelegate)
        delegate->buildTemplatesMenu();
}

bool TWEntryTemplateManager::createTemplateFromEntry(const std::shared_ptr<PFEntry>& entry,
                                                     const QString& name, const QString& journalPath,
                                                     bool createPreview)
{
    // The working half of making a template, answering true only once the finished folder stands
    // under its name. The steps are chained so that each runs only if those before it succeeded,
    // and the clean-up and the menu update follow in every case.
    const QString templates = templateFolderPath();
    const auto target = folderForTemplate(name);
    // Built beside the templates in a hidden folder, then swapped in whole: a failure leaves any
    // template of the same name as it was.
    const QString staging = templates + QStringLiteral("/.new ") + PlIdentifier::makeUnique();
    bool made = false;
    if (!target || !entry) {
        PlLog::log(QStringLiteral("TWEntryTemplateManager failed to create template folder at path %1")
                       .arg(templates + QLatin1Char('/') + name));
    } else if (!QDir().mkpath(staging)) {
        PlLog::log(QStringLiteral("TWEntryTemplateManager failed to create template folder at path %1")
                       .arg(staging));
    } else if (buildTemplate(entry, journalPath, staging, createPreview)) {
        QString error;
        if (PlFileUtil::replaceFolder(staging, *target, &error))
            made = true;
        else
            PlLog::log(
                QStringLiteral("TWEntryTemplateManager failed to create template folder at path %1: %2")
                    .arg(*target, error));
    }
    // Covers a build that stopped half-way as well as a failed swap. After a successful swap there
    // is normally nothing left under this name.
    if (QFileInfo::exists(staging))
        QDir(staging).removeRecursively();
    if (made) {
        // The list may come from the cache, which lacks the new name, or fresh from disk, which
        // has it. The test avoids a double entry in the second case and when a template was
        // replaced. A name appended here stands last until the next reading sorts it.
        availableTemplates();
        if (!m_allTemplates.contains(name))
            m_allTemplates.append(name);
    }
    tellDelegateToBuildMenu();
    return made;
}

bool TWEntryTemplateManager::buildTemplate(const std::shared_ptr<PFEntry>& entry, const QString& journalPath,
                                           const QString& folder, bool createPreview)
{
    // What was last saved, not the unsaved edits.
    const QString sourcePath = QDir::cleanPath(entry->packagePath());
    const auto copy = PFEntry::entryWithContentsOfFile(sourcePath);
    const QStringList components = sourcePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!copy || components.size() < 3) {
        PlLog::log(
            QStringLiteral("TWEntryTemplateManager could not read the entry at path %1").arg(sourcePath));
        return false;
    }
    // The last three path components are kept below the new folder: "/J/A/B/C/x" becomes "B/C/x"
    // inside it. This must precede the save, which would otherwise work on the original's path.
    copy->setPackagePath(folder + QLatin1Char('/') +
                         components.mid(components.size() - 3).join(QLatin1Char('/')));

    const QString journalTitle = TWJournalFolders::journalTitle(journalPath);

    // One object serves both the decrypting and the encrypting, so a key once fetched is used for
    // all sessions and is wiped on return.
    TWCryptoUtil crypto;
    std::optional<PlAttributedString> mainText;
    const QVariant mainData = copy->dataForMainEntry();
    // The exact type is required because canConvert alone would also accept types that merely
    // convert to text. Data that is neither text nor a dictionary leaves mainText empty: header
    // and preview are skipped, and the session's file is carried over further down.
    if (mainData.canConvert<PlAttributedString>() && mainData.typeId() == qMetaTypeId<PlAttributedString>()) {
        mainText = mainData.value<PlAttributedString>();
    } else if (mainData.typeId() == QMetaType::QVariantMap) {
        mainText = crypto.decryptedTextFromDictionary(mainData.toMap());
        if (!mainText) {
            PlLog::log(
                QStringLiteral("TWEntryTemplateManager could not read the text of the entry at path %1")
                    .arg(sourcePath));
            return false;
        }
    }

    // Both titles are the same because only the date in the header is to change. A decrypted text
    // put back here is clear text in the copy, so the encrypting loop has to come after this step.
    if (mainText && TWHeaderUtil::sharedUtility().replaceHeader(*mainText, entry->entryDate(), journalTitle,
                                                                templateDate(), journalTitle))
        copy->setMainEntryData(QVariant::fromValue(*mainText));

    // With encryption on, no session of the template is written in the clear; without a key the
    // template is not made.
    const bool encryptFiles = PlUserDefaults::standard().boolForKey(TWDefaultsKeys::encryptFiles);
    if (encryptFiles) {
        for (int i = 0; i < copy->sessions().size(); ++i) {
            const QVariant data = copy->dataForSessionAtIndex(i);
            // Sessions still held as encrypted dictionaries stay as they are, and those that could
            // not be read are left to carryUnreadableSessionFiles.
            if (data.typeId() != qMetaTypeId<PlAttributedString>())
                continue;
            const auto encrypted = crypto.encryptedDataFromText(data.value<PlAttributedString>());
            if (!encrypted) {
                PlLog::log(
                    QStringLiteral("TWEntryTemplateManager did not create the template: no encryption key"));
                PlAlert::runAlertPanel(
                    QStringLiteral("Template Not Created"),
                    QStringLiteral("The template could not be encrypted, so it was not created. "
                                   "Your entry is unchanged."),
                    QStringLiteral("OK"));
                return false;
            }
            copy->setData(QVariant(*encrypted), i);
        }
    }

    // This writes the package under the template date. It comes after the encryption so that no
    // clear text reaches the disk when encryption is on, not even in the hidden folder.
    if (!copy->changeEntryDateToDate(templateDate(), false)) {
        PlLog::log(QStringLiteral("TWEntryTemplateManager failed to save the template entry at path %1")
                       .arg(copy->packagePath()));
        return false;
    }
    // The save leaves out the sessions whose text could not be read; their files come from the
    // entry itself (the copy's first package was never written). A template with a session
    // without its file would give every new entry a session that cannot be read.
    int uncopied = -1;
    // On failure uncopied receives the index of the session concerned, which gives the alert its
    // title.
    if (!copy->carryUnreadableSessionFiles(sourcePath, true, &uncopied)) {
        const QString title = copy->titleOfSessionAtIndex(uncopied);
        PlLog::log(QStringLiteral("TWEntryTemplateManager did not create the template: the session \"%1\" of "
                                  "the entry at path %2 could not be copied")
                       .arg(title, sourcePath));
        PlAlert::runAlertPanel(
            QStringLiteral("Template Not Created"),
            QStringLiteral("The session \"%1\" could not be copied, so the template was not "
                           "created. Your entry is unchanged.")
                .arg(title),
            QStringLiteral("OK"));
        return false;
    }
    copy->matchMainEntryFilenameToEntryDate();
    // The copy was read from the entry's package and may have brought this mark along, though the
    // template itself was never sent.
    copy->setHasBeenSentToDevice(false);

    // The preview is a picture of the text: with encryption on it would show what is hidden.
    if (createPreview && mainText && !encryptFiles) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // A failed preview is only logged, since the template works without one. The picture is
        // encoded in memory first, so a failed encoding writes no file.
        if (!previewImageForText(*mainText).save(&buffer, "JPG", 50) ||
            !PlFileUtil::writeFileAtomically(folder + QLatin1Char('/') + previewFileName(), jpeg))
            PlLog::log(QStringLiteral("TWEntryTemplateManager failed to write the preview of the template"));
    }
    return true;
}

// Draws the top of the text on a page of 700 by 900 pixels. Lines wrap at the width of 700, and
// whatever lies below 900 is cut off.
QImage TWEntryTemplateManager::previewImageForText(const PlAttributedString& text)
{
    const QSize size(700, 900);
    QTextDocument document;
    PlRichText::toTextDocument(text, &document);
    document.setTextWidth(size.width());
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined contents, so the page is painted white before the text is drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// ---- renaming and deleting ----

bool TWEntryTemplateManager::renameTemplate(const QString& oldName, const QString& newName)
{
    const auto from = folderForTemplate(oldName);
    if (!from)
        return false;
    // The new name is checked here as well as in folderForTemplate, which refuses without giving a
    // reason the user could be shown.
    if (const auto problem = problemWithTemplateName(newName)) {
        PlAlert::runAlertPanel(QStringLiteral("Invalid Template Name"), *problem, QStringLiteral("OK"));
        return false;
    }
    const auto to = folderForTemplate(newName);
    if (!to)
        return false;
    // exists() follows links and answers false for one that leads nowhere, so links are tested
    // separately. Renaming a template to its own name also ends here.
    if (QFileInfo::exists(*to) || QFileInfo(*to).isSymLink()) {
        PlAlert::runAlertPanel(
            QStringLiteral("Duplicate Title"),
            QStringLiteral("You already have a template called \"%1\". Please choose a different name.")
                .arg(newName),
            QStringLiteral("OK"));
        return false;
    }
    if (!QDir().rename(*from, *to)) {
        PlLog::log(QStringLiteral("TWEntryTemplateManager failed to move template at path %1 to path %2")
                       .arg(*from, *to));
        return false;
    }
    availableTemplates();
    const int index = int(m_allTemplates.indexOf(oldName));
    if (index >= 0)
        m_allTemplates[index] = newName;
    else
        m_allTemplates.append(newName);
    // Reported to the delegate when the manager sheet closes, unlike a newly made template, for
    // which the menu is rebuilt at once.
    m_templatesWereChanged = true;
    // The default is stored by name and would point to nothing after the rename.
    if (defaultTemplateName() == oldName)
        setDefaultTemplateName(newName);
    return true;
}

bool TWEntryTemplateManager::deleteTemplateWithName(const QString& name)
{
    const auto folder = folderForTemplate(name);
    if (!folder || !QFileInfo(*folder).isDir()) {
        PlLog::log(QStringLiteral("TWEntryTemplateManager failed to remove template at path %1")
                       .arg(folder.value_or(name)));
        return false;
    }
    // Moved out of the list first, so that a removal that stops half-way leaves no broken template.
    const QString doomed = templateFolderPath() + QStringLiteral("/.removed ") + PlIdentifier::makeUnique();
    if (!QDir().rename(*folder, doomed)) {
        PlLog::log(
            QStringLiteral("TWEntryTemplateManager failed to remove template at path %1").arg(*folder));
        return false;
    }
    // From here on the template counts as deleted. Files that could not be removed stay in the
    // hidden folder, and the method still answers true.
    if (!QDir(doomed).removeRecursively())
        PlLog::log(QStringLiteral("TWEntryTemplateManager failed to remove template at path %1").arg(doomed));
    m_allTemplates.removeAll(name);
    // Otherwise the setting would go on naming a template that is gone.
    if (defaultTemplateName() == name)
        setDefaultTemplateName(QString());
    return true;
}

// ---- the manager sheet ----

void TWEntryTemplateManager::runEditingPanelAttachedToWindow(QWidget* window,
                                                             TWEntryTemplateManagerDelegate* delegate)
{
    TWTemplateSheetPresenter* sheets = m_sheets;
    if (!sheets) {
        PlLog::log(QStringLiteral("TWEntryTemplateManager: no template sheets are installed"));
        return;
    }
    if (!sheets->runManagerSheet(*this, window))
        return;
    // Each opening of the sheet starts counting changes afresh. This runs after runManagerSheet
    // returns, so a change made before that return would be forgotten.
    m_templatesWereChanged = false;
    m_templateDelegate = delegate;
}

void TWEntryTemplateManager::reloadManagerSheet()
{
    if (TWTemplateSheetPresenter* sheets = m_sheets)
        sheets->reloadManagerSheet();
}

void TWEntryTemplateManager::addTemplateAction()
{
    PlAlert::runAlertPanel(
        QStringLiteral("Select an Entry"),
        QStringLiteral("To create a new template, close the template window and select an entry "
                       "from the Library. Then choose \"Save As Template\" from the File menu."),
        QStringLiteral("OK"));
}

void TWEntryTemplateManager::deleteTemplateAction(const QString& name)
{
    // An empty name means there is no template to act on, so no question is asked.
    if (name.isEmpty())
        return;
    const int answer = PlAlert::runCriticalAlertPanel(
        QStringLiteral("Delete Template?"),
        QStringLiteral("Are you sure you want to delete the template \"%1\"? You cannot undo this action.")
            .arg(name),
        QStringLiteral("Cancel"), QStringLiteral("Delete Template"));
    // Cancel is the first button, so only the explicit second choice deletes.
    if (answer != PlAlert::AlternateReturn)
        return;
    if (deleteTemplateWithName(name)) {
        // deleteTemplateWithName does not set this flag itself; code that calls it directly gets
        // no message to the delegate on closing.
        m_templatesWereChanged = true;
        reloadManagerSheet();
    }
}

void TWEntryTemplateManager::defaultTemplateAction(const QString& name, bool makeDefault)
{
    if (name.isEmpty())
        return;
    // There is one default at a time: choosing a template replaces the former one, and switching
    // off removes the setting. The change flag stays untouched because the list of templates is
    // the same.
    setDefaultTemplateName(makeDefault ? name : QString());
    reloadManagerSheet();
}

void TWEntryTemplateManager::closeTemplateEditingWindow()
{
    if (TWTemplateSheetPresenter* sheets = m_sheets)
        sheets->closeManagerSheet();
    if (!m_templatesWereChanged)
        return;
    // Cleared before the delegate is called, so that a second close during that call does not
    // report the same changes again.
    m_templatesWereChanged = false;
    if (TWEntryTemplateManagerDelegate* delegate = m_templateDelegate)
        delegate->entryTemplateManagerDidFinishMakingChangesToTemplates(this);
}
