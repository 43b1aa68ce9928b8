/*
 * Shows a folder of loose files in a drawer and keeps m_dropFiles, one record per file, in step
 * with it; the table model reads the records back through this object. loadDescription must come
 * before openDrawer, and the end of a drawer's close also ends the controller. Files come in
 * through the panel or a drop, and a floating window edits the RTF ones. While m_editing is set,
 * selecting, sorting, renaming and deleting are held off, so that the selected row and
 * m_editingPath go on meaning the same file.
 */
#include "TWDropBox.h"

#include "PlAlert.h"
#include "PlAnimation.h"
#include "PlCommands.h"
#include "PlFilePanel.h"
#include "PlFileUtil.h"
#include "PlFlatRtfd.h"
#include "PlLog.h"
#include "PlRectString.h"
#include "PlRichText.h"
#include "PlRichTextCodec.h"
#include "PlRtfWriter.h"
#include "PlRtfd.h"
#include "PlTextFormat.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWCalendarCloseTab.h"
#include "TWClipRecorder.h"
#include "TWDefaultsKeys.h"
#include "TWJSessionDelegate.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWKActionMenuButtonCell.h"
#include "TWKSplitView.h"
#include "TWMainWindow.h"
#include "TWPreview.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

constexpr double kDefaultBoxWidth = 250.0;
constexpr int kContentHeight = 150;
constexpr int kClippingLength = 28;
const QSize kMinimumContentSize(150, 150);

// Rich text travels as RTF under these types; RTFD as our flat RTFD.
const QStringList& rtfMimeTypes()
{
    static const QStringList types{QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                   QStringLiteral("text/richtext")};
    return types;
}

QByteArray rtfDataOf(const QMimeData* data)
{
    // The order of the types is their priority: the first one present is taken, even when its data
    // turns out to be empty.
    for (const QString& type : rtfMimeTypes()) {
        if (data->hasFormat(type))
            return data->data(type);
    }
    return {};
}

QByteArray flatRtfdDataOf(const QMimeData* data)
{
    const QString type = QString::fromLatin1(PlFlatRtfd::mimeType);
    return data->hasFormat(type) ? data->data(type) : QByteArray();
}

// Something (a file, a folder, a link, even a broken one) has this path.
bool somethingAt(const QString& path)
{
    struct stat info = {};
    // lstat looks at the link itself. A test that follows links would report a broken link as
    // absent, and its name would be taken for a free one.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Removes what is at the path: a link as a link, a folder with everything in it (links inside
// removed, never followed), a file.
bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// A name beside `path` that the list never shows, for a copy that is renamed into place.
QString stagingPath(const QString& folder)
{
    // The leading dot is what keeps it out of updateDropBox's list, the random part keeps two
    // copies apart, and being in the target's own folder lets the finished copy be renamed into
    // place.
    return QDir(folder).filePath(QStringLiteral(".penloft-staged-") +
                                 QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// A whole folder (an RTFD package) copied to `to`, which must not exist: regular files and real
// folders only; links and anything else inside are left out, never followed.
bool copyFolder(const QString& from, const QString& to)
{
    // mkdir fails on an existing path, which enforces the precondition. A failure further down
    // leaves a partial folder behind, which copyIntoDropBox clears away.
    if (!QDir().mkdir(to))
        return false;
    for (const QString& name : PlFileUtil::sortedEntryNames(from)) {
        const QString source = QDir(from).filePath(name);
        const QString target = QDir(to).filePath(name);
        const QFileInfo info(source);
        // Tested before isDir, which follows links: a link to a folder would otherwise be copied
        // as a folder, and one pointing to a parent would recurse without end.
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            if (!copyFolder(source, target))
                return false;
        } else if (info.isFile()) {
            if (!PlFileUtil::copyRegularFile(source, target))
                return false;
        }
    }
    return true;
}

} // namespace

// The list's model: the drop box's records, two columns (icon, name); the name is edited in place.
class TWDropBoxFileModel : public QAbstractTableModel
{
public:
    explicit TWDropBoxFileModel(TWDropBox* dropBox) : QAbstractTableModel(dropBox), m_dropBox(dropBox) {}

    // A full reset makes the view ask for everything again, but it also drops the selection;
    // TWDropBox::reloadData wraps this call to put it back.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A cell has no children, so a valid parent has no rows; the same holds for the columns.
        return parent.isValid() ? 0 : m_dropBox->numberOfRowsInTableView();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : 2;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (index.column() == 0 && role == Qt::DecorationRole)
            return m_dropBox->tableViewObjectValue(TWDropBox::iconKey(), index.row());
        // The icon cell is a picture: a screen reader hears the file's name there too.
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole ||
            role == Qt::AccessibleTextRole) {
            if (index.column() != 1 && role != Qt::AccessibleTextRole)
                return {};
            // The record holds the full path; the list shows its last part.
            return PlFileUtil::lastPathComponent(
                m_dropBox->tableViewObjectValue(TWDropBox::filenameKey(), index.row()).toString());
        }
        return {};
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || index.column() != 1 || role != Qt::EditRole)
            return false;
        // No dataChanged is emitted here: a successful rename schedules a reload of the whole
        // model instead.
        return m_dropBox->controlTextDidEndEditing(index.row(), value.toString());
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
        if (index.column() == 1)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

private:
    TWDropBox* m_dropBox;
};

TWDropBox::TWDropBox(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dropBox"));
    m_model = new TWDropBoxFileModel(this);
}

// The drawer goes before the view it was given as content, and the guarded pointers make each
// delete harmless when the object has already gone. The journal is told last, and only if it still
// names this drop box, since drawerDidClose may have cleared that link or a new drop box taken its
// place.
TWDropBox::~TWDropBox()
{
    removeEditFileMenuItem();
    dismissEditWindow();
    delete m_floatingEditWindow.data();
    m_dropBoxDrawer.reset();
    delete m_dropBoxView.data();
    if (m_twJournal && m_twJournal->dropBox() == this)
        m_twJournal->setDropBox(nullptr);
}

TWJournal* TWDropBox::twJournal() const
{
    return m_twJournal;
}

void TWDropBox::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

// Null as soon as the drawer has closed, although the drawer object lives on until the deferred
// delete.
PlDrawer* TWDropBox::dropBoxDrawer() const
{
    return m_closed ? nullptr : m_dropBoxDrawer.get();
}

// ---- Loading

bool TWDropBox::loadDescription()
{
    // The classes have to be known before the load, because the description creates them by name.
    PlWindowDescriptionLoader::registerClass<DropBoxTableView>();
    PlWindowDescriptionLoader::registerClass<TWPreview>();
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    // Needs the outlets to be set: it fills the label, the button and the table that
    // connectOutlets finds.
    owner.awakeFromNib = [this] { awakeFromNib(); };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    root->hide();
    return true;
}

void TWDropBox::connectOutlets(QWidget* root)
{
    using Loader = PlWindowDescriptionLoader;
    m_dropBoxView = root;
    m_dropBoxSplitView = Loader::outlet<TWKSplitView>(root, QStringLiteral("dropBoxSplitView"));
    m_fileTable = Loader::outlet<DropBoxTableView>(root, QStringLiteral("fileTable"));
    m_popupButton = Loader::outlet<TWKActionMenuButtonCell>(root, QStringLiteral("popupButton"));
    m_preview = Loader::outlet<TWPreview>(root, QStringLiteral("preview"));
    m_prevText = Loader::outlet<QLabel>(root, QStringLiteral("prevText"));
}

