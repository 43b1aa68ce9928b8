// Reads arbitrary text against an arbitrary calendar format (the first line is the format, the
// rest the text) in several locales: the reader may refuse, but never crash or run away; what it
// reads must be a valid moment that can be written again.
#include "PlCalendarDate.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf(QLatin1Char('\n'));
    const QString format = newline < 0 ? input : input.left(newline);
    const QString text = newline < 0 ? QString() : input.mid(newline + 1);
    static const QLocale locales[] = {QLocale(QStringLiteral("en_US")), QLocale(QStringLiteral("pl_PL")),
                                      QLocale(QStringLiteral("ru_RU")), QLocale(QStringLiteral("fi_FI"))};
    for (const QLocale& locale : locales) {
        if (const std::optional<QDateTime> moment = PlCalendarDate::parse(text, format, locale)) {
            if (!moment->isValid())
                std::abort();
            (void)PlCalendarDate::format(*moment, format, locale);
        }
        if (const std::optional<QDate> day = PlCalendarDate::parseDay(text, format, locale);
            day && !day->isValid())
            std::abort();
        (void)PlCalendarDate::parseNatural(text, locale);
    }
    return 0;
}
