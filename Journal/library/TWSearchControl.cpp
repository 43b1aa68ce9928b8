/*
 * Runs the journal search window: it turns the controls into a query, hands that to a TWSearchPass
 * over a journal folder, lists the hits and replaces matches on disk. Starting a search returns at
 * once; the finished signal or a stop later moves the hits into m_searchResults, which the model,
 * the delegate, selection and replacement address by row number. Selecting a single row opens its
 * entry and marks the match, while replacing rereads each package, saves it and then corrects the
 * stored ranges. Tag filters live in m_searchSettings as they change, but the other controls are
 * gathered there only when settings are stored. The description must be loaded before the journal
 * is set, because prepareWindow does nothing without a window.
 */
#include "TWSearchControl.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlFindPasteboard.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlRichText.h"
#include "PlRichTextCodec.h"
#include "PlSearchField.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "PlWindowFrame.h"
#include "TWAppDefaultsKeys.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWEntryView.h"
#include "TWJEntryManager.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWJournalNotes.h"
#include "TWKeychainUtil.h"
#include "TWLibraryManager.h"
#include "TWMainWindow.h"
#include "TWTagContainerView.h"
#include "TWTagManager.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// Keys of the settings dictionary as it is written to the user defaults. Changing a string makes
// settings already stored under it fall back to their defaults.
const QString kSearchScope = QStringLiteral("searchScope");
const QString kSearchComponents = QStringLiteral("searchComponents");
const QString kSearchOptions = QStringLiteral("searchOptions");
const QString kMatchCriterion = QStringLiteral("matchCriterion");
const QString kSearchType = QStringLiteral("searchType");

// The order is that of the model's sections. The saved header state refers to sections by these
// numbers, so inserting or reordering columns changes what a stored layout means.
enum Column
{
    IconColumn,
    DateColumn,
    JournalColumn,
    TagsColumn,
    ResultColumn,
    // Has to stay last: as the value after the last column it is the number of columns.
    ColumnCount
};

QColor excerptEmphasisColor(bool replaced)
{
    return replaced ? QColor(0, 0, 255) : QColor(128, 0, 128);
}

// Accepts the integer types a parsed property list may deliver. A bool, a double or a string
// holding digits does not count, so readSettings leaves the default in place for them.
bool isIntegerValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A missing value, or one that is not a list, gives an empty list, which the callers treat as no
// filter.
QList<qint64> tagIDList(const QVariant& value)
{
    QList<qint64> ids;
    for (const QVariant& item : value.toList())
        ids.append(item.toLongLong());
    return ids;
}

QVariantList variantList(const QList<qint64>& ids)
{
    QVariantList list;
    for (const qint64 id : ids)
        list.append(id);
    return list;
}

// Has an entry for every key that readSettings takes over, so a stored dictionary that is damaged
// or incomplete still leaves a full set of settings.
QVariantMap defaultSettings()
{
    return {{kSearchScope, TWSearchControl::everyJournalScope},
            {kSearchComponents, 1},
            {kSearchOptions, 1},
            {kMatchCriterion, 0},
            {kSearchType, 0},
            {TWTagContainerView::tagsToFilterInKey(), QVariantList()},
            {TWTagContainerView::tagsToFilterOutKey(), QVariantList()},
            {TWTagContainerView::tagFilterModeKey(), 0}};
}

// Gives 0 both for an item tagged 0 and for no popup or no selection. A caller that must tell
// these apart has to look at currentIndex itself, as the search does for the scope.
int selectedTag(const QComboBox* popup)
{
    return popup && popup->currentIndex() >= 0 ? popup->currentData().toInt() : 0;
}

// findData gives -1 for an unknown tag, which leaves the popup with nothing selected instead of a
// wrong item.
void selectItemWithTag(QComboBox* popup, int tag)
{
    if (popup)
        popup->setCurrentIndex(popup->findData(tag));
}

// Tags go to items by position, so the lists passed in must follow the order of the items in the
// window description. Surplus tags or items are left alone.
void setItemTags(QComboBox* popup, const QList<int>& tags)
{
    if (!popup)
        return;
    for (int i = 0; i < popup->count() && i < tags.size(); ++i)
        popup->setItemData(i, tags.at(i));
}

// Whether the package, or a folder of its journal above it, holds the lock marker.
bool isLockedPackage(const QString& packagePath)
{
    QDir folder(packagePath);
    // Looks at the package and at most three folders above it: for a/b/c/d that is d, c, b and a.
    // It ends sooner when there is no parent to go up to.
    for (int level = 0; level < 4; ++level) {
        if (QFileInfo::exists(folder.filePath(TWJournalFolderNames::lockMarker)))
            return true;
        if (!folder.cdUp())
            break;
    }
    return false;
}

// A session's text comes in three forms: a dictionary is encrypted text, an attributed string is
// used as it is, and bytes are decoded as stored rich text. Anything else, an invalid value
// included, gives nothing, as does a dictionary that cannot be decrypted.
std::optional<PlAttributedString> textFromData(const QVariant& data, TWCryptoUtil& crypto)
{
    if (data.typeId() == QMetaType::QVariantMap)
        return crypto.decryptedTextFromDictionary(data.toMap());
    if (data.metaType() == QMetaType::fromType<PlAttributedString>())
        return data.value<PlAttributedString>();
    if (data.typeId() == QMetaType::QByteArray)
        return PlRichTextCodec::textFromStoredData(data.toByteArray());
    return std::nullopt;
}

void replaceRange(PlAttributedString& text, int location, int length, const QString& replacement)
{
    // Read before the removal, since afterwards this position holds the character that followed
    // the match. The whole replacement takes the look of the match's first character, even where
    // the match mixed several styles.
    const PlCharAttributes attributes = text.attributesAt(location);
    text.remove(location, length);
    if (!replacement.isEmpty())
        text.insert(location, PlAttributedString(replacement, attributes));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The results table

class TWSearchResultsModel : public QAbstractTableModel
{
public:
    // Keeps a reference to the controller's list, not a copy. The model sees changes at once, but
    // views learn of them only through reload.
    explicit TWSearchResultsModel(const QList<SearchResultRecord>& records, QObject* parent)
        : QAbstractTableModel(parent), m_records(records)
    {
    }

    // Called after the list has changed. The reset makes attached views drop their selection,
    // which is why replaceAction selects its rows again afterwards.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a cell, and cells of a table have no children.
        return parent.isValid() ? 0 : int(m_records.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case DateColumn:
            return QStringLiteral("Date");
        case JournalColumn:
            return QStringLiteral("Journal");
        case TagsColumn:
            return QStringLiteral("Tags");
        case ResultColumn:
            return QStringLiteral("Result");
        default:
            return QString();
        }
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The list can be shorter than the view believes between a change and the reload that
        // announces it, so the row is checked against the list itself.
        if (!index.isValid() || index.row() >= m_records.size())
            return {};
        const SearchResultRecord& record = m_records.at(index.row());
        switch (index.column()) {
        case IconColumn:
            // A hit in a session title gets no icon; the others show whether they lie in a note or
            // in an entry.
            if (role == Qt::DecorationRole && !(record.hit.kind == TWSearchHit::InSessionTitle))
                return QPixmap(record.inNote() ? QStringLiteral(":/penloft/images/notes_mini.png")
                                               : QStringLiteral(":/penloft/images/entries_mini.png"));
            return {};
        case DateColumn:
            if (role == Qt::DisplayRole)
                return QLocale().toString(record.hit.date, QLocale::ShortFormat);
            return {};
        case JournalColumn:
            if (role == Qt::DisplayRole)
                return record.hit.journal;
            return {};
        case ResultColumn:
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                return record.hit.excerpt;
            return {};
        // The tags column ends up here on purpose: its content is an image that the delegate
        // paints from the record.
        default:
            return {};
        }
    }

private:
    const QList<SearchResultRecord>& m_records;
};

