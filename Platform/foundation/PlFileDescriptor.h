#pragma once

#include <unistd.h>

#include <utility>

// Owns a file descriptor and closes it once, whatever way the function that opened it leaves.
class PlFileDescriptor
{
public:
    explicit PlFileDescriptor(int fd = -1) : m_fd(fd) {}
    ~PlFileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PlFileDescriptor(const PlFileDescriptor&) = delete;
    PlFileDescriptor& operator=(const PlFileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Hands the descriptor over without closing it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes now and reports the result (a delayed write error shows here).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};
