#include "PlFilePanel.h"

#include "PlAlert.h"
#include "PlDefaultResponder.h"
#include "PlModal.h"
#include "PlUserDefaults.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTimer>

#include <optional>

namespace {

PlFilePanelResponder* g_currentResponder = nullptr;

void completeLater(QWidget* window, const PlFilePanel::PathsCompletion& completion, int code,
                   const QStringList& paths)
{
    QPointer<QWidget> guard(window);
    const bool hadWindow = window != nullptr;
    QTimer::singleShot(0, [guard, hadWindow, completion, code, paths] {
        if (hadWindow && !guard)
            return; // the window went away with its sheet
        if (completion)
            completion(code, paths);
    });
}

// The folder the last panel ended in, where a panel without a folder of its own starts.
QString& lastPanelFolder()
{
    static QString folder;
    return folder;
}

// Hides the items that the panel's filter refuses, and shows packages as documents.
class PanelProxy : public QSortFilterProxyModel
{
public:
    PanelProxy(const PlFilePanel& panel, QObject* parent) : QSortFilterProxyModel(parent), m_panel(panel) {}

    QVariant data(const QModelIndex& index, int role) const override
    {
        const bool icon = role == Qt::DecorationRole && index.column() == 0;
        const bool type = role == Qt::DisplayRole && index.column() == 2;
        const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
        if ((icon || type) && model) {
            const QString path = model->filePath(mapToSource(index));
            if (m_panel.isPackage(path)) {
                if (icon)
                    return m_icons.icon(QAbstractFileIconProvider::File);
                return QStringLiteral("%1 Document").arg(QFileInfo(path).suffix().toUpper());
            }
        }
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
        const PlFilePanel::Filter& filter = m_panel.filter();
        if (!model || !filter)
            return true;
        return filter(model->filePath(model->index(row, 0, parent)));
    }

private:
    PlFilePanel m_panel;
    QFileIconProvider m_icons;
};

// Qt's own file dialog, with the panel's say over what a press of Return or of the accept button
// chooses. Qt answers the rows selected in its list before the typed names, and its list follows
// the typing only in part once a proxy model sits between them: here the name field is the
// choice, and the list is a way of filling it in. A package, or a folder the panel may choose,
// named there is chosen rather than entered; every typed name is taken, or the panel says which
// it cannot find and stays open.
class PanelDialog : public QFileDialog
{
public:
    PanelDialog(QWidget* parent, const PlFilePanel& panel)
        : QFileDialog(parent, panel.title()), m_panel(panel)
    {
    }

    // Wires the name field, the list and the accept button; called once the models are in place.
    void watch();
    // What the dialog chose, when it chose by itself; otherwise Qt's selectedFiles() answers.
    const std::optional<QStringList>& chosen() const { return m_chosen; }

    void accept() override;

private:
    enum class Road
    {
        Qt,      // Qt's own handling: a folder clicked in the list is entered, a Directory panel chooses
        Enter,   // a folder named in the field is entered
        Choose,  // the named items are the answer
        Replace, // an existing folder is the answer once the user says it may be replaced
        Missing  // some named items are not there
    };
    struct Decision
    {
        Road road = Road::Qt;
        QStringList paths; // chosen, entered (one) or missing (as typed)
    };
    Decision decide() const;
    QStringList typedNames() const;
    // The item a typed name stands for, as typed ("." and ".." kept), and cleaned.
    QString typedPath(const QString& name) const;
    QString resolved(const QString& name) const;
    bool namesAFolderToGoTo(const QString& name) const;
    QStringList selectedRows() const;
    bool choosable(const QString& path) const;
    QLineEdit* nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    QPushButton* acceptButton() const;
    void activate(const QModelIndex& index);
    void mirrorSelection();
    // Writes the names of these items into the field (quoted when several): packages and the
    // folders the panel may choose always, files when `files` (Qt writes them itself otherwise).
    void writeIntoField(const QStringList& paths, bool files);
    void showPrompt();
    void finishWith(const QStringList& paths);
    void sayMissing(const QStringList& names);
    // Shows the alert on the dialog, which takes no press of its own until it is answered;
    // `answered` is told the button pressed, unless the dialog has gone by then.
    void ask(PlAlert alert, const std::function<void(PanelDialog*, int)>& answered);