void TWDropBox::awakeFromNib()
{
    // The editor's description is loaded with this controller as owner too: nothing more then.
    if (m_twJournal && m_twJournal->isRunningAccessory())
        return;

    if (m_prevText) {
        m_prevText->setText(QStringLiteral("preview"));
        QFont font = m_prevText->font();
        font.setPointSize(11);
        m_prevText->setFont(font);
        auto* shadow = new QGraphicsDropShadowEffect(m_prevText);
        shadow->setOffset(1.1, 1.1);
        shadow->setBlurRadius(0.2);
        shadow->setColor(QColor::fromRgbF(1.0, 1.0, 1.0, 0.6));
        m_prevText->setGraphicsEffect(shadow);
        m_prevText->setVisible(true);
    }

    // Comes before the setMenuItemsOn calls below, which look their items up in this menu.
    buildPopupMenu();
    if (m_popupButton) {
        m_popupButton->setImage(QImage(QStringLiteral(":/penloft/images/Action.png")));
        m_popupButton->setAlternateImage(QImage(QStringLiteral(":/penloft/images/Action_Pressed.png")));
        m_popupButton->setMenu(m_popupMenu);
    }
    addEditFileMenuItem();

    m_dropBoxSettings = storedSettingsWithDefaults();
    // Only items with a tag other than 0 are checkable, so 0 as the second argument switches
    // nothing off.
    setMenuItemsOn(m_dropBoxSettings.value(TWAppDefaultsKeys::dropBoxSizeTag).toInt(), 0);
    setMenuItemsOn(m_dropBoxSettings.value(TWAppDefaultsKeys::dropBoxSortTag).toInt(), 0);

    if (m_fileTable) {
        m_fileTable->setModel(m_model);
        m_fileTable->setDelegate(this);
        m_fileTable->setTextElideMode(Qt::ElideMiddle);
        m_fileTable->setAcceptsDrops(true);
        applyRowHeight(m_dropBoxSettings.value(TWAppDefaultsKeys::dropBoxRowHeight).toDouble());
        // setModel gives the table a new selection model, so the connection must be made after it;
        // made earlier, it would listen to the old one.
        connect(m_fileTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { tableViewSelectionDidChange(); });
    }
}

// Keys that are missing, not numeric or not above 0 are filled in: a stored width of 0 becomes
// 250, a stored 320 stays. Other keys in the dictionary are kept, so they survive the next save.
QVariantMap TWDropBox::storedSettingsWithDefaults()
{
    QVariantMap settings = defaults().dictionaryForKey(TWAppDefaultsKeys::dropBoxSettings);
    const QList<QPair<QLatin1String, QVariant>> defaultValues{
        {TWAppDefaultsKeys::dropBoxBoxWidth, kDefaultBoxWidth},
        {TWAppDefaultsKeys::dropBoxRowHeight, largeRowHeight},
        {TWAppDefaultsKeys::dropBoxSortTag, int(SortByNameTag)},
        {TWAppDefaultsKeys::dropBoxSizeTag, int(LargeRowsTag)},
    };
    for (const auto& [key, value] : defaultValues) {
        bool isNumber = false;
        const double stored = settings.value(key).toDouble(&isNumber);
        if (!isNumber || !(stored > 0))
            settings.insert(key, value);
    }
    return settings;
}

void TWDropBox::buildPopupMenu()
{
    m_popupMenu = new QMenu(m_dropBoxView);
    m_popupMenu->setObjectName(QStringLiteral("popupMenu"));
    struct Item
    {
        QString title;
        QString action;
        int tag;
        std::function<void(QAction*)> perform;
    };
    // An entry without a title becomes a separator. The tags serve twice: they mark an item as
    // checkable and tell the shared resizeRows and sortList which item was chosen.
    const QList<Item> items{
        {QStringLiteral("Add Files..."), QStringLiteral("addFileAction:"), 0,
         [this](QAction* sender) { addFileAction(sender); }},
        {QStringLiteral("Delete"), QStringLiteral("deleteAction:"), 0, [this](QAction*) { deleteAction(); }},
        {QStringLiteral("Rename"), QStringLiteral("renameAction:"), 0,
         [this](QAction* sender) { renameAction(sender); }},
        {},
        {QStringLiteral("Large Rows"), QStringLiteral("resizeRows:"), LargeRowsTag,
         [this](QAction* sender) { resizeRows(sender); }},
        {QStringLiteral("Small Rows"), QStringLiteral("resizeRows:"), SmallRowsTag,
         [this](QAction* sender) { resizeRows(sender); }},
        {},
        {QStringLiteral("Sort by Name"), QStringLiteral("sortList:"), SortByNameTag,
         [this](QAction* sender) { sortList(sender); }},
        {QStringLiteral("Sort by Type"), QStringLiteral("sortList:"), SortByTypeTag,
         [this](QAction* sender) { sortList(sender); }},
    };
    for (const Item& item : items) {
        if (item.title.isEmpty()) {
            m_popupMenu->addSeparator();
            continue;
        }
        QAction* menuItem = m_popupMenu->addAction(item.title);
        PlCommands::setAction(menuItem, item.action);
        if (item.tag) {
            PlCommands::setTag(menuItem, item.tag);
            menuItem->setCheckable(true);
        }
        const auto perform = item.perform;
        // Checked again at the click, because enabling is worked out just once as the menu opens
        // and the state may have changed since.
        connect(menuItem, &QAction::triggered, this, [this, menuItem, perform] {
            if (validateMenuItem(menuItem))
                perform(menuItem);
        });
    }
    connect(m_popupMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* menuItem : m_popupMenu->actions()) {
            if (!menuItem->isSeparator())
                menuItem->setEnabled(validateMenuItem(menuItem));
        }
    });
}

// The "Text" menu of the main window's menu bar.
static QMenu* textMenuOf(TWJournal* journal)
{
    // The journal's own main window is searched first, then the other main windows. The menu is
    // found by its object name, not by its title.
    QList<QWidget*> windows;
    if (journal && journal->mainJournalWindow())
        windows.append(journal->mainJournalWindow());
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(topLevel) && !windows.contains(topLevel))
            windows.append(topLevel);
    }
    for (QWidget* window : std::as_const(windows)) {
        if (auto* menu = window->findChild<QMenu*>(QStringLiteral("textMenu")))
            return menu;
    }
    return nullptr;
}

