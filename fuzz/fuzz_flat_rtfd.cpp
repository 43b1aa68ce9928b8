// Reads arbitrary bytes as flat rich text with attachments. Whatever reads must write again and
// read back; the first trip may tidy the text (a table cell always ends its paragraph, names
// are made unique), after which writing and reading again must change nothing.
#include "FuzzSupport.h"
#include "PlFlatRtfd.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using FuzzSupport::failure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzSupport::input(data, size);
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
    if (again->allAttachments().size() != text->allAttachments().size())
        failure("attachments were lost or gained", QString());
    const std::optional<PlAttributedString> third = PlFlatRtfd::read(PlFlatRtfd::data(*again), &error);
    if (!third)
        failure("what was written the second time does not read", error);
    if (third->text() != again->text() || third->allAttachments().size() != again->allAttachments().size())
        failure("writing and reading again changes the text", QString());
    return 0;
}
