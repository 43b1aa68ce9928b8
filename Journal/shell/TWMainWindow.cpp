#include "TWMainWindow.h"

#include "PlWindowFrame.h"
#include "PlWindowStyle.h"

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
