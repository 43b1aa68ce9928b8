// The blog window's post archive and its posts drawer: every post sent over XML-RPC is recorded
// in "<server>Archive.xml" in the journals root, newest first, and can be loaded back for editing.
#include "TWBlogControl.h"

#include "PlAlert.h"
#include "PlCalendarDate.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlSystemDateFormats.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWJournal.h"
#include "TWKImageExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QTableWidget>
#include <QTextEdit>

namespace {

// Used when no positive width is stored in the defaults; openPostsDrawer() still caps it at the
// window's width.
constexpr double kDefaultDrawerWidth = 300.0;
constexpr int kDrawerHeight = 150;
constexpr int kEditedColumnWidth = 24;
const QSize kMinimumDrawerContentSize(250, 100);
// Key of the list inside the archive's top-level map. loadArchive() and saveArchive() share it, so
// changing it makes archives already written count as unreadable.
const QString kRootObject = QStringLiteral("rootObject");

// Takes the moment to local time first, then formats it with the pattern the user has stored under
// the given defaults key.
QString formatted(const QDateTime& moment, const QString& defaultsKey)
{
    return PlCalendarDate::format(moment.toLocalTime(), PlUserDefaults::standard().stringForKey(defaultsKey));
}

// "<date> at <time>" in the user's formats.
QString dateAtTime(const QDateTime& moment, const QString& dateKey)
{
    return QStringLiteral("%1 at %2")
        .arg(formatted(moment, dateKey), formatted(moment, PlSystemDateFormats::timeFormatKey));
}

// Unlike dateAtTime(), this uses the short formats of the default locale and not the patterns kept
// in the user defaults.
QString shortDateAtTime(const QDateTime& moment)
{
    const QLocale locale;
    const QDateTime local = moment.toLocalTime();
    return QStringLiteral("%1 at %2")
        .arg(locale.toString(local.date(), QLocale::ShortFormat),
             locale.toString(local.time(), QLocale::ShortFormat));
}

// A name for the unreadable file beside it that nothing has yet.
QString freeNameBeside(const QString& path)
{
    QString candidate = path + QStringLiteral(".unreadable");
    // Counts up until a name is free, so earlier files set aside are kept: with "X.unreadable"
    // taken the next try is "X.unreadable 2", then "X.unreadable 3".
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".unreadable %1").arg(n);
    return candidate;
}

} // namespace

// ---- The archive file

QString TWBlogControl::archivePath() const
{
    // Without a journal there is no root folder to put the file in. Callers take the empty path to
    // mean that there is nothing to read or write.
    if (!m_twJournal)
        return {};
    if (!PlFileUtil::isSafePathComponent(m_server)) {
        PlLog::log(QStringLiteral(
                       "The blog server's name \"%1\" cannot name an archive file; posts are not archived")
                       .arg(m_server.left(80)));
        return {};
    }
    return QDir(m_twJournal->pathStart()).filePath(m_server + QStringLiteral("Archive.xml"));
}

// Replaces the list in memory with the file's content. A file that does not exist yet simply
// leaves the list empty, while one that exists but cannot be used also sets m_archiveUnreadable,
// which saveArchive() acts on.
void TWBlogControl::loadArchive()
{
    m_blogArchive.clear();
    m_archiveUnreadable = false;
    const QString path = archivePath();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QString error;
        const std::optional<QVariant> root = PlPropertyList::readFile(path, &error);
        // The file must hold a map with a list under the root key. A well-formed property list of
        // another shape is treated like a read error, and since no error text is set then, the log
        // says "not a list of posts".
        if (root && root->typeId() == QMetaType::QVariantMap &&
            root->toMap().value(kRootObject).typeId() == QMetaType::QVariantList) {
            m_blogArchive = root->toMap().value(kRootObject).toList();
        } else {
            m_archiveUnreadable = true;
            PlLog::log(QStringLiteral(
                           "The post archive %1 could not be read (%2); it is kept aside at the next save")
                           .arg(path, error.isEmpty() ? QStringLiteral("not a list of posts") : error));
        }
    }
    // Shortens only the list in memory; the file keeps its extra records until the next save.
    trimArchive();
}

