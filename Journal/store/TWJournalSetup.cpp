/*
 * Creates the journals folder and its first journal on disk, then stores the starting values of
 * the user defaults. saveSettingsAndFinish() repeats createJournalsFolder() until it succeeds or
 * the user gives up, and only then calls writeFirstRunDefaults(), so a failed run leaves the
 * defaults as they were. The text styles among those values are not constants: writeHeaderStyles()
 * takes them from a sample header. The delegate is optional, and it learns the paths only after
 * the values are stored.
 */
#include "TWJournalSetup.h"

#include "PlAlert.h"
#include "PlArchive.h"
#include "PlAttributedString.h"
#include "PlFileUtil.h"
#include "PlLog.h"
#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"
#include "TWHeaderUtil.h"
#include "TWJournalFolderNames.h"
#include "TWJournalFolders.h"
#include "TWJournalMarkers.h"
#include "TWPFFolderFinder.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QVariantList>

TWJournalSetup::~TWJournalSetup()
{
    // The delegate keeps a pointer to this object, which would dangle if it were not cleared here.
    if (m_twJournal)
        m_twJournal->setJournalSetup(nullptr);
    m_twJournal = nullptr;
}

// Stops at the first step that fails, with `*error` filled in; on success `*error` is left alone.
// Nothing is rolled back, so another attempt starts from whatever the last one left on disk.
bool TWJournalSetup::createJournalsFolder(const QString& root, const QString& firstJournal, bool rootIsNew,
                                          QString* error) const
{
    // The journals folder is the user's alone; the journal inside it gets the usual mode.
    for (const QString& folder : {root, firstJournal}) {
        // The root has to come first: mkpath() also makes missing parents, so starting with the
        // journal would create the root with the usual mode instead of the private one.
        const bool made =
            folder == root ? TWJournalFolders::createPrivateFolder(folder) : QDir().mkpath(folder);
        // The disk is asked as well, so a plain file standing at the path counts as a failure. A
        // link to a folder passes, because isDir() follows links.
        if (!made || !QFileInfo(folder).isDir()) {
            *error = QStringLiteral("The folder \"%1\" could not be created.").arg(folder);
            return false;
        }
    }
    // The identifier file is empty and is written on every attempt, which also shows that the
    // folder can be written to.
    QString writeError;
    if (!PlFileUtil::writeFileAtomically(root + QLatin1Char('/') + TWJournalFolderNames::identifierFile,
                                         QByteArray(), &writeError)) {
        *error =
            QStringLiteral("The journals folder \"%1\" could not be written to (%2).").arg(root, writeError);
        return false;
    }
    // A folder made here already has the layout of several journals: without the marker, a later
    // launch that knows the folder but no current journal would move its journals into the first
    // one. A folder that was there before may come from the time of a single journal and keeps
    // its one-time conversion.
    if (rootIsNew && !TWJournalMarkers::markerExists(root, TWJournalFolderNames::fleagleMarker) &&
        !TWJournalMarkers::writeMarker(root, TWJournalFolderNames::fleagleMarker)) {
        *error = QStringLiteral("The journals folder \"%1\" could not be written to.").arg(root);
        return false;
    }
    return true;
}

bool TWJournalSetup::saveSettingsAndFinish()
{
    const QString root = defaultJournalsFolderPath();
    const QString firstJournal = root + QLatin1Char('/') + TWJournalFolderNames::firstJournal;

    // Worked out once, before the loop. If the first attempt made the root but could not write
    // into it, a test inside the loop would find the folder on the second attempt and leave out
    // the marker. exists() follows links and is false for a broken one, so isSymLink() keeps such
    // a link from counting as a new root.
    const QFileInfo existing(root);
    const bool rootIsNew = !existing.exists() && !existing.isSymLink();
    QString error;
    while (!createJournalsFolder(root, firstJournal, rootIsNew, &error)) {
        PlLog::log(QStringLiteral("Failed to create the journals folder: %1").arg(error));
        PlAlert alert(QStringLiteral("Could Not Create Journals Folder"),
                      error + QStringLiteral(" Make sure that there is free space and that the folder can be "
                                             "written to, then try again."),
                      {QStringLiteral("Try Again"), QStringLiteral("Quit")}, PlAlert::Style::Critical);
        // Any answer but the first button ends the set-up here, before a default is written or the
        // delegate is called.
        if (alert.runModal() != PlAlert::FirstButtonReturn)
            return false;
    }

    // The values go in before the delegate hears of the root, because setPathStart() loads the
    // library and should find the first-run settings in place.
    writeFirstRunDefaults(root, firstJournal);
    if (m_twJournal) {
        m_twJournal->setPathStart(root);
        m_twJournal->setPathToJournal(firstJournal);
    }
    // A failed save is only logged: the folders exist and the values are set in memory, so the
    // set-up still counts as done.
    if (!PlUserDefaults::standard().synchronize())
        PlLog::log(QStringLiteral("Failed to save the first-run settings"));
    return true;
}

