#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opening addresses and files with the desktop's own applications (a web address in the browser,
// "mailto:" in the mail program, a file in the application registered for its type).
namespace PlWorkspace {

// True when the desktop took the address.
bool openURL(const QUrl& url);

// Tests answer the requests instead of the desktop while a handler is set (an empty one
// restores the desktop).
using OpenURLHandler = std::function<bool(const QUrl&)>;
void setOpenURLHandler(OpenURLHandler handler);

// Shows a file selected in the desktop's file manager (org.freedesktop.FileManager1), or, where
// no file manager answers that call, opens the folder that holds it. The file itself is never
// opened. True when either worked.
bool revealFile(const QString& path);

// Tests answer the reveals instead of the desktop while a handler is set.
using RevealFileHandler = std::function<bool(const QString&)>;
void setRevealFileHandler(RevealFileHandler handler);

} // namespace PlWorkspace
