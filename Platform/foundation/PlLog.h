#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// The system log: one line per message, handed to Qt's message handler as a warning in the
// category of the layer that logs it, with the program's name in front ("Penloft: <line>"). The
// categories are "penloft.platform", "penloft.kit", "penloft.store" and "penloft.app", so one
// logging rule silences a layer ("penloft.store.warning=false" in QT_LOGGING_RULES) or all of
// them ("penloft.*=false"), and one message handler sees every line. Tests capture the lines
// with PlLog::Capture. Never pass a password, key or session text to it.
namespace PlLog {

enum class Layer
{
    Platform,
    Kit,
    Store,
    App
};

const QLoggingCategory& category(Layer layer);
void log(Layer layer, const QString& line);

#ifdef PENLOFT_LOG_LAYER
// Logs under the layer of the calling code: the build defines PENLOFT_LOG_LAYER (Platform, Kit,
// Store or App) for each library. Static, so each library keeps its own copy of this function.
static inline void log(const QString& line)
{
    log(Layer::PENLOFT_LOG_LAYER, line);
}
#endif

// While a Capture lives, every line logged in the four categories (and not silenced by a rule)
// is also recorded here, without the program's name; the newest Capture records, and an outer
// one resumes when it ends. Made and destroyed on the main thread; lines may come from any.
class Capture
{
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const;
    // The category of each recorded line, in the same order.
    QList<QByteArray> categories() const;
    bool contains(const QString& fragment) const;
    void clear();

private:
    friend struct CaptureAccess;
    QStringList m_lines;
    QList<QByteArray> m_categories;
    Capture* m_previous = nullptr;
};

} // namespace PlLog
