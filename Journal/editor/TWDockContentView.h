#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class TWFullScreenControl;

// The content of the dock: holds the dock buttons, draws a faint white veil (framed when the whole
// view is drawn) and the help tag of the button under the pointer, and sends the controller
// hideDock when the pointer leaves it.
class TWDockContentView : public QWidget
{
    Q_OBJECT

public:
    explicit TWDockContentView(QWidget* parent = nullptr);

    TWFullScreenControl* controller() const { return m_controller; }
    void setController(TWFullScreenControl* controller) { m_controller = controller; }

    QString helpTag() const { return m_helpTag; }
    void setHelpTag(const QString& tag);
    // Where the help tag is drawn: the view less the strip of its buttons.
    QRect tagRect() const { return m_tagRect; }
    void setTagRect(const QRect& rect) { m_tagRect = rect; }

    static constexpr int helpTagPointSize = 18;

protected:
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<TWFullScreenControl> m_controller;
    QString m_helpTag;
    QRect m_tagRect;
};
