// The main window's toolbar.
#include "TWJournal.h"

void TWJournal::setupToolbar() {}
