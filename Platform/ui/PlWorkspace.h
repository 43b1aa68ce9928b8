#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

// Opening addresses and files with the desktop's own applications (a web address in the browser,
// "mailto:" in the mail program, a file in the application registered for its type).
namespace PlWorkspace {

// The longest address the desktop's opener takes: it is one command-line argument of xdg-open,
// and the kernel refuses a longer one (MAX_ARG_STRLEN, 128 KiB with its terminating zero).
inline constexpr int maximumURLLength = 128 * 1024 - 1;

// The desktop's answer to an address, told once it is known: true when the opener took it.
using OpenURLCompletion = std::function<void(bool opened)>;

// Hands `url` to the desktop's opener (xdg-open) and returns at once; `completion` (when given)
// is called later from the event loop with the opener's answer: its exit status. Without a
// desktop of its own, xdg-open runs the program it picked (a mail program) in the foreground, so
// the answer may come only when that program is closed: there is no time limit, and the program
// is left running when Penloft quits. Nothing of what the opener prints (it repeats the address,
// which may hold an entry's text) reaches Penloft's output or log. A longer address than
// maximumURLLength is refused before anything is started; the completion then answers false.
void openURL(const QUrl& url, OpenURLCompletion completion = {});

// A "mailto:" address (RFC 6068): the recipient and each header field's value are encoded on
// their own, in UTF-8, so "&", "#", "+", "=", "?" and "%" in a value arrive as written; line ends
// become CRLF. `fields` are (name, value) pairs such as ("subject", ...), ("body", ...).
QUrl mailURL(const QString& address, const QList<QPair<QString, QString>>& fields);

// Tests answer the requests instead of the desktop while a handler is set (an empty one
// restores the desktop); the handler's answer reaches the completion later, as the opener's does.
using OpenURLHandler = std::function<bool(const QUrl&)>;
void setOpenURLHandler(OpenURLHandler handler);

// Shows a file selected in the desktop's file manager (org.freedesktop.FileManager1), or, where
// no file manager answers that call, opens the folder that holds it. The file itself is never
// opened. True when the file manager answered or the folder was handed to the opener.
bool revealFile(const QString& path);

// Tests answer the reveals instead of the desktop while a handler is set.
using RevealFileHandler = std::function<bool(const QString&)>;
void setRevealFileHandler(RevealFileHandler handler);

} // namespace PlWorkspace
