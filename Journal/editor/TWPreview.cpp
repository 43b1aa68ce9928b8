/*
 * Builds a view for a picture, a movie or a text, and shows one such view at a time inside a
 * framed pane. The static makers return views without a parent; handing one to setContentView()
 * gives it to the pane, which deletes it when another takes its place. The pane sets the view's
 * geometry then and on each resize. A picture is reduced twice: roughly while decoding, to the
 * caller's limit, and exactly while painting, to the space there is.
 */
#include "TWPreview.h"

#include "PlFileUtil.h"
#include "PlTextView.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

// A picture, centred and scaled down proportionally to fit the view (never up).
class PreviewImageView : public QWidget
{
public:
    PreviewImageView(const QImage& image, QWidget* parent = nullptr) : QWidget(parent), m_image(image)
    {
        setObjectName(QStringLiteral("previewImageView"));
    }

    QImage image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        // The size in device-independent pixels matches the widget's own units, so a
        // high-resolution image is not drawn too large.
        QSizeF size = m_image.deviceIndependentSize();
        // An 800 by 400 picture in a 200 by 200 view becomes 200 by 100 and starts 50 down. One
        // that fits keeps its size.
        if (size.width() > width() || size.height() > height())
            size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                            size.height());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// A movie in its proportions, paused on its first frame; a click plays or pauses it.
class PreviewMovieView : public QWidget
{
public:
    PreviewMovieView(const QString& path, QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("previewMovieView"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_video = new QVideoWidget(this);
        m_video->setAspectRatioMode(Qt::KeepAspectRatio);
        // Without this the video widget would take the clicks, and mouseReleaseEvent() below would
        // not see them.
        m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_video);
        m_player = new QMediaPlayer(this);
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
        m_player->setVideoOutput(m_video);
        // Setting the source loads the file but does not start it; playing waits for a click.
        m_player->setSource(QUrl::fromLocalFile(path));
    }

    QMediaPlayer* player() const { return m_player; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    }

private:
    QVideoWidget* m_video = nullptr;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
};

} // namespace

TWPreview::TWPreview(QWidget* parent) : QWidget(parent)
{
    // Promises Qt that the pane paints all its pixels, so nothing is erased beforehand. It holds
    // because paintEvent() fills the whole exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TWPreview::setContentView(QWidget* view)
{
    // Setting the same view again must end here, or the next step would delete the view that is to
    // be shown.
    if (m_contentView == view)
        return;
    delete m_contentView.data();
    m_contentView = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(contentRect());
    // A child added to a parent that is already visible stays hidden until it is shown.
    view->show();
}

QWidget* TWPreview::imageViewForPath(const QString& path, const QSize& limit)
{
    const std::optional<QByteArray> bytes = PlFileUtil::readRegularFile(path);
    if (!bytes)
        return nullptr;
    QBuffer buffer;
    buffer.setData(*bytes);
    QImageReader reader(&buffer);
    // Turns the picture as its orientation data says, so a photo taken sideways stands upright.
    reader.setAutoTransform(true);
    // A big picture is decoded at the size it can be shown at, not whole.
    QSize size = reader.size();
    // With a limit of 400 by 400, a 4000 by 3000 picture is decoded at 400 by 300. A format that
    // cannot tell its size beforehand gives an invalid one, and is decoded whole.
    if (size.isValid() && (size.width() > limit.width() || size.height() > limit.height())) {
        size.scale(limit, Qt::KeepAspectRatio);
        reader.setScaledSize(size);
    }
    const QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    return new PreviewImageView(image);
}

QWidget* TWPreview::movieViewForPath(const QString& path)
{
    return new PreviewMovieView(path);
}

QWidget* TWPreview::textViewForText(const PlAttributedString& text)
{
    auto* view = new PlTextView;
    view->setObjectName(QStringLiteral("previewTextView"));
    view->setAccessibleName(QStringLiteral("Preview"));
    view->setFrameShape(QFrame::NoFrame);
    view->setAttributedText(text);
    view->setReadOnly(true);
    // Read-only text can still be selected in Qt's text widgets, so interaction is switched off
    // separately, after the read-only call that may set these flags itself.
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    view->setScalesAttachmentsDown(true);
    return view;
}

QImage TWPreview::imageOfView(const QWidget* view)
{
    // The cast fails for other kinds of view and for a null pointer, and both give a null image.
    const auto* image = dynamic_cast<const PreviewImageView*>(view);
    return image ? image->image() : QImage();
}

void TWPreview::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.setPen(Qt::gray);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so without
    // the adjustment the right and bottom edges would fall outside the pane.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TWPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_contentView)
        m_contentView->setGeometry(contentRect());
}
