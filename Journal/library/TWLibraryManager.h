#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// The library hub: it owns the journals list, the entries outline, the calendar and the tags
// outline, and routes selections to the entry editor. The main window description's loader
// creates it and connects its outlet libraryView, the library pane of the main split view.
class TWLibraryManager : public QObject
{
    Q_OBJECT

public:
    explicit TWLibraryManager(QObject* parent = nullptr);

    void awakeFromNib();

    // The library pane; the main controller takes it out of the main split view and puts it back.
    QWidget* libraryView() const { return m_libraryView; }
    void setLibraryView(QWidget* view) { m_libraryView = view; }

    // The journals list rescans the journals below the root (tilde expanded) and the library view
    // lays itself out again.
    void reloadLibraryFromRootPath(const QString& rootPath);

private:
    QPointer<QWidget> m_libraryView;
};