namespace {

// Draws the excerpt with its match in bold 11-point type, purple (blue once replaced), and the
// tag colour strip of the row's entry.
class TWSearchResultsDelegate : public QStyledItemDelegate
{
public:
    TWSearchResultsDelegate(const QList<SearchResultRecord>& records, QObject* parent)
        : QStyledItemDelegate(parent), m_records(records)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the result and tags columns need painting of their own. A row beyond the list has
        // no record to read and also goes to the standard painting.
        if (index.row() >= m_records.size() ||
            (index.column() != ResultColumn && index.column() != TagsColumn)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // With the text removed, the style draws just the background and the selection. Otherwise
        // the plain excerpt would show beneath the emphasised one.
        background.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, background.widget);
        const SearchResultRecord& record = m_records.at(index.row());
        if (index.column() == TagsColumn) {
            const QImage strip = TWTagManager::sharedManager()->colorSequenceImageWithSize(
                option.rect.size(), record.hit.tags, false);
            painter->drawImage(option.rect.topLeft(), strip);
            return;
        }
        QTextLayout layout(record.hit.excerpt, option.font);
        QTextCharFormat emphasis;
        QFont bold = option.font;
        bold.setBold(true);
        bold.setPointSize(11);
        emphasis.setFont(bold);
        emphasis.setForeground(excerptEmphasisColor(record.replaced));
        // The range counts within the excerpt, not within the entry's text: in "see the cat" a
        // location of 8 and a length of 3 emphasise "cat". replaceInPackage keeps both numbers in
        // step when it changes the excerpt.
        layout.setFormats({{int(record.hit.boldLocation), int(record.boldLength), emphasis}});
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(textOption);
        // A single unwrapped line is laid out; whatever is wider than the cell is cut off by the
        // clip rectangle below.
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            return;
        // The view uses the same painter for the following cells, so the clip and the pen set here
        // must be undone. The early return above comes before this call and keeps save and restore
        // paired.
        painter->save();
        painter->setClipRect(option.rect);
        painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text));
        const qreal y = option.rect.top() + (option.rect.height() - line.height()) / 2;
        layout.draw(painter, QPointF(option.rect.left() + 4, y));
        painter->restore();
    }

private:
    const QList<SearchResultRecord>& m_records;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation and the window

TWSearchControl::TWSearchControl(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("searchControl"));
    // Done before any window exists; loadDescription later copies the values into the controls.
    readSettings();
}

TWJournal* TWSearchControl::twJournal() const
{
    return m_twJournal;
}

void TWSearchControl::setTWJournal(TWJournal* journal)
{
    // The journal supplies the toolbar term and the library that prepareWindow uses, so it is set
    // first. Setting a journal again prepares the window afresh.
    m_twJournal = journal;
    prepareWindow();
}

TWSearchControl::~TWSearchControl()
{
    // The order matters: the search ends first, then the settings are read from the controls, and
    // only then is the window with those controls deleted. A window that was closed has stored its
    // settings already, and m_settingsStored prevents a second write.
    m_pass.reset();
    if (!m_settingsStored && m_window)
        storeSettings();
    delete m_window.data();
    // The journal may have been given another search controller meanwhile; its pointer is cleared
    // only if it still refers to this one.
    if (m_twJournal && m_twJournal->searchControl() == this)
        m_twJournal->setSearchControl(nullptr);
}

void TWSearchControl::readSettings()
{
    // Values under these older keys are discarded each time a controller is created; nothing is
    // carried over from them.
    for (const QLatin1String key :
         {TWAppDefaultsKeys::searchSettingsOld, TWAppDefaultsKeys::searchDefinitionsOld,
          TWAppDefaultsKeys::searchOptionsOld})
        defaults().removeObjectForKey(key);

    // The defaults go in first, so each early return below leaves usable settings, and valid
    // stored values merely overwrite them one by one.
    m_searchSettings = defaultSettings();
    const QVariant stored = defaults().objectForKey(TWAppDefaultsKeys::searchOptionsSerialised);
    if (!stored.isValid())
        return;
    QString error;
    std::optional<QVariant> parsed;
    if (stored.typeId() == QMetaType::QByteArray)
        parsed = PlPropertyList::parse(stored.toByteArray(), &error);
    else
        error = QStringLiteral("the stored value is not data");
    // Data that cannot be parsed and data that parses to something other than a dictionary end
    // alike: a log line, and the defaults stay.
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap) {
        if (parsed)
            error = QStringLiteral("the stored value is not a dictionary");
        PlLog::log(QStringLiteral("TWSearchControl: Error deserialising stored search settings. Error: %1")
                       .arg(error));
        return;
    }
    // A value of the wrong type counts as absent: its default stays.
    const QVariantMap read = parsed->toMap();
    for (const QString& key : {kSearchScope, kSearchComponents, kSearchOptions, kMatchCriterion, kSearchType,
                               TWTagContainerView::tagFilterModeKey()}) {
        // toLongLong brings the accepted integer types to one type before the value is kept.
        if (isIntegerValue(read.value(key)))
            m_searchSettings.insert(key, read.value(key).toLongLong());
    }
    for (const QString& key :
         {TWTagContainerView::tagsToFilterInKey(), TWTagContainerView::tagsToFilterOutKey()}) {
        const QVariant value = read.value(key);
        const QVariantList list = value.toList();
        // One bad item discards the whole list: [3, 5] is taken over, while [3, "x"] leaves the
        // empty default. Half a filter would silently change what a search finds.
        if (value.typeId() == QMetaType::QVariantList &&
            std::all_of(list.begin(), list.end(), isIntegerValue))
            m_searchSettings.insert(key, variantList(tagIDList(value)));
    }
}