    PlFilePanel m_panel;
    std::optional<QStringList> m_chosen;
    bool m_asking = false;
    bool m_typing = false;
    bool m_writing = false;
};

QPushButton* PanelDialog::acceptButton() const
{
    auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

void PanelDialog::watch()
{
    if (QLineEdit* field = nameField()) {
        // Typing comes first (textEdited, then textChanged): Qt selects the rows it names, and
        // the field is not written over while the user types.
        connect(field, &QLineEdit::textEdited, this, [this] { m_typing = true; });
        connect(field, &QLineEdit::textChanged, this, [this] {
            m_typing = false;
            showPrompt();
        });
    }
    const auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (list && list->selectionModel()) {
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            mirrorSelection();
            showPrompt();
        });
    }
    // A double click (or Return in the list) enters a folder; a package is opened as the document
    // it is.
    for (const char* name : {"listView", "treeView"}) {
        auto* view = findChild<QAbstractItemView*>(QLatin1String(name));
        if (!view)
            continue;
        if (!disconnect(view, SIGNAL(activated(QModelIndex)), this, nullptr))
            qWarning("PlFilePanel: the file dialog's %s is not connected as expected", name);
        connect(view, &QAbstractItemView::activated, this,
                [this](const QModelIndex& index) { activate(index); });
    }
    // Qt relabels the accept button whenever it rereads the folder.
    if (auto* model = findChild<QFileSystemModel*>())
        connect(model, &QFileSystemModel::directoryLoaded, this, [this] { showPrompt(); });
    connect(this, &QFileDialog::directoryEntered, this, [this] { showPrompt(); });
}

QStringList PanelDialog::typedNames() const
{
    const QString text = nameField() ? nameField()->text() : QString();
    if (!text.contains(QLatin1Char('"')))
        return text.isEmpty() ? QStringList() : QStringList{text};
    // Several names, each in quotes: "a.txt" "b.txt".
    QStringList names;
    const QStringList tokens = text.split(QLatin1Char('"'));
    for (int i = 1; i < tokens.size(); i += 2) {
        if (!tokens.at(i).isEmpty())
            names.append(tokens.at(i));
    }
    return names;
}

QString PanelDialog::typedPath(const QString& name) const
{
    const QDir folder = directory();
    // A name beginning with "~" is the home folder's, unless an item of that name is here.
    const QString typed = name.startsWith(QLatin1Char('~')) && !QFileInfo::exists(folder.filePath(name))
                              ? PlPath::expandTilde(name)
                              : name;
    return folder.absoluteFilePath(typed);
}

QString PanelDialog::resolved(const QString& name) const
{
    return QDir::cleanPath(typedPath(name));
}

bool PanelDialog::namesAFolderToGoTo(const QString& name) const
{
    QString path = name;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("~")) // the home folder, unless an item of that name is here
        return path != name || !QFileInfo::exists(directory().filePath(path));
    const QString last = path.section(QLatin1Char('/'), -1);
    return last == QLatin1String(".") || last == QLatin1String("..");
}

QStringList PanelDialog::selectedRows() const
{
    QStringList paths;
    const auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!list || !list->selectionModel())
        return paths;
    for (const QModelIndex& row : list->selectionModel()->selectedRows())
        paths.append(QDir::cleanPath(row.data(QFileSystemModel::FilePathRole).toString()));
    return paths;
}

bool PanelDialog::choosable(const QString& path) const
{
    return m_panel.isPackage(path) || (m_panel.canChooseDirectories() && QFileInfo(path).isDir());
}

