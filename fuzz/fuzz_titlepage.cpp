// Decodes arbitrary bytes as a journal's title page file. Nothing may crash, hang or allocate
// without bound; a page that decodes must be written in the file format again and read back with
// the same text and colour. (Attribute values are compared by the archive's own fuzz target; a
// damaged file may hold NaN sizes, which never compare equal.)
#include "FuzzSupport.h"
#include "PlArchive.h"
#include "PlPropertyList.h"
#include "TWTitleUtil.h"

#include <QByteArray>
#include <QVariantMap>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using FuzzSupport::failure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzSupport::input(data, size);
    QString error;
    const std::optional<TWTitleUtil::TitlePage> page = TWTitleUtil::titlePageFromData(input, &error);
    if (!page) {
        if (error.isEmpty())
            failure("a refusal without a message", error);
        return 0;
    }
    QVariantMap dictionary;
    dictionary.insert(TWTitleUtil::userContentKey, PlArchive::archivedData(page->text));
    if (page->backgroundColor.isValid())
        dictionary.insert(TWTitleUtil::backgroundColorKey,
                          PlArchive::archivedData(QVariant(page->backgroundColor)));
    const QByteArray written = PlPropertyList::toXml(dictionary, &error);
    if (written.isEmpty())
        failure("a decoded page cannot be written", error);
    const std::optional<TWTitleUtil::TitlePage> again = TWTitleUtil::titlePageFromData(written, &error);
    if (!again)
        failure("a written page cannot be read", error);
    if (again->text.text() != page->text.text() || again->backgroundColor != page->backgroundColor)
        failure("the page changes on the way back", page->text.debugDescription());
    return 0;
}
