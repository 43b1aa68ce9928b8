#pragma once

#include <QApplication>
#include <QPointer>

#include <memory>

class TWMainNib;

// The application: it loads the main window description, which brings the main controller, and
// runs the launch before its event loop. A launch that the user ended ("Quit" at the missing
// folder or the launch password) ends the process at once.
class TWJournalApplication : public QApplication
{
    Q_OBJECT

public:
    TWJournalApplication(int& argc, char** argv);
    ~TWJournalApplication() override;

    // Loads, launches and runs; the process's exit code. A main description that cannot be
    // loaded is shown in an alert and ends the process with 1.
    int run();

    TWMainNib* mainNib() const { return m_mainNib.get(); }

    // The object that answers the Services requests of other applications.
    static QObject* servicesProvider();
    static void setServicesProvider(QObject* provider);

private:
    std::unique_ptr<TWMainNib> m_mainNib;
};