PanelDialog::Decision PanelDialog::decide() const
{
    QStringList names = typedNames();
    // ".." goes up, as in Qt; any other name that ends in "." or "..", or "~" alone, is a way to a
    // folder: the panel goes there and chooses nothing, whatever it may choose.
    if (names == QStringList{QStringLiteral("..")})
        return {};
    for (const QString& name : names) {
        if (!namesAFolderToGoTo(name))
            continue;
        if (QFileInfo(typedPath(name)).isDir())
            return {Road::Enter, {resolved(name)}};
        return {Road::Missing, {name}};
    }
    if (fileMode() == QFileDialog::Directory)
        return {};
    const bool saving = acceptMode() == QFileDialog::AcceptSave;
    // A panel that chooses one item takes the first name typed, as a scripted answer does.
    if (fileMode() == QFileDialog::ExistingFile && names.size() > 1)
        names = names.mid(0, 1);
    // A name ending in "/" goes into its folder, as in Qt.
    if (saving && !names.isEmpty() && names.constFirst().endsWith(QLatin1Char('/')))
        return {};
    QStringList paths;
    for (const QString& name : names)
        paths.append(resolved(name));
    const QStringList rows = selectedRows();
    // A folder clicked in the list and not named in the field is for going into.
    for (const QString& row : rows) {
        if (QFileInfo(row).isDir() && !paths.contains(row) && (saving || !choosable(row)))
            return {};
    }
    if (paths.isEmpty()) {
        if (saving || rows.isEmpty())
            return {};
        paths = rows;
        names = rows;
    }
    if (saving) {
        const QString path = paths.constFirst();
        if (!QFileInfo(path).isDir())
            return {QFileInfo(path).exists() ? Road::Qt : Road::Choose, {path}};
        if (!m_panel.canChooseDirectories())
            return {Road::Qt, {path}};
        return {m_panel.asksToReplace() ? Road::Replace : Road::Choose, {path}};
    }
    QStringList missing;
    for (int i = 0; i < paths.size(); ++i) {
        const QFileInfo info(paths.at(i));
        if (!info.exists())
            missing.append(names.at(i));
        else if (info.isDir() && (!choosable(paths.at(i)) || names.at(i).endsWith(QLatin1Char('/'))))
            return {Road::Enter, {paths.at(i)}};
    }
    if (!missing.isEmpty())
        return {Road::Missing, missing};
    return {Road::Choose, paths};
}

void PanelDialog::accept()
{
    if (m_asking || !isVisible())
        return;
    const Decision decision = decide();
    switch (decision.road) {
    case Road::Qt:
        QFileDialog::accept();
        return;
    case Road::Enter:
        setDirectory(decision.paths.constFirst());
        if (QLineEdit* field = nameField())
            field->clear();
        return;
    case Road::Choose:
        finishWith(decision.paths);
        return;
    case Road::Missing:
        sayMissing(decision.paths);
        return;
    case Road::Replace: {
        // Cancel comes first, as in every question before a replacement: Return replaces nothing.
        const QFileInfo folder(decision.paths.constFirst());
        ask(PlAlert(
                QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(folder.fileName()),
                QStringLiteral("A folder with the same name already exists in \"%1\".")
                    .arg(folder.dir().dirName()),
                {QStringLiteral("Cancel"), QStringLiteral("Replace")}, PlAlert::Style::Warning),
            [paths = decision.paths](PanelDialog* dialog, int code) {
                if (code == PlAlert::SecondButtonReturn)
                    dialog->finishWith(paths);
            });
        return;
    }
    }
}

void PanelDialog::ask(PlAlert alert, const std::function<void(PanelDialog*, int)>& answered)
{
    m_asking = true;
    QPointer<PanelDialog> self(this);
    alert.beginSheetModalForWindow(this, [self, answered](int code) {
        if (!self)
            return;
        self->m_asking = false;
        if (answered)
            answered(self, code);
    });
}

void PanelDialog::finishWith(const QStringList& paths)
{
    m_chosen = paths;
    QDialog::accept();
}

void PanelDialog::sayMissing(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QStringLiteral("\"%1\"").arg(name));
    const bool one = names.size() == 1;
    PlAlert alert(
        one ? QStringLiteral("The file %1 cannot be found.").arg(quoted.constFirst())
            : QStringLiteral("These files cannot be found: %1.").arg(quoted.join(QStringLiteral(", "))),
        one ? QStringLiteral("Nothing has been chosen. Check the name, or choose the file in the list.")
            : QStringLiteral("Nothing has been chosen. Check the names, or choose the files in the list."),
        {QStringLiteral("OK")});
    ask(std::move(alert), {});
}

