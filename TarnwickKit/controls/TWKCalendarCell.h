#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QLabel>
#include <QPointF>
#include <QString>

// A label that draws one calendar day over a state picture (plain, another month's day, a day
// with an entry, the selected day), its text centred with a soft white shadow. The flag setters
// only store; the owner asks for the redraw. isToday plays no part in drawing.
class TWKCalendarCell : public QLabel
{
    Q_OBJECT

public:
    // What the text is drawn with.
    struct TextAttributes
    {
        QFont font;
        QColor color;
        QPointF shadowOffset; // x to the right, y upwards
        qreal shadowBlurRadius = 0;
        QColor shadowColor;
    };

    explicit TWKCalendarCell(QWidget* parent = nullptr);

    bool isCurrentMonth() const { return m_isCurrentMonth; }
    void setIsCurrentMonth(bool isCurrentMonth) { m_isCurrentMonth = isCurrentMonth; }
    bool hasEntry() const { return m_hasEntry; }
    void setHasEntry(bool hasEntry) { m_hasEntry = hasEntry; }
    bool isToday() const { return m_isToday; }
    void setIsToday(bool isToday) { m_isToday = isToday; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool isSelected) { m_isSelected = isSelected; }
    QDate date() const { return m_date; }
    void setDate(const QDate& date) { m_date = date; }

    // The label's font and text colour, and a white shadow one pixel right and down, blur 1.
    TextAttributes textAttributes() const;
    // The day's text; a null string stands for no text.
    QString text() const { return m_text; }
    // A changed text is stored and, unless it is null, shown. A null text leaves the shown text
    // as it was.
    void setText(const QString& text);

    // The state picture's name among the kit's images, and where it is drawn for a cell whose
    // area is `rect`: the selected and entry pictures reach a little above the cell.
    QString stateImageName() const;
    QRect stateImageRect(const QRect& rect) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isCurrentMonth = false;
    bool m_hasEntry = false;
    bool m_isToday = false;
    bool m_isSelected = false;
    QDate m_date;
    QString m_text;
};
