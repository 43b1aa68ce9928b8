#pragma once

#include "PlAttributedString.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>

// A journal's title page: shown in the editor when a journal is selected without an entry. It is
// a centred line naming the journal's owner followed by the page that the user designs, or,
// until there is one, the faint logo and a hint how to make one.
//
// The page lives in the journal's folder as "PenloftTitlePage.plist", an XML property list
// holding a dictionary: "userContent" (data, the archive of the page's attributed text) and
// "backgroundColor" (data, the archive of its colour). Older versions kept only the archived
// text, in "PenloftTitlePage.jnts"; updateTitlePageFileAtPath converts such a file.
class TWTitleUtil
{
public:
    struct TitlePage
    {
        PlAttributedString text;
        QColor backgroundColor; // invalid when the file holds none that can be read
    };

    static const QString titlePageFileName;    // "PenloftTitlePage.plist"
    static const QString oldTitlePageFileName; // "PenloftTitlePage.jnts"
    static const QString userContentKey;       // "userContent"
    static const QString backgroundColorKey;   // "backgroundColor"
    // The largest title page read: it may hold pictures. A larger file is damaged; it is not read
    // and the default page is shown.
    static constexpr qint64 maximumTitlePageSize = qint64(512) * 1024 * 1024;

    // The one instance, made on first use; it lives until the process ends.
    static TWTitleUtil& sharedInstance();

    TWTitleUtil(const TWTitleUtil&) = delete;
    TWTitleUtil& operator=(const TWTitleUtil&) = delete;

    // The title page text. With an owner name (a null or empty name counts as none) it starts
    // with "<name>'s Penloft"; without one with an empty line. The page follows unless
    // "Suppress Title Page" is on and a name was given, so the editor's preview (no name) always
    // shows it. `path` is the journal's title page file or empty; a missing or unreadable file
    // gives the default page (logo and hint on white). `backgroundColor` is written only when the
    // page is included: callers pass an invalid colour and show white when it stays invalid.
    PlAttributedString textForTitleWithName(const QString& ownerName, const QString& path,
                                            QColor* backgroundColor) const;

    // Converts an old ".jnts" file into "PenloftTitlePage.plist" beside it (the old bytes kept
    // unchanged as the page, on white) and deletes the old file only when the new one is
    // written. False, with the old file left in place, when that fails.
    bool updateTitlePageFileAtPath(const QString& oldFilePath) const;

    // The journal's title page file, converting an old one first; empty when it has none.
    QString titlePagePathForJournal(const QString& journalPath) const;

    // Reading and writing the file format. Reading never trusts the bytes: anything that is not
    // such a dictionary with a readable "userContent" gives nothing and an error message.
    static std::optional<TitlePage> titlePageFromData(const QByteArray& fileData, QString* error = nullptr);
    static std::optional<TitlePage> readTitlePageFile(const QString& path, QString* error = nullptr);
    static bool writeTitlePageFile(const QString& path, const PlAttributedString& text,
                                   const QColor& backgroundColor, QString* error = nullptr);

    // The title page's own style: system font of 14 pt in black at a quarter opacity, centred.
    static PlCharAttributes baseAttributes();
    static PlParagraphAttributes centredParagraph();

private:
    TWTitleUtil() = default;
};
