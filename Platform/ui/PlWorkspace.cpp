#include "PlWorkspace.h"

#include <QDesktopServices>

namespace {

PlWorkspace::OpenURLHandler& handler()
{
    static PlWorkspace::OpenURLHandler current;
    return current;
}

} // namespace

namespace PlWorkspace {

bool openURL(const QUrl& url)
{
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

void setOpenURLHandler(OpenURLHandler newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace PlWorkspace
