// Small windows that the main controller opens: tips, the update check.
#include "TWJournal.h"

void TWJournal::showTips(QObject* sender)
{
    Q_UNUSED(sender);
}

void TWJournal::updateCheck(QObject* sender)
{
    Q_UNUSED(sender);
}
