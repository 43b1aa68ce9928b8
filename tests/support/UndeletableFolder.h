#pragma once

// A folder whose items cannot be deleted while the guard lives, for tests of failed deletions.
// Tests run as root, whom permissions do not stop, so the folder gets the file system's
// immutable flag (as `chattr +i` sets it); where neither the flag nor the permissions can stop
// a deletion, isActive() is false and the test skips.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class UndeletableFolder
{
public:
    explicit UndeletableFolder(const QString& folder) : m_folder(folder)
    {
        if (::geteuid() != 0) {
            m_permissions = QFile::permissions(folder);
            m_active = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            m_byPermissions = m_active;
            return;
        }
        m_active = setImmutable(true);
    }
    ~UndeletableFolder()
    {
        if (!m_active)
            return;
        if (m_byPermissions)
            QFile::setPermissions(m_folder, m_permissions);
        else
            setImmutable(false);
    }
    UndeletableFolder(const UndeletableFolder&) = delete;
    UndeletableFolder& operator=(const UndeletableFolder&) = delete;

    bool isActive() const { return m_active; }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QString m_folder;
    bool m_active = false;
    bool m_byPermissions = false;
    QFileDevice::Permissions m_permissions;
};
