/*
 * Keeps a row of cells and turns mouse, key and program input into one selection among them. Two
 * counts matter: m_segmentCount divides the width and bounds what the user can press, while
 * m_columns says how many cells are in use and can be larger after the count is lowered. Clicks
 * and arrow keys both end in pressSegment(), which selects through selectSegmentAtIndex() and then
 * emits the signal; a program that selects directly emits nothing. Cells are never destroyed
 * before the control is, so shrinking and growing again brings back their contents.
 */
#include "TWKSegmentedControl.h"

#include "PlLog.h"
#include "TWKAccessibility.h"
#include "TWKButtonStyle.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>
#include <utility>

TWKSegmentedControl::TWKSegmentedControl(QWidget* parent)
    : TWKSegmentedControl(0, TWKButtonStyle::Chalk, parent)
{
}

TWKSegmentedControl::TWKSegmentedControl(int numberOfSegments, QWidget* parent)
    : TWKSegmentedControl(numberOfSegments, TWKButtonStyle::Chalk, parent)
{
}

TWKSegmentedControl::TWKSegmentedControl(int numberOfSegments, int segmentStyle, QWidget* parent)
    : QWidget(parent)
{
    // Tab reaches it; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // A row of as many cells as segments, made before the style is known; the style then goes
    // to all of them, and the segments take their places from setSegmentCount.
    renewColumns(std::max(0, numberOfSegments));
    // For three segments, the three cells made above receive the style here. The row is then
    // emptied without deleting them, and setSegmentCount() takes the same cells back one by one
    // and gives each its type.
    setStyle(segmentStyle);
    renewColumns(0);
    setSegmentCount(numberOfSegments);
}

TWKSegmentedControl::~TWKSegmentedControl() = default;

// ---- Cells ----

std::unique_ptr<TWKSegmentCell> TWKSegmentedControl::makeCellAtRow(int, int column) const
{
    // The width of 10 is a placeholder, as the cell takes nothing but its control size from this
    // height. Style and shadow flag are copied so that a cell added later matches the others;
    // those after the first have no type until setSegmentCount() gives them one.
    auto cell = std::make_unique<TWKSegmentCell>(QSizeF(10, height()), m_style);
    cell->setDrawsShadow(m_drawsShadowInSunkenCells);
    if (column == 0)
        cell->setSegmentType(TWKSegmentCell::FirstSegment);
    return cell;
}

// The row has `columns` cells; cells beyond are kept for a later renewal, and missing ones made.
void TWKSegmentedControl::renewColumns(int columns)
{
    // Growth starts from the cells already made, not from m_columns. With 5 cells and m_columns at
    // 3, asking for 4 makes nothing and brings the fourth back as it was. The vector holds
    // pointers, so a cell's address survives the vector's growth.
    for (size_t column = m_cells.size(); column < size_t(columns); ++column)
        m_cells.push_back(makeCellAtRow(0, int(column)));
    m_columns = size_t(columns);
    // One cell is always selected once there are cells.
    if (m_selectedCell < 0 && m_columns > 0) {
        m_selectedCell = 0;
        m_cells.front()->setState(true);
    }
}

void TWKSegmentedControl::addColumn()
{
    renewColumns(int(m_columns) + 1);
}

TWKSegmentCell* TWKSegmentedControl::cellAt(int index) const
{
    // The pointer stays owned by the control. Cells kept beyond m_columns are not reachable here.
    return index >= 0 && size_t(index) < m_columns ? m_cells.at(size_t(index)).get() : nullptr;
}

// The cells share the width, so their size follows the control's size and the segment count.
QSizeF TWKSegmentedControl::cellSize() const
{
    // A width of 300 with 4 segments gives 75 each. With no segments the size is invalid, with a
    // negative width, which avoids a division by zero and which cellIndexAt() rejects.
    return m_segmentCount > 0 ? QSizeF(qreal(width()) / m_segmentCount, height()) : QSizeF();
}

QRectF TWKSegmentedControl::cellFrame(int index) const
{
    const QSizeF size = cellSize();
    return QRectF(index * size.width(), 0, size.width(), size.height());
}

