#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The entry editing area: it shows the sessions of the selected entry as tabs. The main window
// description's loader creates it and connects its outlet entryTabView, the session tab area.
class TWJEntryManager : public QObject
{
    Q_OBJECT

public:
    explicit TWJEntryManager(QObject* parent = nullptr);

    void awakeFromNib();

    QWidget* entryTabView() const { return m_entryTabView; }
    void setEntryTabView(QWidget* view) { m_entryTabView = view; }

private:
    QPointer<QWidget> m_entryTabView;
};
