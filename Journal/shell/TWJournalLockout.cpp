// The idle lock-out, the application's badge and the password window of the main controller.
#include "TWJournal.h"

#include "PlApplicationLifecycle.h"
#include "PlDefaultModeTimer.h"
#include "PlLog.h"
#include "PlModal.h"
#include "PlUserDefaults.h"
#include "TWAppDefaultsKeys.h"
#include "TWDefaultsKeys.h"
#include "TWJournalApplication.h"
#include "TWKImageExtensions.h"
#include "TWMainWindow.h"
#include "TWPassProtection.h"

#include <QApplication>
#include <QPainter>

#include <cmath>

namespace {

PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

} // namespace

void TWJournal::startLockoutTimer()
{
    if (!defaults().boolForKey(TWDefaultsKeys::lockoutActive))
        return;
    const double minutes = defaults().doubleForKey(TWDefaultsKeys::lockoutInterval);
    if (!std::isfinite(minutes) || minutes <= 0) {
        // A date that is always due would lock the application again after every unlock. Every
        // key press comes here: each value is reported once.
        static QString lastReported;
        const QString line =
            QStringLiteral("Lockout Interval %1 is not a number of minutes; no lock-out is armed")
                .arg(minutes);
        if (line != lastReported) {
            PlLog::log(line);
            lastReported = line;
        }
        return;
    }
    // Up to a year ahead: anything longer never comes in practice, and keeps the date valid.
    const qint64 milliseconds = std::llround(std::min(minutes, 525600.0) * 60.0 * 1000.0);
    const QDateTime fireDate = QDateTime::currentDateTimeUtc().addMSecs(milliseconds);
    if (!m_lockoutTimer)
        m_lockoutTimer = new PlDefaultModeTimer([this] { lockoutFire(); }, this);
    m_lockoutTimer->setFireDate(fireDate);
}

void TWJournal::cancelLockout()
{
    delete m_lockoutTimer;
    m_lockoutTimer = nullptr;
}

QDateTime TWJournal::lockoutFireDate() const
{
    return m_lockoutTimer ? m_lockoutTimer->fireDate() : QDateTime();
}

void TWJournal::lockoutManual()
{
    if (m_lockoutTimer)
        m_lockoutTimer->fire(); // runs lockoutFire()
    else
        lockoutFire();
}

void TWJournal::lockoutFire()
{
    // A save that fails is reported by the editor; the lock-out still locks, and the text and its
    // edited mark stay for after the unlock.
    if ((defaults().boolForKey(TWDefaultsKeys::lockoutAutosave) ||
         defaults().boolForKey(TWDefaultsKeys::autosaveEntries)) &&
        isDocumentEdited()) {
        const bool synchronize = defaults().boolForKey(TWAppDefaultsKeys::syncWhenSaving);
        if (m_saveForTesting)
            m_saveForTesting(false, synchronize);
        else
            saveEntryPrompted(false, synchronize);
    }
    const bool alreadyLocked = m_lockedOut;
    setLockedOut(true);

    // The windows visible now, by object: a hidden window that shares a title with one of them
    // must stay hidden. The window with the focus comes last, so it gets the focus back. A firing
    // while already locked adds to the list: the windows the first one hid must come back too.
    if (!alreadyLocked)
        m_archivedWindows.clear();
    PlApplicationLifecycle& lifecycle = PlApplicationLifecycle::shared();
    QList<QWidget*> visible = lifecycle.visibleWindows();
    if (QWidget* active = QApplication::activeWindow(); visible.removeOne(active))
        visible.append(active);
    for (QWidget* window : visible) {
        m_archivedWindows.removeAll(window);
        m_archivedWindows.append(window);
        window->hide();
    }
    updateApplicationBadge();
    // The timer has fired (this may run inside its own action): the next event arms a new one.
    if (m_lockoutTimer) {
        m_lockoutTimer->invalidate();
        m_lockoutTimer->deleteLater();
        m_lockoutTimer = nullptr;
    }
    lifecycle.hide();
}

QList<QWidget*> TWJournal::archivedWindows() const
{
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : m_archivedWindows) {
        if (window)
            windows.append(window);
    }
    return windows;
}

QRect TWJournal::lockBadgeRect(const QSize& iconSize)
{
    // 64 x 64 at (4, 4) from the icon's bottom left corner; Qt counts from the top left.
    constexpr int side = 64;
    constexpr int inset = 4;
    return QRect(inset, iconSize.height() - inset - side, side, side);
}

bool TWJournal::updateApplicationBadge()
{
    // Both pictures are drawn once for the run: the main window asks at each activation.
    static const QImage plain = TWKImageExtensions::imageNamed(QStringLiteral("Penloft"))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    static const QImage badged = [] {
        QImage icon = plain;
        const QImage badge = TWKImageExtensions::imageNamed(QStringLiteral("Lock_Locked State"));
        if (!icon.isNull() && !badge.isNull()) {
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(lockBadgeRect(icon.size()), badge);
        }
        return icon;
    }();
    if (plain.isNull()) {
        PlLog::log(QStringLiteral("The application image \"Penloft\" is missing"));
        return true;
    }
    // Setting the icon renews it on every window: only a change is passed on.
    PlApplicationLifecycle& lifecycle = PlApplicationLifecycle::shared();
    const QImage& icon = m_lockedOut ? badged : plain;
    if (lifecycle.applicationIconImage() != icon)
        lifecycle.setApplicationIconImage(icon);
    return true;
}

void TWJournal::runPasswordWindowForFunction(int function)
{
    if (!m_passProtection) {
        m_passProtection = new TWPassProtection;
        m_passProtection->setTWJournal(this);
    }
    TWPassProtection* protection = m_passProtection;
    protection->setFunction(function);
    if (protection->window()) {
        protection->runModal();
        return;
    }
    // No window to ask with ("Failed to load JournalPassProtect.nib" is logged): nothing is
    // unlocked. At launch the journals folder is not opened without its password.
    m_passProtection = nullptr;
    protection->deleteLater();
    if (function == 0 || function < -1)
        terminate(1);
    else if (function == -1)
        PlApplicationLifecycle::shared().hide();
}
