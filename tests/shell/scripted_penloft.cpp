// The program as tst_twjournallaunch starts it in a process of its own: penloft's start-up
// exactly as main.cpp runs it, except that the launch password window is answered "Quit" by a
// script instead of a person. Any other alert, panel or window is not shown: it is reported on
// standard error and ends with its neutral answer, so the test fails instead of waiting.

#include "ReportingResponder.h"
#include "TWJournalApplication.h"
#include "TWPassProtection.h"

#include <cstdio>

int main(int argc, char** argv)
{
    TWJournalApplication app(argc, argv);
    ReportingResponder reporter;
    TWPassProtection::Script script;
    script.queueLeftButton();
    const int code = app.run();
    std::printf("password windows: %d\n", script.runs());
    return code;
}