void TWDropBox::addEditFileMenuItem()
{
    QMenu* text = textMenuOf(m_twJournal);
    // Called both on loading and on opening the drawer, so a second call must not add a second
    // item. Without a Text menu nothing is made, and the later call tries again.
    if (!text || m_editFileMenuItem)
        return;
    m_editFileMenuItem = new QAction(QStringLiteral("Edit File..."), text);
    // The item is a child of the Text menu, not of this controller, which is why it has to be
    // removed explicitly when the drawer closes or the controller goes.
    m_editFileMenuItem->setObjectName(QStringLiteral("editFileMenuItem"));
    m_editFileMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    PlCommands::setAction(m_editFileMenuItem, QStringLiteral("editTextFile:"));
    text->addAction(m_editFileMenuItem);
    PlCommands::install(m_editFileMenuItem);
    PlCommands::setTarget(
        m_editFileMenuItem, this, [this](QObject* sender) { editTextFile(sender); },
        [this](QAction* item) { return validateMenuItem(item); });
}

void TWDropBox::removeEditFileMenuItem()
{
    // Destroying an action also takes it out of the menus it is in; deleting a null pointer does
    // nothing.
    delete m_editFileMenuItem.data();
}

// Gives the first match, so the tags of the checkable items have to differ. Null before
// buildPopupMenu has run.
QAction* TWDropBox::menuItemWithTag(int tag) const
{
    if (!m_popupMenu)
        return nullptr;
    for (QAction* item : m_popupMenu->actions()) {
        if (!item->isSeparator() && PlCommands::tagOf(item) == tag)
            return item;
    }
    return nullptr;
}

// The items form no exclusive group: the caller names the one to check and its counterpart to
// uncheck, and an unknown tag is ignored.
void TWDropBox::setMenuItemsOn(int onTag, int offTag)
{
    if (QAction* on = menuItemWithTag(onTag))
        on->setChecked(true);
    if (QAction* off = menuItemWithTag(offTag))
        off->setChecked(false);
}

void TWDropBox::applyRowHeight(double height)
{
    if (!m_fileTable)
        return;
    // A height that rounds to 0 is raised to 1, and the header's own minimum is lowered first so
    // that it does not hold small rows up. A height of 32 gives icons of 30 and an icon column of
    // 36.
    const int rowHeight = std::max(1, qRound(height));
    m_fileTable->verticalHeader()->setMinimumSectionSize(1);
    m_fileTable->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_fileTable->setIconSize(QSize(rowHeight - 2, rowHeight - 2));
    m_fileTable->horizontalHeader()->resizeSection(0, rowHeight + 4);
}

QString TWDropBox::folder() const
{
    return m_dropBoxPath;
}

int TWDropBox::selectedRow() const
{
    return m_fileTable ? m_fileTable->selectedRow() : -1;
}

void TWDropBox::selectRow(int row)
{
    if (m_fileTable && row >= 0 && row < m_dropFiles.size())
        m_fileTable->selectRow(row);
}

void TWDropBox::reloadData()
{
    // The selected row stays selected, as it was, without a new preview.
    const int row = selectedRow();
    // The reset and the selecting again both change the selection. The flag makes
    // tableViewSelectionDidChange ignore that, so the preview is not built anew at each reload.
    m_reloading = true;
    static_cast<TWDropBoxFileModel*>(m_model)->reload();
    if (m_fileTable) {
        // Gives the icon column the width applyRowHeight chose, the row height plus 4, since the
        // header sets its sections up again after a reset.
        m_fileTable->horizontalHeader()->resizeSection(
            0, m_fileTable->verticalHeader()->defaultSectionSize() + 4);
        if (row >= 0 && row < m_dropFiles.size())
            m_fileTable->selectRow(row);
    }
    m_reloading = false;
}

QVariantMap TWDropBox::recordForPath(const QString& path) const
{
    // Created at the first call and shared by all records; by then the application object it
    // relies on exists.
    static QFileIconProvider icons;
    QVariantMap record;
    record.insert(filenameKey(), path);
    record.insert(iconKey(), icons.icon(QFileInfo(path)));
    // The type is the last extension as written, without the dot: "a.tar.gz" has the type "gz" and
    // "Note.RTF" has "RTF", so comparisons elsewhere ignore case where that matters.
    record.insert(typeKey(), QFileInfo(PlFileUtil::lastPathComponent(path)).suffix());
    return record;
}

// ---- The drawer

void TWDropBox::openDrawer()
{
    // m_dropBoxDrawer stays set after the first opening, so a controller opens one drawer in its
    // life; after a close a new controller is needed.
    if (m_dropBoxDrawer || m_closed || !m_twJournal || !m_twJournal->mainJournalWindow())
        return;
    // The Text menu may not have been reachable while the description loaded.
    addEditFileMenuItem();
    const Qt::Edge edge =
        defaults().integerForKey(TWDefaultsKeys::notesDrawerOpenOnEdge) == 1 ? Qt::LeftEdge : Qt::RightEdge;
    const double width =
        m_dropBoxSettings.value(TWAppDefaultsKeys::dropBoxBoxWidth, kDefaultBoxWidth).toDouble();

    TWMainWindow* window = m_twJournal->mainJournalWindow();
    m_dropBoxDrawer =
        std::make_unique<PlDrawer>(QSize(qRound(width > 0 ? width : kDefaultBoxWidth), kContentHeight), edge);
    m_dropBoxDrawer->setParentWindow(window);
    m_dropBoxDrawer->setDelegate(this);
    m_dropBoxDrawer->setMinContentSize(kMinimumContentSize);
    m_dropBoxDrawer->setContentView(m_dropBoxView);
    // The list is read while the drawer is still shut, so it opens with its files in place.
    updateDropBox();
    window->adjustWidthForOpenDrawer(m_dropBoxDrawer.get());
    m_dropBoxDrawer->openOnEdge(edge);
}

void TWDropBox::drawerDidOpen(PlDrawer*)
{
    // The split is put back once the drawer has the window's height: put back in the small
    // starting size, the list would be squeezed to a row and saved so at the next close.
    if (m_dropBoxSplitView)
        m_dropBoxSplitView->setPositionUsingName(TWAppDefaultsKeys::dropBoxSplitView);
}

// Builds the list anew from the folder, creating the folder if needed. A folder that cannot be
// made is logged and gives an empty list. The sort at the end also clears the selection and
// reloads the table.
void TWDropBox::updateDropBox()
{
    m_dropBoxPath =
        m_twJournal ? QDir(m_twJournal->pathStart()).filePath(TWJournalFolderNames::dropBox) : QString();
    m_dropFiles.clear();
    if (!m_dropBoxPath.isEmpty() && !QFileInfo(m_dropBoxPath).isDir() && !QDir().mkpath(m_dropBoxPath))
        PlLog::log(QStringLiteral("Could not create the drop box folder at %1").arg(m_dropBoxPath));
    if (!m_dropBoxPath.isEmpty()) {
        for (const QString& name : PlFileUtil::sortedEntryNames(m_dropBoxPath)) {
            // Leaves out hidden files and with them a staged copy that an interrupted run left
            // behind.
            if (!name.startsWith(QLatin1Char('.')))
                m_dropFiles.append(recordForPath(QDir(m_dropBoxPath).filePath(name)));
        }
    }
    // Linux lists a folder in no order: the list is sorted by name, or by type when asked.
    sortListByKey(m_dropBoxSettings.value(TWAppDefaultsKeys::dropBoxSortTag).toInt() == SortByTypeTag
                      ? typeKey()
                      : filenameKey());
}

