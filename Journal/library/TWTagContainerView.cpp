/*
 * Builds the strip of tag buttons with its label and keeps the button at each index paired with
 * the tag record at the same index. New records go from setTags() through refreshButtons() to
 * layoutSubviews(), which applies the frames that layoutForSize() computes from the size, the
 * button count and the mode. States arrive separately, from setButtonStatesWithSettings() or from
 * clicks. A clicked button changes itself first and then calls buttonWasClicked(), so the actions
 * receive the new state; hover reports change only the label.
 */
#include "TWTagContainerView.h"

#include "TWKBottomLeftGeometry.h"
#include "TWKCellTextAttributes.h"
#include "TWKGradient.h"
#include "TWKImageExtensions.h"
#include "TWTagButton.h"
#include "TWTagManager.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>

namespace {

constexpr int kButtonsRowHeight = 22; // library mode: the top of the strip
constexpr int kModeAreaWidth = 36;    // library mode: right of the label
constexpr int kPanelButtonWidth = 26; // panel mode: room per button in the buttons row

QSet<qint64> idSet(const QVariant& list)
{
    // A missing key gives an invalid variant, whose list is empty, so the set is empty too.
    QSet<qint64> ids;
    for (const QVariant& id : list.toList())
        ids.insert(id.toLongLong());
    return ids;
}

// Turns a frame measured from the bottom left into Qt's measure, keeping no negative size.
QRect fromBottomLeft(qreal x, qreal y, qreal width, qreal height, int stripHeight)
{
    // A strip that is too narrow gives negative widths: in library mode at width 40 the label
    // would get 40 - 36 - 8 = -4, which becomes 0 here.
    const QRectF frame(x, y, qMax<qreal>(0, width), qMax<qreal>(0, height));
    return TWKBottomLeftGeometry::rect(frame, stripHeight).toRect();
}

} // namespace

TWTagContainerView::TWTagContainerView(QWidget* parent) : TWTagContainerView(0, parent) {}

TWTagContainerView::TWTagContainerView(int panelMode, QWidget* parent)
    : QWidget(parent), m_panelMode(panelMode)
{
    m_labelField = new QLabel(this);
    m_labelField->setObjectName(QStringLiteral("tagLabelField"));
    m_labelField->setGeometry(0, 0, 20, 10);
    m_labelField->setFont(TWKCellTextAttributes::systemFont(10));
    QPalette text = m_labelField->palette();
    text.setColor(QPalette::WindowText, QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0));
    m_labelField->setPalette(text);
    m_labelField->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (isLibraryMode()) {
        m_modeButton = new TWTagButton(this);
        m_modeButton->setObjectName(QStringLiteral("tagModeButton"));
        m_modeButton->setGeometry(0, 0, 20, 10);
        m_modeButton->cell().setImage(TWKImageExtensions::imageNamed(QStringLiteral("tags_OR")));
        m_modeButton->cell().setAlternateImage(TWKImageExtensions::imageNamed(QStringLiteral("tags_AND")));
        // A new button starts mixed, so this turns it on; the setState(0) after it then brings it
        // to off, which stands for OR.
        m_modeButton->cell().setAllowsMixedState(false);
        m_modeButton->setState(0);
    }
    layoutSubviews();
}

TWTagContainerView::~TWTagContainerView() = default;

QColor TWTagContainerView::bottomColor()
{
    return QColor::fromRgbF(0.2f, 0.219608f, 0.25098f);
}

QColor TWTagContainerView::topColor()
{
    return QColor::fromRgbF(0.360784f, 0.4f, 0.470588f);
}

QColor TWTagContainerView::edgeColor()
{
    return QColor::fromRgbF(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0);
}

QString TWTagContainerView::labelText() const
{
    return m_labelField->text();
}

QString TWTagContainerView::tagNameOfButton(const TWTagButton* button) const
{
    // The mode button is not in the list, so its index is -1 and the name stays empty. The cast
    // serves only the lookup.
    const int index = int(m_buttons.indexOf(const_cast<TWTagButton*>(button)));
    return index >= 0 ? m_tags.value(index).toMap().value(QStringLiteral("tagName")).toString() : QString();
}

void TWTagContainerView::setTags(const QVariantList& tags)
{
    // An equal list stops here, so the dots are fetched again only for a changed list or by a
    // direct call of refreshButtons().
    if (tags == m_tags)
        return;
    m_tags = tags;
    refreshButtons();
}

void TWTagContainerView::setTagImages(TWTagButton* button, qint64 tagID)
{
    TWTagManager* store = TWTagManager::sharedManager();
    const QSize size(dotImageSize, dotImageSize);
    // Buttons in panel mode are never off, so they get a null picture for that state, which the
    // cell does not draw.
    button->cell().setImage(isLibraryMode() ? store->colorDotButtonImageWithSize(size, tagID, 0) : QImage());
    button->cell().setAlternateImage(store->colorDotButtonImageWithSize(size, tagID, 1));
    button->cell().setMixedStateImage(store->colorDotButtonImageWithSize(size, tagID, -1));
}

