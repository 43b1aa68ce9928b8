#pragma once

// What the tag tests share: a delegate that counts the shared tag manager's reports of finished
// changes.

#include "TWTagManager.h"

#include <QObject>

namespace TagTest {

// A QObject, so that the manager notices when it goes away at the end of a test.
class TagDelegate : public QObject, public TWTagManagerDelegate
{
public:
    int calls = 0;
    void tagManagerDidFinishMakingChangesToTags(TWTagManager* manager) override
    {
        if (manager == TWTagManager::sharedManager())
            ++calls;
    }
};

} // namespace TagTest
