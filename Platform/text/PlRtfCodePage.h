#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <map>
#include <memory>

// The 8-bit character sets of RTF: the document's \ansicpg, a font's \fcharset or \cpg, and the
// Symbol font. Common single-byte Windows, DOS and Mac code pages decode through built-in tables;
// the multi-byte East Asian ones through the system's converters. One decoder per read, so that
// the converters it opens are not shared between threads.
class PlRtfCodePage
{
public:
    // The Symbol font's own encoding (Greek letters, arrows and maths signs at the Latin positions).
    static constexpr int symbol = 42;

    // The code page of an \fcharsetN value; 0 for ANSI/default, meaning "the document's code page".
    static int forCharset(int charset);

    // True for code pages whose characters may take two bytes (a lead byte and a trail byte).
    static bool isMultiByte(int codePage);

    // The Unicode character that a single byte stands for in a single-byte code page, or 0 when
    // the code page has no built-in table.
    static char16_t singleByte(int codePage, unsigned char byte);

    // Whether `codePage` has a built-in single-byte table (or is the Symbol encoding).
    static bool hasTable(int codePage);

    // The cp1252 byte for `c`, or 0 when cp1252 cannot show it (ASCII maps to itself).
    static unsigned char toCp1252(char16_t c);

    // Appends `bytes` decoded in `codePage` to `out`. Unknown code pages fall back to cp1252.
    void appendDecoded(QString& out, int codePage, QByteArrayView bytes);

private:
    QStringDecoder* decoderFor(int codePage);
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
};
