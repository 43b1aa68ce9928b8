// Small windows that the main controller opens: tips, what's new, the information texts, the
// update check, the preferences.
#include "TWJournal.h"

#include "PlInfoWindow.h"
#include "PlLog.h"
#include "PlRtfReader.h"
#include "TWJournalPrefs.h"
#include "TWTipsControl.h"
#include "TWUpdateControl.h"
#include "TWWhatsNew.h"

#include <QFile>
#include <QScreen>
#include <QWidget>

namespace {

// move() sets the top-left corner, so half the window's size is taken off the centre of the
// screen's available area. On a 1920x1080 area at (0,0) the centre is (959,539); a 400x300 window
// has its own at (199,149) and so moves to (760,390). Without a screen the window stays where it
// is.
void centreOnScreen(QWidget* window)
{
    if (QScreen* screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

// show() alone does nothing visible for a window that is already open behind others; raising and
// activating it lets a repeated command bring it back to the user.
void showInFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void TWJournal::showTips(QObject* /*sender*/)
{
    // m_tips is set only after loadDescription() has succeeded, so a failed load leaves it null
    // and the next call starts again with a new control. After a success the same control is
    // reused.
    if (!m_tips) {
        auto* tips = new TWTipsControl(this);
        if (!tips->loadDescription()) {
            delete tips;
            return;
        }
        m_tips = tips;
    }
    m_tips->setTWJournal(this);
    centreOnScreen(m_tips->window());
    showInFront(m_tips->window());
}

QWidget* TWJournal::showInfoWithTitle(const QString& title, const QString& file, const QString& type)
{
    const QString path = QStringLiteral(":/penloft/%1.%2").arg(file, type);
    QFile resource(path);
    QString error;
    std::optional<PlAttributedString> text;
    if (resource.open(QIODevice::ReadOnly))
        text = PlRtfReader::read(resource.readAll(), &error);
    if (!text) {
        // If the resource did not open, the reader never ran and `error` is empty, so the file's
        // own error text is logged instead. The caller gets null and no window appears.
        PlLog::log(QStringLiteral("Could not read %1: %2")
                       .arg(path, error.isEmpty() ? resource.errorString() : error));
        return nullptr;
    }
    auto* window = new PlInfoWindow(title, *text);
    centreOnScreen(window);
    showInFront(window);
    return window;
}

void TWJournal::showAcknowledgements(QObject* /*sender*/)
{
    showInfoWithTitle(QStringLiteral("Penloft Acknowledgements"), QStringLiteral("acks"),
                      QStringLiteral("rtf"));
}

void TWJournal::showWhatsNew(QObject* /*sender*/)
{
    (new TWWhatsNew(this))->requestRunWhatsNewInfo();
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
    // A request from the user needs a window. A new updater that cannot load one is deleted before
    // m_updater is set, so the next request can try again; an updater left by the launch check is
    // kept even when its load fails.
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
