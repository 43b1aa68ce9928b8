// The new-entry sheet's import mode: a list of outside files, each given a day (by hand on the
// calendar, or from its name or creation date), reordered or added to by dragging, and then made
// into one entry (or one more session of the day's entry) each.
#include "TWNewEntry.h"

#include "PFEntry.h"
#include "PlAlert.h"
#include "PlCalendarDate.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlPropertyList.h"
#include "PlTextFormat.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWExtensions.h"
#include "TWHeaderUtil.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"
#include "TWJournalMarkers.h"
#include "TWProgressReporter.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTableView>
#include <QUrl>

#include <set>

namespace {

// A file record is a map with the path under "file" and, once a day is known, a QDate under
// "date". A record without the second key is an undated file. The same two strings name the
// table's columns.
const QString kFileKey = QStringLiteral("file");
const QString kDateKey = QStringLiteral("date");

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

// The rows of the file table, asked of the sheet controller as the table needs them.
class FileTableModel : public QAbstractTableModel
{
public:
    // The controller is both the data source and the QObject parent, so the model is destroyed
    // with it and m_owner needs no null check.
    explicit FileTableModel(TWNewEntry* owner) : QAbstractTableModel(owner), m_owner(owner) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A table has no rows beneath a row, so a valid parent answers 0. The count is asked of
        // the controller anew, and the model keeps no copy of the list.
        return parent.isValid() ? 0 : m_owner->numberOfRowsInTableView();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return m_owner->tableViewObjectValue(index.column() == 0 ? kFileKey : kDateKey, index.row());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("File") : QStringLiteral("Date");
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The invalid index stands for the space between and below the rows. Only it takes drops,
        // so a drag lands between two files and not on one.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    }

    QStringList mimeTypes() const override
    {
        return {TWNewEntry::draggingDataType(), QStringLiteral("text/uri-list")};
    }

    // A move is made by the controller itself; the view must never remove the dragged rows.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        // A selected row arrives as one index per column. The set folds these together and sorts
        // them: rows 3 and 1 selected give four indexes and the list 1, 3. The controller relies
        // on the first being the topmost.
        std::set<int> rows;
        for (const QModelIndex& index : indexes)
            rows.insert(index.row());
        auto* data = new QMimeData;
        m_owner->tableViewWriteRows(QList<int>(rows.begin(), rows.end()), data);
        return data;
    }

    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                         const QModelIndex& parent) const override
    {
        // A valid parent means the pointer is on a row, which the controller refuses. A row of -1
        // is turned into the end of the list first.
        return m_owner->tableViewValidateDrop(data, dropRow(row), parent.isValid());
    }

    bool dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) override
    {
        if (parent.isValid())
            return false;
        return m_owner->tableViewAcceptDrop(data, dropRow(row));
    }

    // With the same number of rows only the cells are announced as changed, which keeps the view's
    // selection. A change in the number or order of rows needs the full reset, which clears it. An
    // empty table also takes the reset, since it has no index (0, 0) to announce.
    void reload(bool sameRows)
    {
        if (sameRows && rowCount() > 0) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, 1));
            return;
        }
        beginResetModel();
        endResetModel();
    }

private:
    // The empty space below the last row is the end of the list.
    int dropRow(int row) const { return row < 0 ? rowCount() : row; }

    TWNewEntry* m_owner;
};

// The day in the general formatter's styles: long in the table, full in messages.
QString longDate(const QDate& date)
{
    return QLocale().toString(date, QLocale::LongFormat);
}

