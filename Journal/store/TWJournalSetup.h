#pragma once

#include <QString>

class TWJournalSetup;

// What the first-run set-up tells the main controller. The main controller implements it; the
// set-up holds it as a non-owning back pointer.
class TWJournalSetupDelegate
{
public:
    virtual ~TWJournalSetupDelegate() = default;
    virtual void setEncryptFiles(bool encryptFiles) = 0;
    // The journals root (loads the library) and the current journal, as absolute paths.
    virtual void setPathStart(const QString& path) = 0;
    virtual void setPathToJournal(const QString& path) = 0;
    // Cleared (nullptr) when the set-up object goes away.
    virtual void setJournalSetup(TWJournalSetup* setup) = 0;
};

// The first run: creates the journals folder with its identifier file and the journal
// "My First Journal" (and, in a folder it makes anew, the several-journals marker), and writes the first-run
// values of the user defaults (the list is in docs/journals-folder.md). The main controller creates the
// object, sets itself as the back pointer, calls saveSettingsAndFinish() at once and deletes the object.
class TWJournalSetup
{
public:
    TWJournalSetup() = default;
    ~TWJournalSetup();
    TWJournalSetup(const TWJournalSetup&) = delete;
    TWJournalSetup& operator=(const TWJournalSetup&) = delete;

    TWJournalSetupDelegate* twJournal() const { return m_twJournal; }
    void setTWJournal(TWJournalSetupDelegate* twJournal) { m_twJournal = twJournal; }

    // Runs the set-up. When the folders cannot be made the user is told and may try again or
    // quit: then nothing is written to the defaults, the main controller is not told of a root,
    // the answer is false (the caller quits) and the next launch runs the first run again.
    bool saveSettingsAndFinish();

private:
    bool createJournalsFolder(const QString& root, const QString& firstJournal, bool rootIsNew,
                              QString* error) const;
    void writeFirstRunDefaults(const QString& root, const QString& firstJournal) const;
    void writeHeaderStyles() const;

    TWJournalSetupDelegate* m_twJournal = nullptr;
};
