#include "TWEntryTemplateManager.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlRichText.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWCryptoUtil.h"
#include "TWHeaderUtil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QTextDocument>

namespace {

constexpr int kIconColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kDefaultColumn = 2;

QString journalsRoot()
{
    return PlPath::expandTilde(PlUserDefaults::standard().stringForKey(QStringLiteral("Save Directory")));
}

QDate templateDate()
{
    return QDate(2001, 1, 1);
}

// The pictures of the manager's list and of a template without a preview, drawn here since they
// need no artwork of their own.
QPixmap defaultTemplateMark()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2E, 0x9E, 0x44));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
    return pixmap;
}

QImage noPreviewImage()
{
    QImage image(350, 450, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xF2, 0xF2));
    QPainter painter(&image);
    painter.setPen(QColor(0x99, 0x99, 0x99));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("No Preview"));
    return image;
}

} // namespace

TWEntryTemplateManager* TWEntryTemplateManager::sharedManager()
{
    static TWEntryTemplateManager* instance = new TWEntryTemplateManager;
    return instance;
}

TWEntryTemplateManager::TWEntryTemplateManager() = default;
TWEntryTemplateManager::~TWEntryTemplateManager() = default;

QDialog* TWEntryTemplateManager::managerWindow() const
{
    return m_managerWindow;
}

QTableWidget* TWEntryTemplateManager::managerTableView() const
{
    return m_managerTableView;
}

QPushButton* TWEntryTemplateManager::managerDeleteButton() const
{
    return m_managerDeleteButton;
}

QLabel* TWEntryTemplateManager::managerTemplatePreview() const
{
    return m_managerTemplatePreview;
}

QCheckBox* TWEntryTemplateManager::managerDefaultCheckbox() const
{
    return m_managerDefaultCheckbox;
}

QDialog* TWEntryTemplateManager::titleWindow() const
{
    return m_titleWindow;
}

QLineEdit* TWEntryTemplateManager::titleField() const
{
    return m_titleField;
}

QPushButton* TWEntryTemplateManager::titleSaveButton() const
{
    return m_titleSaveButton;
}

QCheckBox* TWEntryTemplateManager::titleCreatePreviewCheckbox() const
{
    return m_titleCreatePreviewCheckbox;
}

std::optional<QString> TWEntryTemplateManager::problemWithTemplateName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("A template needs a name.");
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.startsWith(QLatin1Char('.')))
        return QStringLiteral("A template name cannot begin with \".\".");
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QStringLiteral("A template name cannot contain \"/\".");
    return std::nullopt;
}

// ---- the folder and the names ----

QString TWEntryTemplateManager::templateFolderPath()
{
    const QString root = journalsRoot();
    const QString path = (root.isEmpty() ? QString() : root + QLatin1Char('/')) + templateFolderName();
    if (root.isEmpty() || !QDir().mkpath(path))
        PlLog::log(
            QStringLiteral("TWEntryTemplateManager failed to create template folder at path %1").arg(path));
    return path;
}

QStringList TWEntryTemplateManager::availableTemplates()
{
    const QString folder = templateFolderPath();
    if (!m_allTemplates.isEmpty() && folder == m_cacheFolder)
        return m_allTemplates;
    m_cacheFolder = folder;
    m_allTemplates.clear();
    // Hidden folders are the manager's own work in progress, never templates.
    for (const QString& name : PlFileUtil::sortedEntryNames(folder, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(QLatin1Char('.')) && !QFileInfo(folder + QLatin1Char('/') + name).isSymLink())
            m_allTemplates.append(name);
    }
    return m_allTemplates;
}

void TWEntryTemplateManager::refreshTemplates()
{
    m_allTemplates.clear();
    availableTemplates();
}

std::optional<QString> TWEntryTemplateManager::folderForTemplate(const QString& name)
{
    if (problemWithTemplateName(name))
        return std::nullopt;
    const QString folder = templateFolderPath();
    const auto path = PlFileUtil::childPath(folder, name);
    if (!path || QDir::cleanPath(*path) == QDir::cleanPath(folder) ||
        !PlFileUtil::pathIsInside(*path, folder))
        return std::nullopt;
    return QDir::cleanPath(*path);
}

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
    packages.sort();
    return packages.isEmpty() ? QString() : packages.first();
}

