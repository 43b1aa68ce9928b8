#pragma once

#include "TWKSegmentCell.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

// The kit's segmented control: one row of segments drawn as a joined bar (rounded or plate
// ends, square middles) in a button style, exactly one of them selected. A click on a segment
// selects it and emits segmentSelected(). Segments have labels, images and tool tips; lowering
// the segment count keeps the surplus segments (with their labels) beyond the right edge. Tab
// gives it the focus (a click does not); the left and right arrow keys then press the segment
// beside the selected one.
class TWKSegmentedControl : public QWidget
{
    Q_OBJECT

public:
    // No segments, style 1002.
    explicit TWKSegmentedControl(QWidget* parent = nullptr);
    TWKSegmentedControl(int numberOfSegments, int segmentStyle, QWidget* parent = nullptr);
    TWKSegmentedControl(int numberOfSegments, QWidget* parent = nullptr);
    ~TWKSegmentedControl() override;

    // The selected segment's index; -1 when there is no segment.
    int selectedSegment() const;
    // Selects segment `index`; an index outside the segments is ignored. Emits nothing.
    void selectSegmentAtIndex(int index);
    // What a click on segment `index` does, for the keyboard and assistive technology: selects it
    // and emits segmentSelected(). An index outside the segments does nothing.
    void pressSegment(int index);

    int segmentCount() const { return m_segmentCount; }
    // Never removes segments: a lower count leaves the rest beyond the right edge.
    void setSegmentCount(int count);

    // A segment index at or beyond the segment count (or negative) changes nothing and logs
    // "*** -[TWKSegmentedControl ...] segment i out of range. n segments.".
    void setLabel(const QString& label, int segment);
    void setLabels(const QStringList& labels);
    void addSegmentWithLabel(const QString& label);
    void setImage(const QImage& image, int segment);
    using QWidget::setToolTip;
    void setToolTip(const QString& toolTip, int segment);
    QString toolTipForSegment(int segment) const { return m_toolTips.value(segment); }
    // What a screen reader calls a segment: the name set here, else its label, else its tool tip.
    // An image-only segment needs one of them.
    void setSegmentAccessibleName(int segment, const QString& name);
    QString segmentAccessibleName(int segment) const;

    // The button style of every segment. (This hides QWidget::style(); reach Qt's style through
    // QWidget::style().)
    int style() const { return m_style; }
    using QWidget::setStyle;
    void setStyle(int style);

    bool drawsShadowInSunkenCells() const { return m_drawsShadowInSunkenCells; }
    // Gives the flag to every segment, now and later.
    void setDrawsShadowInSunkenCells(bool draws);

    // Asked about tearing segments off; not owned.
    QObject* controlDelegate() const { return m_controlDelegate; }
    void setControlDelegate(QObject* delegate);
    bool isDetachable() const { return m_isDetachable; }
    void setIsDetachable(bool detachable) { m_isDetachable = detachable; }

    // The cells, the surplus ones included, and where each is drawn.
    int numberOfCells() const { return int(m_columns); }
    TWKSegmentCell* cellAt(int index) const;
    // (width / segment count, height); empty with no segments.
    QSizeF cellSize() const;
    QRectF cellFrame(int index) const;

signals:
    // The user picked `segment` (also when it was already selected).
    void segmentSelected(int segment);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    std::unique_ptr<TWKSegmentCell> makeCellAtRow(int row, int column) const;
    void renewColumns(int columns);
    void addColumn();
    bool segmentInRange(int segment, const char* method) const;
    int cellIndexAt(const QPointF& point) const;

    std::vector<std::unique_ptr<TWKSegmentCell>> m_cells;
    size_t m_columns = 0;
    QHash<int, QString> m_toolTips;
    QHash<int, QString> m_accessibleNames;
    int m_segmentCount = 0;
    int m_style = 0;
    QPointer<QObject> m_controlDelegate;
    bool m_isDetachable = false;
    bool m_drawsShadowInSunkenCells = false;
    int m_selectedCell = -1;
    int m_pressedCell = -1;
};
