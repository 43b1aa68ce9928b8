/*
 * Keeps the library's list of journals as a table model of record maps, one per journal folder. A
 * scan of the journals folder makes records holding only a path; a second pass reads each folder's
 * marker files and counts its entries to fill in the rest. Selections, lock clicks, creations,
 * renames, deletions and dropped entry packages come in through the table view or the edit window,
 * change the disk and the records, and are reported to the library manager. Computer journals come
 * before phone journals in the array, and two counters keep the size of each group, so code that
 * adds or removes a record must keep both in step.
 */
#include "TWJournalsDelegate.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlNotificationCenter.h"
#include "PlTimeStamp.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWDefaultsKeys.h"
#include "TWEntriesDelegate.h"
#include "TWJournalFolderNames.h"
#include "TWJournalFolders.h"
#include "TWJournalMarkers.h"
#include "TWKFileManagerUtils.h"
#include "TWKOutlineView.h"
#include "TWKResizingTableView.h"
#include "TWKStringExtensions.h"
#include "TWKeychainUtil.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QUrl>

#include <optional>

// Keys of one journal's record. The path is the key the others are derived from:
// updateJournalInfoForJournal needs only that one to fill in the rest.
const QString TWJournalsDelegate::journalPathKey = QStringLiteral("journalPath");
const QString TWJournalsDelegate::titleStringValueKey = QStringLiteral("titleStringValue");
const QString TWJournalsDelegate::journalIDKey = QStringLiteral("journalID");
const QString TWJournalsDelegate::timeUpdatedKey = QStringLiteral("timeUpdated");
const QString TWJournalsDelegate::lockedKey = QStringLiteral("locked");
const QString TWJournalsDelegate::journalTypeKey = QStringLiteral("journalType");
const QString TWJournalsDelegate::iconImageKey = QStringLiteral("iconImage");
const QString TWJournalsDelegate::commentStringValueKey = QStringLiteral("commentStringValue");
// Names of the two small files kept inside each journal folder, one for its ID and one for its
// time. Both are written and read as plain text by the helpers below.
const QString TWJournalsDelegate::journalIDFileName = QStringLiteral(".journal_nonvolatile");
const QString TWJournalsDelegate::journalTimeFileName = QStringLiteral(".journal_nonvolatile_t");

namespace {

// The two small text files are a few dozen characters; anything far larger is not one of them.
constexpr qint64 kMaximumTextFileSize = 64 * 1024;
// How close to a row's top or bottom edge a drop counts as between two rows.
constexpr int kBetweenRowsMargin = 5;

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The text of a journal's ID or time file: UTF-16 after a byte-order mark in either order (as
// this program and the system it came from write them), UTF-8 otherwise. Nothing when the file
// is missing, unreadable or too large.
std::optional<QString> readJournalTextFile(const QString& path)
{
    QFile file(path);
    // The isFile test comes before the open, so a folder or a pipe of that name is turned away
    // without being opened. The size can be asked only once the file is open.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaximumTextFileSize)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    qsizetype skip = 0;
    // The mark picks the byte order and is then cut off. The bytes FF FE 41 00 give UTF-16LE with
    // skip 2, which leaves 41 00, the text "A".
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    }
    // Stateless makes a sequence cut short at the end of the file count as an error. Otherwise the
    // decoder would hold it back for a next call that never comes.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // The decoding runs when the result is turned into a QString, so the type must stay QString
    // here: hasError below is meaningful only afterwards, and the bytes from mid() live only to
    // the end of this statement.
    const QString text = decoder.decode(bytes.mid(skip));
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

bool writeJournalTextFile(const QString& folder, const QString& name, const QString& text)
{
    return TWJournalMarkers::writeMarker(folder, name, text);
}

QString timeText(double seconds)
{
    return QString::number(seconds, 'g', 16);
}

// The prefix that marks a phone journal's folder on disk is not part of the title shown.
// renameJournalAtPath puts it back when it makes the new folder name.
QString folderTitle(const QString& folderName)
{
    QString title = folderName;
    return title.remove(TWJournalFolderNames::phoneJournalPrefix);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life

TWJournalsDelegate::TWJournalsDelegate(QObject* parent) : QAbstractTableModel(parent) {}

// The edit window's parent is the table's window, or nothing when there is no table. This object
// is not its parent, so Qt does not delete the window along with it.
TWJournalsDelegate::~TWJournalsDelegate()
{
    if (m_editWindow)
        delete m_editWindow;
}

// The names by which the view knows the columns; a number outside the two columns gives a null
// string.
QString TWJournalsDelegate::columnIdentifier(int column)
{
    switch (column) {
    case JournalsColumn:
        return QStringLiteral("journals");
    case LockedColumn:
        return QStringLiteral("locked");
    default:
        return {};
    }
}

// Moves the selection connection and the drop filter from the old view to the new one; null only
// detaches.
void TWJournalsDelegate::setJournalsTableView(TWKResizingTableView* view)
{
    // Without this a replaced view would go on reporting its selection here, and its rows would be
    // looked up as if they were the new view's.
    if (m_selectionConnection)
        disconnect(m_selectionConnection);
    if (m_journalsViewport)
        m_journalsViewport->removeEventFilter(this);
    m_journalsTableView = view;
    m_journalsViewport = view ? view->viewport() : nullptr;
    if (!view)
        return;
    m_journalsViewport->installEventFilter(this);
    // A Qt view has no selection model before it has a model, and setting a model replaces the
    // selection model. The view must therefore have its model before it is handed over, or
    // selection changes are not heard.
    if (view->selectionModel())
        m_selectionConnection = connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                        &TWJournalsDelegate::tableViewSelectionDidChange);
}

// Replaces the whole list inside a model reset, which also drops the view's selection and current
// row. The group counters are not touched; the caller sets them.
void TWJournalsDelegate::setJournalsArray(const QList<QVariantMap>& records)
{
    beginResetModel();
    m_journalsArray = records;
    endResetModel();
}

// One title per record in row order, so an index in this list is also a row;
// selectJournalWithTitle relies on that.
QStringList TWJournalsDelegate::journalTitles() const
{
    QStringList titles;
    for (const QVariantMap& record : m_journalsArray)
        titles.append(record.value(titleStringValueKey).toString());
    return titles;
}

QStringList TWJournalsDelegate::journalPaths() const
{
    QStringList paths;
    for (const QVariantMap& record : m_journalsArray)
        paths.append(record.value(journalPathKey).toString());
    return paths;
}

// The row only when exactly one is selected. No table, no selection and several rows all give -1,
// and callers take -1 as "no journal".
int TWJournalsDelegate::selectedRow() const
{
    if (!m_journalsTableView)
        return -1;
    const QList<int> rows = m_journalsTableView->selectedRowIndexes();
    return rows.size() == 1 ? rows.first() : -1;
}

// Compares cleaned paths, so "/j/Work/" finds the record of "/j/Work". The cleaning works on the
// text alone: links are not resolved and case counts. An empty path is turned away first and
// matches no record.
int TWJournalsDelegate::rowOfPath(const QString& path) const
{
    if (path.isEmpty())
        return -1;
    const QString clean = QDir::cleanPath(path);
    for (int row = 0; row < m_journalsArray.size(); ++row)
        if (QDir::cleanPath(m_journalsArray.at(row).value(journalPathKey).toString()) == clean)
            return row;
    return -1;
}

bool TWJournalsDelegate::isLocked(int row) const
{
    // QList::value gives an empty map for a row outside the list, and a missing key reads as
    // false. Both come out as unlocked, so callers that go on to use the row must check its range
    // themselves.
    return m_journalsArray.value(row).value(lockedKey).toBool();
}

void TWJournalsDelegate::reloadTable()
{
    // The records change in place: the rows stay, and so does the selection.
    if (!m_journalsArray.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_journalsArray.size()) - 1, ColumnCount - 1));
}

