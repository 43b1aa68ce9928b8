/*
 * Turns the selection of an entry view into a web, file or entry link by way of a sheet. The
 * address field is where everything meets: the kind pop-up, the file panel and the entries list
 * write into it, and addHyperlink reads it at the end. loadDescription has to succeed before
 * beginSheet does anything, and the current view has to be set before the link is added, or the
 * sheet closes without writing one. The entries list is gathered from the folders on disk, shown
 * in the same order, and a selected row is looked up by its number.
 */
#include "TWHyperlinker.h"

#include "PFEntry.h"
#include "PlCalendarDate.h"
#include "PlFilePanel.h"
#include "PlModal.h"
#include "PlWindowDescriptionLoader.h"
#include "TWEntryView.h"
#include "TWJournal.h"
#include "TWJournalFolderNames.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {

const QString kWebStart = QStringLiteral("http://");
const QString kFileStart = QStringLiteral("file://");
const QString kEntryStart = QStringLiteral("jrnl:///");

// Folders of the journals folder that hold no journal's entries: the walk never enters them.
bool isOutsideTheJournals(const QString& name)
{
    static const QStringList names{TWJournalFolderNames::dropBox, TWJournalFolderNames::galleryStorage,
                                   TWJournalFolderNames::tempFiles, TWJournalFolderNames::entryTemplates};
    // Asked at each depth of the walk, so a folder with one of these names is passed over wherever
    // it lies, not only directly below the journals folder.
    return names.contains(name);
}

} // namespace

TWHyperlinker::TWHyperlinker(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("hyperlinker"));
}

TWJournal* TWHyperlinker::twJournal() const
{
    return m_twJournal;
}

void TWHyperlinker::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

TWHyperlinker::~TWHyperlinker()
{
    // The sheet may already have gone with the window it was given as parent. The guarded pointer
    // is null then, and the delete does nothing.
    delete m_window.data();
    // The journal's pointer is cleared only while it still names this object, so another
    // hyperlinker set in its place stays.
    if (m_twJournal && m_twJournal->hyperlinker() == this)
        m_twJournal->setHyperlinker(nullptr);
}

TWEntryView* TWHyperlinker::currentView() const
{
    return m_currentView;
}

void TWHyperlinker::setCurrentView(TWEntryView* view)
{
    m_currentView = view;
}

bool TWHyperlinker::loadDescription()
{
    using L = PlWindowDescriptionLoader;
    L::Owner owner;
    owner.connectOutlets = [this](QWidget* root) {
        m_window = qobject_cast<QDialog*>(root);
        m_urlField = L::outlet<QLineEdit>(root, QStringLiteral("urlField"));
        m_urlPopUp = L::outlet<QComboBox>(root, QStringLiteral("urlPopUp"));
        m_fileSelectView = L::outlet<QWidget>(root, QStringLiteral("fileSelectView"));
        m_fileSelectTable = L::outlet<QTableWidget>(root, QStringLiteral("fileSelectTable"));
        m_upperView = L::outlet<QWidget>(root, QStringLiteral("upperView"));
        if (auto* cancel = L::outlet<QPushButton>(root, QStringLiteral("cancelButton")))
            connect(cancel, &QPushButton::clicked, this, &TWHyperlinker::cancelHyperlink);
        if (auto* add = L::outlet<QPushButton>(root, QStringLiteral("addButton")))
            connect(add, &QPushButton::clicked, this, &TWHyperlinker::addHyperlink);
        if (m_urlPopUp)
            connect(m_urlPopUp, &QComboBox::activated, this, &TWHyperlinker::linkTypeChanged);
        if (m_fileSelectTable)
            connect(m_fileSelectTable, &QTableWidget::itemSelectionChanged, this,
                    &TWHyperlinker::tableViewSelectionDidChange);
    };
    QWidget* root = L::load(descriptionName(), nullptr, owner);
    if (!root)
        return false;
    // A sheet that lacks one of these parts is given up as a whole. Deleting the root also empties
    // the guarded pointer to the window, so a later beginSheet returns without doing anything.
    if (!m_window || !m_urlField || !m_urlPopUp || !m_fileSelectView || !m_fileSelectTable || !m_upperView) {
        delete root;
        return false;
    }
    m_urlField->setText(kWebStart);
    m_fileSelectView->hide();
    m_fileSelectTable->verticalHeader()->hide();
    m_fileSelectTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_window->hide();
    return true;
}

