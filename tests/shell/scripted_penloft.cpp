// The program as tst_twjournallaunch starts it in a process of its own: penloft's start-up
// exactly as main.cpp runs it, except that the launch password window is answered "Quit" by a
// script instead of a person. Any other alert, panel or window is not shown: it is reported on
// standard error and ends with its neutral answer, so the test fails instead of waiting.

#include "PlDefaultResponder.h"
#include "TWJournalApplication.h"
#include "TWPassProtection.h"

#include <cstdio>

namespace {

class ReportingResponder : public PlDefaultResponder
{
public:
    ReportingResponder() { install(this); }
    ~ReportingResponder() override { install(nullptr); }

    void unscriptedModalRun(const QString& description) override
    {
        std::fprintf(stderr, "unscripted %s\n", qPrintable(description));
    }
};

} // namespace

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