void PanelDialog::activate(const QModelIndex& index)
{
    const QString path = QDir::cleanPath(index.data(QFileSystemModel::FilePathRole).toString());
    if (path.isEmpty() || (QFileInfo(path).isDir() && !m_panel.isPackage(path))) {
        setDirectory(path);
        emit directoryEntered(path);
        if (QLineEdit* field = nameField();
            field && (fileMode() == QFileDialog::Directory || choosable(path)))
            field->clear();
        return;
    }
    // Ctrl-clicks that add to the selection do not open it where a single click activates.
    if (style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this) &&
        fileMode() == QFileDialog::ExistingFiles &&
        (QGuiApplication::keyboardModifiers() & Qt::ControlModifier))
        return;
    // What was opened is what the field names, whatever was typed there before.
    const QStringList rows = selectedRows();
    writeIntoField(rows.contains(path) ? rows : QStringList{path}, true);
    accept();
}

void PanelDialog::mirrorSelection()
{
    // Qt writes the names of the selected files into the field, but not of folders (and not while
    // the field has the keyboard): the packages and the folders the panel may choose are written
    // too, so that the field says what a press of the accept button chooses.
    if (m_typing || m_writing || acceptMode() == QFileDialog::AcceptSave ||
        fileMode() == QFileDialog::Directory)
        return;
    writeIntoField(selectedRows(), false);
}

void PanelDialog::writeIntoField(const QStringList& paths, bool files)
{
    QLineEdit* field = nameField();
    if (!field)
        return;
    QStringList names;
    bool folders = false;
    for (const QString& path : paths) {
        const bool folder = QFileInfo(path).isDir();
        if (folder && !choosable(path))
            continue;
        folders = folders || folder;
        names.append(QFileInfo(path).fileName());
    }
    if (names.isEmpty() || (!folders && !files))
        return;
    if (names.size() > 1) {
        for (QString& name : names)
            name = QStringLiteral("\"%1\"").arg(name);
    }
    // Qt selects the rows the new text names, which comes back here.
    const QScopedValueRollback<bool> writing(m_writing, true);
    field->setText(names.join(QLatin1Char(' ')));
}

void PanelDialog::showPrompt()
{
    // Qt reads "Open" on its button whenever a folder is named; a package or a folder that is
    // chosen keeps the panel's own prompt.
    QPushButton* button = acceptButton();
    if (!button || m_panel.prompt().isEmpty())
        return;
    const Decision decision = decide();
    if (decision.road != Road::Choose && decision.road != Road::Replace && decision.road != Road::Missing)
        return;
    button->setText(m_panel.prompt());
    // A press says which names are missing; a folder named in a save panel is chosen.
    if (decision.road != Road::Choose || acceptMode() == QFileDialog::AcceptOpen ||
        QFileInfo(decision.paths.constFirst()).isDir())
        button->setEnabled(true);
}
} // namespace

bool PlFilePanel::isPackage(const QString& path) const
{
    if (m_packageExtensions.isEmpty())
        return false;
    // The name first: the list asks for every row it draws, and only a package's name needs a look
    // on disk.
    const QString suffix = QFileInfo(path).suffix();
    return !suffix.isEmpty() && m_packageExtensions.contains(suffix, Qt::CaseInsensitive) &&
           QFileInfo(path).isDir();
}

QString PlFilePanel::pathWithNameRule(const QString& path) const
{
    if (!m_nameRule || m_kind != Kind::Save || path.isEmpty())
        return path;
    // A folder that is there was chosen by the name it has.
    if (m_canChooseDirectories && QFileInfo(path).isDir())
        return path;
    const QFileInfo info(path);
    // The rule's name takes the typed name's place in its folder only when it is a name: never a
    // way to another folder.
    const QString name = m_nameRule(info.fileName());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        return path;
    return QDir(info.path()).filePath(name);
}

void PlFilePanel::beginSheetModalForWindow(QWidget* window, Completion completion)
{
    beginSheetForPaths(window, [completion](int code, const QStringList& paths) {
        if (completion)
            completion(code, paths.value(0));
    });
}