void TWHyperlinker::beginSheet(QWidget* parent)
{
    if (!m_window)
        return;
    // A change of parent also replaces the window flags and hides the dialog; open() below shows
    // it again.
    m_window->setParent(parent, Qt::Sheet | Qt::Dialog);
    // Modality takes effect only when it is set on a hidden window, so this belongs between
    // setParent and open().
    m_window->setWindowModality(Qt::WindowModal);
    // The entries list is read once per opening, when it is first shown.
    m_filesArrayCreated = false;
    m_window->open();
}

bool TWHyperlinker::isSheetOpen() const
{
    return m_window && m_window->isVisible();
}

// ---- Kinds

void TWHyperlinker::linkTypeChanged(int index)
{
    // The numbers are the rows of the kind pop-up, so its order in the window description has to
    // be web, file, entry.
    switch (index) {
    case 0:
        m_urlField->setText(kWebStart);
        hideFileSelectView();
        break;
    case 1:
        m_urlField->setText(kFileStart);
        runOpenPanel();
        hideFileSelectView();
        break;
    case 2:
        m_urlField->setText(kEntryStart);
        showFileSelectView();
        break;
    default:
        hideFileSelectView();
        break;
    }
}

void TWHyperlinker::runOpenPanel()
{
    PlFilePanel panel(PlFilePanel::Kind::Open);
    panel.setPrompt(QStringLiteral("Link"));
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(false);
    panel.setCanCreateDirectories(false);
    // The callbacks hold a guarded pointer, so one that runs after this controller has gone does
    // nothing.
    const QPointer<TWHyperlinker> self(this);
    // The field follows the user through the panel.
    panel.setSelectionDidChange([self](const QString& path) {
        if (self && self->m_urlField)
            self->m_urlField->setText(kFileStart + path);
    });
    panel.beginSheetModalForWindow(nullptr, [self](int returnCode, const QString& path) {
        if (!self || !self->m_urlField)
            return;
        // An accepted panel with an empty path counts like a cancelled one. The text is set again
        // in both cases because the selection callback may already have put a path into the field.
        self->m_urlField->setText(returnCode == PlFilePanel::OKButton && !path.isEmpty() ? kFileStart + path
                                                                                         : kFileStart);
    });
}

bool TWHyperlinker::isFileSelectViewShown() const
{
    // The list counts as shown by its parent and its own hidden flag. isVisible() would also
    // answer false whenever the sheet itself is off the screen, for instance between two openings.
    return m_fileSelectView && m_upperView && m_fileSelectView->parentWidget() == m_upperView &&
           !m_fileSelectView->isHidden();
}

void TWHyperlinker::showFileSelectView()
{
    if (!m_fileSelectView || !m_upperView)
        return;
    if (!m_filesArrayCreated) {
        createFilesArray();
        fillFileTable();
        m_filesArrayCreated = true;
    }
    // A sheet opened again with the list still in place has had its list read anew above, but
    // keeps its size. Going on would record the height with the list already in it, and hiding the
    // list could not shrink the sheet any more.
    if (isFileSelectViewShown())
        return;
    // The sheet grows downward by the list's height, once.
    const int height = m_fileSelectView->minimumHeight();
    m_heightWithoutList = m_window->height();
    m_upperView->layout()->addWidget(m_fileSelectView);
    m_fileSelectView->show();
    m_window->layout()->activate();
    // A sheet 180 high with a list of at least 200 is asked to be 380 high; hideFileSelectView
    // later asks for 180 again.
    m_window->resize(m_window->width(), m_heightWithoutList + height);
}