std::shared_ptr<PFEntry> TWEntryTemplateManager::entryFromTemplateWithName(const QString& name)
{
    const auto folder = folderForTemplate(name);
    const QString package = packagePathForTemplate(name);
    if (!folder || !QFileInfo(*folder).isDir() || package.isEmpty()) {
        PlLog::log(QStringLiteral("TWEntryTemplateManager failed to find template at path %1")
                       .arg(folder.value_or(templateFolderPath() + QLatin1Char('/') + name)));
        return nullptr;
    }
    return PFEntry::entryWithContentsOfFile(package);
}

QImage TWEntryTemplateManager::previewForTemplate(const QString& name)
{
    const auto folder = folderForTemplate(name);
    if (!folder)
        return {};
    return QImage(*folder + QLatin1Char('/') + previewFileName());
}

QString TWEntryTemplateManager::defaultTemplateName()
{
    const QVariant value = PlUserDefaults::standard().objectForKey(defaultTemplateKey());
    return value.isValid() ? value.toString() : QString();
}

void TWEntryTemplateManager::setDefaultTemplateName(const QString& name)
{
    if (name.isNull())
        PlUserDefaults::standard().removeObjectForKey(defaultTemplateKey());
    else
        PlUserDefaults::standard().setString(name, defaultTemplateKey());
}

// ---- making a template ----

void TWEntryTemplateManager::createTemplateFromEntry(const std::shared_ptr<PFEntry>& entry,
                                                     const QString& journalPath, QWidget* window,
                                                     TWEntryTemplateManagerDelegate* delegate)
{
    if (!loadSheets(window))
        return;
    m_entryToCopy = entry;
    m_entryToCopyJournalPath = journalPath;
    const QString title = entry ? entry->titleOfSessionAtIndex(0) : QString();
    const QString proposed =
        title.size() >= 2 ? QStringLiteral("%1 template").arg(title) : QStringLiteral("untitled template");
    m_titleField->setText(proposed);
    m_titleField->selectAll();
    m_titleField->setFocus();
    m_titleSaveButton->setEnabled(true);
    m_templateDelegate = delegate;
    if (window && m_titleWindow->parentWidget() != window)
        m_titleWindow->setParent(window, m_titleWindow->windowFlags());
    PlModal::postGoingModal();
    m_titleWindow->open();
}

void TWEntryTemplateManager::controlTextDidChange()
{
    if (m_titleSaveButton && m_titleField)
        m_titleSaveButton->setEnabled(!m_titleField->text().isEmpty());
}

void TWEntryTemplateManager::cancelNewTemplate()
{
    if (m_titleWindow)
        m_titleWindow->hide();
    m_entryToCopy.reset();
    m_entryToCopyJournalPath.clear();
}