void TWTagContainerView::refreshButtons()
{
    // A re-used button takes the tag now at its index but keeps its old state, and a new one
    // starts mixed. Call setButtonStatesWithSettings() afterwards to make the states fit the tags.
    for (int i = 0; i < m_tags.size(); ++i) {
        if (m_buttons.size() < i + 1) {
            auto* button = new TWTagButton(this);
            button->setGeometry(0, 0, 0, 0);
            // A child added to a parent that is already visible stays hidden until it is shown.
            button->show();
            m_buttons.append(button);
        }
        TWTagButton* button = m_buttons.at(i);
        const qint64 tagID = m_tags.at(i).toMap().value(QStringLiteral("tagID")).toLongLong();
        button->setTag(tagID);
        if (!isLibraryMode())
            button->setAllowsOffState(false);
        setTagImages(button, tagID);
        button->update();
    }
    // A button may be removed while its own click is being reported: it goes once that is over.
    while (m_buttons.size() > m_tags.size()) {
        TWTagButton* surplus = m_buttons.takeLast();
        // It is out of the list already, but stays a child of the strip until the event loop
        // deletes it, so it must be hidden now.
        surplus->hide();
        surplus->deleteLater();
    }
    // Tab goes through the tags left to right, then to the mode button at the right.
    if (m_modeButton && !m_buttons.isEmpty())
        QWidget::setTabOrder(m_buttons.last(), m_modeButton);
    layoutSubviews();
    update();
}

void TWTagContainerView::setButtonStatesWithSettings(const QVariantMap& settings)
{
    const QSet<qint64> in = idSet(settings.value(tagsToFilterInKey()));
    const QSet<qint64> out = idSet(settings.value(tagsToFilterOutKey()));
    // With 3 in the first list and 3 and 5 in the second, button 3 goes on, 5 off and 7 mixed; in
    // panel mode 5 is mixed as well, since its off state is not allowed. setState() does not
    // report to the strip, so loading settings runs no action.
    for (TWTagButton* button : std::as_const(m_buttons)) {
        if (in.contains(button->tag()))
            button->setState(1);
        else if (out.contains(button->tag()) && button->allowsOffState())
            button->setState(0);
        else
            button->setState(-1);
    }
    // A missing mode reads as 0, and any value other than 1 also means OR.
    if (m_modeButton)
        m_modeButton->setState(settings.value(tagFilterModeKey()).toInt() == 1 ? 1 : 0);
}

void TWTagContainerView::mouseEntered(TWTagButton* button)
{
    if (button && m_buttons.contains(button))
        m_labelField->setText(tagNameOfButton(button));
    else if (button && button == m_modeButton)
        m_labelField->setText(modeButtonHoverText());
    update();
}

void TWTagContainerView::mouseExited(TWTagButton* /*button*/)
{
    // Qt sends the leave event of one button before the enter event of the next, so moving between
    // neighbours ends with the new name showing.
    m_labelField->clear();
    update();
}

void TWTagContainerView::buttonWasClicked(TWTagButton* button)
{
    // The guarded pointer turns null when the target is deleted. The separate flag tells that
    // case, where clicks are dropped, from a strip that never had a target, where the actions
    // still run.
    if (!button || (m_hasButtonTarget && !m_buttonTarget))
        return;
    if (button == m_modeButton) {
        if (m_modeAction)
            m_modeAction(button->state());
        return;
    }
    // The action may rebuild the buttons, so this is the last step; the tag and state are read
    // before it runs.
    if (m_buttonAction)
        m_buttonAction(button->tag(), button->state());
}

TWTagContainerView::Layout TWTagContainerView::layoutForSize(const QSize& size, int numberOfButtons,
                                                             bool panelMode)
{
    // Measured from the bottom left, y upwards; each frame is turned into Qt's measure once.
    const int width = size.width();
    const int height = size.height();
    Layout layout;
    qreal rowY = 0;
    if (panelMode) {
        // For 3 buttons in a strip of 300 by 22 this is 86, so the label starts at 90 and is 300 -
        // 86 - 8 = 206 wide and 18 high, which leaves 4 points free at the right.
        const int rowWidth = numberOfButtons * kPanelButtonWidth + 8;
        layout.label = fromBottomLeft(rowWidth + 4, 2, width - rowWidth - 8, height - 4, height);
        layout.labelAlignment = Qt::AlignRight | Qt::AlignVCenter;
    } else {
        // At 300 by 38 the row starts at 16 and its 22 point buttons reach the top edge. Below it,
        // the label area is 264 wide: the label runs from 4 to 260 and the mode button from 270 to
        // 294, 16 high.
        rowY = height - kButtonsRowHeight;
        const int restHeight = height - kButtonsRowHeight;
        const int labelAreaWidth = width - kModeAreaWidth;
        layout.label = fromBottomLeft(4, 2, labelAreaWidth - 8, restHeight - 4, height);
        layout.modeButton = fromBottomLeft(labelAreaWidth + 6, 0, kModeAreaWidth - 12, restHeight, height);
        layout.labelAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
    // Buttons start at 4, 29, 54 and so on, with gaps of 3 points between them.
    for (int i = 0; i < numberOfButtons; ++i)
        layout.buttons.append(fromBottomLeft(4 + i * buttonSpacing, rowY, buttonSize, buttonSize, height));
    return layout;
}

void TWTagContainerView::layoutSubviews()
{
    // The count must be that of m_buttons, because the loop below reads one frame for each of
    // them.
    const Layout layout = layoutForSize(size(), int(m_buttons.size()), !isLibraryMode());
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setGeometry(layout.buttons.at(i));
    m_labelField->setGeometry(layout.label);
    m_labelField->setAlignment(layout.labelAlignment);
    if (m_modeButton)
        m_modeButton->setGeometry(layout.modeButton);
}

void TWTagContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void TWTagContainerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    // The gradient runs over the whole strip, whatever part is redrawn, so a partial redraw
    // matches what is around it; the edges are lines along its top and bottom.
    TWKGradient::gradientWithBeginningColor(bottomColor(), topColor()).fillRect(painter, rect(), false);
    // The lines are drawn half a point inside the edges, so the 1 point pen fills exactly the
    // first and the last pixel row.
    painter.setPen(QPen(edgeColor(), 1.0));
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}