// Sets each value without looking at what is stored, so earlier settings under these keys are
// overwritten.
void TWJournalSetup::writeFirstRunDefaults(const QString& root, const QString& firstJournal) const
{
    PlUserDefaults& defaults = PlUserDefaults::standard();
    // The defaults hold both paths in tilde form, while the delegate receives them as absolute
    // paths.
    defaults.setString(PlPath::abbreviateWithTilde(root), TWDefaultsKeys::saveDirectory);
    defaults.setString(PlPath::abbreviateWithTilde(firstJournal), TWDefaultsKeys::saveDirectoryLastJournal);
    defaults.setBool(false, TWDefaultsKeys::encryptFiles);
    // The delegate is told too, so that its own setting agrees with the value just stored.
    if (m_twJournal)
        m_twJournal->setEncryptFiles(false);
    defaults.setBool(false, TWDefaultsKeys::mainPasswordRequired);
    defaults.setBool(false, TWDefaultsKeys::hasMainPassword);
    defaults.setBool(false, TWDefaultsKeys::lockingPasswordSet);
    defaults.setInteger(0, TWDefaultsKeys::useSmartQuotes);
    defaults.setInteger(0, TWDefaultsKeys::notesCarryOverContent);
    defaults.setDouble(0.0, TWDefaultsKeys::entryViewHyphenationFactor);
    defaults.setBool(true, TWDefaultsKeys::useHeaders);
    defaults.setBool(false, TWDefaultsKeys::suppressTitlePage);

    writeHeaderStyles();

    defaults.setBool(false, TWDefaultsKeys::autosaveEntries);
    defaults.setInteger(5, TWDefaultsKeys::autosaveEntriesInterval);
    defaults.setBool(false, TWDefaultsKeys::autosaveEntriesConstant);
    defaults.setBool(false, TWDefaultsKeys::lockoutActive);
    defaults.setInteger(120, TWDefaultsKeys::lockoutInterval);
    defaults.setBool(false, TWDefaultsKeys::lockoutAutosave);
    defaults.setBool(true, TWDefaultsKeys::browserEntryTableAscending);
    defaults.setBool(true, TWDefaultsKeys::browserEntryTableSubjectsAscending);
    defaults.setBool(false, TWDefaultsKeys::browserEntryTableHideSubjects);
    defaults.setInteger(30, TWDefaultsKeys::lastSearchParameter);
    defaults.setInteger(-1, TWDefaultsKeys::volumeTableLastSelection);
    defaults.setInteger(1, TWDefaultsKeys::notesDrawerOpenOnEdge);
    defaults.setInteger(0, TWDefaultsKeys::navigationButtonBehaviour);
    defaults.setInteger(1, TWDefaultsKeys::hyperlinksColourCoded);
}

// Stores one style per header word, in word order, and a single style for the body text. If the
// sample had three words before "Above", the list would get three styles and the body style would
// come from "Above" itself.
void TWJournalSetup::writeHeaderStyles() const
{
    // The styles are read back from the sample header the way the header style editor reads a
    // template: word by word, up to the first word of the explanatory text.
    PlAttributedString sample =
        TWHeaderUtil::sharedUtility().headerForDate(QDate::currentDate(), QString(), false, true);
    // The word ranges below are positions in the text, so the tokens must be replaced before the
    // ranges are taken.
    TWHeaderUtil::substituteWordTokens(sample);
    QVariantList headerStyles;
    // This stays the body style when "Above" does not occur; every word of the sample then counts
    // as a header word.
    TWTextAttributes textStyle = TWHeaderUtil::sharedUtility().bodyAttributesForFirstRun();
    for (const TWWordRange& word : TWHeaderUtil::wordRanges(sample.text())) {
        const TWTextAttributes attributes = TWTextAttributes::at(sample, word.start);
        // The match is exact and case-sensitive, and the matching word is left out of the header
        // list.
        if (QStringView(sample.text()).mid(word.start, word.length) == QLatin1String("Above")) {
            textStyle = attributes;
            break;
        }
        headerStyles.append(attributes.toVariant());
    }
    PlUserDefaults& defaults = PlUserDefaults::standard();
    defaults.setObject(textStyle.archivedData(), TWDefaultsKeys::textAttributes());
    defaults.setObject(PlArchive::archivedData(QVariant(headerStyles)), TWDefaultsKeys::headerAttributes());
}
