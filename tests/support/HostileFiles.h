#pragma once

// Hostile items for tests of the readers and writers of the journals folder: named pipes that a
// blocking reader would wait on forever, and a write failure that strikes even a process running
// as root (which ignores read-only folders).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace HostileFiles {

// A named pipe at `path`. While it lives, a writer keeps offering `payload` to any reader that
// opens the pipe, so a reader that opens it blocking and reads it gets the payload (and returns)
// instead of hanging the test: the test then sees the payload where nothing may appear.
class FedPipe
{
public:
    FedPipe(const QString& path, const QByteArray& payload)
        : m_path(QFile::encodeName(path)), m_payload(payload)
    {
        std::signal(SIGPIPE, SIG_IGN); // a reader that closes at once must not end the test
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_feeder = std::thread([this] { feed(); });
    }
    ~FedPipe()
    {
        m_stop = true;
        if (m_feeder.joinable())
            m_feeder.join();
    }
    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    bool isMade() const { return m_made; }
    // How often a reader opened the pipe and was handed the payload.
    int feeds() const { return m_feeds; }

private:
    void feed()
    {
        while (!m_stop) {
            // Opening for writing without blocking succeeds only while a reader has it open.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                ::usleep(2000);
                continue;
            }
            const int flags = ::fcntl(fd, F_GETFL);
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            qsizetype written = 0;
            while (written < m_payload.size()) {
                const ssize_t n =
                    ::write(fd, m_payload.constData() + written, size_t(m_payload.size() - written));
                if (n <= 0)
                    break;
                written += n;
            }
            ::close(fd);
            ++m_feeds;
            ::usleep(2000);
        }
    }

    QByteArray m_path;
    QByteArray m_payload;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_feeds{0};
    std::thread m_feeder;
};

// While it lives, no file of this process may grow beyond `bytes`: a write past the limit fails
// with EFBIG, as on a full disk. Root is bound by it too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN); // the failed write reports EFBIG instead of ending the process
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        if (m_set) {
            rlimit limited = m_previous;
            limited.rlim_cur = bytes;
            m_set = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (m_set)
            ::setrlimit(RLIMIT_FSIZE, &m_previous);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const { return m_set; }

private:
    rlimit m_previous{};
    bool m_set = false;
};

} // namespace HostileFiles
