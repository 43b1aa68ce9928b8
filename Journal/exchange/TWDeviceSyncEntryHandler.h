#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class PFEntry;
class PlAttributedString;
class TWCryptoUtil;

// Converts between the phone application's entry dictionaries and the computer's entry packages.
// Incoming, a received entry becomes a new package or is merged into the package of its day,
// asking the user when a session was edited on both sides since the last import; received images
// go into the journals root's "Gallery Storage". Outgoing, it builds the journal dictionaries of a
// two-way return. Main thread only; everything runs inside the phone sync's delegate call.
class TWDeviceSyncEntryHandler
{
public:
    static TWDeviceSyncEntryHandler* sharedHandler();

    // The phone's name, used in the conflict alert.
    QString deviceName() const { return m_deviceName; }
    void setDeviceName(const QString& name) { m_deviceName = name; }
    // The key holder of an update run with "Encrypt Files" on, its key already fetched; nothing
    // when encryption is off. Not owned.
    void setCrypto(TWCryptoUtil* crypto) { m_crypto = crypto; }

    // Builds and saves a new entry; an existing package of that day is merged into instead, never
    // written over. False when nothing could be saved.
    bool createNewEntryFromDeviceEntryData(const QVariantMap& entry, const QString& journalPath,
                                           const QString& title, bool journalIsNew);
    // Merges the received entry into the existing one and saves it.
    bool updateEntry(PFEntry& entry, const QVariantMap& received, const QString& journalPath,
                     const QString& title, double lastReceived);

    // The outgoing journal dictionaries of the phone-journal records, for the current transfer's
    // device. The packages formatted are remembered until markFormattedEntriesSent().
    QVariantList deviceFormattedJournalsFromJournals(const QList<QVariantMap>& records);
    QStringList formattedPackagePaths() const { return m_formatted; }
    // The phone collected the return: the entries it carried count as sent.
    void markFormattedEntriesSent();

    // A received entry's day: the local day of its "date".
    static QDate receivedDay(const QVariantMap& entry);
    // The computer's name in the conflict alert.
    static QString computerName();

private:
    TWDeviceSyncEntryHandler() = default;

    std::optional<QVariant> sessionDataForSession(const QVariantMap& session, int index, const QDate& date,
                                                  const QString& title, bool journalIsNew);
    bool addSession(const QVariantMap& session, int index, PFEntry& entry, const QString& title,
                    bool journalIsNew);
    void addImages(const QVariantList& images, PFEntry& entry, const QString& journalPath);
    std::optional<QVariantMap> entryDictionary(PFEntry& entry, const QString& title, double lastReturn,
                                               bool protectAll, TWCryptoUtil& crypto);
    static QVariantMap imageDictionary(const QVariantMap& record, const QString& galleryFolder, bool* ok);

    QString m_deviceName;
    TWCryptoUtil* m_crypto = nullptr;
    QStringList m_formatted;
    QString m_formattingJournalPath;
};
