// Decodes arbitrary bytes as a journal's title page file. Whatever decodes must be written again
// and read back to the same page (compared by its archive: a damaged file may hold NaN sizes,
// which never compare equal); nothing may crash, hang or allocate without bound.
#include "PlArchive.h"
#include "TWTitleUtil.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failure(const char* what, const QString& error)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(error));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<TWTitleUtil::TitlePage> page = TWTitleUtil::titlePageFromData(input, &error);
    if (!page) {
        if (error.isEmpty())
            failure("a refusal without a message", error);
        return 0;
    }
    // The text goes back into the file as its archive; that archive must read to the same text.
    const QByteArray archived = PlArchive::archivedData(page->text);
    const std::optional<PlAttributedString> again = PlArchive::unarchiveAttributedString(archived, &error);
    if (!again)
        failure("a decoded page cannot be archived again", error);
    if (PlArchive::archivedData(*again) != archived)
        failure("the page changes on the way back", page->text.debugDescription());
    return 0;
}