void TWKSegmentedControl::setSegmentCount(int count)
{
    // A count of zero or less leaves the existing segments and the count as they are.
    if (count <= 0) {
        update();
        return;
    }
    if (m_segmentCount == 0)
        renewColumns(1);
    for (int segment = m_segmentCount; segment < count; ++segment) {
        if (m_columns <= size_t(segment))
            addColumn();
        // The segment before a new one can no longer be the right end. Going from 3 to 5 turns
        // cells 2 and 3 into middle segments, and the last cell gets its type after the loop.
        if (segment >= 1)
            m_cells.at(size_t(segment - 1))->setSegmentType(TWKSegmentCell::MiddleSegment);
    }
    m_segmentCount = count;
    // A single segment ends up a last segment.
    m_cells.at(0)->setSegmentType(TWKSegmentCell::FirstSegment);
    m_cells.at(size_t(count - 1))->setSegmentType(TWKSegmentCell::LastSegment);
    repaint();
}

// ---- Selection ----

int TWKSegmentedControl::selectedSegment() const
{
    return m_columns > 0 ? m_selectedCell : -1;
}

void TWKSegmentedControl::selectSegmentAtIndex(int index)
{
    // The range is that of the cells in use, so a surplus segment can be selected from code.
    // Choosing the selected one again returns early and sends no accessibility notice.
    if (index < 0 || size_t(index) >= m_columns || index == m_selectedCell)
        return;
    if (TWKSegmentCell* previous = cellAt(m_selectedCell))
        previous->setState(false);
    m_selectedCell = index;
    m_cells.at(size_t(index))->setState(true);
    update();
    TWKAccessibility::notifyCurrentPart(this);
}

void TWKSegmentedControl::pressSegment(int index)
{
    if (index < 0 || index >= m_segmentCount || size_t(index) >= m_columns)
        return;
    // Selecting first means that a slot connected to the signal already sees the new index in
    // selectedSegment().
    selectSegmentAtIndex(index);
    emit segmentSelected(index);
}

// ---- Labels, images, tool tips ----

bool TWKSegmentedControl::segmentInRange(int segment, const char* method) const
{
    if (segment >= 0 && segment < m_segmentCount)
        return true;
    PlLog::log(QStringLiteral("*** -[TWKSegmentedControl %1] segment %2 out of range. %3 segments.")
                   .arg(QLatin1String(method))
                   .arg(segment)
                   .arg(m_segmentCount));
    return false;
}

void TWKSegmentedControl::setLabel(const QString& label, int segment)
{
    if (!segmentInRange(segment, "setLabel:forSegment:"))
        return;
    m_cells.at(size_t(segment))->setStringValue(label);
    update();
}

void TWKSegmentedControl::setLabels(const QStringList& labels)
{
    // The count must be set first, because setLabel() refuses an index beyond it. A shorter list
    // lowers the count, and an empty list changes nothing.
    setSegmentCount(int(labels.size()));
    for (int segment = 0; segment < labels.size(); ++segment)
        setLabel(labels.at(segment), segment);
}

void TWKSegmentedControl::addSegmentWithLabel(const QString& label)
{
    // After the count was lowered, this takes back a surplus cell: its label is replaced below,
    // but its image and tool tip return with it.
    setSegmentCount(m_segmentCount + 1);
    setLabel(label, m_segmentCount - 1);
}

void TWKSegmentedControl::setImage(const QImage& image, int segment)
{
    if (!segmentInRange(segment, "setImage:forSegment:"))
        return;
    m_cells.at(size_t(segment))->setImage(image);
    update();
}

void TWKSegmentedControl::setToolTip(const QString& toolTip, int segment)
{
    if (!segmentInRange(segment, "setToolTip:forSegment:"))
        return;
    m_toolTips.insert(segment, toolTip);
}

void TWKSegmentedControl::setSegmentAccessibleName(int segment, const QString& name)
{
    if (!segmentInRange(segment, "setAccessibleName:forSegment:"))
        return;
    m_accessibleNames.insert(segment, name);
}

QString TWKSegmentedControl::segmentAccessibleName(int segment) const
{
    // An index with no entry yields an empty text here and in the later steps, so an unknown
    // segment gets an empty name and nothing is logged.
    const QString name = m_accessibleNames.value(segment);
    if (!name.isEmpty())
        return name;
    const TWKSegmentCell* cell = cellAt(segment);
    const QString label = cell ? cell->stringValue() : QString();
    return label.isEmpty() ? m_toolTips.value(segment) : label;
}

