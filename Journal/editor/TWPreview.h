#pragma once

#include "PlAttributedString.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

// The drop box's preview pane: a white panel framed in grey that shows one view of the selected
// file, inset by 2 pixels on every side and resized with the pane: a picture scaled down to fit
// (never up), a movie keeping its proportions, or rich text that cannot be selected.
class TWPreview : public QWidget
{
    Q_OBJECT

public:
    explicit TWPreview(QWidget* parent = nullptr);

    // The view shown (the pane's first subview), or nullptr.
    QWidget* contentView() const { return m_contentView; }
    // Replaces the view shown; nullptr only removes it.
    void setContentView(QWidget* view);

    // The view for a picture file, read no larger than `limit`; nullptr when it cannot be read.
    static QWidget* imageViewForPath(const QString& path, const QSize& limit);
    // The view of a movie or sound file.
    static QWidget* movieViewForPath(const QString& path);
    // A view showing the text, read-only and not selectable.
    static QWidget* textViewForText(const PlAttributedString& text);

    // The picture an image view shows (null for any other view).
    static QImage imageOfView(const QWidget* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect contentRect() const { return rect().adjusted(2, 2, -2, -2); }

    QPointer<QWidget> m_contentView;
};
