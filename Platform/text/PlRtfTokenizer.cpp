/*
 * Cuts RTF bytes into tokens, one for each call, moving a single cursor forward until it reaches
 * the end, after which it keeps returning the end token. Tokens hold views into the input rather
 * than copies, so the input must outlive them.
 */
#include "PlRtfTokenizer.h"

#include <climits>

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// -1 marks a character that is not a hex digit, which ends the \'hh loop.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

PlRtfTokenizer::Token PlRtfTokenizer::next()
{
    Token t;
    while (m_p < m_end) {
        const char c = *m_p;
        if (c == '{') {
            ++m_p;
            t.type = Type::GroupStart;
            return t;
        }
        if (c == '}') {
            ++m_p;
            t.type = Type::GroupEnd;
            return t;
        }
        if (c == '\r' || c == '\n') {
            // Line ends between tokens carry no meaning in RTF.
            ++m_p;
            continue;
        }
        if (c != '\\') {
            const char* start = m_p;
            while (m_p < m_end && *m_p != '\\' && *m_p != '{' && *m_p != '}' && *m_p != '\r' && *m_p != '\n')
                ++m_p;
            t.type = Type::Text;
            t.data = QByteArrayView(start, m_p - start);
            return t;
        }

        // A backslash: control word, control symbol or \'hh.
        ++m_p;
        // Checked before the next character is read, as the backslash may be the last byte.
        if (m_p >= m_end)
            break; // a lone backslash at the very end means nothing
        const char s = *m_p;
        if (isLetter(s)) {
            const char* start = m_p;
            while (m_p < m_end && isLetter(*m_p))
                ++m_p;
            t.type = Type::ControlWord;
            t.word = QByteArrayView(start, m_p - start);
            bool negative = false;
            // A minus counts only before a digit: "\b-x" is the word "b" followed by the text
            // "-x".
            if (m_p + 1 < m_end && *m_p == '-' && isDigit(m_p[1])) {
                negative = true;
                ++m_p;
            }
            if (m_p < m_end && isDigit(*m_p)) {
                long long value = 0;
                while (m_p < m_end && isDigit(*m_p)) {
                    // Growth stops once the value passes INT_MAX, so no number of digits overflows
                    // it; the remaining digits are still consumed.
                    if (value <= INT_MAX)
                        value = value * 10 + (*m_p - '0');
                    ++m_p;
                }
                if (negative)
                    value = -value;
                t.hasParam = true;
                t.param = int(value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : value));
            }
            if (m_p < m_end && *m_p == ' ')
                ++m_p; // the delimiting space belongs to the word
            if (t.hasParam && t.param > 0 && t.word == QByteArrayView("bin")) {
                // A count larger than what is left is cut to the end of the input.
                const qsizetype n = qMin<qsizetype>(t.param, m_end - m_p);
                t.type = Type::Binary;
                t.data = QByteArrayView(m_p, n);
                m_p += n;
            }
            return t;
        }
        ++m_p;
        if (s == '\'') {
            int value = 0;
            int digits = 0;
            // One digit is enough: "\'4g" gives byte 4, then the text "g".
            while (digits < 2 && m_p < m_end && hexValue(*m_p) >= 0) {
                value = value * 16 + hexValue(*m_p);
                ++m_p;
                ++digits;
            }
            if (digits == 0)
                continue; // "\'" without hex digits: nothing
            t.type = Type::HexByte;
            t.byte = static_cast<unsigned char>(value);
            return t;
        }
        t.type = Type::ControlSymbol;
        // After a backslash with CR LF, the LF is skipped by the next call, so the pair counts
        // once.
        t.symbol = (s == '\r') ? '\n' : s;
        return t;
    }
    t.type = Type::End;
    return t;
}
