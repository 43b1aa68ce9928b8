#include "TWWhatsNew.h"

TWWhatsNew::TWWhatsNew(QObject* parent) : QObject(parent) {}

bool TWWhatsNew::currentVersionIsNew() const
{
    // The version check and the window come with the tips and what's-new windows; until then
    // there is nothing new to show.
    return false;
}

void TWWhatsNew::autoRunWhatsNewInfo()
{
    deleteLater();
}
