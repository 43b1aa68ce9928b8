#pragma once

#include <QString>

// The responder of last resort for modal runs that a person would answer: alerts, file panels
// and the application's own windows (the password window). Each of these has a responder of its
// own kind that tests install to script the answers (PlAlertResponder, PlFilePanelResponder,
// TWPassProtection::Script). When one is about to be shown while no responder of its kind
// exists, it asks the installed default responder: with one installed, nothing is shown; the
// default responder is told what was about to appear, and the run ends with its neutral answer
// (an alert's default button, Cancel for a file panel, the password window's left button). The program
// installs none, so a person sees the window. Test programs install one that fails the running test, so a
// forgotten script fails instead of waiting for a click.
class PlDefaultResponder
{
public:
    PlDefaultResponder() = default;
    virtual ~PlDefaultResponder();
    PlDefaultResponder(const PlDefaultResponder&) = delete;
    PlDefaultResponder& operator=(const PlDefaultResponder&) = delete;

    // `description` names what was about to appear, e.g. "alert \"Delete Session?\"".
    virtual void unscriptedModalRun(const QString& description) = 0;

    // The installed responder, or nullptr (main thread). Not owned: the responder stays installed
    // until another one (or nullptr) is installed, or it is destroyed.
    static PlDefaultResponder* installed();
    static void install(PlDefaultResponder* responder);

    // Tells the installed responder, if any, about the run; true when there is one, and the
    // caller then ends the run with its neutral answer without showing anything.
    static bool answersUnscripted(const QString& description);
};