// False when the editor's text could not be saved; drawer and editor then stay open. A successful
// closeEditWindow clears m_editing, so drawerShouldClose finds nothing left to save.
bool TWDropBox::closeDrawer()
{
    if (m_editing && !closeEditWindow())
        return false;
    if (m_dropBoxDrawer)
        m_dropBoxDrawer->close();
    return true;
}

bool TWDropBox::drawerShouldClose(PlDrawer*)
{
    return !m_editing || closeEditWindow();
}

void TWDropBox::drawerWillClose(PlDrawer* drawer)
{
    m_dropBoxSettings.insert(TWAppDefaultsKeys::dropBoxBoxWidth, double(drawer->contentSize().width()));
    if (m_dropBoxSplitView)
        m_dropBoxSplitView->savePositionUsingName(TWAppDefaultsKeys::dropBoxSplitView);
    // The one place where the settings reach the defaults: resizeRows and sortList change the copy
    // in memory, and the width joins it just above, while the drawer still has its size.
    defaults().setObject(m_dropBoxSettings, TWAppDefaultsKeys::dropBoxSettings);
    if (m_fileTable)
        m_fileTable->setAcceptsDrops(false);
}

void TWDropBox::drawerDidClose(PlDrawer* drawer)
{
    if (m_twJournal && m_twJournal->mainJournalWindow())
        m_twJournal->mainJournalWindow()->adjustWidthForClosedDrawer(drawer);
    // Done now and not left to the destructor, which runs later: until then the menu would offer a
    // command for a closed drawer.
    removeEditFileMenuItem();
    // Gone for the main controller at once, freed once the close has finished.
    m_closed = true;
    if (m_twJournal && m_twJournal->dropBox() == this)
        m_twJournal->setDropBox(nullptr);
    // The drawer making this call is owned by this object, so deleting at once would destroy it in
    // the middle of its own close.
    deleteLater();
}

// ---- Rows, sorting

void TWDropBox::resizeRows(QObject* sender)
{
    // A sender that is no action counts as tag 0 and ends up with large rows.
    auto* item = qobject_cast<QAction*>(sender);
    const int tag = item ? PlCommands::tagOf(item) : 0;
    const double height = tag == SmallRowsTag ? smallRowHeight : largeRowHeight;
    const int onTag = tag == SmallRowsTag ? SmallRowsTag : LargeRowsTag;
    applyRowHeight(height);
    setMenuItemsOn(onTag, onTag == SmallRowsTag ? LargeRowsTag : SmallRowsTag);
    m_dropBoxSettings.insert(TWAppDefaultsKeys::dropBoxRowHeight, height);
    m_dropBoxSettings.insert(TWAppDefaultsKeys::dropBoxSizeTag, onTag);
}

void TWDropBox::sortList(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    const int tag = item ? PlCommands::tagOf(item) : 0;
    // Anything but the Sort by Name item sorts by type.
    const bool byName = tag == SortByNameTag;
    sortListByKey(byName ? filenameKey() : typeKey());
    setMenuItemsOn(byName ? SortByNameTag : SortByTypeTag, byName ? SortByTypeTag : SortByNameTag);
    m_dropBoxSettings.insert(TWAppDefaultsKeys::dropBoxSortTag,
                             byName ? int(SortByNameTag) : int(SortByTypeTag));
}

void TWDropBox::sortListByKey(const QString& key)
{
    // A stable sort keeps files of one type in the order they had: a.rtf, b.png, c.rtf by type
    // becomes b.png, a.rtf, c.rtf. The comparison minds case, so "Z.rtf" comes before "a.rtf". The
    // filename key holds the full path, which sorts like the name because the files share a
    // folder.
    std::stable_sort(m_dropFiles.begin(), m_dropFiles.end(),
                     [&key](const QVariantMap& a, const QVariantMap& b) {
                         return a.value(key).toString().compare(b.value(key).toString()) < 0;
                     });
    // Rows stand for other files after a sort. Clearing happens outside reloadData, so the change
    // is noticed and the preview is emptied as well.
    if (m_fileTable && m_fileTable->selectionModel())
        m_fileTable->clearSelection();
    reloadData();
}

void TWDropBox::setDropFiles(const QList<QVariantMap>& files)
{
    m_dropFiles = files;
    reloadData();
}

// The entries are full paths, as the records hold them.
QStringList TWDropBox::fileNames() const
{
    QStringList names;
    for (const QVariantMap& record : m_dropFiles)
        names.append(record.value(filenameKey()).toString());
    return names;
}

// Changes the records but not the table: the caller has to call reloadData afterwards. With three
// files, row 1 inserts behind the first, while -1 or 7 appends.
void TWDropBox::addFileToDropList(const QString& path, int row)
{
    const int at = row < 0 || row > m_dropFiles.size() ? int(m_dropFiles.size()) : row;
    m_dropFiles.insert(at, recordForPath(path));
}

// A row outside the list gives an invalid value instead of reading past the end.
QVariant TWDropBox::tableViewObjectValue(const QString& columnKey, int row) const
{
    return row >= 0 && row < m_dropFiles.size() ? m_dropFiles.at(row).value(columnKey) : QVariant();
}

// ---- Names

QString TWDropBox::filenameForTextClipping(const QString& text)
{
    // Trimmed first, cut to 28 characters next, and then line breaks, tabs and slashes become
    // blanks, as a slash would split the name into folders: "  A/B" followed by a line break and
    // "C" gives "A B C".
    QString name = text.trimmed().left(kClippingLength);
    for (QChar& character : name) {
        if (character == QLatin1Char('\n') || character == QLatin1Char('\t') || character == QLatin1Char('/'))
            character = QLatin1Char(' ');
    }
    return name;
}

bool TWDropBox::isImageFileName(const QString& name)
{
    return TWEntryView::imageFileExtensions().contains(QFileInfo(name).suffix().toLower());
}

bool TWDropBox::isMovieFileName(const QString& name)
{
    return TWClipRecorder::movieFileExtensions().contains(QFileInfo(name).suffix().toLower());
}

// Judged by the extension alone, without regard to case; the file is not opened.
bool TWDropBox::isAcceptedFileName(const QString& name)
{
    const QString extension = QFileInfo(name).suffix().toLower();
    return extension == QLatin1String("rtf") || extension == QLatin1String("rtfd") || isImageFileName(name) ||
           isMovieFileName(name);
}

bool TWDropBox::askToReplace(const QString& name)
{
    PlAlert question(
        QStringLiteral("Filename already exists"),
        QStringLiteral("The Drop Box already contains a file called \"%1\". Do you want to replace "
                       "it with the file you are copying?")
            .arg(name),
        {QStringLiteral("Replace"), QStringLiteral("Cancel")});
    // Just the first button is consent; any other result leaves the existing file alone.
    return question.runModal() == PlAlert::FirstButtonReturn;
}

void TWDropBox::refuseName(const QString& message) const
{
    PlAlert alert(QStringLiteral("Could not rename file"), message, {QStringLiteral("OK")});
    QWidget* window = m_twJournal ? static_cast<QWidget*>(m_twJournal->mainJournalWindow()) : nullptr;
    alert.beginSheetModalForWindow(window, {});
}

// ---- Adding

