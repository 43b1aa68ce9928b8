/*
 * Builds an alert as a plain value and runs it, either blocking in runModal() or as a sheet that
 * reports through a completion. Both runs decide in the same order: a scripted responder answers
 * from its queue; with no responder, a default responder may have the default button answered;
 * otherwise a PlAlertDialog is shown. A responder that is not scripted records the alert before
 * the dialog opens and gets the outcome afterwards. Titles and codes sit in two parallel lists,
 * which the dialog and the responder also use to turn a button into a code.
 */
#include "PlAlert.h"

#include "PlAlertDialog.h"
#include "PlAlertResponder.h"
#include "PlDefaultResponder.h"
#include "PlLog.h"
#include "PlModal.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Indexed by the position of the title in panel(): 0 gives 1, 1 gives 0 and 2 gives -1.
constexpr int panelCodes[PlAlert::MaximumButtons] = {PlAlert::DefaultReturn, PlAlert::AlternateReturn,
                                                     PlAlert::OtherReturn};

// With a default responder installed (in tests), an alert no PlAlertResponder answers is not
// shown: the default responder hears of it and the alert answers its default button.
bool answeredUnscripted(const PlAlert& alert)
{
    return PlDefaultResponder::answersUnscripted(QStringLiteral("alert \"%1\"").arg(alert.title()));
}

// Calls the completion from the event loop, as a sheet's end would, unless the window has gone.
void completeLater(QWidget* window, const PlAlert::Completion& completion, int code)
{
    // Calling an empty std::function would throw, so a caller without a completion stops here.
    if (!completion)
        return;
    // The timer drops the call if its context object dies first; without a window the application
    // object takes that role.
    QObject* context = window ? static_cast<QObject*>(window) : QCoreApplication::instance();
    // The completion is captured by copy because the caller's reference may be gone when the timer
    // fires.
    QTimer::singleShot(0, context, [completion, code] { completion(code); });
}

PlAlert runPanel(PlAlert::Style style, const QString& title, const QString& message,
                 const QString& defaultButton, const QString& alternateButton, const QString& otherButton)
{
    return PlAlert::panel(title, message, defaultButton, alternateButton, otherButton, style);
}

} // namespace

PlAlert::PlAlert(const QString& title, const QString& message, const QStringList& buttons, Style style,
                 const QString& helpAnchor)
    : m_title(title), m_message(message), m_style(style), m_helpAnchor(helpAnchor)
{
    // Going through addButton() applies its checks: five titles leave four buttons and a log line,
    // and an empty title takes no place.
    for (const QString& button : buttons)
        addButton(button);
}

PlAlert PlAlert::panel(const QString& title, const QString& message, const QString& defaultButton,
                       const QString& alternateButton, const QString& otherButton, Style style)
{
    PlAlert alert(title, message, {}, style);
    alert.m_panelCodes = true;
    const QString titles[MaximumButtons] = {defaultButton.isEmpty() ? QStringLiteral("OK") : defaultButton,
                                            alternateButton, otherButton};
    // A skipped title keeps its code unused, so codes follow the argument and not the final
    // position: "Save", "" and "Discard" give two buttons with the codes 1 and -1.
    for (int i = 0; i < MaximumButtons; ++i) {
        if (titles[i].isEmpty())
            continue;
        alert.m_buttons.append(titles[i]);
        alert.m_codes.append(panelCodes[i]);
    }
    return alert;
}

QStringList PlAlert::buttons() const
{
    // The implied "OK" is not stored, so a later addButton() call still makes the first real
    // button. codeForButton() has a matching case for it.
    return m_buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : m_buttons;
}

bool PlAlert::addButton(const QString& title)
{
    if (title.isEmpty())
        return false;
    const int maximum = m_panelCodes ? MaximumButtons : MaximumAlertButtons;
    if (m_buttons.size() >= maximum) {
        PlLog::log(QStringLiteral("PlAlert: alert \"%1\" has %2 buttons already; \"%3\" left out")
                       .arg(m_title)
                       .arg(maximum)
                       .arg(title));
        return false;
    }
    const int index = int(m_buttons.size());
    m_buttons.append(title);
    // Outside a panel the code is 1000 plus the position, so the third button gets 1002.
    m_codes.append(m_panelCodes ? panelCodes[index] : FirstButtonReturn + index);
    return true;
}

QString PlAlert::suppressionButtonTitle() const
{
    return m_suppressionTitle.isEmpty() ? QStringLiteral("Do not show this message again")
                                        : m_suppressionTitle;
}

int PlAlert::codeForButton(int index) const
{
    // No stored codes means the implied "OK" at index 0, which answers 1 for a panel and 1000
    // otherwise.
    if (m_codes.isEmpty())
        return index == 0 ? (m_panelCodes ? DefaultReturn : FirstButtonReturn) : 0;
    // The 0 for an index out of range is also AlternateReturn, so a caller that may hold a bad
    // index has to check the index itself.
    return index >= 0 && index < m_codes.size() ? m_codes.at(index) : 0;
}

