#pragma once

#include "TWKSRTabView.h"

#include <QObject>
#include <QPointer>

// The entry editing area's controller. Today it only holds the session tab area: the main window
// description's loader creates it and connects its outlet entryTabView. The session tabs and entry
// editor work fill it: showing the sessions of the selected entry as tabs and editing them.
class TWJEntryManager : public QObject
{
    Q_OBJECT

public:
    explicit TWJEntryManager(QObject* parent = nullptr);

    void awakeFromNib();

    TWKSRTabView* entryTabView() const { return m_entryTabView; }
    void setEntryTabView(TWKSRTabView* view) { m_entryTabView = view; }

private:
    QPointer<TWKSRTabView> m_entryTabView;
};
