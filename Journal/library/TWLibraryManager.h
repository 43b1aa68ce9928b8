#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// The library hub. Today it only holds the library pane: the main window description's loader
// creates it and connects its outlet libraryView, the library pane of the main split view, and the
// main controller moves that pane in and out of the main split view. The library browser work
// fills it: the journals list, the entries outline, the calendar and the tags outline, and the
// routing of their selections to the entry editor.
class TWLibraryManager : public QObject
{
    Q_OBJECT

public:
    explicit TWLibraryManager(QObject* parent = nullptr);

    void awakeFromNib();

    // The library pane; the main controller takes it out of the main split view and puts it back.
    QWidget* libraryView() const { return m_libraryView; }
    void setLibraryView(QWidget* view) { m_libraryView = view; }

    // Called after a restore, a sync or a merge so the library reads the journals below the root
    // again. It does nothing until the journals list and the library view are built.
    void reloadLibraryFromRootPath(const QString& rootPath);

private:
    QPointer<QWidget> m_libraryView;
};
