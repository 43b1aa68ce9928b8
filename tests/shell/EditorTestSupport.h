#pragma once

// A journals folder in a temporary home, the main window description with its controllers, real
// entry packages and the in-memory keychain: what the editor's tests start from.

#include "PFEntry.h"
#include "PlAlertResponder.h"
#include "PlAttributedString.h"
#include "PlKeychain.h"
#include "PlKeychainMemory.h"
#include "PlRichText.h"
#include "PlUserDefaults.h"
#include "TWCryptoUtil.h"
#include "TWDefaultsKeys.h"
#include "TWEntryView.h"
#include "TWJEntryManager.h"
#include "TWJSessionDelegate.h"
#include "TWJournal.h"
#include "TWKeychainUtil.h"
#include "TWLibraryManager.h"
#include "TWMainNib.h"
#include "TWMainWindow.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace EditorTest {

// The titles of the save question and of the save failure's alert.
inline const QString kQuestion = QStringLiteral("Entry has unsaved changes");
inline const QString kCouldNotSave = QStringLiteral("Could Not Save Entry");

inline PlUserDefaults& defaults()
{
    return PlUserDefaults::standard();
}

inline PlAttributedString text(const QString& characters)
{
    return PlAttributedString(characters);
}

// Every file below a folder with its bytes' hash, to prove that nothing changed.
inline QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path),
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

// The titles of the alerts the responder answered, in order.
inline QStringList alertTitles(const PlAlertResponder& responder)
{
    QStringList list;
    for (const PlAlertRecord& record : responder.alerts())
        list.append(record.title);
    return list;
}

// Makes the next write of a session file fail: a folder stands where the file must go.
inline void blockSessionFile(const QString& packagePath)
{
    for (const QString& name : QDir(packagePath).entryList({QStringLiteral("*.rtf")}, QDir::Files)) {
        QVERIFY(QFile::remove(QDir(packagePath).filePath(name)));
        QVERIFY(QDir(packagePath).mkdir(name));
    }
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The editor in a fresh journals folder: a root with one journal, the main window description
// loaded, the in-memory keychain installed and the defaults emptied.
class Fixture
{
public:
    Fixture()
    {
        for (const QString& key : defaults().dictionaryRepresentation().keys())
            defaults().removeObjectForKey(key);
        defaults().setInteger(1, TWDefaultsKeys::hyperlinksColourCoded);
        auto keychain = std::make_unique<PlKeychainMemory>();
        m_keychain = keychain.get();
        PlKeychain::setBackend(std::move(keychain));

        QDir().mkpath(journal());
        loadMainWindow();
    }

    ~Fixture()
    {
        m_nib.reset();
        PlKeychain::setBackend(nullptr);
    }

    // The program closed and started again over the same journals folder: a new main window
    // description whose library reads the folder afresh.
    void restart()
    {
        m_nib.reset();
        loadMainWindow();
    }

    // The program started again through its whole launch sequence, as a user starts it: the
    // journals folder and journal of the last run come from the defaults.
    void relaunch()
    {
        m_nib.reset();
        defaults().setString(root(), TWDefaultsKeys::saveDirectory);
        defaults().setString(journal(), TWDefaultsKeys::saveDirectoryLastJournal);
        m_nib = TWMainNib::load();
        QVERIFY(m_nib);
        m_nib->mainWindow()->resize(900, 600);
        twJournal()->applicationDidFinishLaunching();
    }

    QString root() const { return m_dir.path() + QStringLiteral("/Penloft"); }
    QString journal() const { return root() + QStringLiteral("/My Journal"); }

    TWMainNib* nib() const { return m_nib.get(); }
    TWJournal* twJournal() const { return m_nib->journal(); }
    TWJEntryManager* manager() const { return m_nib->entryManager(); }
    TWLibraryManager* library() const { return m_nib->libraryManager(); }
    TWMainWindow* window() const { return m_nib->mainWindow(); }
    PlKeychainMemory* keychain() const { return m_keychain; }
    TWEntryView* view(int index) const { return manager()->viewAtIndex(index); }
    TWKSRTabView* tabs() const { return manager()->entryTabView(); }

    // A saved entry of that day with one session per text (titles "Session 1", ...; an empty
    // title where `titles` says so).
    std::shared_ptr<PFEntry> makeEntry(const QDate& day, const QStringList& texts,
                                       const QStringList& titles = {})
    {
        std::shared_ptr<PFEntry> entry =
            PFEntry::entryWithDate(day, journal(), titles.value(0, QStringLiteral("Session 1")));
        entry->setData(QVariant::fromValue(text(texts.value(0))), 0);
        for (int i = 1; i < texts.size(); ++i)
            entry->addSessionWithTitle(titles.value(i, QStringLiteral("Session %1").arg(i + 1)),
                                       QVariant::fromValue(text(texts.at(i))));
        if (!entry->saveEntryData())
            qWarning("could not save the test entry");
        return PFEntry::entryByReferencingFile(entry->packagePath());
    }

    void setEncryptionKey(const QString& key = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"))
    {
        PlKeychain::add(TWKeychainNames::encryptionKeyService(), TWKeychainNames::passwordsAccount(), key);
    }

    // Shows one entry as the library does for a click on its row.
    void select(const std::shared_ptr<PFEntry>& entry) { library()->selectEntryAtPath(entry->packagePath()); }

    void type(int tab, const QString& characters)
    {
        TWEntryView* target = view(tab);
        QVERIFY(target);
        target->moveCursor(QTextCursor::End);
        QTest::keyClicks(target, characters);
    }

    QString shownText(int tab) const
    {
        TWEntryView* target = view(tab);
        return target ? target->document()->toPlainText() : QString();
    }

    // The text of a session as stored on disk now.
    QString storedText(const QString& packagePath, int index) const
    {
        std::shared_ptr<PFEntry> entry = PFEntry::entryByReferencingFile(packagePath);
        const QVariant data = entry ? entry->dataForSessionAtIndex(index) : QVariant();
        return data.value<PlAttributedString>().text();
    }

    bool marked() const { return window()->isWindowModified(); }

private:
    void loadMainWindow()
    {
        m_nib = TWMainNib::load();
        QVERIFY(m_nib);
        twJournal()->setPathStart(root());
        twJournal()->setPathToJournal(journal());
        m_nib->mainWindow()->resize(900, 600);
        m_nib->mainWindow()->show();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TWMainNib> m_nib;
    PlKeychainMemory* m_keychain = nullptr;
};

} // namespace EditorTest