void TWHyperlinker::hideFileSelectView()
{
    if (!isFileSelectViewShown())
        return;
    m_upperView->layout()->removeWidget(m_fileSelectView);
    m_fileSelectView->hide();
    // As a child of the window the list is still deleted with it, and showFileSelectView can put
    // it back into the upper view.
    m_fileSelectView->setParent(m_window);
    m_fileSelectView->hide();
    // The sheet's layout lets go of the list's height before the sheet shrinks by it.
    m_upperView->layout()->activate();
    m_window->layout()->invalidate();
    m_window->layout()->activate();
    m_window->resize(m_window->width(), m_heightWithoutList);
}

// ---- The entries list

void TWHyperlinker::createFilesArray()
{
    m_foundFiles.clear();
    const QString root = m_twJournal ? m_twJournal->pathStart() : QString();
    // Without a journals folder the list ends up empty, as the old records were cleared first.
    if (root.isEmpty())
        return;
    const QString currentJournal =
        m_twJournal ? QFileInfo(m_twJournal->pathToJournal()).fileName() : QString();
    const QString extension = QLatin1Char('.') + PFEntry::packageExtension;
    // Depth first, folders only, links never followed.
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        // Leaving out symbolic links keeps the walk from going round in circles and from leaving
        // the journals folder.
        const QStringList names = QDir(folder).entryList(
            QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
        // The stack gives back the folder added last, so adding the names in reverse makes the
        // walk enter them in ascending order.
        for (auto it = names.crbegin(); it != names.crend(); ++it) {
            const QString& name = *it;
            const QString path = folder + QLatin1Char('/') + name;
            if (isOutsideTheJournals(name))
                continue;
            // A name without the package extension is a folder to walk into later; a package is
            // taken as one entry and not entered.
            if (!name.endsWith(extension)) {
                pending.append(path);
                continue;
            }
            // journal/year/month/day below the root, with folders that name a day.
            QString relative = QDir(root).relativeFilePath(path);
            relative.chop(extension.size());
            const QStringList parts = relative.split(QLatin1Char('/'));
            const qsizetype n = parts.size();
            // The package Diary/2024/March/05 Tuesday gives four parts, and the last three are
            // read together as "2024 March 05 Tuesday". Fewer than four parts leave no room for a
            // journal, and names that do not parse as a day in the default locale give an invalid
            // date; both are passed over.
            const QDate date = n < 4 ? QDate()
                                     : PlCalendarDate::parseDay(parts.mid(n - 3).join(QLatin1Char(' ')),
                                                                QStringLiteral("%Y %B %d %A"), QLocale())
                                           .value_or(QDate());
            if (!date.isValid())
                continue;
            // The link path is "2024/March/05 Tuesday" for an entry of the current journal and
            // "Diary/2024/March/05 Tuesday" for one of another journal.
            const QString datePath = parts.mid(n - 3).join(QLatin1Char('/'));
            const QString journal = parts.at(n - 4);
            m_foundFiles.append({journal == currentJournal ? datePath : journal + QLatin1Char('/') + datePath,
                                 date, journal});
        }
    }
    // Names are compared by character code, so in this falling order lower-case names come before
    // upper-case ones.
    std::stable_sort(m_foundFiles.begin(), m_foundFiles.end(),
                     [](const EntryRecord& a, const EntryRecord& b) {
                         if (a.journal != b.journal)
                             return a.journal > b.journal;
                         return a.date > b.date;
                     });
}