// ---------------------------------------------------------------------------------------------
// The model

int TWJournalsDelegate::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_journalsArray.size());
}

int TWJournalsDelegate::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The journals column hands its whole record to the cell under DisplayRole, and the cell draws
// title, comment and icon from it. The lock column gives only a picture, and only while a locking
// password is set.
QVariant TWJournalsDelegate::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_journalsArray.size())
        return {};
    const QVariantMap& record = m_journalsArray.at(index.row());
    const bool locking = defaults().boolForKey(TWDefaultsKeys::lockingPasswordSet);
    const bool locked = record.value(lockedKey).toBool();
    // The journal cell draws a record, which a screen reader cannot read: it hears the title and
    // the comment under it instead, and the lock state wherever a lock shows.
    if (role == Qt::AccessibleTextRole) {
        // Without a locking password the lock column shows no picture, so its cells fall through
        // and are read out as the title, like the journals column.
        if (index.column() == LockedColumn && locking)
            return TWEntriesDelegate::lockStateName(locked);
        const QString title = record.value(titleStringValueKey).toString();
        const QString comment = record.value(commentStringValueKey).toString();
        // With the title "Work" and the comment "• 3 entries" the text is "Work, • 3 entries".
        return comment.isEmpty() ? title : title + QLatin1String(", ") + comment;
    }
    if (role == Qt::AccessibleDescriptionRole)
        return locking ? TWEntriesDelegate::lockStateName(locked) : QString();
    if (index.column() == JournalsColumn)
        return role == Qt::DisplayRole ? QVariant(record) : QVariant();
    if (index.column() == LockedColumn && role == Qt::DecorationRole && locking)
        return TWEntriesDelegate::lockImage(locked);
    return {};
}

// ---------------------------------------------------------------------------------------------
// The scan and the records

void TWJournalsDelegate::retrieveJournalsFromPath(const QString& rootPath)
{
    // Kept for createJournal, which makes new folders under this path.
    m_rootPath = rootPath;
    // Deselecting comes before the array is replaced, because tableViewSelectionDidChange looks
    // rows up in the records. It also leaves the stored last journal alone, so that journal can be
    // selected again below.
    if (m_journalsTableView)
        m_journalsTableView->deselectAll();
    QList<QVariantMap> computer;
    QList<QVariantMap> phone;
    // The one journal-folder rule of the program, in the list's order.
    for (const QString& path : TWJournalFolders::journalFolderPaths(rootPath)) {
        QVariantMap record{{journalPathKey, path}};
        if (TWJournalFolders::isPhoneJournalName(PlFileUtil::lastPathComponent(path)))
            phone.append(record);
        else
            computer.append(record);
    }
    // Computer journals take rows 0 to m_journalCounter - 1 and phone journals the rows after
    // them. createJournal finds its insertion row from this order.
    m_journalCounter = int(computer.size());
    m_deviceJournalCounter = int(phone.size());
    setJournalsArray(computer + phone);
    // The records must be in m_journalsArray by now, since this fills them in place and tells the
    // view about the array's rows.
    getJournalsInfo();
    const QString last =
        PlPath::expandTilde(defaults().stringForKey(TWDefaultsKeys::saveDirectoryLastJournal));
    // No alert here if the last journal is locked: the library manager then gets an empty path
    // instead. A path that is no longer in the list selects nothing and sends no report.
    selectJournalAtPath(last, false);
}

// Each update sends dataChanged while the loop still holds a reference into the array, so nothing
// connected to that signal may add or remove records.
void TWJournalsDelegate::getJournalsInfo()
{
    for (QVariantMap& record : m_journalsArray)
        updateJournalInfoForJournal(record);
}