TWDropBox::CopyResult TWDropBox::copyIntoDropBox(const QString& source)
{
    const QString name = PlFileUtil::lastPathComponent(source);
    // A file with a leading dot would be copied but not listed, so it is passed over without a
    // message.
    if (!PlFileUtil::isSafePathComponent(name) || name.startsWith(QLatin1Char('.')) || folder().isEmpty())
        return CopyResult::Skipped;
    const QString target = QDir(folder()).filePath(name);
    const bool exists = somethingAt(target);
    if (exists && !askToReplace(name))
        return CopyResult::Skipped;

    // The copy is made beside the target under a name the list never shows and then takes the
    // target's place, so a failed copy leaves a replaced file as it was.
    const QString staged = stagingPath(folder());
    const QFileInfo info(source);
    bool copied = false;
    // A real folder is copied as a tree and anything that is no folder goes to copyRegularFile. A
    // link to a folder matches neither branch, so it ends as Failed.
    if (info.isDir() && !info.isSymLink())
        copied = copyFolder(source, staged);
    else if (!info.isDir())
        copied = PlFileUtil::copyRegularFile(source, staged);
    QString error;
    if (!copied || !PlFileUtil::replaceFolder(staged, target, &error)) {
        // A failed copy may have left part of the staged item, or nothing at all. The error text
        // is filled by the replacing step, so it is empty in the log when the copying itself
        // failed.
        if (somethingAt(staged))
            removeItem(staged);
        PlLog::log(QStringLiteral("Could not copy %1 into the drop box %2").arg(source, error));
        return CopyResult::Failed;
    }
    // Callers add a record for Added alone, since a replaced file is in the list already.
    return exists ? CopyResult::Replaced : CopyResult::Added;
}

void TWDropBox::addFileAction(QObject*)
{
    PlFilePanel panel(PlFilePanel::Kind::Open);
    panel.setTitle(QStringLiteral("Add Files to Drop Box"));
    panel.setPrompt(QStringLiteral("Add"));
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(false);
    panel.setCanCreateDirectories(false);
    panel.setAllowsMultipleSelection(true);
    panel.setPackageExtensions({QStringLiteral("rtfd")});
    // Folders pass so that the user can walk through them; the extension is checked again on the
    // answer below, which drops a folder without an accepted one.
    panel.setFilter([](const QString& path) { return QFileInfo(path).isDir() || isAcceptedFileName(path); });
    // The answer comes later, when the drawer may have closed and this object may be gone.
    QPointer<TWDropBox> guard(this);
    QWidget* window = m_twJournal ? static_cast<QWidget*>(m_twJournal->mainJournalWindow()) : nullptr;
    panel.beginSheetForPaths(window, [guard](int code, const QStringList& paths) {
        if (!guard || code != PlFilePanel::OKButton)
            return;
        for (const QString& path : paths) {
            if (isAcceptedFileName(path) && guard->copyIntoDropBox(path) == CopyResult::Added)
                guard->addFileToDropList(QDir(guard->folder()).filePath(PlFileUtil::lastPathComponent(path)),
                                         -1);
        }
        // One reload for the whole batch, because addFileToDropList leaves the table untouched.
        guard->reloadData();
    });
}

// ---- Deleting and renaming

void TWDropBox::deleteAction()
{
    const int row = selectedRow();
    if (row < 0 || m_editing)
        return;
    PlAlert question(QStringLiteral("Delete Selected File?"), QStringLiteral("You cannot undo this action."),
                     {QStringLiteral("Cancel"), QStringLiteral("Delete")});
    if (question.runModal() != PlAlert::SecondButtonReturn)
        return;
    // value() gives an empty record should the list have shrunk while the question was open;
    // removeItem then fails and removeAt is not reached.
    const QString path = m_dropFiles.value(row).value(filenameKey()).toString();
    if (!removeItem(path)) {
        PlAlert failure(QStringLiteral("Could not delete file"),
                        QStringLiteral("Could not delete the selected file. It may be protected."),
                        {QStringLiteral("OK")});
        failure.runModal();
        return;
    }
    // The record goes only after the file has gone, so a failed delete leaves the list true to the
    // folder.
    m_dropFiles.removeAt(row);
    // The same row number now belongs to the next file; clearing the selection keeps that one from
    // being taken as chosen and empties the preview.
    if (m_fileTable)
        m_fileTable->clearSelection();
    reloadData();
}

void TWDropBox::renameAction(QObject*)
{
    const int row = selectedRow();
    if (row < 0 || m_editing || !m_fileTable)
        return;
    // Opens the name cell for typing. What is typed comes back through the model's setData to
    // controlTextDidEndEditing, which does the renaming.
    const QModelIndex cell = m_model->index(row, 1);
    m_fileTable->setCurrentIndex(cell);
    m_fileTable->edit(cell);
}

// True only when the file was renamed. An empty or unchanged name is dropped silently, the names
// refused further down get an alert, and a failing rename is just logged.
bool TWDropBox::controlTextDidEndEditing(int row, const QString& text)
{
    if (row < 0 || row >= m_dropFiles.size() || m_editing)
        return false;
    QVariantMap record = m_dropFiles.at(row);
    const QString oldPath = record.value(filenameKey()).toString();
    const QString type = record.value(typeKey()).toString();
    if (text.isEmpty() || text == PlFileUtil::lastPathComponent(oldPath))
        return false;
    // The file keeps its type: another extension stays in front of the old one.
    QString name = text;
    // For a file of type "rtf", "notes" becomes "notes.rtf" and "notes.txt" becomes
    // "notes.txt.rtf". The comparison minds case, so "notes.RTF" becomes "notes.RTF.rtf".
    if (!type.isEmpty() && QFileInfo(name).suffix() != type)
        name += QLatin1Char('.') + type;

    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0))) {
        refuseName(
            QStringLiteral("The name \"%1\" cannot be used: a file name cannot contain \"/\".").arg(text));
        return false;
    }
    if (name.startsWith(QLatin1Char('.'))) {
        refuseName(
            QStringLiteral("The name \"%1\" cannot be used: a name beginning with \".\" would hide the "
                           "file.")
                .arg(text));
        return false;
    }
    // Built from the file's own folder, which is why a slash in the name had to be refused above:
    // it would point into another folder.
    const QString newPath = QDir(QFileInfo(oldPath).path()).filePath(name);
    if (somethingAt(newPath)) {
        refuseName(QStringLiteral("The Drop Box already contains a file called \"%1\".").arg(name));
        return false;
    }
    if (!QDir().rename(oldPath, newPath)) {
        PlLog::log(QStringLiteral("Could not rename %1 to %2").arg(oldPath, name));
        return false;
    }
    record.insert(filenameKey(), newPath);
    // The record keeps its row: nothing sorts here, so a renamed file moves to its new place at
    // the next sort.
    m_dropFiles.replace(row, record);
    // Reloaded once the cell's editor has gone.
    QTimer::singleShot(0, this, [this] { reloadData(); });
    return true;
}

