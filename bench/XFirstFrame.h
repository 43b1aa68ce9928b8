#pragma once

// Launching a program on a private X server (Xvfb) and timing its first drawn frame: from the
// moment the process is started to the first drawing into its first mapped top-level window that
// shows more than a cleared background, and to the last large drawing before the window stays
// still for a second (a program may draw its window before it has filled its lists). An X listener asks for
// every top-level window's creation, puts a DAMAGE object on each as soon as it exists (before anything can
// be drawn into it), and after each damage report reads the window's pixels: Expose and MapNotify come before
// any drawing, and a window cleared to one colour is not a frame yet. The peak memory (VmHWM) is read at that
// moment. Only built when the xcb DAMAGE headers are there (scripts/install-deps.sh --bench).

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_set>

namespace XFirstFrame {

struct Sample
{
    double firstFrameMs = 0; // process start to the first drawing that is more than a background
    double settledMs = 0;    // process start to the last large drawing before a quiet second
    double peakMB = 0;       // VmHWM at the end of that second
    QString windowTitle;
};

// Drawing smaller than this (a blinking text cursor) does not count as a new frame.
constexpr int kSmallArea = 4096;
// The window has settled when nothing large is drawn for this long.
constexpr qint64 kQuietMs = 1000;

// A private Xvfb display and a session bus, for the length of a benchmark.
class Display
{
public:
    ~Display() { stop(); }

    // Starts Xvfb on the first free display number from 90; false after a message.
    bool start(QString* error)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (xvfb.isEmpty() || dbus.isEmpty()) {
            *error = QStringLiteral("Xvfb or dbus-daemon is not installed");
            return false;
        }
        for (int number = 90; number < 200 && !m_connection; ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            m_name = QStringLiteral(":%1").arg(number);
            m_server.start(xvfb, {m_name, QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp")});
            if (!m_server.waitForStarted(5000))
                break;
            QElapsedTimer wait;
            wait.start();
            while (!m_connection && wait.elapsed() < 10000 && m_server.state() == QProcess::Running) {
                xcb_connection_t* connection = xcb_connect(qPrintable(m_name), nullptr);
                if (!xcb_connection_has_error(connection))
                    m_connection = connection;
                else
                    xcb_disconnect(connection), QThread::msleep(20);
            }
            if (!m_connection)
                m_server.kill(), m_server.waitForFinished(2000);
        }
        if (!m_connection) {
            *error = QStringLiteral("Xvfb did not start");
            return false;
        }
        m_bus.start(dbus, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        if (!m_bus.waitForReadyRead(5000)) {
            *error = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        m_busAddress = QString::fromLocal8Bit(m_bus.readLine().trimmed());
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present) {
            *error = QStringLiteral("the X server has no DAMAGE extension");
            return false;
        }
        m_damageEvent = damage->first_event;
        free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1),
                                            nullptr));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        return true;
    }

    void stop()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
        for (QProcess* process : {&m_bus, &m_server}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill(), process->waitForFinished(3000);
        }
    }

    // The environment a launched program gets: this display, this bus, the xcb platform.
    QProcessEnvironment environment(QProcessEnvironment base) const
    {
        base.insert(QStringLiteral("DISPLAY"), m_name);
        base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        base.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return base;
    }

    // Starts `program` and waits (at most `timeoutMs`) for its frames; the program is ended
    // (SIGTERM, then SIGKILL) before this returns. Nothing on a time-out or a program that ends.
    std::optional<Sample> launch(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment, int timeoutMs, QString* error,
                                 const QString& framePicture = {})
    {
        m_framePicture = framePicture;
        drain();
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        if (!process.waitForStarted(10000)) {
            *error = QStringLiteral("%1 did not start").arg(program);
            return std::nullopt;
        }
        std::optional<Sample> sample = waitForFrame(process, clock, timeoutMs, error);
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        for (uint32_t damage : std::as_const(m_damages))
            xcb_damage_destroy(m_connection, damage);
        m_damages.clear();
        m_mapped.clear();
        xcb_flush(m_connection);
        return sample;
    }

