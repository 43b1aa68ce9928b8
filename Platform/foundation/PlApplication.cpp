#include "PlApplication.h"

#include <QCoreApplication>

#include <cerrno>

namespace PlApplication {

QString name()
{
    const QString name = QCoreApplication::applicationName();
    if (!name.isEmpty())
        return name;
    // Qt falls back to the executable's name only once the application object exists.
    return QString::fromLocal8Bit(program_invocation_short_name);
}

} // namespace PlApplication
