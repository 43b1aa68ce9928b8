#pragma once

#include <QByteArrayView>

// Splits RTF bytes into tokens: group braces, control words with their optional parameter,
// control symbols, \'hh bytes, runs of plain text and the raw data of \binN. It gives no meaning
// to anything except \bin, whose byte count decides where the next token starts. Any byte
// sequence is accepted; the input is never read past its end.
class PlRtfTokenizer
{
public:
    enum class Type
    {
        End,
        GroupStart,
        GroupEnd,
        ControlWord,
        ControlSymbol,
        HexByte,
        Text,
        Binary
    };

    struct Token
    {
        Type type = Type::End;
        QByteArrayView word; // ControlWord: the letters of the word ("b", "fonttbl", ...)
        int param = 0;       // ControlWord: the parameter, clamped to the int range
        bool hasParam = false;
        char symbol = 0;        // ControlSymbol: the character after the backslash; '\n' for "\" + CR or LF
        unsigned char byte = 0; // HexByte: the value of \'hh
        QByteArrayView data;    // Text: bytes without braces, backslashes, CR or LF; Binary: the \bin data
    };

    explicit PlRtfTokenizer(QByteArrayView input)
        : m_begin(input.data()), m_p(input.data()), m_end(input.data() + input.size())
    {
    }

    Token next();
    qsizetype position() const { return m_p - m_begin; }

private:
    const char* m_begin;
    const char* m_p;
    const char* m_end;
};
