#pragma once

#include <QPointer>
#include <QWidget>

class TWFullScreenControl;

// The hot zone of full-screen writing: a strip at an edge of the window; when the pointer enters
// it, the controller slides the dock in (showDock).
class TWFullScreenControlView : public QWidget
{
    Q_OBJECT

public:
    explicit TWFullScreenControlView(QWidget* parent = nullptr);

    TWFullScreenControl* mainController() const { return m_mainController; }
    void setMainController(TWFullScreenControl* controller) { m_mainController = controller; }

protected:
    void enterEvent(QEnterEvent* event) override;

private:
    QPointer<TWFullScreenControl> m_mainController;
};
