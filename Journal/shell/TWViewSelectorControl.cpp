/*
 * Builds a row of four checkable tool buttons whose checked state is set from outside. The
 * constructor makes the buttons in segment order, so a segment's number is both its index in
 * m_buttons and the suffix of its object name. A click is undone on the button, remembered and
 * then reported through segmentClicked(); the lasting change comes from a later setSelected().
 */
#include "TWViewSelectorControl.h"

#include "TWKImageExtensions.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>

TWViewSelectorControl::TWViewSelectorControl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("viewSelectorControl"));
    struct SegmentLook
    {
        const char* image;
        const char* toolTip;
    };
    // One row per Segment value in the enum's order: looks[2] belongs to LibrarySegment.
    static constexpr SegmentLook looks[segmentCount] = {{"vs_dropBox", "Drop Box"},
                                                        {"vs_gallery", "Gallery"},
                                                        {"vs_library", "Library"},
                                                        {"vs_notes", "Notes"}};

    // Joined segments; a selected one is shown pressed in.
    setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid #9aa3ad; border-left-width: 0; background: #f6f7f9; padding: 2px "
        "6px; }"
        "QToolButton#viewSelectorSegment0 { border-left-width: 1px; border-top-left-radius: 4px;"
        " border-bottom-left-radius: 4px; }"
        "QToolButton#viewSelectorSegment3 { border-top-right-radius: 4px; border-bottom-right-radius: 4px; }"
        "QToolButton:checked { background: #b7cae3; border-color: #6a84a8; }"
        // Tab reaches each segment: the one with the focus has a border in the focus colour.
        "QToolButton:focus { border-color: palette(highlight); }"
        "QToolButton:pressed { background: #b4c4da; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int segment = 0; segment < segmentCount; ++segment) {
        auto* button = new QToolButton(this);
        // The style sheet picks the end segments by these names: 0 gets the left border and left
        // corners, 3 the right corners. A change of names or of segmentCount must be made there
        // too.
        button->setObjectName(QStringLiteral("viewSelectorSegment%1").arg(segment));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setIcon(
            QIcon(QPixmap::fromImage(TWKImageExtensions::imageNamed(QLatin1String(looks[segment].image)))));
        button->setIconSize(QSize(18, 18));
        button->setToolTip(QLatin1String(looks[segment].toolTip));
        button->setAccessibleName(QLatin1String(looks[segment].toolTip));
        // Tab reaches it; a click leaves the focus in the entry text.
        button->setFocusPolicy(Qt::TabFocus);
        // The segment shows its pane's state, never the click's: the toggle sets it.
        connect(button, &QToolButton::clicked, this, [this, button, segment](bool checked) {
            // A checkable button has already flipped when clicked() arrives: a click on an
            // unselected segment gives checked = true, and this puts false back. setChecked() does
            // not emit clicked(), so the handler is not entered again.
            button->setChecked(!checked);
            // Stored before the signal, so that a slot calling selectedSegment() gets this click's
            // segment.
            m_clickedSegment = segment;
            emit segmentClicked(segment);
        });
        layout->addWidget(button);
        m_buttons.append(button);
    }
}

bool TWViewSelectorControl::isSelectedForSegment(int segment) const
{
    // value() gives a null pointer for an index outside the list, so such a segment reads as not
    // selected.
    const QToolButton* button = m_buttons.value(segment);
    return button && button->isChecked();
}

void TWViewSelectorControl::setSelected(bool selected, int segment)
{
    if (QToolButton* button = m_buttons.value(segment))
        button->setChecked(selected);
}
