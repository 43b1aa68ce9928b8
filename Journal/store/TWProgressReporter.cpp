/*
 * Holds one process-wide factory for progress reports and gives a job either the reporter it makes
 * or a silent one, so create does not return null.
 */
#include "TWProgressReporter.h"

namespace {

TWProgressReporter::Factory& installedFactory()
{
    // Built on the first call, so the factory can be set even while other static objects are still
    // being initialised.
    static TWProgressReporter::Factory factory;
    return factory;
}

class SilentReporter : public TWProgressReporter
{
public:
    void setUpWindow() override {}
    void updateProgressBarWithNewValue(double) override {}
    void changeLimit(double, const QString&, bool) override {}
    void finishAndClose() override {}
};

} // namespace

void TWProgressReporter::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<TWProgressReporter> TWProgressReporter::create(double limit, const QString& task,
                                                               bool indeterminate)
{
    if (const Factory& factory = installedFactory()) {
        // A factory may also return null; the job then gets the silent reporter below.
        if (std::unique_ptr<TWProgressReporter> reporter = factory(limit, task, indeterminate))
            return reporter;
    }
    return std::make_unique<SilentReporter>();
}
