/*
 * Carries out edit and window commands on whatever is active when the command runs. For each
 * command, install() gives PlCommands one function that acts and one that tells whether it can act
 * now. The edit functions look up the focused widget anew on every call and hold no widget between
 * calls. canEdit() and edit() recognise the same three widget families, so a new kind of widget
 * has to be added to both.
 */
#include "PlStandardCommands.h"

#include "PlCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

namespace {

// Gives null unless the focused widget belongs to the active window, so an edit never lands in a
// different window from the one the window commands act on.
QWidget* focusWidget()
{
    QWidget* window = QApplication::activeWindow();
    QWidget* focus = QApplication::focusWidget();
    return focus && window && focus->window() == window ? focus : nullptr;
}

// A new value needs a case in canEditText(), canEdit() and doEdit(), and a row in the table in
// install().
enum class Edit
{
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll
};

// Used for line edits, which take only text: a clipboard holding just an image disables Paste
// there, while text views decide through their own canPaste().
bool clipboardHasText()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// Whether the focused widget can do the edit now, and doing it.
template <class TextView> bool canEditText(TextView* view, Edit edit)
{
    // A read-only view still allows Copy and Select All; the edits that change its document are
    // refused, undo and redo included.
    const bool editable = !view->isReadOnly();
    const bool selection = view->textCursor().hasSelection();
    switch (edit) {
    case Edit::Undo:
        return editable && view->document()->isUndoAvailable();
    case Edit::Redo:
        return editable && view->document()->isRedoAvailable();
    case Edit::Cut:
        return editable && selection;
    case Edit::Copy:
        return selection;
    case Edit::Paste:
        return editable && view->canPaste();
    case Edit::SelectAll:
        return !view->document()->isEmpty();
    }
    return false;
}

// Subclasses match too, as the casts follow inheritance. A null widget fails every cast and ends
// at false, so callers may pass focusWidget() unchecked.
bool canEdit(QWidget* widget, Edit edit)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        const bool editable = !line->isReadOnly();
        switch (edit) {
        case Edit::Undo:
            return editable && line->isUndoAvailable();
        case Edit::Redo:
            return editable && line->isRedoAvailable();
        case Edit::Cut:
            // With any other echo mode, as in a password field, neither Cut nor Copy is offered,
            // even when text is selected.
            return editable && line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
        case Edit::Copy:
            return line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
        case Edit::Paste:
            return editable && clipboardHasText();
        case Edit::SelectAll:
            return !line->text().isEmpty();
        }
    }
    if (auto* text = qobject_cast<QTextEdit*>(widget))
        return canEditText(text, edit);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return canEditText(plain, edit);
    return false;
}

// The three widget classes share these method names but no base class that declares them, hence a
// template.
template <class View> void doEdit(View* view, Edit edit)
{
    switch (edit) {
    case Edit::Undo:
        view->undo();
        break;
    case Edit::Redo:
        view->redo();
        break;
    case Edit::Cut:
        view->cut();
        break;
    case Edit::Copy:
        view->copy();
        break;
    case Edit::Paste:
        view->paste();
        break;
    case Edit::SelectAll:
        view->selectAll();
        break;
    }
}

void edit(QWidget* widget, Edit edit)
{
    if (!widget)
        return;
    // Undo and redo go to a text view as its keys do, so a view that keeps its own undo road
    // (the entry views) is undone the same way from the menu and from the keyboard.
    if ((edit == Edit::Undo || edit == Edit::Redo) &&
        (qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget))) {
        // Takes the first key combination of the platform's standard shortcut; where Undo is
        // Ctrl+Z, that is the Z key with the Control modifier.
        const QKeyCombination keys =
            QKeySequence(edit == Edit::Undo ? QKeySequence::Undo : QKeySequence::Redo)[0];
        // sendEvent() delivers before it returns, so the events can live on the stack; a posted
        // event would have to be on the heap.
        QKeyEvent press(QEvent::KeyPress, keys.key(), keys.keyboardModifiers());
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, keys.key(), keys.keyboardModifiers());
        QApplication::sendEvent(widget, &release);
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        doEdit(line, edit);
    else if (auto* text = qobject_cast<QTextEdit*>(widget))
        doEdit(text, edit);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        doEdit(plain, edit);
}

} // namespace

namespace PlStandardCommands {

void install()
{
    // Becomes null when the application object deletes the receiver, so repeated calls do nothing
    // while it lives, and a later application object gets its commands registered again.
    static QPointer<QObject> receiver;
    if (receiver || !qApp)
        return;
    receiver = new QObject(qApp);
    receiver->setObjectName(QStringLiteral("plStandardCommands"));

    const std::pair<const char*, Edit> edits[] = {{"undo:", Edit::Undo},   {"redo:", Edit::Redo},
                                                  {"cut:", Edit::Cut},     {"copy:", Edit::Copy},
                                                  {"paste:", Edit::Paste}, {"selectAll:", Edit::SelectAll}};
    for (const auto& [action, kind] : edits) {
        // A plain copy, because lambdas could not capture a structured binding before C++20. It is
        // captured by value as the lambdas outlive the loop.
        const Edit chosen = kind;
        PlCommands::setReceiver(
            QLatin1String(action), receiver, [chosen](QObject*) { edit(focusWidget(), chosen); },
            [chosen](QAction*) { return canEdit(focusWidget(), chosen); });
    }
    PlCommands::setReceiver(
        QStringLiteral("performMiniaturize:"), receiver,
        [](QObject*) {
            // Checked again here, as the active window may have gone since the command was last
            // found enabled.
            if (QWidget* window = QApplication::activeWindow())
                window->showMinimized();
        },
        [](QAction*) { return QApplication::activeWindow() != nullptr; });
    PlCommands::setReceiver(
        QStringLiteral("performZoom:"), receiver,
        [](QObject*) {
            QWidget* window = QApplication::activeWindow();
            if (!window)
                return;
            // Only a maximised window is restored; one in any other state is maximised.
            if (window->isMaximized())
                window->showNormal();
            else
                window->showMaximized();
        },
        [](QAction*) { return QApplication::activeWindow() != nullptr; });
}

} // namespace PlStandardCommands
