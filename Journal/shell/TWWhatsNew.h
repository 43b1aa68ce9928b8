#pragma once

#include <QObject>

// The what's-new window, shown once after the application was updated. A new one is made for
// each showing and goes away when its window closes.
class TWWhatsNew : public QObject
{
    Q_OBJECT

public:
    explicit TWWhatsNew(QObject* parent = nullptr);

    // Whether this version has not been run before.
    bool currentVersionIsNew() const;
    // Shows the window; the object deletes itself when the window closes.
    void autoRunWhatsNewInfo();
};
