#pragma once

// The real file dialog and alert widgets, worked as a person works them: the path typed into the
// dialog's name field and Return pressed where the keyboard is, or the accept button clicked; an
// alert answered by pressing one of its buttons. What the completion of a panel does afterwards
// (alerts, progress windows, nested loops) runs as in the program.

#include "PlAlertDialog.h"
#include "PlDefaultResponder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace RealPanel {

// While it lives, panels and alerts are shown as widgets: the test program's default responder,
// which would answer them unseen, is put aside.
class Shown
{
public:
    Shown() : m_previous(PlDefaultResponder::installed()) { PlDefaultResponder::install(nullptr); }
    ~Shown() { PlDefaultResponder::install(m_previous); }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

private:
    PlDefaultResponder* m_previous;
};

// Every file dialog alive now, shown or not.
inline QList<QFileDialog*> fileDialogs()
{
    QList<QFileDialog*> dialogs;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget))
            dialogs.append(dialog);
    }
    return dialogs;
}

inline QFileDialog* shownFileDialog()
{
    for (QFileDialog* dialog : fileDialogs()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Waits for a file dialog to show and returns it; null, with the failure noted, if none shows.
inline QFileDialog* waitForShownFileDialog()
{
    QFileDialog* dialog = nullptr;
    [&dialog] { QTRY_VERIFY((dialog = shownFileDialog())); }();
    return dialog;
}

// Watches the windows that show while it lives: presses a button of each alert as it shows (from
// the event loop of its run), counts the progress windows, and notes how many file dialogs were
// still alive when each of these windows showed. `choice` picks the title to press from an
// alert's buttons; none, or a title it does not have, presses its first (default) button.
class Watcher : public QObject
{
public:
    using Choice = std::function<QString(const PlAlert& alert)>;

    explicit Watcher(Choice choice = {}) : m_choice(std::move(choice)) { qApp->installEventFilter(this); }
    ~Watcher() override { qApp->removeEventFilter(this); }

    QStringList titles;           // of the alerts pressed, in order
    int progressWindows = 0;      // progress windows shown
    int fileDialogsAtWindows = 0; // file dialogs alive when an alert or progress window showed

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType() ||
            !static_cast<QWidget*>(watched)->isWindow())
            return false;
        if (watched->objectName() == QLatin1String("ProgressWindow")) {
            ++progressWindows;
            fileDialogsAtWindows += int(fileDialogs().size());
        }
        auto* dialog = qobject_cast<PlAlertDialog*>(watched);
        if (!dialog || m_pressing.contains(dialog))
            return false;
        m_pressing.append(dialog);
        fileDialogsAtWindows += int(fileDialogs().size());
        QTimer::singleShot(0, dialog, [this, dialog] {
            const QString wanted = m_choice ? m_choice(dialog->alert()) : QString();
            const int index = int(dialog->alert().buttons().indexOf(wanted));
            titles.append(dialog->alert().title());
            if (QPushButton* button = dialog->button(qMax(0, index)))
                button->click();
        });
        return false;
    }

private:
    Choice m_choice;
    QList<QPointer<PlAlertDialog>> m_pressing;
};

// Types `text` into the dialog's name field in place of what it holds.
inline void typeName(QFileDialog* dialog, const QString& text)
{
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(field);
    // The dialog is the active window and the field has the keyboard, as for a person typing: a
    // field without the focus is rewritten by the dialog as its list selection follows the text.
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Presses Return where the keyboard is: the completion list when it is open over the name field,
// else the focused widget.
inline void pressReturn(QFileDialog* dialog)
{
    QWidget* keyboard = QApplication::activePopupWidget();
    if (!keyboard)
        keyboard = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    QTest::keyClick(keyboard, Qt::Key_Return);
}

// Types `path` into the dialog's name field and presses Return on what has the keyboard then. For
// a path that is there, that is the completion list, which opens over the field once the dialog has
// read the folder: Return is pressed with the list open, as a person does who types a whole path.
inline void typePathAndReturn(QFileDialog* dialog, const QString& path)
{
    typeName(dialog, path);
    if (QFileInfo::exists(path))
        QTRY_VERIFY(QApplication::activePopupWidget());
    pressReturn(dialog);
    QTRY_VERIFY(!dialog->isVisible());
}

// The dialog's list, and the row of the item called `name` in the folder it shows (invalid until
// the folder has been read).
inline QAbstractItemView* listView(QFileDialog* dialog)
{
    return dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
}

inline QModelIndex rowNamed(QFileDialog* dialog, const QString& name)
{
    QAbstractItemView* view = listView(dialog);
    if (!view)
        return {};
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

// Clicks the item called `name` in the dialog's list, once or twice, as the mouse does.
inline void clickRow(QFileDialog* dialog, const QString& name, bool twice = false)
{
    QTRY_VERIFY(rowNamed(dialog, name).isValid());
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QAbstractItemView* view = listView(dialog);
    const QModelIndex index = rowNamed(dialog, name);
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    if (twice) // the second press of a double click, which the view takes for one
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
}

// Clicks the dialog's accept button ("Choose", "Import", "Save" ...).
inline void clickAccept(QFileDialog* dialog)
{
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QPushButton* accept = nullptr;
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            accept = qobject_cast<QPushButton*>(button);
    }
    QVERIFY(accept);
    QTRY_VERIFY(accept->isEnabled());
    QTest::mouseClick(accept, Qt::LeftButton);
}

} // namespace RealPanel
