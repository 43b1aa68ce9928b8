#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

class TWJSessionDelegate;
class TWJournal;
class QTextDocument;
class QWidget;

// Full-screen writing. The main controller creates the controller (window description
// "FullScreen"), gives it its back pointer and what it needs of the selected session: the text
// view's background colour, the session's text, its session controller, the selected ranges and
// the width of the entry area; showWindow() then covers the screen with the full-screen window
// and turns the main controller's full-screen flag on. endFullScreenSession() (the command again,
// or Escape in the window) closes it; the controller then goes away, turning the flag off and
// clearing the main controller's reference.
//
// The window shows the background colour only: the writing in it comes with the full-screen
// work, which takes over the text, delegate and selection kept here.
class TWFullScreenControl : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("FullScreen"); }

    explicit TWFullScreenControl(QObject* parent = nullptr);
    ~TWFullScreenControl() override;

    // Loads "FullScreen" with this controller as owner; false when it cannot be loaded.
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& colour) { m_backgroundColor = colour; }
    QTextDocument* fullScreenTextStorage() const { return m_textStorage; }
    void setFullScreenTextStorage(QTextDocument* textStorage) { m_textStorage = textStorage; }
    TWJSessionDelegate* fullScreenTextDelegate() const;
    void setFullScreenTextDelegate(TWJSessionDelegate* delegate);
    QList<QPair<int, int>> initialSelectedRanges() const { return m_selectedRanges; }
    void setInitialSelectedRanges(const QList<QPair<int, int>>& ranges) { m_selectedRanges = ranges; }
    int mainWindowTextViewWidth() const { return m_mainWindowTextViewWidth; }
    // Raised to the next whole number.
    void setMainWindowTextViewWidth(double width);

    QWidget* window() const { return m_window; }
    void showWindow();
    void endFullScreenSession();
    // While the application is not active.
    void hide();
    void unhide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TWJournal> m_twJournal;
    QPointer<QWidget> m_window;
    QColor m_backgroundColor;
    QPointer<QTextDocument> m_textStorage;
    QPointer<TWJSessionDelegate> m_textDelegate;
    QList<QPair<int, int>> m_selectedRanges;
    int m_mainWindowTextViewWidth = 0;
    bool m_ending = false;
};