void TWSearchControl::storeSettings()
{
    // Set before anything can fail, so the destructor does not try a second time after a failed
    // write.
    m_settingsStored = true;
    m_searchSettings.insert(kSearchComponents, componentsFromCheckboxes());
    m_searchSettings.insert(kSearchScope, selectedTag(m_scopePopup));
    m_searchSettings.insert(kSearchType, selectedTag(m_searchTypePopup));
    m_searchSettings.insert(kMatchCriterion, selectedTag(m_wholeWordPopup));
    m_searchSettings.insert(kSearchOptions, m_caseCheckbox && m_caseCheckbox->isChecked() ? 1 : 0);
    QString error;
    const QByteArray data = PlPropertyList::toBinary(m_searchSettings, &error);
    // Empty data means the conversion failed. The settings stored earlier then stay as they are,
    // and the table layout is not written either.
    if (data.isEmpty()) {
        PlLog::log(QStringLiteral("TWSearchControl: Error serialising settings. Error: %1").arg(error));
        return;
    }
    defaults().setObject(data, TWAppDefaultsKeys::searchOptionsSerialised);
    if (m_resultsTable)
        defaults().setObject(m_resultsTable->horizontalHeader()->saveState(),
                             TWAppDefaultsKeys::searchResultsTable);
}

bool TWSearchControl::loadDescription()
{
    // The loader's registry outlives this window, so the class is registered once only. It must be
    // known before load, as the description contains a view of that class.
    if (!PlWindowDescriptionLoader::isClassRegistered(QStringLiteral("TWTagContainerView")))
        PlWindowDescriptionLoader::registerClass<TWTagContainerView>();
    PlWindowDescriptionLoader::Owner owner;
    // Finds the controls by their names in the description and keeps them in members. Later code
    // tests these pointers before use, so a control that is not found costs its function and not
    // the window.
    owner.connectOutlets = [this](QWidget* root) {
        using Loader = PlWindowDescriptionLoader;
        m_window = root;
        m_termField = Loader::outlet<QLineEdit>(root, QStringLiteral("termField"));
        m_replaceField = Loader::outlet<QLineEdit>(root, QStringLiteral("replaceField"));
        m_replaceButton = Loader::outlet<QPushButton>(root, QStringLiteral("replaceButton"));
        m_searchButton = Loader::outlet<QPushButton>(root, QStringLiteral("searchButton"));
        m_allTagsButton = Loader::outlet<QPushButton>(root, QStringLiteral("allTagsButton"));
        m_scopePopup = Loader::outlet<QComboBox>(root, QStringLiteral("scopePopup"));
        m_entriesCheckbox = Loader::outlet<QCheckBox>(root, QStringLiteral("entriesCheckbox"));
        m_notesCheckbox = Loader::outlet<QCheckBox>(root, QStringLiteral("notesCheckbox"));
        m_subjectsCheckbox = Loader::outlet<QCheckBox>(root, QStringLiteral("subjectsCheckbox"));
        m_searchTypePopup = Loader::outlet<QComboBox>(root, QStringLiteral("searchTypePopup"));
        m_wholeWordPopup = Loader::outlet<QComboBox>(root, QStringLiteral("wholeWordPopup"));
        m_caseCheckbox = Loader::outlet<QCheckBox>(root, QStringLiteral("caseCheckbox"));
        m_tagsSelectorView = Loader::outlet<TWTagContainerView>(root, QStringLiteral("tagsSelectorView"));
        m_resultsTable = Loader::outlet<QTableView>(root, QStringLiteral("resultsTable"));
        m_progressText = Loader::outlet<QLabel>(root, QStringLiteral("progressText"));
        m_progressSpinner = Loader::outlet<QProgressBar>(root, QStringLiteral("progressSpinner"));
    };
    QWidget* root = PlWindowDescriptionLoader::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    // Closing only hides the window. Its controls must still exist when eventFilter stores the
    // settings; the destructor deletes the window afterwards.
    root->setAttribute(Qt::WA_DeleteOnClose, false);
    // The controller lives as long as its window is open.
    root->installEventFilter(this);
    // From here on the popups are read and set by tag, not by position. The tags must be in place
    // before takeSettingsIntoControls, which looks items up by them.
    setItemTags(m_scopePopup, {everyJournalScope, currentJournalScope});
    setItemTags(m_searchTypePopup, {0, 1});
    setItemTags(m_wholeWordPopup, {0, 1, 2, 3});

    m_model = new TWSearchResultsModel(m_searchResults, this);
    if (m_resultsTable) {
        // setModel creates the selection model, so the connection to selectionChanged further down
        // has to come after it.
        m_resultsTable->setModel(m_model);
        m_resultsTable->setItemDelegate(new TWSearchResultsDelegate(m_searchResults, m_resultsTable));
        m_resultsTable->setSortingEnabled(false); // header clicks do not re-sort the results
        m_resultsTable->verticalHeader()->hide();
        // Rows of one height: a table of many thousand results fills without measuring each.
        m_resultsTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_resultsTable->verticalHeader()->setDefaultSectionSize(m_resultsTable->fontMetrics().height() + 6);
        QHeaderView* header = m_resultsTable->horizontalHeader();
        header->setSectionsMovable(true);
        header->setStretchLastSection(true);
        // These widths are the starting layout. restoreState follows them so that a stored layout
        // wins; when none is stored it changes nothing and the widths stand.
        header->resizeSection(IconColumn, 24);
        header->resizeSection(DateColumn, 90);
        header->resizeSection(JournalColumn, 120);
        header->resizeSection(TagsColumn, 60);
        header->restoreState(defaults().dataForKey(TWAppDefaultsKeys::searchResultsTable));
        connect(m_resultsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { tableViewSelectionDidChange(); });
    }
    if (m_termField)
        connect(m_termField, &QLineEdit::returnPressed, this, [this] { searchFiles(); });
    // One button serves both purposes: it stops a running search and otherwise starts one.
    // setSearching changes its label to match.
    if (m_searchButton)
        connect(m_searchButton, &QPushButton::clicked, this,
                [this] { isSearching() ? stopSearch() : searchFiles(); });
    if (m_replaceButton) {
        m_replaceButton->setEnabled(false);
        connect(m_replaceButton, &QPushButton::clicked, this, [this] { replaceAction(); });
    }
    if (m_allTagsButton)
        connect(m_allTagsButton, &QPushButton::clicked, this, [this] { changeTagFilters(0, 1); });
    if (m_progressSpinner) {
        m_progressSpinner->setRange(0, 1);
        m_progressSpinner->setVisible(false);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), root);
    connect(escape, &QShortcut::activated, this, [this] { stopSearch(); });
    // While a pass runs, the progress text is brought up to date about 60 times a second, and only
    // when the number of hits has changed. The table itself is filled once, when the pass ends or
    // is stopped.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(16);
    connect(m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_pass && m_pass->hitCount() != m_shownCount)
            updateProgressTextForString(m_query.term);
    });
    takeSettingsIntoControls();
    PlWindowFrame::setFrameAutosaveName(root, TWAppDefaultsKeys::searchWindowFrame);
    return true;
}