// Cuts the list to the user's limit from the end, which drops the oldest posts because new ones
// are put in front. With a limit of 10 and 12 records, the last two go.
void TWBlogControl::trimArchive()
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    if (defaults.boolForKey(TWAppDefaultsKeys::blogArchiveAll))
        return;
    // A limit that was never set keeps everything, unlike a stored 0, which empties the list.
    if (!defaults.objectForKey(TWAppDefaultsKeys::blogArchiveLimit).isValid())
        return;
    // A negative limit counts as 0, so resize() never gets a negative size.
    const qsizetype limit = qMax<qsizetype>(0, defaults.integerForKey(TWAppDefaultsKeys::blogArchiveLimit));
    if (m_blogArchive.size() > limit)
        m_blogArchive.resize(limit);
}

// Completes m_blogRecord, which must already hold the post's other values, and puts a copy in
// front of the list. Trimming comes before saving so that the file and the table both show the
// shortened list.
void TWBlogControl::addPostToArchiveWithID(const QString& postID)
{
    m_blogRecord.insert(QStringLiteral("Post ID"), postID);
    m_blogRecord.insert(QStringLiteral("edited"), false);
    // Keeps the autotag setting as it is at this moment with the record, so changing the
    // preference later does not alter what is noted for this post.
    m_blogRecord.insert(QStringLiteral("tagged"),
                        PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::blogAutotagPosts));
    m_blogArchive.prepend(m_blogRecord);
    trimArchive();
    saveArchive();
    reloadArchiveTable();
}

void TWBlogControl::addEditedPostToArchiveWithDate(const QDateTime& date)
{
    // The previous date has to be copied before the next line overwrites it. The presence of
    // "First Posted" is also what editLabelForRecord() and archiveSelectionDidChange() go by to
    // tell an edited post from a new one.
    m_blogRecord.insert(QStringLiteral("First Posted"), m_blogRecord.value(QStringLiteral("Date Posted")));
    m_blogRecord.insert(QStringLiteral("Date Posted"), date);
    m_blogRecord.insert(QStringLiteral("edited"), true);
    // The record goes back into its own row, so an edit does not move the post to the front. An
    // index outside the list, such as the initial -1, leaves the list as it is.
    if (m_indexOfEditedObject >= 0 && m_indexOfEditedObject < m_blogArchive.size())
        m_blogArchive.replace(m_indexOfEditedObject, m_blogRecord);
    saveArchive();
    reloadArchiveTable();
    setEdited(false);
}

bool TWBlogControl::saveArchive()
{
    const QString path = archivePath();
    // No archive file can be named, so this returns without a sheet; archivePath() has logged the
    // case of an unusable server name.
    if (path.isEmpty())
        return false;
    // The unreadable file is moved away before anything is written, because the write below goes
    // to the same path and would replace content that might still be recovered.
    if (m_archiveUnreadable && QFileInfo::exists(path)) {
        const QString aside = freeNameBeside(path);
        if (!QFile::rename(path, aside)) {
            PlLog::log(
                QStringLiteral("The unreadable post archive %1 could not be kept aside; it is not replaced")
                    .arg(path));
            PlAlert alert(QStringLiteral("Could not archive blog record"),
                          QStringLiteral("The record of this post could not be written to the archive file."),
                          {QStringLiteral("OK")});
            alert.beginSheetModalForWindow(m_window, [](int) {});
            // m_archiveUnreadable stays set here, so the next save tries the move again before it
            // writes.
            return false;
        }
        PlLog::log(QStringLiteral("The unreadable post archive was kept as %1").arg(aside));
    }
    // Cleared before the write, since the old file is out of the way by now; a failed write must
    // not cause another move.
    m_archiveUnreadable = false;
    QString error;
    if (!PlPropertyList::writeFile(path, QVariantMap{{kRootObject, m_blogArchive}},
                                   PlPropertyList::Format::Xml, &error)) {
        PlLog::log(QStringLiteral("The post archive could not be written: %1").arg(error));
        PlAlert alert(QStringLiteral("Could not archive blog record"),
                      QStringLiteral("The record of this post could not be written to the archive file."),
                      {QStringLiteral("OK")});
        alert.beginSheetModalForWindow(m_window, [](int) {});
        return false;
    }
    return true;
}

