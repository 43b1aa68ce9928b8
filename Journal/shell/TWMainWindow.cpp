#include "TWMainWindow.h"

#include "PlWindowFrame.h"
#include "PlWindowStyle.h"

#include <QCloseEvent>
#include <QEvent>

TWMainWindow::TWMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainJournalWindow"));
    // "[*]" is where the unsaved-changes mark shows (setWindowModified).
    setWindowTitle(QStringLiteral("Penloft[*]"));
    resize(960, 640);
    PlWindowStyle::setTexturedBackground(this, true);
}

bool TWMainWindow::setFrameAutosaveName(const QString& name)
{
    return PlWindowFrame::setFrameAutosaveName(this, name);
}

QString TWMainWindow::frameAutosaveName() const
{
    return PlWindowFrame::frameAutosaveName(this);
}

void TWMainWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
}

void TWMainWindow::closeEvent(QCloseEvent* event)
{
    if (m_delegate && !m_delegate->windowShouldClose(this)) {
        event->ignore();
        return;
    }
    if (m_delegate)
        m_delegate->windowWillClose(this);
    QMainWindow::closeEvent(event);
}

void TWMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_delegate)
        m_delegate->windowDidBecomeKey(this);
}
