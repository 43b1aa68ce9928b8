#include "TWDeviceSync.h"

TWDeviceSync* TWDeviceSync::sharedDeviceManager()
{
    static TWDeviceSync* manager = new TWDeviceSync;
    return manager;
}

void TWDeviceSync::watchForRemoteDataInputs()
{
    // The service browser of the phone sync is not built yet: nothing is watched.
}

void TWDeviceSync::stopWatchingForRemoteDataInputs()
{
    // Nothing is watched yet (see watchForRemoteDataInputs).
}
