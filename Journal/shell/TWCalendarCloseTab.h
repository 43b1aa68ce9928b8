#pragma once

#include "TWPanelTab.h"

// What a panel's close tab asks of the object that looks after the panel (the drop box's file
// editor, for one): put the panel's view back into the main window.
class TWEditWindowDelegate
{
public:
    virtual ~TWEditWindowDelegate();
    virtual bool closeEditWindow(QObject* sender) = 0;

    // The delegate of a panel window; none (nullptr) by default. Not owned; a delegate that is
    // destroyed is forgotten.
    static void setDelegateOfWindow(QWidget* window, TWEditWindowDelegate* delegate);
    static TWEditWindowDelegate* delegateOfWindow(const QWidget* window);
};

// The close tab of a detached panel: a red tab with a cross. Releasing the mouse on it asks the
// panel window's delegate to close the panel; without a delegate only the colours change.
class TWCalendarCloseTab : public TWPanelTab
{
    Q_OBJECT

public:
    explicit TWCalendarCloseTab(QWidget* parent = nullptr);
    QList<QLineF> iconLines() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
