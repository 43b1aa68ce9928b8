#pragma once

#include <QString>
#include <QWidget>

// Drawn where a detached view used to be: a dashed rounded frame, and the title (when one is
// set) in bold grey in the middle. It always fills the room it is given.
class TWPlaceholderView : public QWidget
{
    Q_OBJECT

public:
    explicit TWPlaceholderView(QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // The frame rectangle and the title's rectangle for a view of that size (Qt's coordinates).
    static QRectF frameRect(const QRectF& bounds);
    static QRectF titleRect(const QRectF& bounds);
    static QColor color() { return QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.6f); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};
