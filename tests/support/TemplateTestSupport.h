#pragma once

// What the entry template tests share: a delegate that counts what the template manager tells
// it, and a journals folder of their own with the manager's list reread from it.

#include "PlUserDefaults.h"
#include "TWDefaultsKeys.h"
#include "TWEntryTemplateManager.h"

#include <QDir>
#include <QObject>
#include <QString>

namespace TemplateTest {

class TemplateDelegate : public QObject, public TWEntryTemplateManagerDelegate
{
public:
    int menus = 0;
    int changes = 0;
    void buildTemplatesMenu() override { ++menus; }
    void entryTemplateManagerDidFinishMakingChangesToTemplates(TWEntryTemplateManager*) override
    {
        ++changes;
    }
};

// Makes `root` the journals folder, with the folder of `journal` in it, plain files, no default
// template, and rereads the manager's templates from there.
inline void useJournalsFolder(const QString& root, const QString& journal)
{
    QDir().mkpath(journal);
    PlUserDefaults::standard().setString(root, QStringLiteral("Save Directory"));
    PlUserDefaults::standard().setBool(false, QStringLiteral("Encrypt Files"));
    PlUserDefaults::standard().removeObjectForKey(TWDefaultsKeys::defaultTemplate);
    TWEntryTemplateManager::sharedManager()->refreshTemplates();
}

} // namespace TemplateTest