// Only the last suffix is cut, so "5.3.2024.txt" gives "5.3.2024" and a date written with dots
// stays whole for the date parser.
QString fileNameWithoutExtension(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace

// Suffixes are compared with case, which is why "txt" is listed in two spellings.
QStringList TWNewEntry::droppedFileExtensions()
{
    return {QStringLiteral("rtf"),  QStringLiteral("rtfd"), QStringLiteral("txt"),  QStringLiteral("TXT"),
            QStringLiteral("text"), QStringLiteral("doc"),  QStringLiteral("html"), QStringLiteral("htm")};
}

bool TWNewEntry::isImportable(const QString& path)
{
    const QFileInfo info(path);
    // The suffix is tried first because it costs no look into the file. It is also the only way in
    // for an rtfd package, which is a folder and fails the isFile() test below.
    if (droppedFileExtensions().contains(info.suffix()))
        return true;
    // The counterpart of the 'TEXT' type code: files typed as plain text, whatever their names.
    return info.isFile() && QMimeDatabase().mimeTypeForFile(info).inherits(QStringLiteral("text/plain"));
}

// The slot `shown` is shared by two closures: the one LibreOffice's converter calls while it
// waits, and the returned one, which makes a progress window for one document and puts it in the
// slot. Outside a conversion the slot is null and the callback does nothing.
PlTextFormats::WordConverter TWNewEntry::wordConverter()
{
    // The progress window is drawn again while LibreOffice works, and nothing else happens: the
    // import that waits here is writing entries, so no input, timer, socket or posted work (a
    // phone's data, a library read, a search) may run before it has ended.
    auto shown = std::make_shared<TWProgressReporter*>(nullptr);
    PlTextFormats::WordConverter convert = PlTextFormats::libreOfficeConverter([shown](int) {
        if (*shown)
            (*shown)->redraw();
    });
    // An empty function is passed on as empty, so the caller can still tell that there is no
    // converter. Wrapping it would hide that and fail at the call.
    if (!convert)
        return {};
    return [convert, shown](const QString& path, QString* error) {
        const std::unique_ptr<TWProgressReporter> progress =
            TWProgressReporter::create(0,
                                       QStringLiteral("Converting \u201C%1\u201D with LibreOffice\u2026")
                                           .arg(QFileInfo(path).fileName()),
                                       true);
        progress->setUpWindow();
        *shown = progress.get();
        // Declared after the window, so it runs before the window is destroyed, also when the
        // conversion leaves by an exception. The callback can then never reach a window that is
        // gone.
        const auto forget = qScopeGuard([&shown] { *shown = nullptr; });
        std::optional<QByteArray> rtf = convert(path, error);
        progress->finishAndClose();
        return rtf;
    };
}

void TWNewEntry::connectImportOutlets(QWidget* root)
{
    using L = PlWindowDescriptionLoader;
    // An outlet may be null when the description lacks it; the methods here test for that before
    // they use one.
    m_importView = L::outlet<QWidget>(root, QStringLiteral("importView"));
    m_fileImportTable = L::outlet<QTableView>(root, QStringLiteral("fileImportTable"));
    m_importAutodetectCheckbox = L::outlet<QCheckBox>(root, QStringLiteral("importAutodetectCheckbox"));
    m_importAutodetectTypeRadio = L::outlet<QWidget>(root, QStringLiteral("importAutodetectTypeRadio"));
    // clicked is sent for the user's clicks and not for setChecked(), so setting the box from code
    // neither detects nor clears dates.
    if (m_importAutodetectCheckbox)
        connect(m_importAutodetectCheckbox, &QCheckBox::clicked, this, [this] { toggleAutodetection(); });
    if (m_importAutodetectTypeRadio) {
        // The buttons share one slot, which is not told the choice: selectedAutodetectType() finds
        // the checked button again.
        for (QRadioButton* radio : m_importAutodetectTypeRadio->findChildren<QRadioButton*>())
            connect(radio, &QRadioButton::clicked, this, [this] { switchAutodetectionType(); });
    }
}

void TWNewEntry::setFilesArray(const QList<QVariantMap>& files)
{
    // The list may be set before the table exists. There is then nothing to reload, and the model
    // made later by displayFileTable() reads this list.
    m_filesArray = files;
    m_importMode = true;
    reloadFileTable();
}

// Turns the sheet into its import form. The mode is set even when the window cannot be loaded, but
// the widgets are changed only once, because a second pass would add the area and its height
// again.
void TWNewEntry::displayFileTable()
{
    m_importMode = true;
    if (m_fileTableShown || !loadDescription() || !m_importView || !m_fileImportTable)
        return;
    // Set only after the checks above, so a call that came before the description could be loaded
    // can be repeated.
    m_fileTableShown = true;
    m_subjectField->hide();
    m_subjectLabel->hide();
    m_createButton->setText(QStringLiteral("Import"));
    m_instructionLabel->setText(QStringLiteral("Choose dates for each of your files:"));

    auto* model = new FileTableModel(this);
    m_fileTableModel = model;
    QTableView* table = m_fileImportTable;
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setDragEnabled(true);
    table->setAcceptDrops(true);
    table->setDropIndicatorShown(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::CopyAction);
    // Without overwrite mode the view offers the gaps between rows as targets, which fits the
    // model's flags.
    table->setDragDropOverwriteMode(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The date column is as wide as the longest day of a year from the start: sized by its
    // contents, it was as narrow as its title until the first date was set.
    int dateWidth = table->horizontalHeader()->sectionSizeHint(1);
    // Weekday and month names differ in width by language, so all 365 days of one sample year are
    // measured in the table's own font. The header's size hint is the lower bound, so the title
    // fits as well.
    const QFontMetrics metrics(table->font());
    for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1))
        dateWidth = qMax(dateWidth, metrics.horizontalAdvance(longDate(day)));
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    table->horizontalHeader()->resizeSection(
        1, dateWidth + 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8);

    // The sheet grows by the import area; the subject row it no longer shows gives its room back.
    const int height = m_importView->sizeHint().height() - m_subjectField->sizeHint().height();
    m_upperView->layout()->addWidget(m_importView);
    m_importView->show();
    // With an import area 260 high and a subject row of 24 the window grows by 236. An area lower
    // than the row gives a negative difference, and the height then stays as it is.
    m_window->resize(m_window->width(), m_window->height() + qMax(0, height));
}