void TWSearchControl::takeSettingsIntoControls()
{
    selectItemWithTag(m_scopePopup, m_searchSettings.value(kSearchScope).toInt());
    selectItemWithTag(m_wholeWordPopup, m_searchSettings.value(kMatchCriterion).toInt());
    selectItemWithTag(m_searchTypePopup, m_searchSettings.value(kSearchType).toInt());
    // A bit set with one bit for each kind of text; componentsFromCheckboxes builds it the same
    // way, so both must be changed together.
    const unsigned components = m_searchSettings.value(kSearchComponents).toUInt();
    if (m_entriesCheckbox)
        m_entriesCheckbox->setChecked(components & TWSearchQuery::SessionTexts);
    if (m_notesCheckbox)
        m_notesCheckbox->setChecked(components & TWSearchQuery::Notes);
    if (m_subjectsCheckbox)
        m_subjectsCheckbox->setChecked(components & TWSearchQuery::SessionTitles);
    // The stored setting is 1 for checked and 0 for unchecked. The query uses another pair of
    // values, see searchFilesForString.
    if (m_caseCheckbox)
        m_caseCheckbox->setChecked(m_searchSettings.value(kSearchOptions).toInt() == 1);
    if (m_progressText)
        m_progressText->clear();
}

void TWSearchControl::prepareWindow()
{
    // Needs both the journal and the window. When either is absent nothing is prepared, and a
    // later setTWJournal has to do it.
    if (!m_twJournal || !m_window)
        return;
    if (TWLibraryManager* library = m_twJournal->libraryManager())
        library->deselectAllSelectedEntries();
    if (m_termField) {
        const PlSearchField* field = m_twJournal->searchField();
        const QString toolbarTerm = field ? field->text() : QString();
        // A term typed in the toolbar wins; only when that is empty is the shared find text taken.
        m_termField->setText(!toolbarTerm.isEmpty() ? toolbarTerm : PlFindPasteboard::string());
    }
    // Tags deleted from the store since the settings were stored drop out of both lists.
    const QVariantList tags = TWTagManager::sharedManager()->tags();
    // With tags 2 and 9 in the store, a stored list of 2, 5 and 9 becomes 2 and 9. A deleted tag
    // left in a list would go on filtering although no button shows it.
    QSet<qint64> known;
    for (const QVariant& tag : tags)
        known.insert(tag.toMap().value(QStringLiteral("tagID")).toLongLong());
    for (const QString& key :
         {TWTagContainerView::tagsToFilterInKey(), TWTagContainerView::tagsToFilterOutKey()}) {
        QList<qint64> ids = tagIDList(m_searchSettings.value(key));
        ids.removeIf([&](qint64 id) { return !known.contains(id); });
        m_searchSettings.insert(key, variantList(ids));
    }
    if (m_tagsSelectorView) {
        m_tagsSelectorView->setButtonTarget(this);
        m_tagsSelectorView->setButtonAction(
            [this](qint64 tagID, int state) { changeTagFilters(tagID, state); });
        m_tagsSelectorView->setModeAction([this](int state) { changeFilterMode(state); });
        m_tagsSelectorView->setTags(tags);
        m_tagsSelectorView->refreshButtons();
        // Comes last, so that the buttons show the lists just cleaned and are those of the tags
        // just set.
        m_tagsSelectorView->setButtonStatesWithSettings(m_searchSettings);
    }
}

