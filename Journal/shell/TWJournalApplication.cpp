#include "TWJournalApplication.h"

#include "PlAlert.h"
#include "TWJournal.h"
#include "TWMainNib.h"

namespace {

QPointer<QObject>& servicesProviderSlot()
{
    static QPointer<QObject> provider;
    return provider;
}

} // namespace

TWJournalApplication::TWJournalApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Penloft"));
    setOrganizationName(QStringLiteral("Penloft"));
    setDesktopFileName(QStringLiteral("penloft"));
}

TWJournalApplication::~TWJournalApplication() = default;

int TWJournalApplication::run()
{
    m_mainNib = TWMainNib::load();
    if (!m_mainNib) {
        PlAlert alert(QStringLiteral("Penloft cannot start."),
                      QStringLiteral("The description of its main window could not be loaded. Installing "
                                     "Penloft again may repair it."),
                      {QStringLiteral("Quit")}, PlAlert::Style::Critical);
        alert.runModal();
        return 1;
    }
    TWJournal* journal = m_mainNib->journal();
    journal->applicationDidFinishLaunching();
    if (journal->terminatedDuringLaunch())
        return journal->launchExitCode();
    const int code = exec();
    journal->applicationWillTerminate();
    return code;
}

QObject* TWJournalApplication::servicesProvider()
{
    return servicesProviderSlot();
}

void TWJournalApplication::setServicesProvider(QObject* provider)
{
    servicesProviderSlot() = provider;
}
