/*
 * Keeps a stack of responders, each with its own queue of answers and list of alert records.
 * PlAlert calls record() first; then either answer() takes one queue entry, checks it against the
 * alert and calls finish(), or PlAlert shows the dialog and calls finish() itself. The index from
 * record() ties these steps together.
 */
#include "PlAlertResponder.h"

#include <QtGlobal>

namespace {
PlAlertResponder* g_current = nullptr;
}

// The previous responder is saved before the body replaces it.
PlAlertResponder::PlAlertResponder(Mode mode) : m_mode(mode), m_previous(g_current)
{
    g_current = this;
}

PlAlertResponder::~PlAlertResponder()
{
    // Restores the one below, so nested responders must be destroyed in the reverse order of their
    // creation.
    g_current = m_previous;
    if (!m_queue.isEmpty())
        qWarning("PlAlertResponder: %d queued answer(s) were never used", int(m_queue.size()));
}

PlAlertResponder* PlAlertResponder::current()
{
    return g_current;
}

void PlAlertResponder::queueCode(int code, bool suppress)
{
    Queued queued;
    queued.kind = Kind::Code;
    queued.code = code;
    queued.suppress = suppress;
    m_queue.append(queued);
}

void PlAlertResponder::queueButton(const QString& title, bool suppress)
{
    Queued queued;
    queued.kind = Kind::Button;
    queued.button = title;
    queued.suppress = suppress;
    m_queue.append(queued);
}

// An empty callback is accepted and later answers code 0, which fits an alert only if one of its
// buttons has that code.
void PlAlertResponder::queueCallback(Callback callback)
{
    Queued queued;
    queued.kind = Kind::Callback;
    queued.callback = std::move(callback);
    m_queue.append(queued);
}

QList<PlAlertRecord> PlAlertResponder::unexpectedAlerts() const
{
    QList<PlAlertRecord> result;
    for (const PlAlertRecord& alert : m_alerts) {
        if (alert.unexpected)
            result.append(alert);
    }
    return result;
}

void PlAlertResponder::clear()
{
    m_queue.clear();
    m_alerts.clear();
}

int PlAlertResponder::record(const PlAlert& alert, bool sheet)
{
    PlAlertRecord record;
    record.title = alert.title();
    record.message = alert.message();
    record.buttons = alert.buttons();
    record.style = alert.style();
    record.helpAnchor = alert.helpAnchor();
    record.showsSuppressionButton = alert.showsSuppressionButton();
    record.usesPanelCodes = alert.usesPanelCodes();
    record.sheet = sheet;
    // The return code stays 0 and the other outcome flags false until the alert is answered.
    m_alerts.append(record);
    return int(m_alerts.size()) - 1;
}

PlAlertResponder::Answer PlAlertResponder::answer(int recordIndex, const PlAlert& alert)
{
    const PlAlertRecord record = m_alerts.at(recordIndex); // a callback may show further alerts
    QString problem;
    Answer answer;
    if (m_queue.isEmpty()) {
        problem = QStringLiteral("no answer was queued");
    } else {
        // Taken off before a callback runs, so an alert shown inside the callback uses the next
        // entry.
        const Queued queued = m_queue.takeFirst();
        switch (queued.kind) {
        case Kind::Code:
            answer = {queued.code, queued.suppress};
            break;
        case Kind::Button: {
            // Needs the exact title; if two buttons share it, the first one is pressed.
            const int index = int(record.buttons.indexOf(queued.button));
            if (index < 0)
                problem = QStringLiteral("it has no button \"%1\"").arg(queued.button);
            answer = {alert.codeForButton(index), queued.suppress};
            break;
        }
        case Kind::Callback:
            answer = queued.callback ? queued.callback(record) : Answer{};
            break;
        }
        // With two buttons coded 1000 and 1001, a queued 1002 finds no index, so the alert is
        // marked unexpected and answers 1000.
        if (problem.isEmpty() && alert.buttonIndexForCode(answer.code) < 0)
            problem = QStringLiteral("it has no button with the code %1").arg(answer.code);
        if (problem.isEmpty() && answer.suppress && !alert.showsSuppressionButton())
            problem = QStringLiteral("it has no suppression check box to tick");
    }
    if (!problem.isEmpty()) {
        qWarning("PlAlertResponder: unexpected alert \"%s\": %s; answered with its default button",
                 qPrintable(record.title), qPrintable(problem));
        m_alerts[recordIndex].unexpected = true;
        // Replaces the whole answer, so a queued tick is dropped along with a code that does not
        // fit.
        answer = {alert.defaultCode(), false};
    }
    finish(recordIndex, answer.code, answer.suppress);
    return answer;
}

void PlAlertResponder::finish(int recordIndex, int code, bool suppressed)
{
    // clear() may have emptied the list while a dialog was up, leaving the index past the end.
    if (recordIndex < 0 || recordIndex >= m_alerts.size())
        return;
    m_alerts[recordIndex].returnCode = code;
    m_alerts[recordIndex].suppressed = suppressed;
}