void TWNewEntry::reloadFileTable()
{
    if (auto* model = static_cast<FileTableModel*>(m_fileTableModel.data()))
        model->reload(model->rowCount() == numberOfRowsInTableView());
}

QString TWNewEntry::tableViewObjectValue(const QString& column, int row) const
{
    // A row outside the list gives an empty value, so a view that asks late does no harm.
    if (row < 0 || row >= m_filesArray.size())
        return {};
    const QVariantMap& record = m_filesArray.at(row);
    if (column == kFileKey)
        return QFileInfo(record.value(kFileKey).toString()).fileName();
    // A missing date key converts to an invalid QDate, which shows as an empty cell.
    const QDate date = record.value(kDateKey).toDate();
    return date.isValid() ? longDate(date) : QString();
}

// ---- Dates

void TWNewEntry::addDate(const QDate& date)
{
    // Gives the selected files consecutive days in list order, starting with the given one: with
    // rows 2, 5 and 6 selected and 3 March picked, they get 3, 4 and 5 March.
    if (!m_fileImportTable || !m_fileImportTable->selectionModel() || !date.isValid())
        return;
    QList<int> rows;
    for (const QModelIndex& index : m_fileImportTable->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model returns rows in the order they were selected. Sorted, the earliest day
    // goes to the topmost file.
    std::sort(rows.begin(), rows.end());
    int k = 0;
    for (const int row : std::as_const(rows)) {
        if (row < 0 || row >= m_filesArray.size())
            continue;
        QVariantMap record = m_filesArray.at(row);
        // The counter moves only when a date is stored, so a skipped row leaves no gap in the
        // days.
        record.insert(kDateKey, date.addDays(k++));
        m_filesArray[row] = record;
    }
    reloadFileTable();
}

// The answer is the checked button's "tag" property. No container, no checked button and no tag
// all give 0, which autodetectFileDates() takes as dates from the names.
int TWNewEntry::selectedAutodetectType() const
{
    if (!m_importAutodetectTypeRadio)
        return 0;
    for (QRadioButton* radio : m_importAutodetectTypeRadio->findChildren<QRadioButton*>())
        if (radio->isChecked())
            return radio->property("tag").toInt();
    return 0;
}

// Goes through the whole list, whatever is selected. A found day replaces the one a file had, also
// one set by hand; a file for which none is found keeps its old day.
void TWNewEntry::autodetectFileDates()
{
    const bool fromCreation = selectedAutodetectType() == 1;
    for (QVariantMap& record : m_filesArray) {
        const QString path = record.value(kFileKey).toString();
        std::optional<QDate> day;
        if (fromCreation) {
            const QFileInfo info(path);
            // Some file systems keep no creation time, and the time of the last change stands in
            // for it. A file that does not exist has neither, and gets no day.
            const QDateTime born = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
            if (born.isValid())
                day = born.toLocalTime().date();
        } else if (const std::optional<QDateTime> moment =
                       PlCalendarDate::parseNatural(fileNameWithoutExtension(path), QLocale())) {
            day = moment->date();
        }
        if (day && day->isValid())
            record.insert(kDateKey, *day);
    }
    reloadFileTable();
}

void TWNewEntry::toggleAutodetection()
{
    const bool on = m_importAutodetectCheckbox && m_importAutodetectCheckbox->isChecked();
    if (m_importAutodetectTypeRadio)
        m_importAutodetectTypeRadio->setEnabled(on);
    if (on) {
        autodetectFileDates();
        return;
    }
    // Switching detection off clears the whole column, including days set by hand on the calendar.
    for (QVariantMap& record : m_filesArray)
        record.remove(kDateKey);
    reloadFileTable();
}

void TWNewEntry::switchAutodetectionType()
{
    // Dates are not cleared first, so a file that yields no day in the new way keeps the one from
    // the old way.
    autodetectFileDates();
}

// ---- Dragging

bool TWNewEntry::tableViewWriteRows(const QList<int>& rows, QMimeData* pasteboard)
{
    if (rows.isEmpty() || !pasteboard)
        return false;
    QVariantList indexes;
    for (const int row : rows)
        indexes.append(row);
    // These bytes mark the drag as one of table rows. The drop looks only for the format and takes
    // the row itself from m_draggedRow.
    pasteboard->setData(draggingDataType(), PlPropertyList::toXml(indexes));
    m_draggedRow = rows.first();
    return true;
}

bool TWNewEntry::tableViewValidateDrop(const QMimeData* pasteboard, int row, bool ontoRow) const
{
    if (ontoRow || !pasteboard)
        return false;
    // Both conditions are needed: rows dragged from another sheet carry the same format, but no
    // drag was begun here, so m_draggedRow is -1.
    const bool ownRows = pasteboard->hasFormat(draggingDataType()) && m_draggedRow >= 0;
    // The gap directly above the dragged row would leave it where it is, so no drop is offered
    // there.
    if (ownRows && row == m_draggedRow)
        return false;
    return ownRows || pasteboard->hasUrls();
}

bool TWNewEntry::tableViewAcceptDrop(const QMimeData* pasteboard, int row)
{
    const bool ownRows = pasteboard && pasteboard->hasFormat(draggingDataType()) && m_draggedRow >= 0;
    // A dragged row of -1 tells the next method to treat the drop as files from outside.
    const bool accepted = tableViewDidDepositRow(ownRows ? m_draggedRow : -1, row, pasteboard);
    // A later drop of files is never taken for a move of the row dragged before.
    m_draggedRow = -1;
    // The full reset is asked for because a move changes the order while the number of rows stays
    // the same.
    if (auto* model = static_cast<FileTableModel*>(m_fileTableModel.data()))
        model->reload(false);
    return accepted;
}

// A drop either moves one record or inserts new ones. `row` is the gap the pointer was in, counted
// before anything is taken out, so a move downward must allow for the row that leaves.
bool TWNewEntry::tableViewDidDepositRow(int draggedRow, int row, const QMimeData* pasteboard)
{
    if (draggedRow >= 0) {
        if (draggedRow >= m_filesArray.size() || row < 0)
            return false;
        // Copied out first, because the list shifts as soon as the record is removed.
        const QVariantMap record = m_filesArray.at(draggedRow);
        if (row >= m_filesArray.size()) {
            m_filesArray.removeAt(draggedRow);
            m_filesArray.append(record);
        } else if (row > draggedRow) {
            // Inserting before removing keeps `row` valid as it was given. In A B C D, moving row
            // 1 to gap 3 gives A B C B D, and taking out row 1 leaves A C B D.
            m_filesArray.insert(row, record);
            m_filesArray.removeAt(draggedRow);
        } else {
            // Moving up, the removal lies below the target and does not shift it: in A B C D, row
            // 3 moved to gap 1 gives A D B C.
            m_filesArray.removeAt(draggedRow);
            m_filesArray.insert(row, record);
        }
        return true;
    }
    if (row < 0 || !pasteboard)
        return false;
    // The position is held to the end of the list and moves on after each insertion, so two files
    // dropped at gap 1 become rows 1 and 2 in the order they came.
    int at = qMin(row, int(m_filesArray.size()));
    const QStringList accepted = droppedFileExtensions();
    for (const QUrl& url : pasteboard->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Files from outside are judged by suffix alone, and others are passed over without a
        // message. The drop still counts as accepted.
        if (!accepted.contains(QFileInfo(path).suffix()))
            continue;
        // The new record has no date key, so the file is undated until a day is picked or
        // detected.
        m_filesArray.insert(at++, QVariantMap{{kFileKey, path}});
    }
    return true;
}

// ---- Importing

void TWNewEntry::createImportedEntries()
{
    // Asked once for the whole list before anything is written. After "Continue" the import passes
    // over the undated files without naming them again.
    const bool undated =
        std::any_of(m_filesArray.cbegin(), m_filesArray.cend(),
                    [](const QVariantMap& record) { return !record.value(kDateKey).toDate().isValid(); });
    if (undated) {
        const int answer =
            PlAlert::panel(QStringLiteral("Incomplete Selection"),
                           QStringLiteral("You have not assigned dates to all your files. Files "
                                          "without assigned dates will not be imported."),
                           QStringLiteral("Continue"), QStringLiteral("Cancel"))
                .runModal();
        if (answer != PlAlert::DefaultReturn)
            return;
    }
    // What was typed while the panel and this sheet were up is settled before an import can
    // merge into or overwrite the shown entry.
    if (m_twJournal && !m_twJournal->checkAndSaveIfNeeded())
        return;
    // False means the user stopped the import, and the sheet then stays open. Files that were
    // refused do not keep it open.
    if (importEntries())
        closeNewEntryWindow();
}

// Handles the files in list order, and one that fails does not hold up the rest. For a dated file
// the steps are: lock check, reading, the question about an existing entry, composing the text,
// encrypting if wanted, and saving. Only the user's "Stop Importing" ends the loop early.
bool TWNewEntry::importEntries()
{
    const QString journal = journalPath();
    const QString title = journalTitle();
    const TWHeaderUtil& headers = TWHeaderUtil::sharedUtility();
    // Either setting is enough: the general preference or the open journal's own.
    const bool encrypt =
        defaults().boolForKey(TWDefaultsKeys::encryptFiles) || (m_twJournal && m_twJournal->encryptFiles());
    const PlTextFormats::WordConverter converter = wordConverter();
    TWCryptoUtil crypto;
    bool keyMissing = false;
    bool stopped = false;
    QList<std::shared_ptr<PFEntry>> imported;
    // Each file that made no entry, with the reason; told in one alert at the end.
    QStringList notImported;
    const auto refuse = [&notImported](const QString& path, const QString& reason) {
        notImported.append(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), reason));
    };

    for (const QVariantMap& record : std::as_const(m_filesArray)) {
        const QDate date = record.value(kDateKey).toDate();
        const QString path = record.value(kFileKey).toString();
        if (!date.isValid() || journal.isEmpty())
            continue;
        QString packagePath;
        // Asked at the file's own turn and not for the list beforehand, because an earlier file of
        // this import may have made the entry for the same day.
        const bool exists = entryAlreadyExistsForDate(date, &packagePath);
        if (volumeOrMonthIsLocked(date) ||
            (exists && TWJournalMarkers::markerExists(packagePath, TWJournalFolderNames::lockMarker))) {
            refuse(path, QStringLiteral("the day %1 is locked").arg(longDate(date)));
            continue;
        }
        // A file without text makes no entry, and asks nothing about the day's entry.
        QString error;
        const std::optional<PlAttributedString> contents =
            PlTextFormats::readOutsideDocument(path, &error, converter);
        if (!contents) {
            refuse(path, error.isEmpty() ? QStringLiteral("it could not be read") : error);
            continue;
        }
        // White space alone counts as no text, but a document holding only a picture or other
        // attachment is still imported.
        if (contents->text().trimmed().isEmpty() && !contents->hasAttachments()) {
            refuse(path, QStringLiteral("it holds no text"));
            continue;
        }

        bool merge = false;
        bool overwrite = false;
        if (exists) {
            PlAlert duplicate(
                QStringLiteral("Duplicate Warning"),
                QStringLiteral(
                    "An entry already exists for %1. If you choose \"Overwrite\", the existing entry "
                    "will be overwritten. Choosing \"Merge\" will add the imported file as a session "
                    "to the existing entry.")
                    .arg(QLocale().toString(date, QLocale::LongFormat)),
                {QStringLiteral("Merge"), QStringLiteral("Overwrite"), QStringLiteral("Skip File"),
                 QStringLiteral("Stop Importing")});
            const int answer = duplicate.runModal();
            // A file the user skips is not listed among the failures at the end, since leaving it
            // out was the user's choice.
            if (answer == PlAlert::ThirdButtonReturn)
                continue;
            // Whatever is not one of the first three buttons stops the import. Entries already
            // made stay and are still reported to the journal below.
            if (answer != PlAlert::FirstButtonReturn && answer != PlAlert::SecondButtonReturn) {
                stopped = true;
                break;
            }
            merge = answer == PlAlert::FirstButtonReturn;
            overwrite = !merge;
        }

        // Merging opens the entry that is there; overwriting starts from a new one just as for a
        // free day, and the old package is dealt with when saving.
        std::shared_ptr<PFEntry> entry =
            merge ? PFEntry::entryWithContentsOfFile(packagePath)
                  : PFEntry::entryWithDate(date, journal, fileNameWithoutExtension(path));
        if (!entry) {
            refuse(path, QStringLiteral("the entry for %1 could not be read").arg(longDate(date)));
            continue;
        }
        // The stored sessions are loaded before one is added, because the whole entry is saved
        // again afterwards.
        if (merge)
            entry->loadEntryData();

        PlAttributedString text;
        // The header belongs at the top of an entry, so a session added to an existing one gets
        // none.
        if (!merge && defaults().boolForKey(TWDefaultsKeys::useHeaders))
            text.append(headers.headerForDate(date, title, true, false));
        const TWTextAttributes body = headers.bodyAttributesForJournal(title);
        // The blank line has the body's attributes, so the space below a subject or time does not
        // take on their style.
        const PlAttributedString separator(QStringLiteral("\n\n"), body.character, body.paragraph);
        std::optional<PlAttributedString> subject;
        if (defaults().boolForKey(TWAppDefaultsKeys::insertSubjectsInNewEntries)) {
            const TWTextAttributes attributes = headers.subjectAttributesForJournal(title);
            subject = PlAttributedString(fileNameWithoutExtension(path), attributes.character,
                                         attributes.paragraph);
        }
        std::optional<PlAttributedString> time;
        if (defaults().boolForKey(TWAppDefaultsKeys::insertTimeInNewEntries)) {
            const TWTextAttributes attributes = headers.timeAttributesForJournal(title);
            time = PlAttributedString(TWExtensions::descriptionAsTimeForLocale(QDateTime::currentDateTime()),
                                      attributes.character, attributes.paragraph);
        }
        // The order matters only when both lines exist. With one of them missing this is false,
        // and the loop below passes over the empty one.
        const bool timeFirst =
            subject && time && defaults().boolForKey(TWDefaultsKeys::insertTimeBeforeSubject);
        // With both lines wanted and the subject first, the result is subject, blank line, time,
        // blank line, then the file's contents. The loop holds pointers, so the texts are not
        // copied to be put in order.
        for (const std::optional<PlAttributedString>* line :
             {timeFirst ? &time : &subject, timeFirst ? &subject : &time}) {
            if (*line) {
                text.append(**line);
                text.append(separator);
            }
        }
        text.append(*contents);

        // The entry is given one of two kinds of value: the rich text itself, or the map that
        // encryption returns in its place.
        QVariant data = QVariant::fromValue(text);
        if (encrypt) {
            // Nothing is stored in the clear; after the first missing key (whose alert the crypto
            // object has shown) the other files are only named.
            const std::optional<QVariantMap> encrypted =
                keyMissing ? std::nullopt : crypto.encryptedDataFromText(text);
            if (!encrypted) {
                // Stays set for the rest of the import, so the key is not asked for again with
                // each file.
                keyMissing = true;
                refuse(path,
                       QStringLiteral("no encryption key could be had, and it is not stored unencrypted"));
                continue;
            }
            data = QVariant(*encrypted);
        }

        bool saved = false;
        if (merge) {
            // A merged session is titled with the full file name, suffix included, while a new
            // entry and the subject line use the name without it.
            entry->addSessionWithTitle(QFileInfo(path).fileName(), data);
            saved = entry->saveEntryData();
        } else {
            entry->setMainEntryData(data);
            // Written beside the day's entry and put in its place whole: nothing of the old
            // entry (its note, gallery list or other sessions) stays.
            m_replacing = overwrite;
            saved = writeIntoPackage(entry->packagePath(), [&entry] { return entry->saveEntryData(); });
            // Cleared at once, so a later file in the loop that makes a new entry is not written
            // as a replacement.
            m_replacing = false;
        }
        if (!saved) {
            refuse(path, QStringLiteral("the entry for %1 could not be saved").arg(longDate(date)));
            continue;
        }
        // The list keeps the entry for the journal but not its loaded contents, so a long import
        // does not hold all its texts in memory.
        entry->unloadEntryData();
        imported.append(entry);
    }

    // The journal is told once, after the loop, and also after a stop, since the entries made
    // until then exist on disk.
    if (m_twJournal && !imported.isEmpty())
        m_twJournal->didImportEntries(imported);
    if (!notImported.isEmpty()) {
        PlAlert::panel(
            QStringLiteral("Some Files Were Not Imported"),
            QStringLiteral("Penloft made no entry of these files:\n\n%1").arg(notImported.join(u'\n')),
            QStringLiteral("OK"))
            .runModal();
    }
    return !stopped;
}
