#pragma once

#include <QString>
#include <QWidget>

// What a tab shows while its content is in a window of its own: a grey rounded panel saying
// "The content of <title>\nhas been detached". It always fills the space it is given.
class TWKPlaceholderView : public QWidget
{
    Q_OBJECT

public:
    explicit TWKPlaceholderView(QWidget* parent = nullptr);
    // A null title stands for "untitled".
    TWKPlaceholderView(const QString& title, QWidget* parent);

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    // The sentence drawn for the title.
    static QString textForTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};
