#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// An alert: a title, a message, up to four buttons (three for a panel), a style, an optional help anchor
// (shown as a help button that opens the help viewer there) and an optional suppression check box. It runs
// application-modal and returns the code of the pressed button, or as a sheet on a window with a
// completion that receives the code. Model code never builds an alert widget itself; it builds a
// PlAlert. While a PlAlertResponder exists, alerts are answered by it instead of a person.
//
// Button codes: an alert answers 1000, 1001, 1002 (and 1003) for its first, second, third (and
// fourth) button. An alert panel (made with panel()) names its buttons default, alternate and
// other and answers 1, 0 and -1 for them. The first button is the default one (Return presses it); Escape
// presses a button titled "Cancel" when there is one and does nothing otherwise.
class PlAlert
{
public:
    enum class Style
    {
        Warning,
        Informational,
        Critical
    };

    static constexpr int FirstButtonReturn = 1000;
    static constexpr int SecondButtonReturn = 1001;
    static constexpr int ThirdButtonReturn = 1002;
    static constexpr int FourthButtonReturn = 1003;
    static constexpr int DefaultReturn = 1;
    static constexpr int AlternateReturn = 0;
    static constexpr int OtherReturn = -1;
    static constexpr int MaximumButtons = 3;
    // An alert that is not a panel may have one more (a question with three answers and Cancel).
    static constexpr int MaximumAlertButtons = 4;

    using Completion = std::function<void(int returnCode)>;

    PlAlert() = default;
    PlAlert(const QString& title, const QString& message, const QStringList& buttons = {},
            Style style = Style::Warning, const QString& helpAnchor = {});

    // An alert panel: buttons default, alternate, other (empty ones are left out; an empty default
    // becomes "OK"), answering DefaultReturn, AlternateReturn and OtherReturn.
    static PlAlert panel(const QString& title, const QString& message, const QString& defaultButton,
                         const QString& alternateButton = {}, const QString& otherButton = {},
                         Style style = Style::Warning);

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString message() const { return m_message; }
    void setMessage(const QString& message) { m_message = message; }
    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    QString helpAnchor() const { return m_helpAnchor; }
    void setHelpAnchor(const QString& anchor) { m_helpAnchor = anchor; }

    // The buttons in order, first (default) button first. An alert without buttons shows "OK".
    QStringList buttons() const;
    // Adds a button; one past the maximum (four for an alert, three for a panel) is refused with a
    // log line. Empty titles are ignored.
    bool addButton(const QString& title);

    bool showsSuppressionButton() const { return m_showsSuppressionButton; }
    void setShowsSuppressionButton(bool shows) { m_showsSuppressionButton = shows; }
    QString suppressionButtonTitle() const;
    void setSuppressionButtonTitle(const QString& title) { m_suppressionTitle = title; }
    // The check box's state after a run (false when it was not shown).
    bool suppressionButtonChecked() const { return m_suppressionChecked; }
    void setSuppressionButtonChecked(bool checked) { m_suppressionChecked = checked; }

    bool usesPanelCodes() const { return m_panelCodes; }
    // The code of the button at index (0 = first); the index of a code, or -1 for no such button.
    int codeForButton(int index) const;
    int buttonIndexForCode(int code) const;
    int defaultCode() const { return codeForButton(0); }
    // What a run answers when it ends without a button press (the application quitting): the
    // "Cancel" button's code when there is one, else the default button's.
    int unansweredCode() const;

    // Application-modal run; returns the code of the pressed button.
    int runModal();
    // Window-modal run; the completion is called (later, from the event loop) with the code.
    // Without a window the alert runs application-modal, still without blocking the caller.
    void beginSheetModalForWindow(QWidget* window, Completion completion);

    // The classic panels, application-modal, answering 1, 0 or -1.
    static int runAlertPanel(const QString& title, const QString& message, const QString& defaultButton,
                             const QString& alternateButton = {}, const QString& otherButton = {});
    static int runCriticalAlertPanel(const QString& title, const QString& message,
                                     const QString& defaultButton, const QString& alternateButton = {},
                                     const QString& otherButton = {});
    static int runInformationalAlertPanel(const QString& title, const QString& message,
                                          const QString& defaultButton, const QString& alternateButton = {},
                                          const QString& otherButton = {});

private:
    QString m_title;
    QString m_message;
    QStringList m_buttons;
    QList<int> m_codes; // the code of each button, in the same order
    Style m_style = Style::Warning;
    QString m_helpAnchor;
    bool m_showsSuppressionButton = false;
    QString m_suppressionTitle;
    bool m_suppressionChecked = false;
    bool m_panelCodes = false;
};
