#include "TWJournalSetup.h"

#include "PlAlert.h"
#include "PlArchive.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWHeaderUtil.h"
#include "TWPFFolderFinder.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QVariantList>

TWJournalSetup::~TWJournalSetup()
{
    if (m_twJournal)
        m_twJournal->setJournalSetup(nullptr);
    m_twJournal = nullptr;
}

bool TWJournalSetup::createJournalsFolder(const QString& root, const QString& firstJournal,
                                          QString* error) const
{
    for (const QString& folder : {root, firstJournal}) {
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            *error = QStringLiteral("The folder \"%1\" could not be created.").arg(folder);
            return false;
        }
    }
    QString writeError;
    if (!PlFileUtil::writeFileAtomically(root + QLatin1Char('/') + TWPFFolderFinder::identifierFileName,
                                         QByteArray(), &writeError)) {
        *error =
            QStringLiteral("The journals folder \"%1\" could not be written to (%2).").arg(root, writeError);
        return false;
    }
    return true;
}

bool TWJournalSetup::saveSettingsAndFinish()
{
    const QString root = defaultJournalsFolderPath();
    const QString firstJournal = root + QLatin1Char('/') + TWPFFolderFinder::firstJournalName;

    QString error;
    while (!createJournalsFolder(root, firstJournal, &error)) {
        PlLog::log(QStringLiteral("Failed to create the journals folder: %1").arg(error));
        PlAlert alert(QStringLiteral("Could Not Create Journals Folder"),
                      error + QStringLiteral(" Make sure that there is free space and that the folder can be "
                                             "written to, then try again."),
                      {QStringLiteral("Try Again"), QStringLiteral("Quit")}, PlAlert::Style::Critical);
        if (alert.runModal() != PlAlert::FirstButtonReturn)
            return false;
    }

    writeFirstRunDefaults(root, firstJournal);
    if (m_twJournal) {
        m_twJournal->setPathStart(root);
        m_twJournal->setPathToJournal(firstJournal);
    }
    if (!PlUserDefaults::standard().synchronize())
        PlLog::log(QStringLiteral("Failed to save the first-run settings"));
    return true;
}

void TWJournalSetup::writeFirstRunDefaults(const QString& root, const QString& firstJournal) const
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    defaults.setString(PlPath::abbreviateWithTilde(root), QStringLiteral("Save Directory"));
    defaults.setString(PlPath::abbreviateWithTilde(firstJournal),
                       QStringLiteral("Save Directory Last Journal"));
    defaults.setBool(false, QStringLiteral("Encrypt Files"));
    if (m_twJournal)
        m_twJournal->setEncryptFiles(false);
    defaults.setBool(false, QStringLiteral("Main Password Required"));
    defaults.setBool(false, QStringLiteral("Has Main Password"));
    defaults.setBool(false, QStringLiteral("Locking Password Set"));
    defaults.setInteger(0, QStringLiteral("Use Smart Quotes"));
    defaults.setInteger(0, QStringLiteral("Notes Carry Over Content"));
    defaults.setDouble(0.0, QStringLiteral("EntryView Hyphenation Factor"));
    defaults.setBool(true, QStringLiteral("Use Headers"));
    defaults.setBool(false, QStringLiteral("Suppress Title Page"));

    writeHeaderStyles();

    defaults.setBool(false, QStringLiteral("Autosave Entries"));
    defaults.setInteger(5, QStringLiteral("Autosave Entries Interval"));
    defaults.setBool(false, QStringLiteral("Autosave Entries Constant"));
    defaults.setBool(false, QStringLiteral("Lockout Active"));
    defaults.setInteger(120, QStringLiteral("Lockout Interval"));
    defaults.setBool(false, QStringLiteral("Lockout Autosave"));
    defaults.setBool(true, QStringLiteral("Browser EntryTable ascending"));
    defaults.setBool(true, QStringLiteral("Browser EntryTable Subjects ascending"));
    defaults.setBool(false, QStringLiteral("Browser EntryTable hide subjects"));
    defaults.setInteger(30, QStringLiteral("Last Search Parameter"));
    defaults.setInteger(-1, QStringLiteral("Volume Table last selection"));
    defaults.setInteger(1, QStringLiteral("Notes Drawer Open On Edge"));
    defaults.setInteger(0, QStringLiteral("Navigation Button Behaviour"));
    defaults.setInteger(1, QStringLiteral("Hyperlinks Colour Coded"));
}

void TWJournalSetup::writeHeaderStyles() const
{
    // The styles are read back from the sample header the way the header style editor reads a
    // template: word by word, up to the first word of the explanatory text.
    PlAttributedString sample =
        TWHeaderUtil::sharedUtility().headerForDate(QDate::currentDate(), QString(), false, true);
    TWHeaderUtil::substituteWordTokens(sample);
    QVariantList headerStyles;
    TWTextAttributes textStyle = TWHeaderUtil::sharedUtility().bodyAttributesForFirstRun();
    for (const TWWordRange& word : TWHeaderUtil::wordRanges(sample.text())) {
        const TWTextAttributes attributes = TWTextAttributes::at(sample, word.start);
        if (QStringView(sample.text()).mid(word.start, word.length) == QLatin1String("Above")) {
            textStyle = attributes;
            break;
        }
        headerStyles.append(attributes.toVariant());
    }
    PlUserDefaults& defaults = PlUserDefaults::standard();
    defaults.setObject(textStyle.archivedData(), QStringLiteral("Text Attributes"));
    defaults.setObject(PlArchive::archivedData(QVariant(headerStyles)), QStringLiteral("Header Attributes"));
}