// Used by the pop-up menu and by the Text menu's item. Commands not named here, adding files and
// changing the row size, are allowed even during editing.
bool TWDropBox::validateMenuItem(QAction* item) const
{
    const QString action = PlCommands::actionOf(item);
    const int row = selectedRow();
    if (action == QLatin1String("deleteAction:") || action == QLatin1String("renameAction:"))
        return row >= 0 && !m_editing;
    // The prefix covers "rtf" and "rtfd" in either case. The row is tested first because at()
    // needs a valid index.
    if (action == QLatin1String("editTextFile:"))
        return row >= 0 && !m_editing &&
               m_dropFiles.at(row).value(typeKey()).toString().startsWith(QLatin1String("rtf"),
                                                                          Qt::CaseInsensitive);
    if (action == QLatin1String("sortList:"))
        return !m_editing;
    return true;
}

// ---- The preview

void TWDropBox::tableViewSelectionDidChange()
{
    if (m_reloading)
        return;
    const int row = selectedRow();
    // No selection becomes an empty path, which clears the preview.
    showPreviewForPath(row < 0 ? QString() : m_dropFiles.at(row).value(filenameKey()).toString());
}

void TWDropBox::showPreviewForPath(const QString& path)
{
    if (!m_preview)
        return;
    if (path.isEmpty()) {
        m_preview->setContentView(nullptr);
        return;
    }
    QWidget* view = nullptr;
    const QFileInfo info(path);
    if (isImageFileName(path)) {
        const QSize room = m_preview->size();
        // The upper bound for the decoded picture is twice the pane, but at least 1024 each way: a
        // pane of 300 by 200 gives 1024 by 1024, one of 800 by 600 gives 1600 by 1200.
        const QSize limit(std::max(1024, 2 * room.width()), std::max(1024, 2 * room.height()));
        view = TWPreview::imageViewForPath(path, limit);
    } else if (isMovieFileName(path)) {
        // Only a regular file goes to the player: a pipe of that name would hold it up for good.
        if (info.isFile())
            view = TWPreview::movieViewForPath(path);
    } else {
        // Read as an import reads it (plain text, HTML, RTF or RTFD), but a Word 97 file is not
        // converted just to be previewed.
        const std::optional<PlAttributedString> text = PlTextFormats::readOutsideDocument(path);
        // A file that cannot be read is shown as an empty text.
        view = TWPreview::textViewForText(text.value_or(PlAttributedString()));
    }
    // Reached with no view for a movie name that is no regular file, or when a maker gave none;
    // the empty text replaces the previous file's preview, which would otherwise stay.
    if (!view)
        view = TWPreview::textViewForText(PlAttributedString());
    m_preview->setContentView(view);
}

// ---- Dragging out and dropping in

QMimeData* TWDropBox::tableViewWriteRows(DropBoxTableView*, const QList<int>& rows)
{
    // One file is dragged, the last of the given rows, so that is the one whose range is checked.
    if (rows.isEmpty() || rows.constLast() < 0 || rows.constLast() >= m_dropFiles.size())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(m_dropFiles.at(rows.constLast()).value(filenameKey()).toString())});
    return data;
}

bool TWDropBox::tableViewValidateDrop(DropBoxTableView*, const QMimeData* data, bool fromThisList, int row)
{
    // A file of this list already lies in the folder, so dropping it here would ask to replace it
    // with itself. A row equal to the number of files is valid: the drop goes behind the last one.
    if (fromThisList || !data || row < 0 || row > m_dropFiles.size())
        return false;
    return !TWEntryView::droppedLocalFiles(data).isEmpty() || data->hasText() ||
           !flatRtfdDataOf(data).isEmpty();
}

bool TWDropBox::tableViewAcceptDrop(DropBoxTableView* view, const QMimeData* data, int row)
{
    if (!tableViewValidateDrop(view, data, false, row))
        return false;
    // The dragged data belongs to the drag and may be gone when the timer fires, so all its
    // formats are copied now. The work is put off because it may ask whether to replace a file,
    // which should not happen inside the drop. True therefore means taken on, not yet written.
    auto copy = std::make_shared<QMimeData>();
    for (const QString& format : data->formats())
        copy->setData(format, data->data(format));
    QTimer::singleShot(0, this, [this, copy, row] {
        tableViewDidDepositRowAt(row, copy.get());
        reloadData();
    });
    return true;
}

bool TWDropBox::tableViewDidDepositRowAt(int row, const QMimeData* data)
{
    if (row < 0 || !data || folder().isEmpty())
        return false;
    // Files are looked for first because a drop of files can also offer their addresses as text,
    // which would otherwise be taken for a clipping.
    const QStringList files = TWEntryView::droppedLocalFiles(data);
    if (!files.isEmpty()) {
        int added = 0;
        for (const QString& path : files) {
            if (!isAcceptedFileName(path))
                continue;
            if (copyIntoDropBox(path) == CopyResult::Added) {
                // Counting the added files keeps them in dropped order: two files dropped at row 2
                // go to rows 2 and 3. Skipped and replaced ones do not shift the next.
                addFileToDropList(QDir(folder()).filePath(PlFileUtil::lastPathComponent(path)), row + added);
                ++added;
            }
        }
        return true;
    }
    if (data->hasText() && !data->text().isEmpty())
        return writeClipping(data->text(), data, row);
    // Reached without text, as with a picture dragged alone; the picture is then stored as a file
    // of its own.
    if (!flatRtfdDataOf(data).isEmpty())
        return writeRtfdPicture(data, row);
    return false;
}

// Runs the writer after any question about an existing name has been answered with Replace. A
// replaced file keeps the record it has; a new one gets its record at the row. The caller does the
// reloading.
bool TWDropBox::writeNamedItem(const QString& name, int row,
                               const std::function<bool(const QString&)>& writer)
{
    const QString target = QDir(folder()).filePath(name);
    const bool exists = somethingAt(target);
    if (exists && !askToReplace(name))
        return false;
    if (!writer(target)) {
        PlLog::log(QStringLiteral("Could not write %1 into the drop box").arg(name));
        return false;
    }
    if (!exists)
        addFileToDropList(target, row);
    return true;
}

bool TWDropBox::writeClipping(const QString& text, const QMimeData* data, int row)
{
    const QString base = filenameForTextClipping(text);
    // A clipping of nothing but blanks, or one that would be hidden, has no name to go under.
    if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) {
        PlLog::log(QStringLiteral("A clipping without a usable name was not added to the drop box"));
        return false;
    }
    // RTFD is preferred to RTF because it can carry pictures. It is decoded before anything is
    // written, so unreadable data creates no file and asks no question.
    const QByteArray rtfd = flatRtfdDataOf(data);
    if (!rtfd.isEmpty()) {
        const std::optional<PlAttributedString> rich = PlFlatRtfd::read(rtfd);
        if (!rich)
            return false;
        return writeNamedItem(base + QStringLiteral(".rtfd"), row,
                              [&rich](const QString& path) { return PlRtfd::write(*rich, path); });
    }
    const QByteArray rtf = rtfDataOf(data);
    // Text that comes without RTF or RTFD makes no file.
    if (rtf.isEmpty())
        return false;
    return writeNamedItem(base + QStringLiteral(".rtf"), row,
                          [&rtf](const QString& path) { return PlFileUtil::writeFileAtomically(path, rtf); });
}

