#pragma once

#include <QPointer>
#include <QWidget>

class TWFullScreenControl;

// The full-screen writing window: borderless whatever its description asks, able to take the
// keyboard. Escape without Alt ends the session through its controller; every other key (Alt+Escape
// among them) is handled as usual and so reaches the text view first.
class TWFullScreenWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TWFullScreenWindow(QWidget* parent = nullptr);

    TWFullScreenControl* delegate() const { return m_delegate; }
    void setDelegate(TWFullScreenControl* delegate) { m_delegate = delegate; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<TWFullScreenControl> m_delegate;
};
