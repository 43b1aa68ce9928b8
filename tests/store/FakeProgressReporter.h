#pragma once

// Stands in for the application's progress window: while a recorder lives, every progress report
// a store job asks for is recorded here instead of being shown.

#include "TWProgressReporter.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace FakeProgress {

struct Report
{
    double limit = 0;
    QString task;
    bool indeterminate = false;
    int setUps = 0;
    bool closed = false;
    bool alive = true;    // the job still holds its reporter
    QList<double> values; // every value the job reported
};

class Reporter : public TWProgressReporter
{
public:
    explicit Reporter(std::shared_ptr<Report> report) : m_report(std::move(report)) {}
    ~Reporter() override { m_report->alive = false; }
    void setUpWindow() override { ++m_report->setUps; }
    void updateProgressBarWithNewValue(double value) override { m_report->values.append(value); }
    void changeLimit(double limit, const QString& task, bool indeterminate) override
    {
        m_report->limit = limit;
        m_report->task = task;
        m_report->indeterminate = indeterminate;
        ++m_report->setUps;
    }
    void finishAndClose() override { m_report->closed = true; }

private:
    std::shared_ptr<Report> m_report;
};

class Recorder
{
public:
    Recorder()
    {
        TWProgressReporter::setFactory([this](double limit, const QString& task, bool indeterminate) {
            auto report = std::make_shared<Report>();
            report->limit = limit;
            report->task = task;
            report->indeterminate = indeterminate;
            reports.push_back(report);
            return std::make_unique<Reporter>(report);
        });
    }
    ~Recorder() { TWProgressReporter::setFactory({}); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    std::vector<std::shared_ptr<Report>> reports;
};

} // namespace FakeProgress