QString TWBlogControl::passwordForRecord(int row)
{
    // A row outside the list gives an empty map, which leads to the branch without a stored
    // password. The callback further down therefore only exists for a row that was present.
    const QVariantMap stored = record(row);
    const QString legacy = stored.value(TWAppDefaultsKeys::blogPassword).toString();
    const QString username = stored.value(QStringLiteral("Username")).toString();
    if (legacy.isEmpty()) {
        // The account password of the record's user, when the keychain has one.
        const QString password = TWBlogServices::accountPassword(m_server, username, {}, {});
        return password.isEmpty() ? QString() : password;
    }
    // The record still carries a password of its own. The callback takes it out of both the list
    // and m_blogRecord, as a copy left in m_blogRecord would return to the archive when that
    // record is next stored, and then saves the file without it.
    return TWBlogServices::accountPassword(m_server, username, legacy, [this, row] {
        QVariantMap cleaned = record(row);
        cleaned.remove(TWAppDefaultsKeys::blogPassword);
        m_blogArchive.replace(row, cleaned);
        m_blogRecord.remove(TWAppDefaultsKeys::blogPassword);
        saveArchive();
    });
}

QString TWBlogControl::editLabelForRecord(const QVariantMap& record)
{
    // "Date Posted" holds the date of the latest sending, so for an edited record it is the edit
    // date and "First Posted" supplies the earlier one.
    const QString posted = shortDateAtTime(record.value(QStringLiteral("Date Posted")).toDateTime());
    if (record.contains(QStringLiteral("First Posted")))
        return QStringLiteral("First posted on %1. Edited %2")
            .arg(shortDateAtTime(record.value(QStringLiteral("First Posted")).toDateTime()), posted);
    return QStringLiteral("This post was sent on %1").arg(posted);
}

// ---- The list

QVariant TWBlogControl::archiveValue(const QString& columnIdentifier, int row) const
{
    const QVariantMap stored = record(row);
    // An invalid value leaves the cell blank, so only edited posts show the mark.
    if (columnIdentifier == QLatin1String("edited"))
        return stored.value(QStringLiteral("edited")).toBool()
                   ? QVariant(TWKImageExtensions::imageNamed(QStringLiteral("circlearrow3")))
                   : QVariant();
    if (columnIdentifier == QLatin1String("Text")) {
        QString text = stored.value(QStringLiteral("Text")).toString();
        // The pair goes first so that it becomes one space: "a\r\nb" gives "a b", where replacing
        // the characters singly would give two spaces. The list shows each post on one line.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.replace(QChar::LineSeparator, QLatin1Char(' '));
        text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
        return text;
    }
    if (columnIdentifier == QLatin1String("Date Posted"))
        return formatted(stored.value(QStringLiteral("Date Posted")).toDateTime(),
                         PlSystemDateFormats::shortTimeDateFormatKey);
    return {};
}

// Rebuilds all rows from m_blogArchive. It does nothing until the drawer's table exists, so it can
// be called after any change to the archive.
void TWBlogControl::reloadArchiveTable()
{
    if (!m_blogArchiveTable)
        return;
    // The identifiers are a property of the table, in column order; the position in this list is
    // the column number.
    const QStringList columns = m_blogArchiveTable->property("columnIdentifiers").toStringList();
    // Changing rows and selection can emit itemSelectionChanged while the table is half filled.
    // The flag makes the handler connected in loadDrawer() ignore those signals.
    m_reloadingLists = true;
    const int selected = selectedArchiveRow();
    m_blogArchiveTable->clearContents();
    m_blogArchiveTable->setRowCount(int(m_blogArchive.size()));
    for (int row = 0; row < m_blogArchive.size(); ++row) {
        for (int column = 0; column < columns.size(); ++column) {
            const QVariant value = archiveValue(columns.at(column), row);
            auto* item = new QTableWidgetItem;
            // Only the edited mark arrives as an image; it becomes the cell's icon, and other
            // values become text.
            if (value.typeId() == QMetaType::QImage)
                item->setData(Qt::DecorationRole, QPixmap::fromImage(value.value<QImage>()));
            else
                item->setText(value.toString());
            // Leaving out the editable flag keeps the user from typing into the cells.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            m_blogArchiveTable->setItem(row, column, item);
        }
    }
    if (selected >= 0 && selected < m_blogArchive.size())
        m_blogArchiveTable->selectRow(selected);
    m_reloadingLists = false;
    // Stands in for the signals ignored during the rebuild, so the details and the toolbar are
    // brought up to date once, with the final rows.
    archiveSelectionDidChange();
}

