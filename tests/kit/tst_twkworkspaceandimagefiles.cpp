/*
 * Exercises two kit helpers against real files in temporary and standard folders: the lookup of
 * applications registered for a file, and the saving or listing of the images attached to a text.
 * Each test first lays out its input on disk or in a PlAttributedString, calls the static helpers,
 * then compares the returned paths and the bytes found at them. The order of the returned lists is
 * part of what is checked, so the order of the input matters too. The optional results carry a
 * distinction that the tests keep apart: no value for input that cannot be used, an empty list for
 * usable input that yields nothing.
 */
#include "PenloftTest.h"

#include "PlFlatRtfd.h"
#include "PlRtfd.h"
#include "TWKAttributedStringAppKitAdditions.h"
#include "TWKWorkspaceExtensions.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

class TestWorkspaceAndImageFiles : public QObject
{
    Q_OBJECT

private:
    // Creates the parent folders first, because QFile does not create them when it opens a file. A
    // failed mkpath needs no check of its own, since open then fails. QFile::write returns the
    // number of bytes accepted or -1, so a short write also gives false. The file is flushed and
    // closed when it goes out of scope, before the caller reads it.
    static bool writeFile(const QString& path, const QByteArray& contents)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    }

    // A file that cannot be opened gives a marker text instead of an empty array, so a comparison
    // can tell a missing file from an empty one.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // With empty mimeTypes the MimeType line is left out, and such an entry can be tied to a type
    // only through mimeapps.list. The arg call fills both %1 places with the name and leaves %f
    // alone, because it replaces only markers made of digits.
    static QString desktopEntry(const QString& name, const QString& mimeTypes, bool hidden = false)
    {
        QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%1 %f\n").arg(name);
        if (!mimeTypes.isEmpty())
            text += QStringLiteral("MimeType=%1\n").arg(mimeTypes);
        if (hidden)
            text += QStringLiteral("Hidden=true\n");
        return text;
    }

    // Attachments keep the order of the list, and the results are later checked by position. The
    // space after each one keeps neighbouring attachments apart in the text.
    static PlAttributedString textWithAttachments(const QList<QPair<QString, QByteArray>>& files)
    {
        PlAttributedString text(QStringLiteral("Pictures:\n"));
        for (const auto& [name, bytes] : files) {
            text.appendAttachment(std::make_shared<PlTextAttachment>(PlTextAttachment{name, bytes}));
            text.append(QStringLiteral(" "));
        }
        return text;
    }

    // Reduces paths to file names, so expected lists need not repeat the random name of the
    // temporary folder.
    static QStringList names(const QStringList& paths)
    {
        QStringList result;
        for (const QString& path : paths)
            result.append(QFileInfo(path).fileName());
        return result;
    }

