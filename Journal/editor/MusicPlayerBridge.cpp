#include "MusicPlayerBridge.h"

namespace {

MusicPlayerBridge*& installedBridge()
{
    static MusicPlayerBridge* bridge = nullptr;
    return bridge;
}

} // namespace

MusicPlayerBridge* MusicPlayerBridge::sharedInstance()
{
    static MusicPlayerBridge withoutPlayer;
    return installedBridge() ? installedBridge() : &withoutPlayer;
}

void MusicPlayerBridge::setSharedInstance(MusicPlayerBridge* bridge)
{
    installedBridge() = bridge;
}
