#include "PlFilePanel.h"

#include "PlDefaultResponder.h"
#include "PlModal.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTimer>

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

// Hides the items that the panel's filter refuses.
class FilterProxy : public QSortFilterProxyModel
{
public:
    explicit FilterProxy(PlFilePanel::Filter filter, QObject* parent)
        : QSortFilterProxyModel(parent), m_filter(std::move(filter))
    {
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!model || !m_filter)
            return true;
        return m_filter(model->filePath(model->index(row, 0, parent)));
    }

private:
    PlFilePanel::Filter m_filter;
};

} // namespace

QString PlFilePanel::pathWithNameRule(const QString& path) const
{
    if (!m_nameRule || m_kind != Kind::Save || path.isEmpty())
        return path;
    const QFileInfo info(path);
    return QDir(info.path()).filePath(m_nameRule(info.fileName()));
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

    auto* dialog = new QFileDialog(window ? window->window() : nullptr, m_title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true); // the filter needs Qt's own dialog
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    if (!m_directory.isEmpty())
        dialog->setDirectory(m_directory);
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
    if (m_filter)
        dialog->setProxyModel(new FilterProxy(m_filter, dialog));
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
                         QStringList chosen;
                         if (result == QDialog::Accepted) {
                             for (const QString& path : dialog->selectedFiles())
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