// Reads the lock markers again along with everything else about each journal, the entry counts
// included, so the disk work grows with the size of the library.
void TWJournalsDelegate::refreshLockMarks()
{
    getJournalsInfo();
    reloadTable();
}

void TWJournalsDelegate::updateJournalInfoForSelectedJournal()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    updateJournalInfoForJournal(m_journalsArray[row]);
}

// Fills one record from its folder. The record must be an element of m_journalsArray, because the
// view is told about that array at the end. It also writes to the journal: a missing ID or time
// file is made here.
void TWJournalsDelegate::updateJournalInfoForJournal(QVariantMap& record)
{
    const QString path = record.value(journalPathKey).toString();
    const QDir folder(path);
    // A new record gets no locked key while no locking password is set, and isLocked reads that as
    // unlocked.
    if (defaults().boolForKey(TWDefaultsKeys::lockingPasswordSet))
        record.insert(lockedKey, TWJournalMarkers::markerExists(path, TWJournalFolderNames::lockMarker));

    const std::optional<QString> journalID = readJournalTextFile(folder.filePath(journalIDFileName));
    // An ID file that is missing, empty or undecodable leads to a new ID, which goes into both the
    // record and the file. The next scan then finds the same ID again.
    if (journalID && !journalID->isEmpty()) {
        record.insert(journalIDKey, *journalID);
    } else {
        const QString made = PlIdentifier::makeUnique();
        record.insert(journalIDKey, made);
        writeJournalTextFile(path, journalIDFileName, made);
    }

    const QString timePath = folder.filePath(journalTimeFileName);
    // The link test catches a link whose target is gone, which exists() reports as missing. A time
    // file that is there but cannot be read counts as 0 in the record and is left as it is; only a
    // missing one is written.
    if (QFileInfo::exists(timePath) || QFileInfo(timePath).isSymLink()) {
        const std::optional<QString> text = readJournalTextFile(timePath);
        record.insert(timeUpdatedKey, text ? text->toDouble() : 0.0);
    } else {
        record.insert(timeUpdatedKey, 0.0);
        writeJournalTextFile(path, journalTimeFileName, QStringLiteral("0"));
    }

    // A linked year leads outside the journal: the tree leaves it out, and so does the range.
    QStringList years;
    // Hidden and system folders are listed too, and the visibility test below decides which ones
    // stay.
    for (const QString& name : PlFileUtil::sortedEntryNames(path, QDir::Dirs | QDir::Hidden | QDir::System)) {
        const QString year = folder.filePath(name);
        if (TWKFileManagerUtils::fileAtPathIsVisible(year) && !QFileInfo(year).isSymLink())
            years.append(name);
    }
    updateInfoForJournal(record, years);
    reloadTable();
}

// Derives the type, icon, title and comment from the path alone, which is why createJournal can
// use it on a record not yet in the array. With no years the comment is just the count, such as "•
// 0 entries".
void TWJournalsDelegate::updateInfoForJournal(QVariantMap& record, const QStringList& yearNames)
{
    const QString path = record.value(journalPathKey).toString();
    const QString name = PlFileUtil::lastPathComponent(path);
    const bool phone = TWJournalFolders::isPhoneJournalName(name);
    record.insert(journalTypeKey, phone ? QStringLiteral("deviceBased") : QStringLiteral("computerBased"));
    record.insert(iconImageKey, phone ? QStringLiteral("booksiphone") : QStringLiteral("books"));
    record.insert(titleStringValueKey, folderTitle(name));
    // Only the folders that name a year make the range; another folder would read as year 0.
    QVariantList years;
    for (const QString& year : yearNames) {
        // "2021" parses as a number and is kept, "Notes" is left out. The folder's name itself
        // goes on to the range, not the parsed number.
        bool isNumber = false;
        year.toInt(&isNumber);
        if (isNumber)
            years.append(year);
    }
    // The count text begins with a blank that parts it from the year range; with no range before
    // it, the comment starts at the bullet.
    const QString range = TWKStringExtensions::yearRangeStringFromYears(years);
    const QString count = entriesCountStringForJournalAtPath(path);
    record.insert(commentStringValueKey, range.isEmpty() ? count.trimmed() : QString(range + count));
}