// Gives -1 when the table is not loaded or no row is selected. The table allows a single
// selection, so the first row found is the only one.
int TWBlogControl::selectedArchiveRow() const
{
    if (!m_blogArchiveTable || !m_blogArchiveTable->selectionModel())
        return -1;
    const QModelIndexList rows = m_blogArchiveTable->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TWBlogControl::deselectArchiveList()
{
    if (m_blogArchiveTable)
        m_blogArchiveTable->clearSelection();
}

void TWBlogControl::archiveSelectionDidChange()
{
    // Comes before the check for the preview, so the toolbar is validated even while the drawer
    // has not been loaded.
    if (m_toolbar)
        m_toolbar->validateVisibleItems();
    if (!m_blogArchivePreview)
        return;
    const int row = selectedArchiveRow();
    // Skips an outlet that is missing from the drawer, so each label can be set without its own
    // check.
    const auto setText = [](QLabel* field, const QString& text) {
        if (field)
            field->setText(text);
    };
    if (row < 0) {
        m_blogArchivePreview->clear();
        for (QLabel* field : {m_publishedText.data(), m_fromJournalText.data(), m_firstPostedText.data(),
                              m_editedText.data()})
            setText(field, QString());
        return;
    }
    const QVariantMap stored = record(row);
    m_blogArchivePreview->setPlainText(stored.value(QStringLiteral("Text")).toString());
    const QVariant published = stored.value(QStringLiteral("Published"));
    // "Published" is a yes or no value for this kind of server; for the others the stored value is
    // shown as text.
    if (TWBlogServices::kindOfServer(m_server) == TWBlogServices::Kind::Blogger)
        setText(m_publishedText, published.toBool() ? QStringLiteral("Yes") : QStringLiteral("No"));
    else
        setText(m_publishedText, published.toString());
    setText(m_fromJournalText, stored.value(QStringLiteral("Journal")).toString());
    const QDateTime posted = stored.value(QStringLiteral("Date Posted")).toDateTime();
    // For an edited post the two dates are shown separately. Otherwise "Date Posted" is itself the
    // first date, and the edited field says "No".
    if (stored.contains(QStringLiteral("First Posted"))) {
        setText(m_firstPostedText, dateAtTime(stored.value(QStringLiteral("First Posted")).toDateTime(),
                                              PlSystemDateFormats::dateFormatKey));
        setText(m_editedText, dateAtTime(posted, PlSystemDateFormats::shortDateFormatKey));
    } else {
        setText(m_firstPostedText, dateAtTime(posted, PlSystemDateFormats::dateFormatKey));
        setText(m_editedText, QStringLiteral("No"));
    }
}

// ---- The drawer

bool TWBlogControl::loadDrawer()
{
    PlWindowDescriptionLoader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) {
        using Loader = PlWindowDescriptionLoader;
        m_blogDrawerView = root;
        m_blogArchiveTable = Loader::outlet<QTableWidget>(root, QStringLiteral("blogArchiveTable"));
        m_blogArchivePreview = Loader::outlet<QTextEdit>(root, QStringLiteral("blogArchivePreview"));
        m_publishedText = Loader::outlet<QLabel>(root, QStringLiteral("publishedText"));
        m_fromJournalText = Loader::outlet<QLabel>(root, QStringLiteral("fromJournalText"));
        m_firstPostedText = Loader::outlet<QLabel>(root, QStringLiteral("firstPostedText"));
        m_editedText = Loader::outlet<QLabel>(root, QStringLiteral("editedText"));
    };
    // The callback holds a guarded pointer and checks it when called, because the journal may have
    // been deleted by then.
    if (m_twJournal)
        owner.setIsRunningAccessory = [journal = m_twJournal](bool running) {
            if (journal)
                journal->setIsRunningAccessory(running);
        };
    QWidget* root = PlWindowDescriptionLoader::load(drawerDescriptionName(), nullptr, owner);
    if (!root)
        return false;
    root->hide();
    if (m_blogArchiveTable) {
        m_blogArchiveTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_blogArchiveTable->setSelectionMode(QAbstractItemView::SingleSelection);
        // The edited mark takes an icon's width and the date its own; the text has the rest.
        QHeaderView* header = m_blogArchiveTable->horizontalHeader();
        const QStringList columns = m_blogArchiveTable->property("columnIdentifiers").toStringList();
        for (int column = 0; column < columns.size(); ++column) {
            if (columns.at(column) == QLatin1String("edited")) {
                header->setSectionResizeMode(column, QHeaderView::Fixed);
                m_blogArchiveTable->setColumnWidth(column, kEditedColumnWidth);
            } else if (columns.at(column) == QLatin1String("Date Posted")) {
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
            }
        }
        // Follows the user's own selection changes; during a rebuild reloadArchiveTable() calls
        // the handler itself at the end.
        connect(m_blogArchiveTable, &QTableWidget::itemSelectionChanged, this, [this] {
            if (!m_reloadingLists)
                archiveSelectionDidChange();
        });
    }
    return true;
}

