// The lock-out and the password window of the main controller.
#include "TWJournal.h"

#include "TWLaunchPasswordPrompt.h"
#include "TWMainWindow.h"

bool TWJournal::updateApplicationBadge()
{
    // The lock badge on the window icon comes with the lock-out.
    return true;
}

void TWJournal::startLockoutTimer()
{
    // The inactivity lock-out comes with the password window.
}

void TWJournal::runPasswordWindowForFunction(int function)
{
    // Until the password window exists, only the launch asks, in a plain prompt.
    if (function != 0)
        return;
    if (TWLaunchPasswordPrompt::run(m_mainJournalWindow) != TWLaunchPasswordPrompt::Accepted)
        terminate(0);
}
