#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class TWFullScreenControl;

// One icon button of the full-screen dock: draws its picture at its own size, carries out its
// action on mouse-up, and shows its title as the dock's help tag while the pointer is over it.
// Tab reaches it; with the focus it shows a ring and Space or Return carries out its action.
class TWDockButton : public QWidget
{
    Q_OBJECT

public:
    explicit TWDockButton(QWidget* parent = nullptr);

    QImage icon() const { return m_icon; }
    void setIcon(const QImage& icon);
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    TWFullScreenControl* target() const { return m_target; }
    void setTarget(TWFullScreenControl* target) { m_target = target; }

    // What a click does.
    void performAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage m_icon;
    QString m_title;
    std::function<void()> m_action;
    QPointer<TWFullScreenControl> m_target;
};