void PlFilePanel::beginSheetForPaths(QWidget* window, PathsCompletion completion)
{
    PlModal::postGoingModal();
    if (PlFilePanelResponder* responder = PlFilePanelResponder::current()) {
        const PlFilePanelResponder::Answer answer = responder->answer(*this);
        if (answer.ok && answer.accessoryAction && m_accessoryView)
            answer.accessoryAction(m_accessoryView);
        const bool ok = answer.ok && !answer.paths.isEmpty();
        QStringList paths;
        for (const QString& path : ok ? answer.paths : QStringList())
            paths.append(pathWithNameRule(path));
        if (!m_allowsMultipleSelection && paths.size() > 1)
            paths = paths.mid(0, 1);
        completeLater(window, completion, ok ? OKButton : CancelButton, paths);
        return;
    }
    if (PlDefaultResponder::answersUnscripted(QStringLiteral("file panel \"%1\"").arg(m_title))) {
        completeLater(window, completion, CancelButton, {});
        return;
    }

    auto* dialog = new PanelDialog(window ? window->window() : nullptr, *this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true); // the filter needs Qt's own dialog
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Without a folder of its own the panel starts where the last one ended, never in the
    // program's working folder.
    const QString last = lastPanelFolder();
    dialog->setDirectory(!m_directory.isEmpty()    ? m_directory
                         : QFileInfo(last).isDir() ? last
                                                   : QDir::homePath());
    if (m_kind == Kind::Save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !m_asksToReplace);
        dialog->selectFile(m_proposedName);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(m_canChooseDirectories && !m_canChooseFiles ? QFileDialog::Directory
                            : m_allowsMultipleSelection                 ? QFileDialog::ExistingFiles
                                                                        : QFileDialog::ExistingFile);
    }
    dialog->setOption(QFileDialog::ReadOnly, !m_canCreateDirectories);
    if (!m_prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, m_prompt);
    if (m_filter || !m_packageExtensions.isEmpty())
        dialog->setProxyModel(new PanelProxy(*this, dialog));
    dialog->watch();
    // The accessory sits below the dialog's own controls and goes back to its owner at the end,
    // before the dialog deletes itself with its children.
    QPointer<QWidget> accessory = m_accessoryView;
    QPointer<QWidget> accessoryParent = accessory ? accessory->parentWidget() : nullptr;
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()); grid && accessory) {
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        accessory->show();
    }
    if (m_selectionObserver) {
        QObject::connect(dialog, &QFileDialog::currentChanged, dialog,
                         [observer = m_selectionObserver](const QString& path) {
                             if (!path.isEmpty())
                                 observer(QFileInfo(path).absoluteFilePath());
                         });
    }
    const PlFilePanel panel = *this;
    // The dialog is still at work when it says it has finished (QFileDialog::done, a completer's
    // key handling go on after the signal), and it deletes itself once closed. The completion
    // opens alerts, progress windows and nested loops, so it runs from the event loop afterwards,
    // with what the dialog answered taken now.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, window = QPointer<QWidget>(window), hadWindow = window != nullptr, completion,
                      accessory, accessoryParent, panel](int result) {
                         if (accessory) {
                             accessory->hide();
                             accessory->setParent(accessoryParent);
                         }
                         lastPanelFolder() = dialog->directory().absolutePath();
                         QStringList chosen;
                         if (result == QDialog::Accepted) {
                             for (const QString& path : dialog->chosen().value_or(dialog->selectedFiles()))
                                 chosen.append(panel.pathWithNameRule(QFileInfo(path).absoluteFilePath()));
                         }
                         if (hadWindow && !window)
                             return;
                         completeLater(window, completion, chosen.isEmpty() ? CancelButton : OKButton,
                                       chosen);
                     });
    dialog->open();
}

PlFilePanelResponder::PlFilePanelResponder() : m_previous(g_currentResponder)
{
    g_currentResponder = this;
}

PlFilePanelResponder::~PlFilePanelResponder()
{
    if (g_currentResponder == this)
        g_currentResponder = m_previous;
}

void PlFilePanelResponder::queuePath(const QString& path, AccessoryAction accessoryAction)
{
    m_queue.append(Answer{true, {path}, std::move(accessoryAction)});
}

void PlFilePanelResponder::queuePaths(const QStringList& paths)
{
    m_queue.append(Answer{true, paths, {}});
}

void PlFilePanelResponder::queueCancel()
{
    m_queue.append(Answer{false, {}, {}});
}

PlFilePanelResponder* PlFilePanelResponder::current()
{
    return g_currentResponder;
}

PlFilePanelResponder::Answer PlFilePanelResponder::answer(const PlFilePanel& panel)
{
    Record record{panel, m_queue.isEmpty()};
    m_panels.append(record);
    if (m_queue.isEmpty()) {
        qWarning("PlFilePanelResponder: no answer queued for the panel \"%s\"; cancelled",
                 qPrintable(panel.title()));
        return {};
    }
    return m_queue.takeFirst();
}