private slots:
    // Defaults first, then added associations, then the entries that list the type; removed
    // associations, hidden entries and ids without an entry are left out.
    void applicationsForFile()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString apps = data + QStringLiteral("/applications/");
        // This entry and the next two declare no MIME type. If they turn up for a text file, it is
        // because mimeapps.list names them, not because of their own contents.
        QVERIFY(writeFile(apps + QStringLiteral("preferred.desktop"),
                          desktopEntry(QStringLiteral("preferred"), {}).toUtf8()));
        QVERIFY(writeFile(apps + QStringLiteral("viewer.desktop"),
                          desktopEntry(QStringLiteral("viewer"), {}).toUtf8()));
        QVERIFY(writeFile(apps + QStringLiteral("sub/nested.desktop"),
                          desktopEntry(QStringLiteral("nested"), {}).toUtf8()));
        QVERIFY(writeFile(
            apps + QStringLiteral("editor.desktop"),
            desktopEntry(QStringLiteral("editor"), QStringLiteral("text/html;text/plain;")).toUtf8()));
        QVERIFY(writeFile(apps + QStringLiteral("unwanted.desktop"),
                          desktopEntry(QStringLiteral("unwanted"), QStringLiteral("text/plain;")).toUtf8()));
        QVERIFY(
            writeFile(apps + QStringLiteral("gone.desktop"),
                      desktopEntry(QStringLiteral("gone"), QStringLiteral("text/plain;"), true).toUtf8()));
        QVERIFY(writeFile(apps + QStringLiteral("pictures.desktop"),
                          desktopEntry(QStringLiteral("pictures"), QStringLiteral("image/png;")).toUtf8()));
        // The id sub-nested.desktop stands for sub/nested.desktop, since a desktop file id writes
        // folder separators as dashes. The id missing.desktop has no file behind it and has to be
        // dropped. The removal of unwanted.desktop must win over the MimeType line in that entry,
        // which does list text/plain.
        QVERIFY(
            writeFile(config + QStringLiteral("/mimeapps.list"),
                      "[Default Applications]\ntext/plain=preferred.desktop\n"
                      "[Added Associations]\ntext/plain=viewer.desktop;sub-nested.desktop;missing.desktop;\n"
                      "[Removed Associations]\ntext/plain=unwanted.desktop;\n"));

        QTemporaryDir files;
        const QString note = files.filePath(QStringLiteral("note.txt"));
        QVERIFY(writeFile(note, "Dear diary\n"));
        const std::optional<QStringList> found = TWKWorkspaceExtensions::registeredApplicationsForFile(note);
        QVERIFY(found);
        const QStringList expected{
            apps + QStringLiteral("preferred.desktop"), apps + QStringLiteral("viewer.desktop"),
            apps + QStringLiteral("sub/nested.desktop"), apps + QStringLiteral("editor.desktop")};
        QCOMPARE(found->mid(0, 4), expected); // the machine's own applications may follow
        QVERIFY(!found->contains(apps + QStringLiteral("unwanted.desktop")));
        QVERIFY(!found->contains(apps + QStringLiteral("gone.desktop")));
        QVERIFY(!found->contains(apps + QStringLiteral("pictures.desktop")));
        // removeDuplicates returns how many items it took out, so zero means no application is
        // listed twice. It changes the list, hence the copy of the const result.
        QCOMPARE(QStringList(*found).removeDuplicates(), 0);

        // A type below text/plain gets the text/plain applications too.
        const QString source = files.filePath(QStringLiteral("tool.cpp"));
        QVERIFY(writeFile(source, "int main() {}\n"));
        QVERIFY(TWKWorkspaceExtensions::registeredApplicationsForFile(source)->contains(
            apps + QStringLiteral("editor.desktop")));

        // A folder is a valid path without matching applications here and gives an empty list,
        // while an absent file and an empty path give no value at all.
        QCOMPARE(TWKWorkspaceExtensions::registeredApplicationsForFile(files.path()), QStringList());
        QCOMPARE(TWKWorkspaceExtensions::registeredApplicationsForFile(
                     files.filePath(QStringLiteral("absent.txt"))),
                 std::nullopt);
        QCOMPARE(TWKWorkspaceExtensions::registeredApplicationsForFile(QString()), std::nullopt);
    }

    // Hostile and repeated names stay inside the folder and never replace a file.
    void savingImages()
    {
        QTemporaryDir root;
        const QString base = root.filePath(QStringLiteral("images"));
        QVERIFY(QDir().mkpath(base));
        // Takes the name a.png before anything is saved, so the first attachment of that name
        // already has to move on to a_1.png.
        QVERIFY(writeFile(base + QStringLiteral("/a.png"), "older"));
        const PlAttributedString text = textWithAttachments({
            {QStringLiteral("a.png"), "first"},
            {QStringLiteral("a.png"), "second"},
            {QStringLiteral("../evil.png"), "evil"},
            {QStringLiteral(".."), "dots"},
            {QString(), "nameless"},
            {QStringLiteral("/tmp/deep/b.jpg"), "bee"},
            {QStringLiteral("scan.pdf"), "pdf"},
            {QStringLiteral("SCAN.PDF"), "PDF"},
            {QStringLiteral("skip-me.gif"), "gif"},
            {QStringLiteral("empty.png"), QByteArray()},
        });

        // Of the ten attachments four remain. The prefix drops skip-me.gif, the extension list
        // drops both PDF files, and "..", the empty name and the attachment without bytes yield no
        // file. Both spellings of the extension are passed. Of "../evil.png" and "/tmp/deep/b.jpg"
        // only the last path component is kept.
        const std::optional<QStringList> saved = TWKAttributedStringAppKitAdditions::filePathsForImages(
            text, QStringLiteral("skip-"), base, {QStringLiteral("pdf"), QStringLiteral("PDF")}, true);
        QVERIFY(saved);
        QCOMPARE(names(*saved), (QStringList{QStringLiteral("a_1.png"), QStringLiteral("a_2.png"),
                                             QStringLiteral("evil.png"), QStringLiteral("b.jpg")}));
        // Comparing the parent folder of each path catches a name that escapes to another folder
        // even if its last component looks right.
        for (const QString& path : *saved)
            QCOMPARE(QFileInfo(path).path(), base);
        QCOMPARE(readFile(base + QStringLiteral("/a.png")), QByteArray("older"));
        QCOMPARE(readFile(saved->at(0)), QByteArray("first"));
        QCOMPARE(readFile(saved->at(1)), QByteArray("second"));
        QCOMPARE(readFile(saved->at(2)), QByteArray("evil"));
        QCOMPARE(readFile(saved->at(3)), QByteArray("bee"));
        // This is where "../evil.png" would land if it were joined to the base folder unchanged.
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("evil.png"))));
        // Listing the whole folder also catches files that were written but not reported, such as
        // an empty one for empty.png.
        QCOMPARE(QDir(base).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("a.png"), QStringLiteral("a_1.png"), QStringLiteral("a_2.png"),
                              QStringLiteral("b.jpg"), QStringLiteral("evil.png")}));

        // Saving the same text again adds new files beside the old ones.
        const std::optional<QStringList> again = TWKAttributedStringAppKitAdditions::filePathsForImages(
            text, std::nullopt, base, {QStringLiteral("pdf"), QStringLiteral("PDF")}, true);
        QVERIFY(again);
        // The numbering continues past what the first run left: a.png, a_1.png and a_2.png exist,
        // so the next free names are a_3.png and a_4.png. Without a prefix to skip, skip-me.gif is
        // now saved under its own name.
        QCOMPARE(names(*again), (QStringList{QStringLiteral("a_3.png"), QStringLiteral("a_4.png"),
                                             QStringLiteral("evil_1.png"), QStringLiteral("b_1.jpg"),
                                             QStringLiteral("skip-me.gif")}));
        QCOMPARE(readFile(base + QStringLiteral("/a_1.png")), QByteArray("first"));

        // Paths only: nothing is written, repeated names still get distinct paths.
        const std::optional<QStringList> paths =
            TWKAttributedStringAppKitAdditions::filePathsForImagesWithBasePath(
                text, root.filePath(QStringLiteral("elsewhere")));
        QVERIFY(paths);
        // The folder does not exist, so the first a.png keeps its name and the second becomes
        // a_1.png by comparison with the paths already handed out. No extensions are excluded in
        // this call, and empty.png is listed because its bytes are not needed for a path.
        QCOMPARE(names(*paths),
                 (QStringList{QStringLiteral("a.png"), QStringLiteral("a_1.png"), QStringLiteral("evil.png"),
                              QStringLiteral("b.jpg"), QStringLiteral("scan.pdf"), QStringLiteral("SCAN.PDF"),
                              QStringLiteral("skip-me.gif"), QStringLiteral("empty.png")}));
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("elsewhere"))));

        QCOMPARE(TWKAttributedStringAppKitAdditions::filePathsForImagesWithBasePath(text, QString()),
                 std::nullopt);
        QCOMPARE(TWKAttributedStringAppKitAdditions::filePathsForImagesWithBasePath(
                     PlAttributedString(QStringLiteral("no pictures")), base),
                 std::nullopt);
        // A folder that cannot be written leaves every image out.
        QCOMPARE(TWKAttributedStringAppKitAdditions::filePathsForImages(
                     text, std::nullopt, root.filePath(QStringLiteral("missing/folder")), {}, true),
                 std::nullopt);
    }

    // The paths given for an RTFD folder are the files the folder really holds.
    void imagesOfRtfd()
    {
        QTemporaryDir root;
        const PlAttributedString text = textWithAttachments({
            {QStringLiteral("photo.jpg"), "jpeg bytes"},
            {QStringLiteral("photo.jpg"), "other jpeg bytes"},
            {QStringLiteral("chart.png"), "png bytes"},
        });
        const QString package = root.filePath(QStringLiteral("Note.rtfd"));
        // Two attachments share a name, which one folder cannot hold twice. The checks below
        // therefore go by the contents behind each path and not by file names, which the writer
        // may have to change.
        QVERIFY(PlRtfd::write(text, package));
        const std::optional<QStringList> paths =
            TWKAttributedStringAppKitAdditions::filePathsForImagesInRTFDFileAtPath(package);
        QVERIFY(paths);
        QCOMPARE(paths->size(), 3);
        QCOMPARE(readFile(paths->at(0)), QByteArray("jpeg bytes"));
        QCOMPARE(readFile(paths->at(1)), QByteArray("other jpeg bytes"));
        QCOMPARE(readFile(paths->at(2)), QByteArray("png bytes"));
        QCOMPARE(TWKAttributedStringAppKitAdditions::filePathsForImagesInRTFDFileAtPath(
                     root.filePath(QStringLiteral("none.rtfd"))),
                 std::nullopt);

        const QByteArray flat = PlFlatRtfd::data(text);
        QVERIFY(!flat.isEmpty());
        const QString target = root.filePath(QStringLiteral("thumbnails"));
        QVERIFY(QDir().mkpath(target));
        // The chart is excluded by its extension, leaving two photos with the same name, so the
        // second is saved as photo_1.jpg.
        const std::optional<QStringList> saved =
            TWKAttributedStringAppKitAdditions::filePathsForImagesInRTFDData(
                flat, target, std::nullopt, {QStringLiteral("png"), QStringLiteral("PNG")}, true);
        QVERIFY(saved);
        QCOMPARE(names(*saved), (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("photo_1.jpg")}));
        QCOMPARE(readFile(saved->at(1)), QByteArray("other jpeg bytes"));

        // Plain RTF bytes are not a flat RTFD container, so they give no value, as does an empty
        // target folder below.
        QCOMPARE(TWKAttributedStringAppKitAdditions::filePathsForImagesInRTFDData(QByteArray("{\\rtf1 no}"),
                                                                                  target),
                 std::nullopt);
        QCOMPARE(TWKAttributedStringAppKitAdditions::filePathsForImagesInRTFDData(flat, QString()),
                 std::nullopt);
        // Readable data without images gives an empty list. This differs from
        // filePathsForImagesWithBasePath, which gives no value for a text without attachments.
        QCOMPARE(TWKAttributedStringAppKitAdditions::filePathsForImagesInRTFDData(
                     PlFlatRtfd::data(PlAttributedString(QStringLiteral("words only"))), target),
                 QStringList());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it; without that the meta-object code would be missing at link time.
PENLOFT_TEST_MAIN(TestWorkspaceAndImageFiles)
#include "tst_twkworkspaceandimagefiles.moc"