void TWEntryTemplateManager::saveNewTemplate()
{
    if (!m_titleField)
        return;
    const QString name = m_titleField->text();
    const bool wantsPreview = m_titleCreatePreviewCheckbox && m_titleCreatePreviewCheckbox->isChecked();
    if (const auto problem = problemWithTemplateName(name)) {
        PlAlert::runAlertPanel(QStringLiteral("Invalid Template Name"), *problem, QStringLiteral("OK"));
        return; // the sheet stays open with the name
    }
    const auto folder = folderForTemplate(name);
    if (folder && QFileInfo::exists(*folder)) {
        const int answer = PlAlert::runCriticalAlertPanel(
            QStringLiteral("Template Already Exists"),
            QStringLiteral(
                "A template called \"%1\" already exists. Replacing it will overwrite its current contents.")
                .arg(name),
            QStringLiteral("Cancel"), QStringLiteral("Replace"));
        if (answer != PlAlert::AlternateReturn)
            return;
        // The old template stays until the new one is complete (createTemplateFromEntry).
    }
    m_titleWindow->hide();
    const auto entry = m_entryToCopy;
    const QString journalPath = m_entryToCopyJournalPath;
    createTemplateFromEntry(entry, name, journalPath, wantsPreview);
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
    if (QFileInfo::exists(staging))
        QDir(staging).removeRecursively();
    if (made) {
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
    copy->setPackagePath(folder + QLatin1Char('/') +
                         components.mid(components.size() - 3).join(QLatin1Char('/')));

    QString journalTitle = QFileInfo(QDir::cleanPath(journalPath)).fileName();
    journalTitle.remove(QStringLiteral("__pfm_"));

    TWCryptoUtil crypto;
    std::optional<PlAttributedString> mainText;
    const QVariant mainData = copy->dataForMainEntry();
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

    if (mainText) {
        const QString plainHeader =
            TWHeaderUtil::sharedUtility().headerStringForDate(entry->entryDate(), journalTitle);
        const int at = plainHeader.isEmpty() ? -1 : mainText->text().indexOf(plainHeader);
        if (at >= 0) {
            PlAttributedString header =
                TWHeaderUtil::sharedUtility().headerForDate(templateDate(), journalTitle, true, false);
            if (header.text().endsWith(QLatin1Char('\n')))
                header.remove(header.length() - 1, 1);
            mainText->remove(at, int(plainHeader.size()));
            mainText->insert(at, header);
            copy->setMainEntryData(QVariant::fromValue(*mainText));
        }
    }

    // With encryption on, no session of the template is written in the clear; without a key the
    // template is not made.
    if (PlUserDefaults::standard().boolForKey(QStringLiteral("Encrypt Files"))) {
        for (int i = 0; i < copy->sessions().size(); ++i) {
            const QVariant data = copy->dataForSessionAtIndex(i);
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

    if (!copy->changeEntryDateToDate(templateDate(), false)) {
        PlLog::log(QStringLiteral("TWEntryTemplateManager failed to save the template entry at path %1")
                       .arg(copy->packagePath()));
        return false;
    }
    copy->setHasBeenSentToDevice(false);

    if (createPreview && mainText) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!previewImageForText(*mainText).save(&buffer, "JPG", 50) ||
            !PlFileUtil::writeFileAtomically(folder + QLatin1Char('/') + previewFileName(), jpeg))
            PlLog::log(QStringLiteral("TWEntryTemplateManager failed to write the preview of the template"));
    }
    return true;
}

QImage TWEntryTemplateManager::previewImageForText(const PlAttributedString& text)
{
    const QSize size(700, 900);
    QTextDocument document;
    PlRichText::toTextDocument(text, &document);
    document.setTextWidth(size.width());
    QImage image(size, QImage::Format_RGB32);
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
    if (const auto problem = problemWithTemplateName(newName)) {
        PlAlert::runAlertPanel(QStringLiteral("Invalid Template Name"), *problem, QStringLiteral("OK"));
        return false;
    }
    const auto to = folderForTemplate(newName);
    if (!to)
        return false;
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
    m_templatesWereChanged = true;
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
    if (!QDir(doomed).removeRecursively())
        PlLog::log(QStringLiteral("TWEntryTemplateManager failed to remove template at path %1").arg(doomed));
    m_allTemplates.removeAll(name);
    if (defaultTemplateName() == name)
        setDefaultTemplateName(QString());
    return true;
}

// ---- the sheets ----

bool TWEntryTemplateManager::loadSheets(QWidget* window)
{
    if (m_sheetsRoot && m_managerWindow && m_titleWindow)
        return true;
    PlWindowDescriptionLoader::Owner owner;
    bool complete = false;
    owner.connectOutlets = [this, &complete](QWidget* root) {
        using L = PlWindowDescriptionLoader;
        m_managerWindow = L::outlet<QDialog>(root, QStringLiteral("managerWindow"));
        m_managerTableView = L::outlet<QTableWidget>(root, QStringLiteral("managerTableView"));
        m_managerDeleteButton = L::outlet<QPushButton>(root, QStringLiteral("managerDeleteButton"));
        m_managerCloseButton = L::outlet<QPushButton>(root, QStringLiteral("managerCloseButton"));
        m_managerTemplatePreview = L::outlet<QLabel>(root, QStringLiteral("managerTemplatePreview"));
        m_managerDefaultCheckbox = L::outlet<QCheckBox>(root, QStringLiteral("managerDefaultCheckbox"));
        m_titleWindow = L::outlet<QDialog>(root, QStringLiteral("titleWindow"));
        m_titleField = L::outlet<QLineEdit>(root, QStringLiteral("titleField"));
        m_titleSaveButton = L::outlet<QPushButton>(root, QStringLiteral("titleSaveButton"));
        m_titleCreatePreviewCheckbox =
            L::outlet<QCheckBox>(root, QStringLiteral("titleCreatePreviewCheckbox"));
        auto* addButton = L::outlet<QPushButton>(root, QStringLiteral("managerAddButton"));
        auto* cancelButton = L::outlet<QPushButton>(root, QStringLiteral("titleCancelButton"));
        complete = m_managerWindow && m_managerTableView && m_managerDeleteButton && m_managerCloseButton &&
                   m_managerTemplatePreview && m_managerDefaultCheckbox && m_titleWindow && m_titleField &&
                   m_titleSaveButton && m_titleCreatePreviewCheckbox && addButton && cancelButton;
        if (!complete)
            return;
        connect(addButton, &QPushButton::clicked, this, &TWEntryTemplateManager::addTemplateAction);
        connect(cancelButton, &QPushButton::clicked, this, &TWEntryTemplateManager::cancelNewTemplate);
    };
    QWidget* root = PlWindowDescriptionLoader::load(QStringLiteral("TemplateManager"), window, owner);
    if (!root || !complete) {
        if (root)
            PlLog::log(QStringLiteral("Failed to load TemplateManager.nib"));
        delete root;
        return false;
    }
    root->hide();
    m_sheetsRoot = root;
    for (QDialog* dialog : {m_managerWindow.data(), m_titleWindow.data()}) {
        dialog->setParent(window, Qt::Dialog);
        dialog->setWindowModality(Qt::WindowModal);
    }
    m_managerTableView->setColumnCount(3);
    m_managerTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_managerTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_managerTableView->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    connect(m_managerTableView, &QTableWidget::itemSelectionChanged, this,
            &TWEntryTemplateManager::tableViewSelectionDidChange);
    connect(m_managerTableView, &QTableWidget::cellChanged, this,
            &TWEntryTemplateManager::tableViewItemChanged);
    connect(m_managerDeleteButton, &QPushButton::clicked, this,
            &TWEntryTemplateManager::deleteTemplateAction);
    connect(m_managerCloseButton, &QPushButton::clicked, this,
            &TWEntryTemplateManager::closeTemplateEditingWindow);
    connect(m_managerDefaultCheckbox, &QCheckBox::clicked, this,
            &TWEntryTemplateManager::defaultTemplateAction);
    connect(m_managerWindow, &QDialog::rejected, this, &TWEntryTemplateManager::closeTemplateEditingWindow);
    connect(m_titleField, &QLineEdit::textChanged, this, &TWEntryTemplateManager::controlTextDidChange);
    connect(m_titleSaveButton, &QPushButton::clicked, this, &TWEntryTemplateManager::saveNewTemplate);
    connect(m_titleWindow, &QDialog::rejected, this, &TWEntryTemplateManager::cancelNewTemplate);
    return true;
}

void TWEntryTemplateManager::runEditingPanelAttachedToWindow(QWidget* window,
                                                             TWEntryTemplateManagerDelegate* delegate)
{
    if (!loadSheets(window))
        return;
    if (window && m_managerWindow->parentWidget() != window)
        m_managerWindow->setParent(window, m_managerWindow->windowFlags());
    m_templatesWereChanged = false;
    m_templateDelegate = delegate;
    reloadTable();
    if (m_managerTableView->rowCount() > 0)
        m_managerTableView->selectRow(0);
    else
        m_managerTableView->clearSelection();
    tableViewSelectionDidChange();
    PlModal::postGoingModal();
    m_managerWindow->open();
}

void TWEntryTemplateManager::reloadTable()
{
    if (!m_managerTableView)
        return;
    m_reloadingTable = true;
    const QString selected = selectedTemplateName();
    const QStringList names = availableTemplates();
    const QString defaultName = defaultTemplateName();
    const QIcon entryIcon = qApp->style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon defaultIcon(defaultTemplateMark());
    m_managerTableView->setRowCount(int(names.size()));
    for (int row = 0; row < names.size(); ++row) {
        auto* icon = new QTableWidgetItem(entryIcon, QString());
        icon->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_managerTableView->setItem(row, kIconColumn, icon);
        auto* name = new QTableWidgetItem(names.at(row));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        m_managerTableView->setItem(row, kNameColumn, name);
        auto* mark = names.at(row) == defaultName ? new QTableWidgetItem(defaultIcon, QString())
                                                  : new QTableWidgetItem;
        mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        mark->setData(Qt::UserRole, names.at(row) == defaultName);
        m_managerTableView->setItem(row, kDefaultColumn, mark);
    }
    const int keep = int(names.indexOf(selected));
    if (keep >= 0)
        m_managerTableView->selectRow(keep);
    m_reloadingTable = false;
    tableViewSelectionDidChange();
}

QString TWEntryTemplateManager::selectedTemplateName() const
{
    if (!m_managerTableView || !m_managerTableView->selectionModel())
        return {};
    const QModelIndexList rows = m_managerTableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    const QTableWidgetItem* item = m_managerTableView->item(rows.first().row(), kNameColumn);
    return item ? item->text() : QString();
}

void TWEntryTemplateManager::tableViewSelectionDidChange()
{
    if (m_reloadingTable || !m_managerTableView)
        return;
    const QString name = selectedTemplateName();
    m_managerDeleteButton->setEnabled(!name.isEmpty());
    if (name.isEmpty()) {
        m_managerTemplatePreview->clear();
        m_managerDefaultCheckbox->hide();
        return;
    }
    QImage preview = previewForTemplate(name);
    if (preview.isNull())
        preview = noPreviewImage();
    m_managerTemplatePreview->setPixmap(QPixmap::fromImage(
        preview.scaled(m_managerTemplatePreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_managerDefaultCheckbox->show();
    m_managerDefaultCheckbox->setChecked(defaultTemplateName() == name);
}

void TWEntryTemplateManager::tableViewItemChanged(int row, int column)
{
    if (m_reloadingTable || column != kNameColumn || row < 0 || row >= m_allTemplates.size())
        return;
    const QString oldName = m_allTemplates.at(row);
    const QString newName = m_managerTableView->item(row, kNameColumn)->text();
    renameTemplate(oldName, newName);
    reloadTable();
}

void TWEntryTemplateManager::addTemplateAction()
{
    PlAlert::runAlertPanel(
        QStringLiteral("Select an Entry"),
        QStringLiteral("To create a new template, close the template window and select an entry "
                       "from the Library. Then choose \"Save As Template\" from the File menu."),
        QStringLiteral("OK"));
}

void TWEntryTemplateManager::deleteTemplateAction()
{
    const QString name = selectedTemplateName();
    if (name.isEmpty())
        return;
    const int answer = PlAlert::runCriticalAlertPanel(
        QStringLiteral("Delete Template?"),
        QStringLiteral("Are you sure you want to delete the template \"%1\"? You cannot undo this action.")
            .arg(name),
        QStringLiteral("Cancel"), QStringLiteral("Delete Template"));
    if (answer != PlAlert::AlternateReturn)
        return;
    if (deleteTemplateWithName(name)) {
        m_templatesWereChanged = true;
        reloadTable();
    }
}

void TWEntryTemplateManager::defaultTemplateAction()
{
    const QString name = selectedTemplateName();
    if (name.isEmpty())
        return;
    setDefaultTemplateName(m_managerDefaultCheckbox->isChecked() ? name : QString());
    reloadTable();
}

void TWEntryTemplateManager::closeTemplateEditingWindow()
{
    if (m_managerWindow)
        m_managerWindow->hide(); // hide() emits no rejected(), so this runs once
    if (!m_templatesWereChanged)
        return;
    m_templatesWereChanged = false;
    if (TWEntryTemplateManagerDelegate* delegate = m_templateDelegate)
        delegate->entryTemplateManagerDidFinishMakingChangesToTemplates(this);
}
