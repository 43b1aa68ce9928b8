// The side panes of the main window: library, gallery, drop box and notes drawer.
#include "TWJournal.h"

void TWJournal::collapseLibraryAndResize(bool resize)
{
    Q_UNUSED(resize);
}

void TWJournal::showGallery() {}

void TWJournal::openDropBox() {}

void TWJournal::openNotesDrawer() {}
