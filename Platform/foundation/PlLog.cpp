#include "PlLog.h"

#include <cstdio>

namespace PlLog {

namespace {
Capture* g_capture = nullptr;
}

void log(const QString& line)
{
    if (g_capture)
        g_capture->m_lines.append(line);
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "Penloft: %s\n", bytes.constData());
}

Capture::Capture() : m_previous(g_capture)
{
    g_capture = this;
}

Capture::~Capture()
{
    g_capture = m_previous;
}

bool Capture::contains(const QString& fragment) const
{
    for (const QString& line : m_lines) {
        if (line.contains(fragment))
            return true;
    }
    return false;
}

} // namespace PlLog
