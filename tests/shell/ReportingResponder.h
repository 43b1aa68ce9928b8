#pragma once

// For the programs the launch tests start in processes of their own: every alert, panel or
// window that no script answers is reported on standard error and ends with its neutral answer,
// so that the test fails instead of waiting.

#include "PlDefaultResponder.h"

#include <cstdio>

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