// Counts the packages level by level. With journal/2021/03/ holding two packages, the first pass
// finds 2021, the second finds 03 and the third counts 2. The text starts with a blank, as in " •
// 2 entries", and only a count of 1 gives "entry".
QString TWJournalsDelegate::entriesCountStringForJournalAtPath(const QString& path)
{
    // Only as deep as the tree reads (year, month, package) and never through a link below the
    // journal: a journal kept elsewhere may hold anything under its year folders.
    constexpr int packageDepth = 3;
    int count = 0;
    QStringList level{path};
    for (int depth = 1; depth <= packageDepth && !level.isEmpty(); ++depth) {
        QStringList below;
        for (const QString& folder : std::as_const(level)) {
            QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            while (it.hasNext()) {
                // The suffix is tested before the kind of item, so a package found higher up,
                // straight in a year folder for example, counts too and is not entered.
                const QFileInfo item = it.nextFileInfo();
                if (item.suffix() == PFEntry::packageExtension)
                    ++count; // a package counts once and is not looked into
                else if (depth < packageDepth && item.isDir() && !item.isSymLink())
                    below.append(item.filePath());
            }
        }
        // Only folders found on this level are searched next. An empty list ends the loop early,
        // so a journal without folders takes one pass.
        level = below;
    }
    return QStringLiteral(" %1 %2 %3")
        .arg(QChar(0x2022))
        .arg(count)
        .arg(count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
}

// ---------------------------------------------------------------------------------------------
// Selecting

bool TWJournalsDelegate::tableViewShouldSelectRow(TWKTableView* tableView, int row)
{
    // Only a mouse click may select through this path. True lets the click select the row; on
    // false the selection stays, and whatever the click was meant to do has already been done
    // here.
    if (tableView->selectionOrigin() != TWKTableView::SelectionOrigin::Click || row < 0 ||
        row >= m_journalsArray.size())
        return false;
    const int column = tableView->clickedColumn();
    if (column == JournalsColumn) {
        // The library manager is asked first so that it can refuse the move. Without a manager the
        // click goes through.
        if (!isLocked(row))
            return !m_libraryManager ||
                   m_libraryManager->journalsDelegateShouldSelectJournalAtIndex(this, row);
        // With hideLibraryLocks set, the alert offers the unlocking that a click on the padlock
        // starts otherwise. Without it, a click on a locked journal's title simply does nothing.
        if (defaults().boolForKey(TWDefaultsKeys::hideLibraryLocks)) {
            const int answer =
                PlAlert(
                    QStringLiteral("Journal Locked"),
                    QStringLiteral("That journal is locked. You need to unlock it before you can select it."),
                    {QStringLiteral("Unlock"), QStringLiteral("Cancel")})
                    .runModal();
            if (answer == PlAlert::FirstButtonReturn && m_libraryManager)
                m_libraryManager->journalsDelegateClickedOnLockedJournalAtIndex(this, row);
        }
        return false;
    }
    if (column != LockedColumn)
        return false;
    // While no locking password is set there is nothing to lock, and a click in this column
    // selects the row just as a click on the title does.
    if (!defaults().boolForKey(TWDefaultsKeys::lockingPasswordSet))
        return !m_libraryManager || m_libraryManager->journalsDelegateShouldSelectJournalAtIndex(this, row);
    // The lock is not taken off here: the library manager hears of the click, and the record
    // changes only when unlockJournalAtIndex is called.
    if (isLocked(row)) {
        if (m_libraryManager)
            m_libraryManager->journalsDelegateClickedOnLockedJournalAtIndex(this, row);
        return false;
    }
    // The setting tested above and the password known to TWKeychainUtil are separate things, and
    // both must be there before a journal is locked.
    if (TWKeychainUtil::sharedInstance()->lockingPasswordExists()) {
        // Locking the selected journal deselects it, which replaces the shown entry: that entry
        // is saved or left first, and kept (with nothing locked) when the user keeps it.
        if (row == selectedRow() && m_libraryManager &&
            !m_libraryManager->journalsDelegateShouldSelectJournalAtIndex(this, row))
            return false;
        lockJournalAtRow(row);
    } else {
        PlAlert(QStringLiteral("No Locking Password"),
                QStringLiteral(
                    "You cannot lock items in the Library unless you have set a Locking Password in the "
                    "Security section of Penloft Preferences."),
                {QStringLiteral("OK")})
            .runModal();
    }
    // A click that locks, or tries to, does not select the row as well.
    return false;
}

// Locks the journal in memory and on disk, and answers whether the marker was written. The row
// must be valid. If the write fails the journal is still locked in the list, until the markers are
// next read.
bool TWJournalsDelegate::lockJournalAtRow(int row)
{
    QVariantMap& record = m_journalsArray[row];
    const QString path = record.value(journalPathKey).toString();
    // Set before the deselection below, so code that runs on the selection report already sees
    // this journal as locked.
    record.insert(lockedKey, true);
    const bool written = TWJournalMarkers::writeMarker(path, TWJournalFolderNames::lockMarker,
                                                       QStringLiteral("<Values>\n\t<NULL>"));
    // A locked journal may not stay selected. Deselecting reports an empty path to the library
    // manager through tableViewSelectionDidChange.
    if (selectedRow() == row && m_journalsTableView)
        m_journalsTableView->deselectAll();
    reloadTable();
    if (!written)
        PlAlert(
            QStringLiteral("Could Not Lock"),
            QStringLiteral("Penloft could not write the lock marker into \"%1\", so the journal will not be "
                           "locked the next time Penloft starts.")
                .arg(path),
            {QStringLiteral("OK")})
            .runModal();
    return written;
}

// Runs after each selection change the view reports. No single selected row gives an empty path,
// which tells the library manager that no journal is shown.
void TWJournalsDelegate::tableViewSelectionDidChange()
{
    const int row = selectedRow();
    QString path;
    if (row >= 0) {
        path = m_journalsArray.at(row).value(journalPathKey).toString();
        // Stored only when a journal is selected. Deselecting, as a new scan or a deletion does,
        // keeps the earlier value. The home folder is shortened to "~", which
        // retrieveJournalsFromPath expands again.
        defaults().setString(PlPath::abbreviateWithTilde(path), TWDefaultsKeys::saveDirectoryLastJournal);
    }
    if (m_libraryManager)
        m_libraryManager->journalsDelegateDidSelectJournalAtPath(this, path, true, false);
}

// Answers whether the row could be selected. The caller must make sure the row exists, since
// isLocked calls a missing row unlocked. The selection itself is reported by the view's signal,
// not from here.
bool TWJournalsDelegate::selectRowUnlessLocked(int row, bool warnIfLocked)
{
    if (!isLocked(row)) {
        if (m_journalsTableView)
            m_journalsTableView->selectRowIndexes({row});
        return true;
    }
    if (warnIfLocked)
        PlAlert(QStringLiteral("Journal Locked"),
                QStringLiteral(
                    "The selected journal is locked. Click on the padlock icon next to it to unlock it."),
                {QStringLiteral("OK")})
            .runModal();
    return false;
}

bool TWJournalsDelegate::selectJournalAtPath(const QString& path, bool warnIfLocked)
{
    const int row = rowOfPath(path);
    // An unknown or empty path changes nothing and sends no report, unlike a locked journal just
    // below.
    if (row < 0)
        return false;
    if (selectRowUnlessLocked(row, warnIfLocked))
        return true;
    // A locked journal that was passed over without an alert is reported as no journal, so the
    // library manager still gets an answer. When the alert was shown, there is no report.
    if (!warnIfLocked && m_libraryManager)
        m_libraryManager->journalsDelegateDidSelectJournalAtPath(this, QString(), true, false);
    return false;
}

// Two records can show the same title, because a phone journal's prefix is left out. The first
// match wins, and computer journals come first.
bool TWJournalsDelegate::selectJournalWithTitle(const QString& title, bool warnIfLocked)
{
    const int row = int(journalTitles().indexOf(title));
    return row >= 0 && selectRowUnlessLocked(row, warnIfLocked);
}

// Moves the table's selection without telling the library manager or changing the stored last
// journal. An empty or unknown path clears the selection. Locks are not looked at, so that is up
// to the caller.
void TWJournalsDelegate::selectJournalAtPathQuietly(const QString& path)
{
    QItemSelectionModel* selection = m_journalsTableView ? m_journalsTableView->selectionModel() : nullptr;
    if (!selection)
        return;
    const int row = path.isEmpty() ? -1 : rowOfPath(path);
    const QSignalBlocker quiet(selection);
    if (row < 0) {
        selection->clearSelection();
    } else {
        const QModelIndex index = this->index(row, 0);
        selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without changing the selection made just above, so the
        // arrow keys start from the right row.
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    // The blocked signals include the ones the view repaints on, so it has to be told by hand or
    // the old highlight would stay.
    m_journalsTableView->viewport()->update();
}

// The counterpart of lockJournalAtRow: it takes the lock off in memory and on disk and answers
// whether the marker is gone. It asks for no password; the caller must have done so.
bool TWJournalsDelegate::unlockJournalAtIndex(int row)
{
    if (row < 0 || row >= m_journalsArray.size())
        return false;
    QVariantMap& record = m_journalsArray[row];
    const QString path = record.value(journalPathKey).toString();
    const QString marker = QDir(path).filePath(TWJournalFolderNames::lockMarker);
    // A marker that was not there counts as removed. The link test makes sure a marker that is a
    // link to nothing is removed as well.
    const bool removed =
        !(QFileInfo::exists(marker) || QFileInfo(marker).isSymLink()) || QFile::remove(marker);
    // The journal opens for now even if the marker could not be removed. The alert tells the user
    // that the lock will be back.
    record.insert(lockedKey, false);
    reloadTable();
    if (!removed)
        PlAlert(QStringLiteral("Could Not Unlock"),
                QStringLiteral("Penloft could not remove the lock marker from \"%1\", so the journal will be "
                               "locked again the next time Penloft starts.")
                    .arg(path),
                {QStringLiteral("OK")})
            .runModal();
    return removed;
}

// ---------------------------------------------------------------------------------------------
// The edit window

bool TWJournalsDelegate::loadEditWindow()
{
    // The window is built once and used again for each creation and rename, so the connections
    // below are made once. A second set would run saveChanges twice for one click.
    if (m_editWindow)
        return true;
    QWidget* parentWindow = m_journalsTableView ? m_journalsTableView->window() : nullptr;
    PlWindowDescriptionLoader::Owner owner;
    // Called by the loader with the finished root widget. It stores the outlets in members, which
    // the check after the load then tests.
    owner.connectOutlets = [this](QWidget* root) {
        using Loader = PlWindowDescriptionLoader;
        m_editWindow = qobject_cast<QDialog*>(root);
        m_titleInstructionField = Loader::outlet<QLabel>(root, QStringLiteral("titleInstructionField"));
        m_renameTextField = Loader::outlet<QLineEdit>(root, QStringLiteral("renameTextField"));
        m_saveButton = Loader::outlet<QPushButton>(root, QStringLiteral("saveButton"));
        if (auto* cancel = Loader::outlet<QPushButton>(root, QStringLiteral("cancelButton")))
            connect(cancel, &QPushButton::clicked, this, &TWJournalsDelegate::cancelEdit);
    };
    QWidget* root = PlWindowDescriptionLoader::load(QStringLiteral("JournalEdit"), parentWindow, owner);
    // A root that is not a QDialog or lacks one of the needed parts counts as a failed load. The
    // cancel button is not among them. Deleting a null root does nothing.
    if (!root || !m_editWindow || !m_titleInstructionField || !m_renameTextField || !m_saveButton) {
        delete root;
        PlLog::log(QStringLiteral("Failed to load JournalEdit.nib"));
        return false;
    }
    connect(m_saveButton, &QPushButton::clicked, this, &TWJournalsDelegate::saveChanges);
    // The save button works only while there is a title.
    connect(m_renameTextField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_saveButton->setEnabled(!text.isEmpty()); });
    return true;
}

void TWJournalsDelegate::showEditWindow()
{
    QWidget* window = m_editWindow;
    // The size is settled first, because the centring depends on it. A parent at (100, 100) of 800
    // by 600 has its centre at (499, 399); a window of 300 by 120 has its own at (149, 59) and so
    // goes to (350, 340).
    if (QWidget* over = window->parentWidget()) {
        window->adjustSize();
        window->move(over->geometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
    m_renameTextField->setFocus();
}

void TWJournalsDelegate::createNewJournal()
{
    if (!loadEditWindow())
        return;
    // saveChanges reads this mode to choose between creating and renaming, so it must be set
    // before the window is shown.
    m_editMode = EditMode::Create;
    m_titleInstructionField->setText(QStringLiteral("Provide a name for your new journal:"));
    m_saveButton->setText(QStringLiteral("Create"));
    m_saveButton->setEnabled(false);
    showEditWindow();
}

void TWJournalsDelegate::renameSelectedJournal()
{
    const int row = selectedRow();
    if (row < 0 || !loadEditWindow())
        return;
    m_editMode = EditMode::Rename;
    // The window is not modal: another journal may be selected before Save.
    m_journalBeingRenamed = m_journalsArray.at(row).value(journalPathKey).toString();
    m_titleInstructionField->setText(QStringLiteral("Title of selected journal:"));
    m_renameTextField->setText(m_journalsArray.at(row).value(titleStringValueKey).toString());
    m_saveButton->setText(QStringLiteral("Rename"));
    // Needed besides the textChanged connection: createNewJournal may have switched the button
    // off, and setText sends no signal when the field already holds this title.
    m_saveButton->setEnabled(true);
    showEditWindow();
}

// Closing hides the window, and the next creation or rename shows the same one. saveChanges also
// ends this way once its work is done.
void TWJournalsDelegate::cancelEdit()
{
    if (m_editWindow)
        m_editWindow->close();
}

// Returns the title of the alert to show, or an empty string when the title can be used. The
// alert's text goes into message, which may be null and is left untouched when there is no
// problem.
QString TWJournalsDelegate::titleProblem(const QString& title, QString* message) const
{
    const auto problem = [message](const QString& alertTitle, const QString& text) {
        if (message)
            *message = text;
        return alertTitle;
    };
    if (journalTitles().contains(title) || TWJournalFolders::isUtilityFolderName(title))
        return problem(QStringLiteral("Duplicate Title"),
                       QStringLiteral("You already have a journal entitled \"%1\"").arg(title));
    // The title becomes a folder name as it stands. A leading dot would make the folder hidden,
    // and the phone prefix would make it count as a phone journal.
    if (!PlFileUtil::isSafePathComponent(title) || title.startsWith(QLatin1Char('.')) ||
        TWJournalFolders::isPhoneJournalName(title))
        return problem(
            QStringLiteral("Invalid Title"),
            QStringLiteral("A journal's title is the name of its folder: it cannot be empty, be \".\" or "
                           "\"..\", hold a \"/\", or begin with \".\" or \"%1\".")
                .arg(TWJournalFolderNames::phoneJournalPrefix));
    return {};
}

void TWJournalsDelegate::saveChanges()
{
    if (!m_renameTextField)
        return;
    const QString title = m_renameTextField->text();
    // Looked up again by path at the moment of saving. When creating it stays -1 and is not used.
    const int renamedRow = m_editMode == EditMode::Rename ? rowOfPath(m_journalBeingRenamed) : -1;
    if (m_editMode == EditMode::Rename &&
        (renamedRow < 0 ||
         !(QFileInfo::exists(m_journalBeingRenamed) || QFileInfo(m_journalBeingRenamed).isSymLink()))) {
        // Deleted or moved away while the window was open: nothing to rename.
        PlAlert(
            QStringLiteral("Journal Not Renamed"),
            QStringLiteral("The journal \"%1\" is no longer in the journals folder, so it was not renamed.")
                .arg(PlFileUtil::lastPathComponent(m_journalBeingRenamed)),
            {QStringLiteral("OK")})
            .runModal();
        cancelEdit();
        return;
    }
    QString message;
    const QString problem = titleProblem(title, &message);
    if (!problem.isEmpty()) {
        PlAlert(problem, message, {QStringLiteral("OK")}).runModal();
        return; // the window stays open, the disk untouched
    }
    if (m_editMode == EditMode::Rename) {
        // A copy, because renameJournalAtPath changes this record in the array while it is still
        // using the old values.
        const QVariantMap record = m_journalsArray.at(renamedRow);
        // On failure the alert has been shown already and the window stays open with the title, so
        // the user can change it and try again.
        if (!renameJournalAtPath(record.value(journalPathKey).toString(),
                                 record.value(journalIDKey).toString(),
                                 record.value(titleStringValueKey).toString(), title))
            return;
    } else if (!createJournal(title)) {
        return;
    }
    cancelEdit();
}

bool TWJournalsDelegate::createJournal(const QString& title)
{
    const QString folder = QDir(m_rootPath).filePath(title);
    // Exactly one new folder, never over an item that is there (a folder whose name differs only
    // in case, on a file system that ignores case, included).
    if (m_rootPath.isEmpty() || !QDir(m_rootPath).mkdir(title)) {
        // mkdir does not say why it failed, so the item is looked up to choose the message. The
        // link test also finds a link to nothing, which still blocks the name.
        const QFileInfo existing(folder);
        PlAlert(
            QStringLiteral("Journal Not Created"),
            existing.exists() || existing.isSymLink()
                ? QStringLiteral(
                      "Penloft could not create the folder \"%1\" for the new journal: something of "
                      "that name is already there.")
                      .arg(folder)
                : QStringLiteral("Penloft could not create the folder \"%1\" for the new journal. Check that "
                                 "the journals folder can be changed.")
                      .arg(folder),
            {QStringLiteral("OK")}, PlAlert::Style::Critical)
            .runModal();
        return false;
    }
    // One reading of the clock serves both the file and the record, so the two agree until the
    // journal is next updated.
    const double now = PlTimeStamp::nowReferenceSeconds();
    const QString journalID = PlIdentifier::makeUnique();
    writeJournalTextFile(folder, journalTimeFileName, timeText(now));
    writeJournalTextFile(folder, journalIDFileName, journalID);
    // The lock state is given outright and the title, icon and count follow from
    // updateInfoForJournal, so the row is complete when the view first asks for it.
    QVariantMap record{
        {journalPathKey, folder}, {lockedKey, false}, {journalIDKey, journalID}, {timeUpdatedKey, now}};
    updateInfoForJournal(record, {});
    // A new journal goes behind the computer journals and in front of the phone ones: with 3
    // computer and 2 phone journals it becomes row 3. Without phone journals it goes to the end.
    const int row = m_deviceJournalCounter > 0 ? m_journalCounter : int(m_journalsArray.size());
    beginInsertRows({}, row, row);
    m_journalsArray.insert(row, record);
    ++m_journalCounter;
    endInsertRows();
    // Told only after the row is in the model, so the library manager can find the new journal by
    // its path. Nothing is selected here.
    if (m_libraryManager)
        m_libraryManager->journalsDelegateDidCreateNewJournalAtPath(this, folder, true);
    return true;
}

bool TWJournalsDelegate::renameJournalAtPath(const QString& path, const QString& /*journalID*/,
                                             const QString& oldName, const QString& newName)
{
    // A phone journal keeps its prefix: decided by the folder's own name, not by the whole path
    // (the journals root's path may hold the prefix too).
    const bool phone = TWJournalFolders::isPhoneJournalName(PlFileUtil::lastPathComponent(path));
    const QString newFolderName = phone ? TWJournalFolderNames::phoneJournalPrefix + newName : newName;
    // The new folder stays beside the old one: "/j/Work" renamed to "Plans" becomes "/j/Plans".
    // The path of the old folder's parent is used, not m_rootPath.
    const QString newPath = QDir(QFileInfo(path).path()).filePath(newFolderName);
    const PlFileUtil::MoveResult moved = PlFileUtil::moveFolder(path, newPath);
    // The folder is moved before anything else, so a failure leaves the settings, the record and
    // the live entries as they were.
    if (!moved.moved) {
        PlAlert(QStringLiteral("Journal Not Renamed"),
                QStringLiteral("Penloft could not rename the folder \"%1\" to \"%2\": %3.")
                    .arg(path, newFolderName, moved.error),
                {QStringLiteral("OK")}, PlAlert::Style::Critical)
            .runModal();
        return false;
    }

    PlUserDefaults& settings = defaults();
    // These settings are filed under the journal's title, so they must move to the new one or the
    // journal would lose them. The header settings move only together with the text settings.
    if (settings.objectForKey(TWDefaultsKeys::textAttributes(oldName)).isValid()) {
        settings.setObject(settings.objectForKey(TWDefaultsKeys::textAttributes(oldName)),
                           TWDefaultsKeys::textAttributes(newName));
        settings.setObject(settings.objectForKey(TWDefaultsKeys::headerAttributes(oldName)),
                           TWDefaultsKeys::headerAttributes(newName));
        settings.removeObjectForKey(TWDefaultsKeys::textAttributes(oldName));
        settings.removeObjectForKey(TWDefaultsKeys::headerAttributes(oldName));
    }
    const double now = PlTimeStamp::nowReferenceSeconds();
    writeJournalTextFile(newPath, journalTimeFileName, timeText(now));

    // The record whose folder moved (copied journal folders share an ID).
    const int row = rowOfPath(path);
    if (row >= 0) {
        QVariantMap& record = m_journalsArray[row];
        record.insert(journalPathKey, newPath);
        record.insert(titleStringValueKey, newName);
        record.insert(timeUpdatedKey, now);
        reloadTable();
    }
    // Every live entry of the journal follows its folder, whether the journal is shown or not.
    PlNotificationCenter::defaultCenter().post(
        PFEntry::pathToJournalDidChangeNotification, this,
        {{PFEntry::pathToJournalKey, newPath}, {PFEntry::oldPathToJournalKey, path}});
    // The row stays selected, so the view sends no selection change; the library manager and the
    // stored last journal have to be given the new path here.
    if (row >= 0 && row == selectedRow()) {
        if (m_libraryManager)
            m_libraryManager->journalsDelegateDidSelectJournalAtPath(this, newPath, false, false);
        defaults().setString(PlPath::abbreviateWithTilde(newPath), TWDefaultsKeys::saveDirectoryLastJournal);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Deleting

void TWJournalsDelegate::tableViewDeleteSelectedRows(TWKTableView* /*tableView*/, const QList<int>& rows)
{
    // Only a single existing row can be deleted; several at once are ignored.
    if (rows.size() != 1 || rows.first() < 0 || rows.first() >= m_journalsArray.size())
        return;
    const int row = rows.first();
    // The shown entry is saved (or left) before anything is asked.
    if (m_libraryManager && !m_libraryManager->journalsDelegateShouldSelectJournalAtIndex(this, row))
        return;
    // Title and path are copies, since they are still needed after the record is gone.
    const QString title = m_journalsArray.at(row).value(titleStringValueKey).toString();
    const QString path = m_journalsArray.at(row).value(journalPathKey).toString();
    const int answer =
        PlAlert::panel(
            QStringLiteral("Delete \"%1\"?").arg(title),
            QStringLiteral("Are you sure you want to delete the whole journal \"%1\"?\n\nAll the entries "
                           "in this journal will be deleted.\nYou cannot undo this action.")
                .arg(title),
            QStringLiteral("Cancel"), QStringLiteral("Delete Journal \"%1\"").arg(title), {},
            PlAlert::Style::Critical)
            .runModal();
    // Only the second button, the one named after the journal, deletes. Any other answer leaves
    // the journal alone.
    if (answer != PlAlert::AlternateReturn)
        return;
    if (m_journalsTableView) {
        // Deselecting reports an empty path, so the library manager lets go of the journal before
        // its folder is removed.
        m_journalsTableView->deselectAll();
        // No current row either: Qt would select the row after a removed current one.
        m_journalsTableView->selectionModel()->clearCurrentIndex();
    }
    // A journal folder that is a link goes as the link: what it points to is not the journal's.
    const QFileInfo folder(path);
    const bool removed = folder.isSymLink() ? QFile::remove(path) : QDir(path).removeRecursively();
    if (!removed) {
        PlAlert(QStringLiteral("Deletion failed"),
                QStringLiteral(
                    "Failed to delete the journal at path \"%1\". Please check that you have read/write "
                    "permission for the relevant directory.")
                    .arg(path),
                {QStringLiteral("Okay")})
            .runModal();
        PlLog::log(QStringLiteral("TWJournalsDelegate failed to remove journal at path: %1").arg(path));
        // A failed deletion may still have removed part of the contents. The row stays, and its
        // years and count are read from disk again.
        updateJournalInfoForJournal(m_journalsArray[row]);
        return;
    }
    beginRemoveRows({}, row, row);
    m_journalsArray.removeAt(row);
    // The group is told by the folder's name, as in the scan. A wrong counter would make
    // createJournal insert at the wrong row.
    if (TWJournalFolders::isPhoneJournalName(PlFileUtil::lastPathComponent(path)))
        --m_deviceJournalCounter;
    else
        --m_journalCounter;
    endRemoveRows();
    // The row is the one the journal had before; by now another journal may stand there.
    if (m_libraryManager)
        m_libraryManager->journalsDelegateDidDeleteJournalAtIndex(this, row);
}

// ---------------------------------------------------------------------------------------------
// Drops of entry packages

int TWJournalsDelegate::dropRow(const QPoint& viewportPoint, bool* ontoRow) const
{
    *ontoRow = false;
    // Without a table, or below the last row, the answer is -1 with ontoRow false, and
    // tableViewValidateDrop refuses both.
    if (!m_journalsTableView)
        return -1;
    const int row = m_journalsTableView->rowAt(viewportPoint.y());
    if (row < 0)
        return -1;
    // With a top of 80 and a height of 40, y from 85 to 114 is onto the row, while 80 to 84 and
    // 115 to 119 count as between rows. One height serves for every row.
    const int top = m_journalsTableView->rowViewportPosition(row);
    const int height = m_journalsTableView->rowHeight();
    *ontoRow = viewportPoint.y() >= top + kBetweenRowsMargin &&
               viewportPoint.y() < top + height - kBetweenRowsMargin;
    return row;
}

// Used for each drag move and once more for the drop itself, so the pointer shows what the drop
// will do.
bool TWJournalsDelegate::tableViewValidateDrop(QObject* dragSource, int row, bool ontoRow) const
{
    // Only this program's own outlines: a drag from elsewhere has no source here.
    if (!qobject_cast<TWKOutlineView*>(dragSource) || !ontoRow || row < 0 || row >= m_journalsArray.size())
        return false;
    // The dragged entries belong to the selected journal, so dropping them there would move
    // nothing. A locked journal takes no entries.
    return row != selectedRow() && !isLocked(row);
}

bool TWJournalsDelegate::tableViewAcceptDrop(QObject* dragSource, const QStringList& paths, int row,
                                             bool ontoRow)
{
    if (!tableViewValidateDrop(dragSource, row, ontoRow) || paths.isEmpty())
        return false;
    // The selected journal is taken as the source. With none selected, the map is empty and the
    // library manager gets an empty title and path for it.
    const int source = selectedRow();
    const QVariantMap from = m_journalsArray.value(source);
    const QVariantMap to = m_journalsArray.at(row);
    // The library manager does the actual move of the packages; this object only names the two
    // journals.
    if (m_libraryManager)
        m_libraryManager->journalsDelegateReceivedEntryPaths(
            this, paths, from.value(titleStringValueKey).toString(), from.value(journalPathKey).toString(),
            to.value(titleStringValueKey).toString(), to.value(journalPathKey).toString());
    // Both counts and year ranges are read again after the move. The rows are the ones found
    // before the call, so the library manager must not add or remove journals while handling the
    // drop.
    if (source >= 0)
        updateJournalInfoForJournal(m_journalsArray[source]);
    updateJournalInfoForJournal(m_journalsArray[row]);
    return true;
}

// Takes the drag events of the table's viewport. Returning true keeps them from the table's own
// drag handling; other events pass through.
bool TWJournalsDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport is compared as it was kept: while the table is being destroyed its viewport
    // still sends events, and the table may no longer be asked for anything.
    if (!m_journalsViewport || watched != m_journalsViewport)
        return QAbstractTableModel::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        bool onto = false;
        const int row = dropRow(drag->position().toPoint(), &onto);
        if (drag->mimeData()->hasUrls() && tableViewValidateDrop(drag->source(), row, onto))
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Entering must be accepted for the moves to come, wherever the pointer first is.
        if (event->type() == QEvent::DragEnter && drag->mimeData()->hasUrls() &&
            qobject_cast<TWKOutlineView*>(drag->source()))
            drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        bool onto = false;
        const int row = dropRow(drop->position().toPoint(), &onto);
        QStringList paths;
        // Addresses that are not local files are left out. If none remains, tableViewAcceptDrop
        // refuses the drop.
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        if (tableViewAcceptDrop(drop->source(), paths, row, onto))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QAbstractTableModel::eventFilter(watched, event);
    }
}

// ---------------------------------------------------------------------------------------------
// Phone journals

bool TWJournalsDelegate::selectedJournalIsDeviceBased() const
{
    // Judged by the folder's name, because the title in the record no longer has the prefix. With
    // no single selected journal the answer is false.
    const int row = selectedRow();
    return row >= 0 && TWJournalFolders::isPhoneJournalName(PlFileUtil::lastPathComponent(
                           m_journalsArray.at(row).value(journalPathKey).toString()));
}
