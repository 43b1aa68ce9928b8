// Reads arbitrary bytes as flat rich text with attachments. Whatever reads must write again and
// read back as an equal text (attachment names may have been made unique on the way).
#include "PlFlatRtfd.h"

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
    const std::optional<PlAttributedString> text = PlFlatRtfd::read(input, &error);
    if (!text) {
        if (error.isEmpty())
            failure("a refusal without a message", error);
        return 0;
    }
    const QByteArray written = PlFlatRtfd::data(*text, &error);
    if (written.isEmpty())
        failure("a text that was read cannot be written", error);
    const std::optional<PlAttributedString> again = PlFlatRtfd::read(written, &error);
    if (!again)
        failure("what was written does not read", error);
    if (again->text() != text->text() || again->allAttachments().size() != text->allAttachments().size())
        failure("what was written reads back differently", QString());
    return 0;
}
