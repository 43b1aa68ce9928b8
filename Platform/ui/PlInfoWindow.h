#pragma once

#include "PlAttributedString.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QTextEdit;
class QToolButton;

// A window that shows a text to read: a selectable, read-only view that fills the window (a
// vertical scroll bar only when needed) and a find bar under it. Ctrl+F shows the find bar and
// puts the focus in its field, Return and Shift+Return (or Ctrl+G and Ctrl+Shift+G) find the next
// and previous match, Escape hides the bar. The window deletes itself when it is closed.
class PlInfoWindow : public QWidget
{
    Q_OBJECT

public:
    PlInfoWindow(const QString& title, const PlAttributedString& text, QWidget* parent = nullptr);

    QTextEdit* textView() const { return m_textView; }
    QWidget* findBar() const { return m_findBar; }
    QLineEdit* findField() const { return m_findField; }

    void showFindBar();
    void hideFindBar();
    // Selects the next (or previous) match of the find field's text after (before) the selection,
    // wrapping around; false when the text holds none.
    bool findNext(bool backwards = false);

private:
    QPointer<QTextEdit> m_textView;
    QPointer<QWidget> m_findBar;
    QPointer<QLineEdit> m_findField;
};