void TWSearchControl::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool TWSearchControl::eventFilter(QObject* watched, QEvent* event)
{
    // Settings are stored while the controls still hold the user's choices. The controller is
    // removed with deleteLater because its destructor deletes the window, which is still handling
    // this very event. The event is passed on, so the window closes as usual.
    if (watched == m_window && event->type() == QEvent::Close) {
        m_pass.reset(); // closing stops a search
        storeSettings();
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The tag strip

void TWSearchControl::changeFilterMode(int state)
{
    // Only noted here: the next search copies the mode and the tag lists into its query, and a
    // running one keeps those it started with.
    m_searchSettings.insert(TWTagContainerView::tagFilterModeKey(), state);
}

// State 1 requires the tag, 0 excludes it, and any other state removes it from both lists. With 2
// and 5 required and 7 excluded, a call for tag 5 with state 0 leaves 2 required and 7 and 5
// excluded. Tag 0 stands for all tags.
void TWSearchControl::changeTagFilters(qint64 tagID, int state)
{
    const QString inKey = TWTagContainerView::tagsToFilterInKey();
    const QString outKey = TWTagContainerView::tagsToFilterOutKey();
    // The "all tags" case requires every tag in the store and excludes none, whatever the state
    // passed. The strip did not cause this change itself, so its buttons have to be set to match.
    if (tagID == 0) {
        QVariantList all;
        for (const QVariant& tag : TWTagManager::sharedManager()->tags())
            all.append(tag.toMap().value(QStringLiteral("tagID")).toLongLong());
        m_searchSettings.insert(inKey, all);
        m_searchSettings.insert(outKey, QVariantList());
        if (m_tagsSelectorView)
            m_tagsSelectorView->setButtonStatesWithSettings(m_searchSettings);
        return;
    }
    QList<qint64> in = tagIDList(m_searchSettings.value(inKey));
    QList<qint64> out = tagIDList(m_searchSettings.value(outKey));
    // Taking the tag out of both lists first keeps it from being required and excluded at once, or
    // listed twice.
    in.removeAll(tagID);
    out.removeAll(tagID);
    if (state == 1)
        in.append(tagID);
    else if (state == 0)
        out.append(tagID);
    m_searchSettings.insert(inKey, variantList(in));
    m_searchSettings.insert(outKey, variantList(out));
}

// ---------------------------------------------------------------------------------------------
// Searching

unsigned TWSearchControl::componentsFromCheckboxes() const
{
    // A checkbox that is missing counts as unchecked. With none checked the result is 0, and the
    // search still runs with that value.
    unsigned components = 0;
    if (m_entriesCheckbox && m_entriesCheckbox->isChecked())
        components |= TWSearchQuery::SessionTexts;
    if (m_notesCheckbox && m_notesCheckbox->isChecked())
        components |= TWSearchQuery::Notes;
    if (m_subjectsCheckbox && m_subjectsCheckbox->isChecked())
        components |= TWSearchQuery::SessionTitles;
    return components;
}

void TWSearchControl::searchFiles()
{
    if (m_progressText)
        m_progressText->clear();
    const QString term = m_termField ? m_termField->text() : QString();
    // An empty term ends a running search, drops its hits and empties the table. Unlike a stop it
    // does not emit searchDidEnd.
    if (term.isEmpty()) {
        m_pass.reset();
        setSearching(false);
        clearSearch();
        return;
    }
    searchFilesForString(term);
}

void TWSearchControl::searchFilesForString(const QString& term)
{
    // selectedTag would give 0 for a popup without a selection, so -1 marks that case apart from a
    // real tag.
    const int scope = m_scopePopup && m_scopePopup->currentIndex() >= 0 ? selectedTag(m_scopePopup) : -1;
    // The query takes 1 for a checked case box and 2 for an unchecked one, not the 1 and 0 of the
    // stored settings.
    const unsigned options = m_caseCheckbox && m_caseCheckbox->isChecked() ? 1 : 2;
    searchFilesForString(term, scope, componentsFromCheckboxes(), selectedTag(m_searchTypePopup), options,
                         selectedTag(m_wholeWordPopup));
    // Shares the term as the current find text, which prepareWindow offers when the toolbar field
    // is empty.
    PlFindPasteboard::setString(m_termField ? m_termField->text() : term);
}

void TWSearchControl::searchFilesForString(const QString& term, int scope, unsigned components,
                                           int searchType, unsigned options, int matchCriterion)
{
    // The old pass goes before the results are cleared, so it can no longer report into the new
    // search.
    m_pass.reset(); // a new search stops the one running
    clearSearch();
    if (m_resultsTable)
        m_resultsTable->clearSelection();

    // Starts from a fresh query so nothing of the last search lingers. It is kept after the pass
    // ends: replaceAction builds its matcher from it, and the progress text quotes its term,
    // whatever the controls say by then.
    m_query = TWSearchQuery();
    m_query.term = term;
    m_query.searchType = searchType;
    m_query.options = options;
    m_query.matchCriterion = matchCriterion;
    m_query.components = components;
    m_query.tagsToFilterIn = tagIDList(m_searchSettings.value(TWTagContainerView::tagsToFilterInKey()));
    m_query.tagsToFilterOut = tagIDList(m_searchSettings.value(TWTagContainerView::tagsToFilterOutKey()));
    m_query.tagFilterMode = m_searchSettings.value(TWTagContainerView::tagFilterModeKey()).toInt();

    QString folder;
    if (m_twJournal && scope == everyJournalScope)
        folder = m_twJournal->pathStart();
    else if (m_twJournal && scope == currentJournalScope)
        folder = m_twJournal->pathToJournal();
    // The folder is empty without a journal, with no scope chosen, or when the journal has no path
    // to give. No pass is created then, but searchDidEnd is still emitted so that listeners are
    // not left waiting.
    if (folder.isEmpty()) {
        setSearching(false);
        if (m_progressText)
            m_progressText->clear();
        PlAlert(QStringLiteral("No Selection"),
                QStringLiteral("You have chosen \"Selected %1\" with no %2 selected.")
                    .arg(QStringLiteral(" "), QStringLiteral(" ")),
                {QStringLiteral("OK")})
            .runModal();
        emit searchDidEnd();
        return;
    }

    TWSearchPass::Handle pass(new TWSearchPass(m_query, folder));
    // The provider is a static function, so the pass gets no pointer to this controller along with
    // it.
    pass->setKeyProvider(&TWSearchControl::searchKey);
    // A pass that does not start never reaches m_pass and is destroyed on return. Its error has to
    // be read before that, here in the message.
    if (!pass->start()) {
        setSearching(false);
        if (m_progressText)
            m_progressText->setText(
                QStringLiteral("The regular expression is not valid: %1").arg(pass->matcherError()));
        emit searchDidEnd();
        return;
    }
    // Connected only after a successful start, so a rejected expression does not lead to
    // passFinished. With this object as context the connection ends with the controller.
    connect(pass.get(), &TWSearchPass::finished, this, [this] { passFinished(); });
    m_pass = std::move(pass);
    setSearching(true);
    if (m_progressText)
        m_progressText->setText(QStringLiteral("Searching..."));
}

// Uses a crypto object of its own for each call, so no state is shared with the one replaceAction
// keeps. A null flibble after fetching means there is no key, and the result is then empty.
std::optional<QByteArray> TWSearchControl::searchKey()
{
    TWCryptoUtil crypto;
    crypto.getFlibble();
    if (crypto.flibble().isNull())
        return std::nullopt;
    return TWCryptoUtil::keyBytes(crypto.flibble());
}

// Switches the controls only; creating, moving or destroying m_pass is up to the callers.
void TWSearchControl::setSearching(bool searching)
{
    if (m_searchButton)
        m_searchButton->setText(searching ? QStringLiteral("Stop") : QStringLiteral("Search"));
    if (m_progressSpinner) {
        // A range from 0 to 0 makes a progress bar show endless activity, fitting here because the
        // amount of work is not known. The range from 0 to 1 puts it back to rest.
        m_progressSpinner->setRange(0, searching ? 0 : 1);
        m_progressSpinner->setVisible(searching);
    }
    if (m_replaceButton)
        m_replaceButton->setEnabled(!searching && m_resultsTable &&
                                    m_resultsTable->selectionModel()->hasSelection());
    // No hit count equals -1, so the first timer tick of a search writes the text even when
    // nothing has been found yet.
    m_shownCount = -1;
    if (m_progressTimer) {
        if (searching)
            m_progressTimer->start();
        else
            m_progressTimer->stop();
    }
}

void TWSearchControl::stopSearch()
{
    if (!m_pass)
        return;
    // Taking the pass out of m_pass first has two effects: the progress text counts the list
    // instead of the pass, and a finished signal that still arrives finds nothing to do. The local
    // handle keeps the pass alive until its problems are reported.
    TWSearchPass::Handle pass = std::move(m_pass);
    pass->stop();
    QList<TWSearchHit> hits = pass->takeHits();
    // A stopped pass hands over its hits as found so far, so they are put in order here;
    // passFinished shows them in the order the pass delivers.
    std::stable_sort(hits.begin(), hits.end(), TWSearchPass::hitLessThan);
    setSearching(false);
    showPassResults(std::move(hits));
    reportPassProblems(*pass);
    emit searchDidEnd();
}

void TWSearchControl::passFinished()
{
    // The pass may have been stopped or dropped before this was called; its hits are then already
    // shown or not wanted.
    if (!m_pass)
        return;
    // Moved out for the same reason as in stopSearch: with m_pass empty, the final count is taken
    // from the list.
    TWSearchPass::Handle pass = std::move(m_pass);
    setSearching(false);
    showPassResults(pass->takeHits());
    reportPassProblems(*pass);
    emit searchDidEnd();
}

void TWSearchControl::showPassResults(QList<TWSearchHit> hits)
{
    m_searchResults.clear();
    m_searchResults.reserve(hits.size());
    for (TWSearchHit& hit : hits) {
        SearchResultRecord record;
        // Taken before the hit is moved away on the next line. The emphasis starts out as long as
        // the match and is kept separately, since it refers to the excerpt.
        record.boldLength = hit.length;
        record.hit = std::move(hit);
        m_searchResults.append(std::move(record));
    }
    if (m_model)
        m_model->reload();
    updateProgressTextForString(m_query.term);
}

// The callers fill the table first, so the results are already there when these alerts appear.
// Several can follow one another, because the four conditions are independent.
void TWSearchControl::reportPassProblems(const TWSearchPass& pass)
{
    if (pass.wrongKeyCount() > 0)
        TWKeychainUtil::sharedInstance()->runAlertForIncorrectEncryptionKey();
    if (pass.obsoleteFormatCount() > 0)
        TWCryptoUtil().runObsoleteFormatAlert();
    if (pass.limitHitCount() > 0)
        PlAlert(QStringLiteral("Search Incomplete"),
                QStringLiteral("The regular expression needed too much work in %1 of the searched texts, "
                               "so matches in them may be missing. A simpler pattern may find them.")
                    .arg(pass.limitHitCount()),
                {QStringLiteral("OK")})
            .runModal();
    if (pass.lockedItemsFound())
        PlAlert(QStringLiteral("Locked Items Found"),
                QStringLiteral("One or more of the journal items included in the search scope is locked. To "
                               "search inside these items, you will need to unlock them."),
                {QStringLiteral("OK")})
            .runModal();
}

void TWSearchControl::clearSearch()
{
    // With no results to clear, the progress text is left alone too.
    if (m_searchResults.isEmpty())
        return;
    m_searchResults.clear();
    if (m_model)
        m_model->reload();
    if (m_progressText)
        m_progressText->clear();
}

void TWSearchControl::updateProgressTextForString(const QString& term)
{
    // During a search the count is the pass's own, as the list is still empty; afterwards it is
    // the number of rows.
    const int count = m_pass ? m_pass->hitCount() : int(m_searchResults.size());
    m_shownCount = count;
    if (!m_progressText)
        return;
    // Any tag in either list counts as a filter and adds the closing words to the text.
    const bool filtered =
        !tagIDList(m_searchSettings.value(TWTagContainerView::tagsToFilterInKey())).isEmpty() ||
        !tagIDList(m_searchSettings.value(TWTagContainerView::tagsToFilterOutKey())).isEmpty();
    // The second argument carries both the plural ending and the space after it: 1 gives "Found 1
    // match for", 3 gives "Found 3 matches for".
    m_progressText->setText(QStringLiteral("Found %1 match%2for \"%3\"%4")
                                .arg(count)
                                .arg(count == 1 ? QStringLiteral(" ") : QStringLiteral("es "))
                                .arg(term)
                                .arg(filtered ? QStringLiteral(" matching tag settings") : QString()));
}

// ---------------------------------------------------------------------------------------------
// Selecting results

bool TWSearchControl::settleShownEntry()
{
    // Lets the journal save what the editor holds before another entry is shown or a package is
    // rewritten. False means the entry could not be settled, and the caller must leave it in
    // place. Without a journal there is nothing to save.
    return !m_twJournal || m_twJournal->checkAndSaveIfNeeded();
}

std::pair<int, int> TWSearchControl::documentRangeForStoredRange(const QString& documentText,
                                                                 const QString& storedText, int location,
                                                                 int length)
{
    // The document holds every stored character in order, plus paragraph marks of its own
    // around tables: walk both and skip what only the document has.
    auto same = [](QChar stored, QChar shown) {
        // A stored line break may appear in the document as a paragraph or line separator; all of
        // these count as the same character.
        const bool storedBreak = stored == QLatin1Char('\n');
        const bool shownBreak =
            shown == QChar::ParagraphSeparator || shown == QLatin1Char('\n') || shown == QChar::LineSeparator;
        return storedBreak ? shownBreak : stored == shown;
    };
    // The document only ever adds characters, so equal lengths mean equal positions and the walk
    // can be skipped.
    if (documentText.size() == storedText.size())
        return {location, length};
    int start = -1;
    int d = 0;
    // s walks the stored text and d the document. Take stored "a", break, "bc" and a document with
    // one more break in front: the range at 3 of length 1 ("c") becomes 4 with length 1. Marks
    // lying inside the range are counted in its length. The loop includes s equal to the size, so
    // a range that reaches the end of the text is closed too.
    for (int s = 0; s <= storedText.size(); ++s) {
        if (s == location)
            start = d;
        if (s == location + length)
            return {start, d - start};
        if (s == storedText.size())
            break;
        while (d < documentText.size() && !same(storedText.at(s), documentText.at(d)))
            ++d;
        // The document ran out before the stored text did, so the two do not correspond.
        if (d >= documentText.size())
            break;
        ++d;
    }
    // Reached when the walk broke off. A start already found is used with the original length;
    // otherwise the range is returned unchanged.
    return start < 0 ? std::pair{location, length} : std::pair{start, length};
}

void TWSearchControl::tableViewSelectionDidChange()
{
    if (m_inSelectionChange || !m_resultsTable)
        return;
    const QModelIndexList rows = m_resultsTable->selectionModel()->selectedRows();
    if (m_replaceButton)
        m_replaceButton->setEnabled(!rows.isEmpty() && !isSearching());
    if (!m_twJournal)
        return;
    // Unsaved changes that cannot be settled keep the current entry on display, although the
    // table's selection has already moved.
    if (m_twJournal->isDocumentEdited() && !settleShownEntry())
        return;
    TWLibraryManager* library = m_twJournal->libraryManager();
    // Only a single row names one entry to show; with none or several the library's selection is
    // cleared instead.
    if (rows.size() != 1) {
        if (library)
            library->deselectAllSelectedEntries();
        return;
    }
    showRecord(m_searchResults[rows.first().row()]);
}

void TWSearchControl::showRecord(SearchResultRecord& record)
{
    TWLibraryManager* library = m_twJournal->libraryManager();
    // The entry is looked up when the row is first shown and then kept in the record, so a long
    // result list does not load entries nobody opens.
    if (!record.entry)
        record.entry = PFEntry::entryByReferencingFile(record.hit.packagePath);
    if (!library || !record.entry)
        return;
    const int sessions = int(record.entry->sessions().size());
    // A note's hit carries the number of sessions as its index: with 3 sessions it has 3, which
    // names no session, and the first is shown. An entry that has lost sessions since the search
    // is treated the same way.
    const int session = record.hit.sessionIndex < sessions ? record.hit.sessionIndex : 0;
    if (!library->selectEntryAtPath(record.hit.packagePath, session))
        return;
    const int location = int(record.hit.location);
    const int length = int(record.hit.length);
    if (record.inNote()) {
        if (!m_twJournal->journalNotes())
            m_twJournal->openNotesDrawer();
        else
            m_twJournal->journalNotes()->updateDrawerView();
        // Asked for again, because the notes may exist only since the drawer was opened just
        // above.
        TWJournalNotes* notes = m_twJournal->journalNotes();
        TWEntryView* view = notes ? notes->noteView() : nullptr;
        if (!view)
            return;
        const auto [start, size] = documentRange(view, location, length);
        QTextCursor cursor(view->document());
        // characterCount includes the closing paragraph mark: "abc" has 4 characters and its last
        // cursor position is 3. Both ends are clamped to that, since a cursor does not move to a
        // position outside the document.
        const int last = view->document()->characterCount() - 1;
        cursor.setPosition(std::clamp(start, 0, last));
        // KeepAnchor leaves the anchor at the start, so this second move selects the match.
        cursor.setPosition(std::clamp(start + size, 0, last), QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
        view->scrollRangeToVisible(start, size);
    } else if (record.inEntry()) {
        TWJEntryManager* editor = m_twJournal->entryManager();
        TWEntryView* view = editor ? editor->currentEntryView() : nullptr;
        // Without a view there is no document to map to, and the range is passed on as it was
        // stored.
        const auto [start, size] = view ? documentRange(view, location, length) : std::pair{location, length};
        m_twJournal->selectRangeAndScrollToVisible(start, size);
    }
}

std::pair<int, int> TWSearchControl::documentRange(const TWEntryView* view, int location, int length)
{
    // The stored form of what the view shows: its text is the text the range was counted in.
    const QString stored = PlRichText::fromTextDocument(view->document()).text();
    return documentRangeForStoredRange(view->document()->toPlainText(), stored, location, length);
}

// ---------------------------------------------------------------------------------------------
// Replacing

void TWSearchControl::replaceAction()
{
    if (isSearching() || !m_resultsTable || !m_twJournal)
        return;
    QList<int> rows;
    for (const QModelIndex& index : m_resultsTable->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    // The editor's changes must be on disk first: each package is read again from there, and an
    // unsaved text would otherwise be missing from what is written back.
    if (rows.isEmpty() || !settleShownEntry())
        return;

    // Each package is read, changed and written once, whatever the number of its rows.
    QList<QList<int>> packages;
    // Maps a package path to its place in the list above. Rows 0 and 4 of one package and row 1 of
    // another give the groups 0, 4 and 1, in the order in which the packages first appear.
    QHash<QString, qsizetype> packageOf;
    for (const int row : rows) {
        const SearchResultRecord& record = m_searchResults.at(row);
        // A replaced row no longer stands for a match. It is skipped but still counts in the total
        // shown to the user.
        if (record.replaced)
            continue;
        auto it = packageOf.constFind(record.hit.packagePath);
        if (it == packageOf.cend()) {
            // The index is the size before the append that follows, hence the place the new group
            // is about to take.
            it = packageOf.insert(record.hit.packagePath, packages.size());
            packages.append(QList<int>());
        }
        packages[*it].append(row);
    }

    const int total = int(rows.size());
    int count = 0;
    const QString replacement = m_replaceField ? m_replaceField->text() : QString();
    // Built from the query of the last search and not from the controls, which the user may have
    // changed since.
    const TWSearchMatcher matcher(m_query);
    TWCryptoUtil crypto; // one key, and at most one keychain alert, per command
    bool keyRefused = false;
    auto showCount = [&] {
        if (m_progressText)
            m_progressText->setText(QStringLiteral("Replaced %1 of %2 occurrences of \"%3\"")
                                        .arg(count)
                                        .arg(total)
                                        .arg(m_query.term));
    };
    for (const QList<int>& packageRows : std::as_const(packages)) {
        count += replaceInPackage(packageRows, replacement, matcher, crypto, keyRefused);
        showCount();
        // This loop does not return to the event loop between packages, so the label is painted at
        // once to show progress.
        if (m_progressText)
            m_progressText->repaint();
    }
    // Also covers the case that every selected row had been replaced before, where the loop above
    // does not run.
    showCount();

    // The reset drops the selection, so all rows that were selected are selected again, replaced
    // or not. That calls tableViewSelectionDidChange, which for a single row shows the entry with
    // the new characters marked.
    m_model->reload();
    QItemSelection selection;
    for (const int row : rows)
        selection.select(m_model->index(row, 0), m_model->index(row, ColumnCount - 1));
    m_resultsTable->clearSelection();
    m_resultsTable->selectionModel()->select(selection, QItemSelectionModel::Select);
}

// All rows must belong to one package. Returns how many were replaced and saved; 0 stands alike
// for a locked or unreadable package, for no match left and for a failed save.
int TWSearchControl::replaceInPackage(const QList<int>& rows, const QString& replacement,
                                      const TWSearchMatcher& matcher, TWCryptoUtil& crypto, bool& keyRefused)
{
    const QString packagePath = m_searchResults.at(rows.first()).hit.packagePath;
    // The disk as it is now: the package is read again, and it must not have been locked since.
    if (isLockedPackage(packagePath))
        return 0;
    const std::shared_ptr<PFEntry> entry = PFEntry::entryWithContentsOfFile(packagePath);
    if (!entry)
        return 0;

    // The rows of each text, the last match first: a replacement then moves no range that is
    // still to be replaced.
    QMap<std::pair<int, int>, QList<int>> texts;
    // The key is the kind of text and its session index, so every text is opened and rewritten
    // once.
    for (const int row : rows)
        texts[{m_searchResults.at(row).hit.kind, m_searchResults.at(row).hit.sessionIndex}].append(row);
    QList<int> replaced;
    QSet<int> renamedSessions;
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        QList<int>& textRows = it.value();
        // With "cat" at 4 and 10 becoming "horse", 10 is done first and 4 is still right. The
        // other way round the second match would have moved to 12.
        std::sort(textRows.begin(), textRows.end(), [this](int a, int b) {
            return m_searchResults.at(a).hit.location > m_searchResults.at(b).hit.location;
        });
        const auto kind = TWSearchHit::Kind(it.key().first);
        const QList<int> done =
            replaceInText(*entry, kind, it.key().second, textRows, replacement, matcher, crypto, keyRefused);
        // Titles are noted because the library shows them; reloadShownCopies relabels its row from
        // this set.
        if (!done.isEmpty() && kind == TWSearchHit::InSessionTitle)
            renamedSessions.insert(it.key().second);
        replaced.append(done);
    }
    // One save covers all texts of the package. The records are touched only after it succeeds, so
    // after a failed save the table still describes what is on disk.
    if (replaced.isEmpty() || !entry->saveEntryData())
        return 0;

    for (const int row : std::as_const(replaced)) {
        SearchResultRecord& record = m_searchResults[row];
        // Computed before the hit's length is overwritten below. "cat" to "horse" gives 2, a
        // shorter replacement gives a negative number.
        const qsizetype delta = replacement.size() - record.hit.length;
        // Uses the old emphasis length to cut the match out of the excerpt, so it has to precede
        // the line that sets the new one.
        record.hit.excerpt.replace(record.hit.boldLocation, record.boldLength, replacement);
        record.boldLength = replacement.size();
        record.replaced = true;
        // The row now stands for the replacement: selecting it selects the new characters.
        record.hit.length = replacement.size();
        record.entry = entry;
        // Later matches of the same text moved with the replacement.
        for (SearchResultRecord& other : m_searchResults) {
            // Only later matches in the same text move, selected or not. With matches at 4, 10 and
            // 20 and the first two replaced by 2 more characters, the row at 10 moves 20 to 22,
            // and the row at 4 then moves both, to 12 and 24.
            if (&other == &record || other.hit.packagePath != record.hit.packagePath ||
                other.hit.kind != record.hit.kind || other.hit.sessionIndex != record.hit.sessionIndex ||
                other.hit.location <= record.hit.location)
                continue;
            other.hit.location += delta;
            other.entry = entry;
        }
    }
    reloadShownCopies(packagePath, renamedSessions);
    return int(replaced.size());
}

// Changes a local copy of one text and puts it into the entry only if at least one match was
// replaced. Returns the rows done; an empty result means the entry was left as it was.
QList<int> TWSearchControl::replaceInText(PFEntry& entry, TWSearchHit::Kind kind, int index,
                                          const QList<int>& rowsLastFirst, const QString& replacement,
                                          const TWSearchMatcher& matcher, TWCryptoUtil& crypto,
                                          bool& keyRefused)
{
    const int sessions = int(entry.sessions().size());
    std::optional<PlAttributedString> text;
    if (kind == TWSearchHit::InNote) {
        // The note's index is the number of sessions at the time of the search. If sessions were
        // added or removed since, the hit is out of date and is skipped.
        if (index != sessions)
            return {};
        text = PlRichTextCodec::textFromStoredData(entry.noteData());
    } else if (kind == TWSearchHit::InSessionText) {
        if (index >= sessions)
            return {};
        const QVariant data = entry.dataForSessionAtIndex(index);
        const bool storedEncrypted = data.typeId() == QMetaType::QVariantMap;
        // Once no key could be had, other encrypted texts of the same command are skipped without
        // asking for it again.
        if (storedEncrypted && keyRefused)
            return {};
        text = textFromData(data, crypto);
        // Only a failure without a key counts as refusal. A text that fails for another reason is
        // skipped by itself, and later ones are still tried.
        if (!text)
            keyRefused = keyRefused || (storedEncrypted && crypto.flibble().isNull());
    } else {
        if (index >= sessions)
            return {};
        // A title is plain text; wrapped like this it goes through the same replacement loop as
        // the others.
        text = PlAttributedString(entry.titleOfSessionAtIndex(index));
    }
    if (!text)
        return {};

    QList<int> done;
    for (const int row : rowsLastFirst) {
        // The rows come last match first, so the changes already made lie behind this position and
        // the recorded location still holds.
        const TWSearchHit& hit = m_searchResults.at(row).hit;
        // The characters there must still be a match of the search that found them.
        if (!matcher.matchesAt(text->text(), hit.location, hit.length))
            continue;
        replaceRange(*text, int(hit.location), int(hit.length), replacement);
        done.append(row);
    }
    if (done.isEmpty())
        return {};

    if (kind == TWSearchHit::InNote) {
        entry.setNoteData(PlRichTextCodec::storedData(*text));
    } else if (kind == TWSearchHit::InSessionTitle) {
        // Notify off: the title-change notice would rename a session of whatever entry the editor
        // shows. The editor learns of the new title when it reloads the package.
        entry.setTitle(text->text(), index, false);
    } else if (defaults().boolForKey(TWDefaultsKeys::encryptFiles)) {
        // With encryption on, no text is written in the clear: without a key nothing is written.
        if (keyRefused)
            return {};
        // The setting in force now decides the form, not the one the text was read in: a session
        // stored in the clear is encrypted when it is written back.
        const std::optional<QVariantMap> encrypted = crypto.encryptedDataFromText(*text);
        if (!encrypted) {
            // Remembered for the rest of the command, so the following texts do not run into the
            // same failure one after another.
            keyRefused = true;
            return {};
        }
        entry.setData(*encrypted, index);
    } else {
        entry.setData(QVariant::fromValue(*text), index);
    }
    return done;
}

void TWSearchControl::reloadShownCopies(const QString& packagePath, const QSet<int>& renamedSessions)
{
    if (!m_twJournal)
        return;
    // The library's object and the editor's (often one and the same) read the package again, so
    // that no later save of theirs writes the old text back.
    const QString package = QDir::cleanPath(packagePath);
    // Both paths are cleaned before comparing, since "a//b/" and "a/b" name the same package.
    auto isThePackage = [&](const std::shared_ptr<PFEntry>& entry) {
        return entry && QDir::cleanPath(entry->packagePath()) == package;
    };
    TWLibraryManager* library = m_twJournal->libraryManager();
    const std::shared_ptr<PFEntry> libraryCopy =
        library && library->entriesDelegate() ? library->entriesDelegate()->entryObjectWithPath(package)
                                              : nullptr;
    if (isThePackage(libraryCopy))
        libraryCopy->reloadFromPackage();
    TWJEntryManager* editor = m_twJournal->entryManager();
    const std::shared_ptr<PFEntry> shown = editor ? editor->currentEntry() : nullptr;
    // When the editor shows another package there is nothing to redraw, and reloading the
    // library's copy was enough.
    if (!isThePackage(shown))
        return;
    // When both hold the same object it has been read again above already.
    if (shown != libraryCopy)
        shown->reloadFromPackage();
    // Read before the entry is displayed anew, so that the user stays in the same session.
    const int selectedSession = editor->indexOfSelectedSession();
    editor->displayCurrentEntryWithSelectedSessionAtIndex(selectedSession, true);
    // A renamed session's row in the library is relabelled when it is the one shown.
    if (library && renamedSessions.contains(selectedSession))
        library->changeDisplayNameOfSelectedSession(shown->titleOfSessionAtIndex(selectedSession));
    // The drawer may be showing this entry's note, which could be one of the texts replaced.
    if (TWJournalNotes* notes = m_twJournal->journalNotes())
        notes->updateDrawerView();
}