bool TWDropBox::writeRtfdPicture(const QMimeData* data, int row)
{
    const std::optional<PlAttributedString> rich = PlFlatRtfd::read(flatRtfdDataOf(data));
    // The length is tested before the first character is looked at. Just an attachment at the very
    // start counts; anything behind it is ignored.
    if (!rich || rich->length() == 0 || !rich->attributesAt(0).attachment)
        return false;
    const PlTextAttachmentPtr picture = rich->attributesAt(0).attachment;
    // The name comes from the dropped data and is about to become a path in the folder, so it goes
    // through safeAttachmentName; one with a leading dot would not be listed and is refused.
    const std::optional<QString> name = PlRtfd::safeAttachmentName(picture->fileName);
    if (!name || name->startsWith(QLatin1Char('.')))
        return false;
    return writeNamedItem(*name, row, [&picture](const QString& path) {
        return PlFileUtil::writeFileAtomically(path, picture->contents);
    });
}

bool TWDropBox::selectionShouldChangeInTableView(DropBoxTableView*)
{
    return !m_editing;
}

// ---- The floating editor

bool TWDropBox::loadEditWindow()
{
    PlWindowDescriptionLoader::registerClass<TWEntryView>();
    PlWindowDescriptionLoader::registerClass<TWCalendarCloseTab>();
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) {
        m_floatingEditWindow = root;
        m_editView = PlWindowDescriptionLoader::outlet<TWEntryView>(root, QStringLiteral("editView"));
        m_closeTab = PlWindowDescriptionLoader::outlet<TWCalendarCloseTab>(root, QStringLiteral("closeTab"));
    };
    // Loading calls this a second time on the same object; the accessory flag set through the
    // callback below is what makes it return early, before it would build the pop-up menu again.
    owner.awakeFromNib = [this] { awakeFromNib(); };
    QPointer<TWJournal> journal = m_twJournal;
    owner.setIsRunningAccessory = [journal](bool running) {
        if (journal)
            journal->setIsRunningAccessory(running);
    };
    QWidget* root = PlWindowDescriptionLoader::load(editDescriptionName(), nullptr, owner);
    if (!root)
        return false;
    // Without its text view the window is of no use. Deleting it also empties the guarded
    // m_floatingEditWindow, so the next edit tries the load again.
    if (!m_editView) {
        delete root;
        return false;
    }
    root->hide();
    root->setWindowFlag(Qt::Window, true);
    // Lets eventFilter catch the close button of the window.
    root->installEventFilter(this);
    m_editView->setDelegate(this);
    m_editView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (m_closeTab)
        connect(m_closeTab, &QAbstractButton::clicked, this, [this] { closeEditWindow(); });
    // The main menu's shortcuts work here too; Save writes this file (TWJournal's Save command).
    if (m_twJournal)
        m_twJournal->shareMenuShortcutsWith(root);
    return true;
}

void TWDropBox::editTextFile(QObject*)
{
    const int row = selectedRow();
    if (row < 0 || m_editing ||
        !m_dropFiles.at(row).value(typeKey()).toString().startsWith(QLatin1String("rtf"),
                                                                    Qt::CaseInsensitive))
        return;
    const QString path = m_dropFiles.at(row).value(filenameKey()).toString();
    // A file that cannot be read is not opened: saving the empty editor would overwrite it.
    QString error;
    const std::optional<PlAttributedString> text = PlRichTextCodec::readDocument(path, &error);
    if (!text) {
        PlLog::log(QStringLiteral("Could not read %1 for editing: %2").arg(path, error));
        return;
    }
    // The window is loaded at the first edit and used again after that; closing just hides it.
    if (!m_floatingEditWindow && !loadEditWindow())
        return;

    QWidget* window = m_floatingEditWindow;
    window->setWindowTitle(PlFileUtil::lastPathComponent(path));
    // The window starts over the preview pane and grows from there to its target; closeEditWindow
    // runs the same way back.
    const QRect from = frameForFloatingEditWindow();
    window->setGeometry(from);
    window->show();
    window->raise();
    window->activateWindow();

    QRect target;
    // The frame saved at the last close wins; without a usable one the place is worked out from
    // the pane, the screen and the drawer's side.
    if (const std::optional<QRect> stored =
            PlRectString::toRect(defaults().stringForKey(TWAppDefaultsKeys::dropBoxEditFrame));
        stored && !stored->isEmpty()) {
        target = *stored;
    } else {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        const bool drawerOnRight = m_dropBoxDrawer && m_dropBoxDrawer->edge() == Qt::RightEdge;
        target = floatingEditFrame(window->geometry(), available, drawerOnRight);
    }
    PlAnimation::setWindowGeometry(window, target);
    insertEditorText(*text);
    m_editingPath = path;
    // Set last, when text and path are in place: from here on the list is locked, and saving
    // writes the editor's text to m_editingPath.
    m_editing = true;
    m_editView->setFocus(Qt::OtherFocusReason);
}

void TWDropBox::insertEditorText(const PlAttributedString& text)
{
    if (!m_editView)
        return;
    m_editView->setAttributedText(text);
    m_editView->moveCursor(QTextCursor::Start);
    // The text as loaded is the file's: only an edit gives a reason to write it.
    m_editView->document()->setModified(false);
}

QRect TWDropBox::frameForFloatingEditWindow() const
{
    if (!m_preview)
        return {};
    const QRect pane(m_preview->mapToGlobal(QPoint(0, 0)), m_preview->size());
    // Widened by 13 on the right and then drawn in by 1 on each side: a pane of 200 by 150 gives a
    // frame of 211 by 148.
    return pane.adjusted(0, 0, 13, 0).adjusted(1, 1, -1, -1);
}

QRect TWDropBox::floatingEditFrame(const QRect& current, const QRect& available, bool drawerOnRight)
{
    // Grows by a fifth. A frame of 500 by 400 at (1000, 300) on a screen of 1280 by 800, drawer on
    // the right, becomes 600 by 480; its right edge would pass the screen, so it moves to x 680,
    // and 20 up gives y 280. With the drawer on the left it goes to x 1020.
    QRect frame(current.topLeft(), QSize(qRound(current.width() * 1.2), qRound(current.height() * 1.2)));
    if (drawerOnRight && frame.right() > available.right())
        frame.moveRight(available.right());
    else
        frame.translate(20, 0);
    frame.translate(0, -20);
    // Too high a frame is cut to the screen's height; otherwise one pushed above the top by the
    // move is brought back down.
    if (frame.height() > available.height()) {
        frame.setHeight(available.height());
        frame.moveTop(available.top());
    } else if (frame.top() < available.top()) {
        frame.moveTop(available.top());
    }
    return frame;
}

