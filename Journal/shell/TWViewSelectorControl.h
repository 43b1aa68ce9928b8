#pragma once

#include <QList>
#include <QWidget>

class QToolButton;

// The main window's view selector: four joined segments, one per side pane (0 drop box, 1
// gallery, 2 library, 3 notes drawer), each shown selected while its pane is open. Any number of
// segments may be selected at once. A click does not change a segment by itself: it reports the
// segment (segmentClicked(), with selectedSegment() the clicked one) and the pane's toggle sets
// the segment when the pane has opened or closed.
class TWViewSelectorControl : public QWidget
{
    Q_OBJECT

public:
    enum Segment
    {
        DropBoxSegment = 0,
        GallerySegment = 1,
        LibrarySegment = 2,
        NotesSegment = 3
    };
    static constexpr int segmentCount = 4;

    explicit TWViewSelectorControl(QWidget* parent = nullptr);

    bool isSelectedForSegment(int segment) const;
    // An index outside the segments changes nothing.
    void setSelected(bool selected, int segment);
    // The segment last clicked, -1 before any click.
    int selectedSegment() const { return m_clickedSegment; }
    QToolButton* buttonForSegment(int segment) const { return m_buttons.value(segment); }

signals:
    void segmentClicked(int segment);

private:
    QList<QToolButton*> m_buttons;
    int m_clickedSegment = -1;
};