int PlAlert::buttonIndexForCode(int code) const
{
    // Counting through buttons() includes the implied "OK", so 1000 finds index 0 in an alert that
    // was given no buttons.
    const int count = int(buttons().size());
    for (int i = 0; i < count; ++i) {
        if (codeForButton(i) == code)
            return i;
    }
    return -1;
}

int PlAlert::unansweredCode() const
{
    // The match is exact and case-sensitive. A panel with "Delete" and "Cancel" finds index 1 and
    // so answers 0; with no match the default button's code is used.
    const int cancel = int(buttons().indexOf(QStringLiteral("Cancel")));
    return codeForButton(cancel >= 0 ? cancel : 0);
}

int PlAlert::runModal()
{
    PlModal::postGoingModal();
    const PlModal::BlockingScope blocking;
    PlAlertResponder* responder = PlAlertResponder::current();
    int code = 0;
    // A tick set beforehand does not survive a run that shows no check box.
    m_suppressionChecked = m_suppressionChecked && m_showsSuppressionButton;
    if (responder && responder->mode() == PlAlertResponder::Mode::Scripted) {
        const PlAlertResponder::Answer answer = responder->answer(responder->record(*this, false), *this);
        code = answer.code;
        m_suppressionChecked = answer.suppress;
    } else if (!responder && answeredUnscripted(*this)) {
        code = defaultCode();
    } else {
        const int index = responder ? responder->record(*this, false) : -1;
        // Heap-made and guarded: the parent window may be destroyed while the alert runs.
        QPointer<PlAlertDialog> dialog = new PlAlertDialog(*this, QApplication::activeWindow());
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->exec();
        // The guarded pointer is null if the parent took the dialog along, and the optional is
        // empty if no button was pressed; both fall back to unansweredCode(). Testing the
        // optional, not its value, keeps a panel's 0 as a real answer.
        code = dialog && dialog->chosenCode() ? *dialog->chosenCode() : unansweredCode();
        m_suppressionChecked = dialog && dialog->suppressionChecked();
        delete dialog;
        // The responder may have been destroyed during the nested loop. Comparing the pointer with
        // current() comes before any use of it.
        if (responder && PlAlertResponder::current() == responder)
            responder->finish(index, code, m_suppressionChecked);
    }
    PlModal::postEndingModal();
    return code;
}

void PlAlert::beginSheetModalForWindow(QWidget* window, Completion completion)
{
    PlModal::postGoingModal();
    PlAlertResponder* responder = PlAlertResponder::current();
    if (responder && responder->mode() == PlAlertResponder::Mode::Scripted) {
        // The queue entry is consumed at once, so sheets take their answers in the order they are
        // begun; only the completion waits for the event loop.
        const PlAlertResponder::Answer answer = responder->answer(responder->record(*this, true), *this);
        completeLater(window, completion, answer.code);
        return;
    }
    if (!responder && answeredUnscripted(*this)) {
        completeLater(window, completion, defaultCode());
        return;
    }
    const int index = responder ? responder->record(*this, true) : -1;
    // The parent is the top-level window, even when the caller passes a widget inside it.
    auto* dialog = new PlAlertDialog(*this, window ? window->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Worked out now because this PlAlert may no longer exist when the sheet ends; the handler
    // captures the number and not the alert.
    const int fallback = unansweredCode();
    // The answer is taken as the dialog finishes; the completion, which may open alerts and nested
    // loops, runs from the event loop once the dialog is done with (it deletes itself on close).
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, window = QPointer<QWidget>(window), completion, responder, index, fallback] {
                         const int code = dialog->chosenCode().value_or(fallback);
                         if (responder && PlAlertResponder::current() == responder)
                             responder->finish(index, code, dialog->suppressionChecked());
                         completeLater(window, completion, code);
                     });
    dialog->open();
}

int PlAlert::runAlertPanel(const QString& title, const QString& message, const QString& defaultButton,
                           const QString& alternateButton, const QString& otherButton)
{
    // The alert is a temporary that lasts until the blocking run returns, so the code is all the
    // caller gets back.
    return runPanel(Style::Warning, title, message, defaultButton, alternateButton, otherButton).runModal();
}

int PlAlert::runCriticalAlertPanel(const QString& title, const QString& message, const QString& defaultButton,
                                   const QString& alternateButton, const QString& otherButton)
{
    return runPanel(Style::Critical, title, message, defaultButton, alternateButton, otherButton).runModal();
}

int PlAlert::runInformationalAlertPanel(const QString& title, const QString& message,
                                        const QString& defaultButton, const QString& alternateButton,
                                        const QString& otherButton)
{
    return runPanel(Style::Informational, title, message, defaultButton, alternateButton, otherButton)
        .runModal();
}
