#pragma once

#include <QString>
#include <QStringList>

// The system log: one line per message. Tests capture the lines with PlLog::Capture.
// Never pass a password, key or session text to it.
namespace PlLog {

void log(const QString& line);

// While a Capture lives, every logged line is also recorded here (main thread).
class Capture
{
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const { return m_lines; }
    bool contains(const QString& fragment) const;
    void clear() { m_lines.clear(); }

private:
    friend void log(const QString& line);
    QStringList m_lines;
    Capture* m_previous = nullptr;
};

} // namespace PlLog
