#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

// A viewing window of the gallery: a frameless window beside the gallery pane that shows one
// picture, see-through to the degree the gallery controller sets (setWindowOpacity). It floats
// above the application's other windows, except while a modal window or sheet runs. It never
// takes the focus, so that the strip keeps the modifier keys that act on it.
//
// On Wayland the compositor places it; elsewhere it stands at frame(), which is what the
// gallery asked for.
class TWGalleryViewingWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Level
    {
        Normal,  // with the application's other windows
        Floating // above them
    };

    explicit TWGalleryViewingWindow(const QImage& image, const QRectF& frame);

    // The picture shown, scaled to the window with its proportions.
    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    // The frame asked for, kept in fractions so that zooming in and out again comes back exactly.
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    Level level() const { return m_level; }
    void setLevel(Level level);
    // High-quality scaling of the picture (after a reload for a zoom).
    bool highQualityInterpolation() const { return m_highQuality; }
    void setHighQualityInterpolation(bool high);
    // The key help drawn into the picture when the window opened; empty when none was.
    QString helpText() const { return m_helpText; }
    void setHelpText(const QString& text) { m_helpText = text; }

    // Draws the key help into the lower left corner of `image`.
    static void drawKeyHelp(QImage& image, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFlags();

    QImage m_image;
    QRectF m_frame;
    Level m_level = Level::Floating;
    bool m_highQuality = false;
    QString m_helpText;
};