void TWHyperlinker::fillFileTable()
{
    // Clearing and refilling must not send itemSelectionChanged, or tableViewSelectionDidChange
    // could overwrite the address in the field.
    const QSignalBlocker blocker(m_fileSelectTable);
    m_fileSelectTable->clearContents();
    m_fileSelectTable->setRowCount(int(m_foundFiles.size()));
    // Row n has to show record n, because tableViewSelectionDidChange uses the row number as an
    // index into the records. Sorting the table alone would make it pick the wrong entry.
    for (int row = 0; row < m_foundFiles.size(); ++row) {
        const EntryRecord& record = m_foundFiles.at(row);
        m_fileSelectTable->setItem(row, 0, new QTableWidgetItem(record.journal));
        m_fileSelectTable->setItem(row, 1,
                                   new QTableWidgetItem(PlCalendarDate::format(
                                       record.date, QStringLiteral("%Y %B %d %A"), QLocale())));
    }
}

void TWHyperlinker::tableViewSelectionDidChange()
{
    const int row = m_fileSelectTable ? m_fileSelectTable->currentRow() : -1;
    // Without a current row the address in the field stays as it is.
    if (row < 0 || row >= m_foundFiles.size())
        return;
    m_urlField->setText(kEntryStart + m_foundFiles.at(row).path);
}

// ---- The link

QString TWHyperlinker::escapedLink(const QString& address)
{
    // What a URL uses as delimiters stays; spaces and other characters are escaped.
    return QString::fromLatin1(QUrl::toPercentEncoding(address, QByteArrayLiteral(":/?#[]@!$&'()*+,;=%~")));
}

QColor TWHyperlinker::colourForLink(const QString& link)
{
    if (link.startsWith(QLatin1String("file")))
        return QColor::fromRgbF(0.1f, 0.6f, 0.1f);
    if (link.startsWith(QLatin1String("jrnl")))
        return QColor::fromRgbF(0.8f, 0.0f, 0.0f);
    return QColor::fromRgbF(0.0f, 0.0f, 1.0f);
}

void TWHyperlinker::addHyperlink()
{
    TWEntryView* view = m_currentView;
    // With no view, a read-only view or an empty selection nothing is written, but the sheet still
    // closes.
    if (view && m_urlField && !view->isReadOnly()) {
        QTextCursor selection = view->textCursor();
        const int start = selection.selectionStart();
        const int end = selection.selectionEnd();
        if (start < end) {
            const QString address = m_urlField->text();
            const QString link = escapedLink(address);
            // The font family and size of the first character go over the whole range; each
            // character keeps its own weight and slant.
            QTextCursor first(view->document());
            // charFormat() describes the character before the cursor, so for a selection from 10
            // to 15 the cursor goes to 11 to read the first selected character.
            first.setPosition(start + 1);
            const QTextCharFormat startFormat = first.charFormat();
            QTextCharFormat format;
            // Only properties that the first character carries itself are copied. The merge below
            // leaves out what is not set here, so a text without an explicit family or size keeps
            // its own.
            if (startFormat.hasProperty(QTextFormat::FontFamilies))
                format.setProperty(QTextFormat::FontFamilies,
                                   startFormat.property(QTextFormat::FontFamilies));
            if (startFormat.hasProperty(QTextFormat::FontPointSize))
                format.setFontPointSize(startFormat.fontPointSize());
            format.setForeground(colourForLink(link));
            format.setFontUnderline(true);
            format.setAnchor(true);
            // The target holds the escaped form and the tool tip the typed one: "05 Tuesday"
            // becomes "05%20Tuesday" here.
            format.setAnchorHref(link);
            format.setToolTip(QStringLiteral("Go to %1").arg(address));
            // One edit block: one undo step, which gives every character its own attributes back.
            QTextCursor cursor(view->document());
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.beginEditBlock();
            cursor.mergeCharFormat(format);
            cursor.endEditBlock();
        }
    }
    closeHyperlinkWindow();
}

void TWHyperlinker::cancelHyperlink()
{
    closeHyperlinkWindow();
}

void TWHyperlinker::closeHyperlinkWindow()
{
    PlModal::stopModal();
    // The dialog is only hidden and can be opened again. Its result is "rejected" even after a
    // link was added, so the result says nothing about the outcome.
    if (m_window)
        m_window->reject();
}
