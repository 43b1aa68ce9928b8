// The lock-out and the password window of the main controller.
#include "TWJournal.h"

#include "TWLaunchPasswordPrompt.h"
#include "TWLibraryManager.h"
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
    // Until the password window exists, the launch and the locked library items ask in a plain
    // prompt: the main password (leaving ends the application) or the locking password (a cancel
    // leaves the pending item in place).
    if (function == 0) {
        if (TWLaunchPasswordPrompt::run(m_mainJournalWindow) != TWLaunchPasswordPrompt::Accepted)
            terminate(0);
        return;
    }
    if (function != 1)
        return;
    if (TWLaunchPasswordPrompt::run(TWLaunchPasswordPrompt::Request::lockingPassword(),
                                    m_mainJournalWindow) == TWLaunchPasswordPrompt::Accepted &&
        m_libraryManager)
        m_libraryManager->unlockLibraryItem();
}