// Toggles the drawer. It is built at the first call and kept for later ones, and a failed load
// leaves it unset, so the next call tries again.
void TWBlogControl::openPostsDrawer(QObject* /*sender*/)
{
    if (!m_window)
        return;
    const int windowWidth = PlDrawer::geometryWithoutDrawers(m_window).width();
    if (!m_blogDrawer) {
        if (!m_blogDrawerView && !loadDrawer())
            return;
        const double stored = PlUserDefaults::standard().doubleForKey(TWAppDefaultsKeys::blogDrawerWidth);
        // The stored width applies only if positive, and never beyond the window: 420 stored with
        // a window 350 wide gives 350, and nothing stored gives 300.
        const int width = qMin(qRound(stored > 0 ? stored : kDefaultDrawerWidth), windowWidth);
        m_blogDrawer = std::make_unique<PlDrawer>(QSize(width, kDrawerHeight), Qt::RightEdge);
        m_blogDrawer->setParentWindow(m_window);
        m_blogDrawer->setDelegate(this);
        m_blogDrawer->setMinContentSize(kMinimumDrawerContentSize);
        m_blogDrawer->setContentView(m_blogDrawerView);
        // The archive may have been filled before the table existed, when reloads had no effect,
        // so the rows are first put in here.
        reloadArchiveTable();
    }
    const PlDrawer::State state = m_blogDrawer->state();
    // A drawer still on its way open counts as open, so calling again closes it; one that is
    // closing is opened again.
    if (state != PlDrawer::State::Open && state != PlDrawer::State::Opening) {
        // The window may have become narrower since the drawer got its width.
        if (m_blogDrawer->contentSize().width() > windowWidth)
            m_blogDrawer->setContentSize(QSize(windowWidth, m_blogDrawer->contentSize().height()));
        m_blogDrawer->open();
    } else {
        m_blogDrawer->close();
    }
}

void TWBlogControl::drawerWillClose(PlDrawer* drawer)
{
    // Read back in openPostsDrawer() when a drawer is next created, not each time an existing one
    // opens.
    PlUserDefaults::standard().setDouble(drawer->contentSize().width(), TWAppDefaultsKeys::blogDrawerWidth);
}

// Narrows the drawer along with the window but never widens it again.
void TWBlogControl::windowWillResize(int proposedWidth)
{
    if (!m_blogDrawer || !m_window)
        return;
    // The window's own width, without the open drawer's room.
    const int width = proposedWidth - PlDrawer::roomTakenOnEdge(m_window, Qt::RightEdge);
    // With a proposed width of 700 and 300 taken by the drawer, 400 remains, so content 420 wide
    // is cut to 400. A result of zero or less is ignored and never becomes a size.
    if (width > 0 && m_blogDrawer->contentSize().width() > width)
        m_blogDrawer->setContentSize(QSize(width, m_blogDrawer->contentSize().height()));
}
