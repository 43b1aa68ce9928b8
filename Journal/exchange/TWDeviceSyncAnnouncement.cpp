/*
 * Turns the TXT record a phone announces into typed fields, then weighs them against the stored
 * passcode to choose an admission. Parsing has no failure result: absent or unusable entries fall
 * back to defaults, which the decision relies on.
 */
#include "TWDeviceSyncAnnouncement.h"

namespace {

// A single non-ASCII byte makes the whole value count as absent; a present but empty value still
// comes back as an empty string.
std::optional<QString> asciiValue(const PlTxtRecord& txt, const QString& key)
{
    const auto it = txt.constFind(key);
    if (it == txt.constEnd())
        return std::nullopt;
    for (const char c : it.value()) {
        if (static_cast<unsigned char>(c) > 0x7f)
            return std::nullopt;
    }
    return QString::fromLatin1(it.value());
}

} // namespace

// Only the first character after blanks, one sign and leading zeros decides: " -012" stops at '1'
// and is true, "000" runs out and is false.
bool TWDeviceSyncAnnouncement::flagValue(const QByteArray& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t'))
        ++i;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-'))
        ++i;
    while (i < text.size() && text.at(i) == '0')
        ++i;
    if (i >= text.size())
        return false;
    const char c = text.at(i);
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

TWDeviceSyncAnnouncement TWDeviceSyncAnnouncement::fromTxtRecord(const PlTxtRecord& txt)
{
    TWDeviceSyncAnnouncement announcement;
    announcement.deviceName = QString::fromUtf8(txt.value(QStringLiteral("deviceName")));
    if (announcement.deviceName.isEmpty())
        announcement.deviceName = QStringLiteral("<unidentified device>");
    announcement.remotePasscode = asciiValue(txt, QStringLiteral("remotePasscode"));
    // Empty counts as absent, so admissionFor answers NoPasscode instead of comparing it.
    if (announcement.remotePasscode && announcement.remotePasscode->isEmpty())
        announcement.remotePasscode.reset();
    const auto requiresAuth = asciiValue(txt, QStringLiteral("requiresAuth"));
    announcement.requiresAuth = requiresAuth && flagValue(requiresAuth->toLatin1());
    announcement.sendingAll = asciiValue(txt, QStringLiteral("transmissionType")) == QStringLiteral("all");
    return announcement;
}

// Order matters: requiresAuth is consulted only once the passcodes match, so a new or changed
// passcode takes precedence over the phone's own request.
TWDeviceSyncAdmission admissionFor(const TWDeviceSyncAnnouncement& announcement,
                                   const std::optional<QString>& storedPasscode)
{
    if (!announcement.remotePasscode)
        return TWDeviceSyncAdmission::NoPasscode;
    if (!storedPasscode)
        return TWDeviceSyncAdmission::AskNewDevice;
    if (*storedPasscode != *announcement.remotePasscode)
        return TWDeviceSyncAdmission::AskChangedPasscode;
    return announcement.requiresAuth ? TWDeviceSyncAdmission::AskOwnerRequest
                                     : TWDeviceSyncAdmission::Connect;
}
