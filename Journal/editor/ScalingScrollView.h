#pragma once

#include <QFrame>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class TWEntryView;

// The frame around an entry text view that shows it at the text zoom. Every such view in the
// application shows the same zoom: one "Text Zoom" submenu, added once after a separator at the
// end of the main window's "View" menu, one stored factor ("Text Zoom Factor") and one
// notification that makes every view apply the level the user chose.
//
// The zoom is the document view's view transform (PlTextView::viewScale): text and pictures are
// drawn bigger or smaller and the text wraps to the visible width, while the document stays as
// it is. A factor is applied relative to what the view shows, as a scaled unit square would be.
// A stored factor of 0 or below (or no number) reads as 1.0.
class ScalingScrollView : public QFrame
{
    Q_OBJECT

public:
    explicit ScalingScrollView(QWidget* parent = nullptr);
    ~ScalingScrollView() override;

    // The zoom levels in menu order: title and factor.
    static const QList<QPair<QString, double>>& zoomLevels();

    // The text view shown, owned by this frame.
    TWEntryView* documentView() const { return m_documentView; }
    void setDocumentView(TWEntryView* view);

    double scaleFactor() const { return m_scaleFactor; }
    // Applies a factor; `initializing` applies it to a document view still at unit scale.
    void setScaleFactor(double factor, bool initializing);
    // Sent once the frame is in its place: applies the stored factor.
    void initializeView();

    // The menu item's action: tells every view the chosen level.
    static void scaleAction(QAction* item);
    // The shared zoom submenu, nullptr until the first view has built it.
    static QMenu* zoomMenu();
    // Builds the shared submenu once per process and puts it into the "View" menu.
    void tile();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scrollViewZoomed(QObject* item);
    void makeScaleMenu();

    QPointer<TWEntryView> m_documentView;
    double m_scaleFactor = 1.0;
};
