#pragma once

#include <QByteArray>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

#include <optional>

// A read-only view of HTML that came from outside (a blog post's preview, release notes). It
// loads nothing by itself: QTextBrowser would read any local file an <img src> or a style sheet
// names (a FIFO or a device would hang the program), so only "data:" addresses and the program's
// own resources (":/" and "qrc:") are answered. Links are not followed inside the view: a click
// on an http, https or mailto link goes to the desktop's opener (PlWorkspace::openURL); any
// other link does nothing.
class PlHtmlView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit PlHtmlView(QWidget* parent = nullptr);

    // Shows `html`; relative addresses in it are taken against `baseUrl` (which is never loaded).
    void loadHTMLString(const QString& html, const QUrl& baseUrl = {});

    QVariant loadResource(int type, const QUrl& name) override;

    // The bytes of a "data:" address, or nothing when it is not one.
    static std::optional<QByteArray> dataURLContents(const QUrl& url);

private:
    void linkClicked(const QUrl& anchor);
};
