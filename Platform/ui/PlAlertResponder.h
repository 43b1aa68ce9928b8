#pragma once

#include "PlAlert.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What one shown alert looked like and how it was answered.
struct PlAlertRecord
{
    QString title;
    QString message;
    QStringList buttons;
    PlAlert::Style style = PlAlert::Style::Warning;
    QString helpAnchor;
    bool showsSuppressionButton = false;
    bool usesPanelCodes = false;
    bool sheet = false;      // window-modal rather than application-modal
    int returnCode = 0;      // the code the caller received
    bool suppressed = false; // the suppression check box was ticked
    bool unexpected = false; // no usable answer was queued: answered with the default button
};

// Answers alerts in tests. While a responder exists (main thread; the newest one wins), every
// PlAlert run is recorded and answered from the queue, in order, without a widget being shown.
// An alert with no queued answer, or whose queued answer does not fit it (a code or a button
// title it does not have), is answered with its default button, recorded as unexpected and
// reported with a warning; tests check unexpectedAlerts().
//
// In ShowWidgets mode the responder only records, and the real alert widget is shown; widget
// tests use this to press the buttons themselves.
//
// Without any responder, an alert is shown to a person unless a PlDefaultResponder is installed,
// as every test program does: then it is answered with its default button without being shown,
// and the default responder fails the test that forgot its responder.
class PlAlertResponder
{
public:
    enum class Mode
    {
        Scripted,
        ShowWidgets
    };
    struct Answer
    {
        int code = 0;
        bool suppress = false;
    };
    using Callback = std::function<Answer(const PlAlertRecord&)>;

    explicit PlAlertResponder(Mode mode = Mode::Scripted);
    ~PlAlertResponder();
    PlAlertResponder(const PlAlertResponder&) = delete;
    PlAlertResponder& operator=(const PlAlertResponder&) = delete;

    // Answer the next alert with this code (1000.. or, for panels, 1/0/-1).
    void queueCode(int code, bool suppress = false);
    // Answer the next alert by pressing the button with this title.
    void queueButton(const QString& title, bool suppress = false);
    // Let a function look at the next alert and answer it.
    void queueCallback(Callback callback);

    Mode mode() const { return m_mode; }
    QList<PlAlertRecord> alerts() const { return m_alerts; }
    int count() const { return int(m_alerts.size()); }
    PlAlertRecord last() const { return m_alerts.isEmpty() ? PlAlertRecord() : m_alerts.constLast(); }
    QList<PlAlertRecord> unexpectedAlerts() const;
    int pendingAnswers() const { return int(m_queue.size()); }
    void clear();

    static PlAlertResponder* current();

private:
    friend class PlAlert;
    enum class Kind
    {
        Code,
        Button,
        Callback
    };
    struct Queued
    {
        Kind kind = Kind::Code;
        int code = 0;
        QString button;
        bool suppress = false;
        Callback callback;
    };

    // Records the alert and returns the index of its record.
    int record(const PlAlert& alert, bool sheet);
    // Answers the recorded alert from the queue; fills in the record.
    Answer answer(int recordIndex, const PlAlert& alert);
    void finish(int recordIndex, int code, bool suppressed);

    Mode m_mode;
    QList<Queued> m_queue;
    QList<PlAlertRecord> m_alerts;
    PlAlertResponder* m_previous = nullptr;
};
