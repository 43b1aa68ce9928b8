// Small windows that the main controller opens: tips, the update check, the preferences.
#include "TWJournal.h"

#include "TWJournalPrefs.h"
#include "TWUpdateControl.h"

#include <QScreen>
#include <QWidget>

void TWJournal::showTips(QObject* sender)
{
    Q_UNUSED(sender);
}

void TWJournal::updateCheck(QObject* sender)
{
    if (sender == this) {
        // The silent check at launch: never a second updater.
        if (m_updater)
            return;
        auto* updater = new TWUpdateControl(this);
        updater->setTWJournal(this);
        updater->setCheckType(0);
        m_updater = updater;
        updater->checkForUpdates(nullptr);
        return;
    }
    if (!m_updater) {
        auto* updater = new TWUpdateControl(this);
        updater->setTWJournal(this);
        if (!updater->loadDescription()) {
            delete updater;
            return;
        }
        m_updater = updater;
    } else if (!m_updater->window() && !m_updater->loadDescription()) {
        // The silent check of the launch is still running: its answer goes to the window.
        return;
    }
    m_updater->setCheckType(1);
    QWidget* window = m_updater->window();
    if (!window)
        return;
    if (QScreen* screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
}

void TWJournal::openPreferences(QObject* sender)
{
    Q_UNUSED(sender);
    if (!m_preferencesObject)
        m_preferencesObject = new TWJournalPrefs(this);
    m_preferencesObject->setTWJournal(this);
    m_preferencesObject->showWindow();
}