private:
    // Events left from the previous program (its windows' destruction) are dropped.
    void drain()
    {
        xcb_aux_sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            free(event);
    }

    void xcb_aux_sync()
    {
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    std::optional<Sample> waitForFrame(QProcess& process, const QElapsedTimer& clock, int timeoutMs,
                                       QString* error)
    {
        const int fd = xcb_get_file_descriptor(m_connection);
        std::optional<Sample> sample;
        xcb_window_t shown = XCB_NONE;
        while (clock.elapsed() < timeoutMs) {
            if (sample && clock.elapsed() - qint64(sample->settledMs) >= kQuietMs) {
                sample->peakMB = peakMegabytes(process.processId());
                if (!m_framePicture.isEmpty())
                    showsMoreThanBackground(shown, m_framePicture);
                return sample;
            }
            xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
            if (!event) {
                if (xcb_connection_has_error(m_connection)) {
                    *error = QStringLiteral("the X connection broke");
                    return std::nullopt;
                }
                if (process.state() != QProcess::Running) {
                    *error = QStringLiteral("the program ended before drawing (exit code %1)")
                                 .arg(process.exitCode());
                    return std::nullopt;
                }
                pollfd wait{fd, POLLIN, 0};
                poll(&wait, 1, 20);
                continue;
            }
            const std::unique_ptr<xcb_generic_event_t, decltype(&free)> owned(event, &free);
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (created->parent == m_root && !created->override_redirect) {
                    const uint32_t damage = xcb_generate_id(m_connection);
                    xcb_damage_create(m_connection, damage, created->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    m_damages.insert(created->window, damage);
                    xcb_flush(m_connection);
                }
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (mapped->event == m_root && !mapped->override_redirect)
                    m_mapped.insert(mapped->window);
            } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                if (!m_mapped.contains(notify->drawable))
                    continue;
                xcb_damage_subtract(m_connection, notify->damage, XCB_NONE, XCB_NONE);
                const double now = clock.nsecsElapsed() / 1e6;
                if (!sample) {
                    if (!showsMoreThanBackground(notify->drawable))
                        continue;
                    shown = notify->drawable;
                    sample = Sample{now, now, 0, windowTitle(notify->drawable)};
                } else if (notify->drawable == shown &&
                           int(notify->area.width) * notify->area.height >= kSmallArea) {
                    // A blinking text cursor is no new frame; a filled list is.
                    sample->settledMs = now;
                }
            }
        }
        *error = QStringLiteral("no frame within %1 s").arg(timeoutMs / 1000);
        return std::nullopt;
    }

    // More than a few colours in the window: drawn controls, not a cleared background.
    bool showsMoreThanBackground(xcb_window_t window, const QString& picture = {})
    {
        const auto geometry = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)>(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &free);
        if (!geometry)
            return false;
        const auto image = std::unique_ptr<xcb_get_image_reply_t, decltype(&free)>(
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              geometry->width, geometry->height, ~0u),
                                nullptr),
            &free);
        if (!image || geometry->depth < 24)
            return false;
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
        const int count = xcb_get_image_data_length(image.get()) / 4;
        std::unordered_set<uint32_t> colours;
        for (int i = 0; i < count && colours.size() < 8; i += 7)
            colours.insert(pixels[i] & 0xffffff);
        if (colours.size() < 8)
            return false;
        if (!picture.isEmpty() && !(count >= geometry->width * geometry->height &&
                                    QImage(reinterpret_cast<const uchar*>(pixels), geometry->width,
                                           geometry->height, QImage::Format_RGB32)
                                        .save(picture)))
            std::fprintf(stderr, "the frame could not be kept in %s\n", qPrintable(picture));
        return true;
    }

    QString windowTitle(xcb_window_t window)
    {
        const auto reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&free)>(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr),
            &free);
        if (!reply)
            return {};
        return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }

    static double peakMegabytes(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return 0;
    }

    QProcess m_server;
    QProcess m_bus;
    QString m_name;
    QString m_busAddress;
    QString m_framePicture;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_damageEvent = 0;
    QHash<xcb_window_t, uint32_t> m_damages;
    QSet<xcb_window_t> m_mapped;
};

} // namespace XFirstFrame
