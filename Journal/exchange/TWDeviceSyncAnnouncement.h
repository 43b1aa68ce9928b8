#pragma once

#include "PlServiceDiscovery.h"

#include <QString>

#include <optional>

// What a phone says about itself in the TXT record of the service it announces, each key decoded
// with the encoding the phone writes it in.
struct TWDeviceSyncAnnouncement
{
    QString deviceName;                    // "<unidentified device>" when the phone gave none
    std::optional<QString> remotePasscode; // absent, empty or not ASCII: none
    bool requiresAuth = false;
    bool sendingAll = false; // the phone asked for all its entries ("transmissionType" "all")

    static TWDeviceSyncAnnouncement fromTxtRecord(const PlTxtRecord& txt);
    // Reads a TXT flag the way the phone means it: "YES", "true" or a non-zero number is true.
    static bool flagValue(const QByteArray& text);
};

// What to do with a resolved phone once its stored passcode is known.
enum class TWDeviceSyncAdmission
{
    NoPasscode,         // refuse: "Authorization Failed"
    Connect,            // a known device with its known passcode
    AskNewDevice,       // nothing stored for this device
    AskChangedPasscode, // something else is stored
    AskOwnerRequest,    // the passcode is known, but the phone asked to be authorised by hand
};

TWDeviceSyncAdmission admissionFor(const TWDeviceSyncAnnouncement& announcement,
                                   const std::optional<QString>& storedPasscode);
