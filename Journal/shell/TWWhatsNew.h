#pragma once

#include <QObject>

// The what's-new window's controller. Today no version is new and no window is shown:
// autoRunWhatsNewInfo() only deletes the object. The tips and what's-new windows work fills it:
// the version check and the window shown once after the application was updated.
class TWWhatsNew : public QObject
{
    Q_OBJECT

public:
    explicit TWWhatsNew(QObject* parent = nullptr);

    // Whether this version has not been run before; false until the version check is built.
    bool currentVersionIsNew() const;
    // Shows the window and deletes itself when it closes; for now it only deletes itself.
    void autoRunWhatsNewInfo();
};
