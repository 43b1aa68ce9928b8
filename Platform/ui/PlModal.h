#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// Announces modal runs to the rest of the application and runs windows application-modal.
//
// Every modal run and every sheet posts the going-modal notification before it begins; an
// application-modal run posts the ending-modal notification when it is stopped (or ends by
// itself). The end of a sheet posts nothing. Observers (the gallery's floating viewers, for one)
// lower and raise themselves on these.
//
// While an application-modal run is in progress, or a stretch of work lets only the window
// system's events through (BlockingScope), the application is blocked: timers that belong to
// the ordinary event loop (PlDefaultModeTimer) hold their firing, and requests from outside wait,
// until the last such scope has ended. Qt's own timers would fire inside the nested loop.
namespace PlModal {

QString goingModalNotification();  // "TW Penloft Application Going Modal Notification"
QString endingModalNotification(); // "TW Penloft Application Ending Modal Notification"

// Post on the default centre with the application as sender and no user info.
void postGoingModal();
void postEndingModal();

// Counts as an application-modal run for as long as it lives (main thread).
class BlockingScope
{
public:
    BlockingScope();
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;
};

bool isBlocking();
// Calls `action` once, from the event loop, after the last blocking scope has ended (at once,
// from the event loop, when none is active). Nothing is called once `context` is destroyed.
void whenNotBlocking(QObject* context, std::function<void()> action);

// The sheets and modal windows up on `window`: its visible child windows, at any depth, whose
// modality is not NonModal (a sheet opened with QDialog::open, an alert begun as a sheet on it or
// on one of its sheets). A window of its own that is not modal does not count.
QList<QWidget*> sheetsOf(const QWidget* window);
// Calls `action` once, from the event loop, once nothing blocks the application (as
// whenNotBlocking) and `window` shows no sheet (sheetsOf). Sheets post nothing when they end:
// their hiding is watched. Nothing is called once `context` is destroyed; without a window only
// blocking scopes are waited for.
void whenNoSheet(QWidget* window, QObject* context, std::function<void()> action);

// The codes a run answers when it is stopped without a code of its own, or ends because its
// window went away without a stop.
constexpr int StopResponse = -1000;
constexpr int AbortResponse = -1001;

// Runs `window` application-modal: posts the going-modal notification, shows the window in front
// and waits until stopModalWithCode() ends the run (the code is returned). A window that is
// closed, hidden or destroyed without a stop ends the run with AbortResponse, so the application
// never waits on a run without a window. With `instead`, nothing waits: the window is shown,
// `instead` is called once in place of the event loop (tests drive the window from it), and a run
// that it did not stop ends with AbortResponse. Runs nest; a stop ends the innermost one.
int runModalForWindow(QWidget* window, const std::function<void()>& instead = {});
// Posts the ending-modal notification, then ends the innermost run with `code`. Without a run,
// nothing happens.
void stopModalWithCode(int code);
void stopModal(); // stopModalWithCode(StopResponse)
// The window of the innermost run, or nullptr.
QWidget* modalWindow();

} // namespace PlModal
