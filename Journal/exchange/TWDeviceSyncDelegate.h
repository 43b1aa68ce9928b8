#pragma once

#include <QString>
#include <QVariantList>

class TWDeviceSync;

// What the phone sync hands to the library: the tags first, then the journals. The library
// answers inside receivedData, synchronously, with exactly one of the sync's two reply calls (or
// an error), and is told when the phone collected a two-way return.
class TWDeviceSyncDelegate
{
public:
    virtual ~TWDeviceSyncDelegate() = default;

    virtual void deviceSyncDidReceiveDeviceTagData(TWDeviceSync* sync, const QVariantList& tags) = 0;
    virtual void deviceSyncDidReceiveData(TWDeviceSync* sync, const QVariantList& journals,
                                          const QString& deviceName, double lastReceived) = 0;
    // `time`: when the return the phone collected was built, in seconds since 1 January 2001 GMT.
    virtual void deviceSyncReceivedAcknowledgementOfTransferWithTime(TWDeviceSync* sync, double time) = 0;
};