// Gives the path the text now lies under, which may differ from the one opened, or nullopt with
// `error` filled. On failure neither the record nor the editor's modified flag changes, so saving
// can be tried again.
std::optional<QString> TWDropBox::writeEditorText(QString* error)
{
    const QString oldPath = m_editingPath;
    const PlAttributedString text = m_editView->attributedText();
    const bool pictures = text.hasAttachments();
    // Pictures need a package: "name.rtf" becomes "name.rtfd", and back without them.
    QString path = oldPath;
    // Testing the last letter relies on the extension being "rtf" or "rtfd", the kinds
    // editTextFile is for.
    if (pictures && !path.endsWith(QLatin1Char('d')))
        path += QLatin1Char('d');
    else if (!pictures && path.endsWith(QLatin1Char('d')))
        path.chop(1);
    // The new name never lands on another file of the drop box.
    const QString parent = QFileInfo(oldPath).path();
    // Looked at only when the name changes, since the file's own name is of course taken. If
    // uniqueName finds nothing, the empty path leads to the "no free name" error below.
    if (path != oldPath && somethingAt(path)) {
        const std::optional<QString> free =
            PlRtfd::uniqueName(PlFileUtil::lastPathComponent(path), [&parent](const QString& name) {
                return somethingAt(QDir(parent).filePath(name));
            });
        path = free ? QDir(parent).filePath(*free) : QString();
    }

    bool written = false;
    if (path.isEmpty())
        *error = QStringLiteral("no free name");
    else if (pictures)
        written = PlRtfd::write(text, path, error);
    else
        written = PlFileUtil::writeFileAtomically(path, PlRtfWriter::write(text), error);
    if (!written) {
        PlLog::log(QStringLiteral("Could not save %1 from the drop box editor: %2").arg(oldPath, *error));
        return std::nullopt;
    }

    if (path != oldPath) {
        // The old file goes only after the new one is written, so a failed save does not lose it.
        // If it cannot be removed, it stays beside the new one and that is logged.
        if (!removeItem(oldPath))
            PlLog::log(QStringLiteral("Could not remove %1 after saving it as %2").arg(oldPath, path));
        // The record is replaced where it stands, with new path, icon and type, so the row and the
        // selection still mean the edited file.
        for (QVariantMap& record : m_dropFiles) {
            if (record.value(filenameKey()).toString() == oldPath)
                record = recordForPath(path);
        }
        reloadData();
        // The editor goes on with the file as it is now named.
        m_editingPath = path;
    }
    m_editView->document()->setModified(false);
    return path;
}

bool TWDropBox::hasEditedText() const
{
    return m_editing && m_editView && m_editView->document()->isModified();
}

// True also when no file is open: it means that nothing is left unsaved.
bool TWDropBox::saveEditedText()
{
    // A text nobody changed is left as its file holds it: rewriting would re-encode a file another
    // program made.
    if (!hasEditedText())
        return true;
    QString error;
    return writeEditorText(&error).has_value();
}

void TWDropBox::reportFailedEditorWrite(const QString& path)
{
    PlAlert alert(QStringLiteral("Could not save file"),
                  QStringLiteral("The file \"%1\" could not be saved. Your changes are still in the editor.")
                      .arg(PlFileUtil::lastPathComponent(path)),
                  {QStringLiteral("OK")});
    alert.beginSheetModalForWindow(m_floatingEditWindow, {});
}

// For saving while the editor stays open. On failure it shows the alert and gives false, so that
// the caller can stop.
bool TWDropBox::saveEditWindow()
{
    const QString oldPath = m_editingPath;
    if (!saveEditedText()) {
        reportFailedEditorWrite(oldPath);
        return false;
    }
    // Pictures may have turned the file into a package of another name.
    if (m_floatingEditWindow && m_editing)
        m_floatingEditWindow->setWindowTitle(PlFileUtil::lastPathComponent(m_editingPath));
    return true;
}

// True when the editor is closed, including when it was not open. A failed write leaves window,
// text and m_editing as they are and gives false, which also keeps the drawer from closing.
bool TWDropBox::closeEditWindow(QObject*)
{
    if (!m_editing || !m_editView)
        return true;
    const QString oldPath = m_editingPath;
    QString error;
    const std::optional<QString> written = writeEditorText(&error);
    if (!written) {
        reportFailedEditorWrite(oldPath);
        return false;
    }
    const QString path = *written;

    QPointer<QWidget> window = m_floatingEditWindow;
    // Saved before the animation starts, as that shrinks the window towards the preview pane.
    defaults().setString(PlRectString::fromRect(window->geometry()), TWAppDefaultsKeys::dropBoxEditFrame);
    const QRect from = window->geometry();
    const QRect to = frameForFloatingEditWindow();
    PlAnimation::run(
        window,
        [window, from, to](qreal progress) {
            // The functions hold their own guarded pointer, because the window may be deleted
            // while the animation runs. Half way from (100, 100) to (300, 200) the corner is at
            // (200, 150).
            if (window)
                window->setGeometry(QRect(from.topLeft() + (to.topLeft() - from.topLeft()) * progress,
                                          from.size() + (to.size() - from.size()) * progress));
        },
        [window] {
            if (window)
                window->hide();
        });
    // Cleared without waiting for the animation, so that a drawer closing right after this finds
    // no editing in progress.
    m_editing = false;
    m_editingPath.clear();
    // Uses the path just written, which may have gained or lost its final "d", and shows the file
    // as saved.
    showPreviewForPath(path);
    return true;
}

// Hides the editor without writing: edits not yet saved are dropped. The destructor uses it so
// that no saving or alert starts there.
void TWDropBox::dismissEditWindow()
{
    m_editing = false;
    m_editingPath.clear();
    if (m_floatingEditWindow)
        m_floatingEditWindow->hide();
}

bool TWDropBox::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager's close button saves and closes as the close tab does.
    if (watched == m_floatingEditWindow && event->type() == QEvent::Close && m_editing) {
        // The event is kept from the window, which would otherwise close even if the save failed;
        // closeEditWindow hides it after a successful write. When nothing is being edited, the
        // close takes its normal course.
        event->ignore();
        closeEditWindow();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Called with the index of the clicked character. Clicks on plain text, or on a picture whose name
// does not begin with "chckbx", change nothing.
void TWDropBox::textViewClickedOnCell(TWEntryView* view, int index)
{
    if (!view)
        return;
    const QTextCharFormat format = view->characterFormatAt(index);
    if (!format.isImageFormat())
        return;
    const QString name = QFileInfo(PlRichText::attachmentFileName(format)).completeBaseName();
    if (!name.startsWith(QLatin1String("chckbx")))
        return;
    // A name other than the checked image's counts as unchecked, so the click turns it into the
    // checked one.
    changeCheckboxStateInView(view,
                              name == TWJSessionDelegate::checkedCheckboxImage()
                                  ? TWJSessionDelegate::uncheckedCheckboxImage()
                                  : TWJSessionDelegate::checkedCheckboxImage(),
                              index);
}

void TWDropBox::changeCheckboxStateInView(TWEntryView* view, const QString& imageName, int index)
{
    if (view)
        view->replaceAttachmentWithImage(index, imageName);
}

void TWDropBox::insertGraphicFromPath(const QString& path)
{
    if (!m_editView || !m_editing)
        return;
    const PlTextAttachmentPtr picture = TWEntryView::fileAttachment(path);
    // A file that gives no attachment inserts nothing. Otherwise two characters go in, the picture
    // and a blank behind it.
    if (!picture)
        return;
    PlAttributedString inserted;
    inserted.appendAttachment(picture, {});
    inserted.append(QStringLiteral(" "));
    m_editView->insertAttributedText(inserted);
}
