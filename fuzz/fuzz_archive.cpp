// Decodes arbitrary bytes as a Penloft archive. Whatever decodes must encode again, and that
// encoding must decode and encode to the same bytes; an attributed text must also survive the
// trip through QTextDocument that the editor makes.
#include "FuzzSupport.h"
#include "PlArchive.h"
#include "PlRichText.h"

#include <QByteArray>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using FuzzSupport::failure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzSupport::input(data, size);
    QString error;
    const std::optional<QVariant> value = PlArchive::unarchive(input, &error);
    if (!value) {
        if (error.isEmpty())
            failure("a refusal without a message", error);
        return 0;
    }
    const QByteArray encoded = PlArchive::archivedData(*value, &error);
    if (encoded.isEmpty())
        failure("a decoded value cannot be encoded", error);
    const std::optional<QVariant> again = PlArchive::unarchive(encoded, &error);
    if (!again)
        failure("the encoding does not decode", error);
    if (PlArchive::archivedData(*again) != encoded)
        failure("the encoding is not stable", QString());

    if (value->metaType() == QMetaType::fromType<PlAttributedString>()) {
        QTextDocument document;
        PlRichText::toTextDocument(value->value<PlAttributedString>(), &document);
        PlRichText::fromTextDocument(&document);
    }
    return 0;
}
