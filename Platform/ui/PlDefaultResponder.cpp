/*
 * Keeps the one installed responder in a plain pointer, which the responder's destructor clears,
 * so that answersUnscripted() does not call an object that is gone.
 */
#include "PlDefaultResponder.h"

namespace {
PlDefaultResponder* g_installed = nullptr;
}

PlDefaultResponder::~PlDefaultResponder()
{
    if (g_installed == this)
        g_installed = nullptr;
}

PlDefaultResponder* PlDefaultResponder::installed()
{
    return g_installed;
}

void PlDefaultResponder::install(PlDefaultResponder* responder)
{
    g_installed = responder;
}

bool PlDefaultResponder::answersUnscripted(const QString& description)
{
    if (!g_installed)
        return false;
    g_installed->unscriptedModalRun(description);
    return true;
}
