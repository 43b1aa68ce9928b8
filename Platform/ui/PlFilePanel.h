#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QWidget;

// An open or save panel for choosing a file or folder, run as a sheet on a window with a
// completion. Model code builds a PlFilePanel, never a file dialog. While a PlFilePanelResponder
// exists, panels are answered by it instead of a person.
class PlFilePanel
{
public:
    enum class Kind
    {
        Open,
        Save
    };
    // Answers of a run: OK with the chosen path, or Cancel with an empty path.
    static constexpr int OKButton = 1;
    static constexpr int CancelButton = 0;

    using Completion = std::function<void(int returnCode, const QString& path)>;
    // For an open panel that allows several files: every chosen path, in the order chosen.
    using PathsCompletion = std::function<void(int returnCode, const QStringList& paths)>;
    // Whether an item is shown; called with the item's absolute path.
    using Filter = std::function<bool(const QString& path)>;
    // The name a save panel really uses for the name the user typed; an answer that is no name
    // (empty, ".", ".." or holding "/") is not used, and the typed name stands.
    using NameRule = std::function<QString(const QString& name)>;
    // Told the path of the item the user moves to while the panel runs.
    using SelectionObserver = std::function<void(const QString& path)>;

    explicit PlFilePanel(Kind kind = Kind::Open) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString& prompt) { m_prompt = prompt; }
    QString proposedName() const { return m_proposedName; }
    void setProposedName(const QString& name) { m_proposedName = name; }
    bool canChooseFiles() const { return m_canChooseFiles; }
    void setCanChooseFiles(bool can) { m_canChooseFiles = can; }
    // An open panel that may choose folders chooses a folder named in its name field (a double click
    // still enters it). A save panel that may choose folders answers the typed name of an existing
    // folder with that folder instead of entering it, asking first when it asks to replace.
    bool canChooseDirectories() const { return m_canChooseDirectories; }
    void setCanChooseDirectories(bool can) { m_canChooseDirectories = can; }
    // Extensions (without the dot, any case) of folders that are documents: an open panel shows,
    // chooses and answers such a folder as a file and never enters it.
    QStringList packageExtensions() const { return m_packageExtensions; }
    void setPackageExtensions(const QStringList& extensions) { m_packageExtensions = extensions; }
    bool isPackage(const QString& path) const;
    bool canCreateDirectories() const { return m_canCreateDirectories; }
    void setCanCreateDirectories(bool can) { m_canCreateDirectories = can; }
    // An open panel that chooses files may let several be chosen at once (beginSheetForPaths).
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    const Filter& filter() const { return m_filter; }
    void setFilter(Filter filter) { m_filter = std::move(filter); }
    // The folder the panel starts in; empty for the folder the last panel ended in, or the home
    // folder before any panel ran.
    QString directory() const { return m_directory; }
    void setDirectory(const QString& folder) { m_directory = folder; }
    // A view of the caller's shown below the panel's own controls while it runs; the caller keeps
    // it (it is handed back when the panel ends) and reads its controls in the completion.
    QWidget* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget* view) { m_accessoryView = view; }
    NameRule userEnteredFilename() const { return m_nameRule; }
    void setUserEnteredFilename(NameRule rule) { m_nameRule = std::move(rule); }
    // Called each time the user moves the panel's selection to another item, before the panel
    // ends (a scripted run moves through nothing).
    SelectionObserver selectionDidChange() const { return m_selectionObserver; }
    void setSelectionDidChange(SelectionObserver observer) { m_selectionObserver = std::move(observer); }
    // Whether a save panel asks before its choice replaces an existing file (it does by default);
    // off for callers that deal with what is there themselves.
    bool asksToReplace() const { return m_asksToReplace; }
    void setAsksToReplace(bool asks) { m_asksToReplace = asks; }
    // The chosen path with the name rule applied to its last component.
    QString pathWithNameRule(const QString& path) const;

    // Window-modal run; the completion is called later, from the event loop. Without a window
    // the panel runs application-modal, still without blocking the caller.
    void beginSheetModalForWindow(QWidget* window, Completion completion);
    // The same, answering every chosen path (one, unless the panel allows several).
    void beginSheetForPaths(QWidget* window, PathsCompletion completion);

private:
    Kind m_kind;
    QString m_title;
    QString m_prompt;
    QString m_proposedName;
    bool m_canChooseFiles = true;
    bool m_canChooseDirectories = false;
    bool m_canCreateDirectories = false;
    bool m_allowsMultipleSelection = false;
    bool m_asksToReplace = true;
    Filter m_filter;
    NameRule m_nameRule;
    SelectionObserver m_selectionObserver;
    QString m_directory;
    QStringList m_packageExtensions;
    QPointer<QWidget> m_accessoryView;
};

// Answers file panels in tests: every run is recorded (with the panel itself, so a test can ask
// its filter) and answered from the queue; an unanswered panel is cancelled and recorded as
// unexpected. Without a responder, a panel is shown to a person unless a PlDefaultResponder is
// installed (as in every test program): then it is cancelled without being shown.
class PlFilePanelResponder
{
public:
    struct Record
    {
        PlFilePanel panel;
        bool unexpected = false;
    };

    PlFilePanelResponder();
    ~PlFilePanelResponder();
    PlFilePanelResponder(const PlFilePanelResponder&) = delete;
    PlFilePanelResponder& operator=(const PlFilePanelResponder&) = delete;

    // Answers OK with the path, after `accessoryAction` has worked the panel's accessory view as
    // a person would (when the panel has one).
    using AccessoryAction = std::function<void(QWidget* accessory)>;
    void queuePath(const QString& path, AccessoryAction accessoryAction = {});
    // Several paths at once, for a panel that allows several (a single-path run gets the first).
    void queuePaths(const QStringList& paths);
    void queueCancel();

    QList<Record> panels() const { return m_panels; }
    int count() const { return int(m_panels.size()); }
    int pendingAnswers() const { return int(m_queue.size()); }

    static PlFilePanelResponder* current();

private:
    friend class PlFilePanel;
    struct Answer
    {
        bool ok = false;
        QStringList paths;
        AccessoryAction accessoryAction;
    };
    Answer answer(const PlFilePanel& panel);

    QList<Answer> m_queue;
    QList<Record> m_panels;
    PlFilePanelResponder* m_previous = nullptr;
};
