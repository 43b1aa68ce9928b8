// Reads arbitrary bytes as RTF. Whatever reads must write back as RTF that reads again, with the
// same text when the text has no table (table cells are written in grid order, not text order).
#include "FuzzSupport.h"
#include "PlRtfReader.h"
#include "PlRtfWriter.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void failure(const char* what)
{
    std::fprintf(stderr, "fuzz_rtf: %s\n", what);
    std::abort();
}

bool hasTable(const PlAttributedString& text)
{
    for (int i = 0; i < text.paragraphCount(); ++i) {
        if (!text.paragraphAttributes(i).textBlocks.isEmpty())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzSupport::input(data, size);
    QString error;
    const std::optional<PlAttributedString> text = PlRtfReader::read(input, &error);
    if (!text) {
        if (error.isEmpty())
            failure("a refusal without a message");
        return 0;
    }
    const QByteArray rtf = PlRtfWriter::write(*text, PlRtfWriter::Attachments::ByFileName);
    const std::optional<PlAttributedString> again = PlRtfReader::read(rtf, &error);
    if (!again)
        failure("written RTF does not read");
    if (!hasTable(*text) && again->text() != text->text())
        failure("written RTF reads with another text");
    return 0;
}