// ---- Style and flags ----

void TWKSegmentedControl::setStyle(int style)
{
    if (style == m_style)
        return;
    m_style = style;
    // Runs over m_cells rather than the cells in use, so that those kept for later do not come
    // back with an old style.
    for (const auto& cell : m_cells)
        cell->setSegmentStyle(style);
    update();
}

void TWKSegmentedControl::setDrawsShadowInSunkenCells(bool draws)
{
    m_drawsShadowInSunkenCells = draws;
    for (const auto& cell : m_cells)
        cell->setDrawsShadow(draws);
    update();
}

void TWKSegmentedControl::setControlDelegate(QObject* delegate)
{
    // Held by a QPointer, so it reads as null once the delegate has been destroyed.
    m_controlDelegate = delegate;
}

// ---- Events ----

int TWKSegmentedControl::cellIndexAt(const QPointF& point) const
{
    const qreal cellWidth = cellSize().width();
    // The bounds are tested before dividing because int() rounds towards zero: with cells 75 wide,
    // x = -10 would otherwise count as segment 0. Inside, x = 160 gives 160 / 75 = 2.13, segment
    // 2.
    if (cellWidth <= 0 || point.x() < 0 || point.y() < 0 || point.x() >= width() || point.y() >= height())
        return -1;
    const int index = int(point.x() / cellWidth);
    return size_t(index) < m_columns ? index : -1;
}

void TWKSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (size_t index = 0; index < m_columns; ++index) {
        const QRectF frame = cellFrame(int(index));
        // Frames run from left to right, so once one starts at the right edge the surplus cells
        // after it are outside too.
        if (frame.left() >= width() || frame.isEmpty())
            break;
        m_cells.at(index)->drawInteriorWithFrame(painter, frame, this);
    }
    // Drawn after the cells, so that a neighbour's face does not cover the ring.
    if (hasFocus() && selectedSegment() >= 0)
        TWKAccessibility::drawFocusRing(painter, cellFrame(selectedSegment()), this);
}

void TWKSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press only highlights; the selection waits for the release. A press that hits no segment
    // stores -1, and later moves and the release then do nothing.
    m_pressedCell = cellIndexAt(event->position());
    if (TWKSegmentCell* cell = cellAt(m_pressedCell))
        cell->setHighlighted(true);
    update();
}

void TWKSegmentedControl::mouseMoveEvent(QMouseEvent* event)
{
    TWKSegmentCell* pressed = cellAt(m_pressedCell);
    if (!pressed)
        return;
    // The pressed segment stays the target while the button is held: its highlight goes when the
    // pointer leaves and returns when it comes back, and no other segment lights up.
    const bool inside = cellIndexAt(event->position()) == m_pressedCell;
    if (inside != pressed->isHighlighted()) {
        pressed->setHighlighted(inside);
        update();
    }
}

void TWKSegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = std::exchange(m_pressedCell, -1);
    TWKSegmentCell* cell = cellAt(pressed);
    if (event->button() != Qt::LeftButton || !cell)
        return;
    cell->setHighlighted(false);
    update();
    // A release away from the pressed segment cancels the click, with the highlight already
    // cleared.
    if (cellIndexAt(event->position()) != pressed)
        return;
    pressSegment(pressed);
}

void TWKSegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const int step = TWKAccessibility::horizontalArrowStep(event);
    if (step == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even at either end of the row, so an arrow that cannot move further is not passed
    // on to the parent.
    event->accept();
    const int next = selectedSegment() + step;
    if (next < 0 || next >= m_segmentCount)
        return;
    pressSegment(next);
}

void TWKSegmentedControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    TWKAccessibility::notifyCurrentPart(this);
}

bool TWKSegmentedControl::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = cellIndexAt(help->pos());
        const QString tip = m_toolTips.value(index);
        if (index >= 0 && !tip.isEmpty()) {
            // Qt hides the tip once the pointer leaves the given rectangle, so each segment shows
            // its own. Without a segment tip the event goes on to QWidget, which can show the tip
            // of the whole control.
            QToolTip::showText(help->globalPos(), tip, this, cellFrame(index).toRect());
            return true;
        }
    }
    return QWidget::event(event);
}
