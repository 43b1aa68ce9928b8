#pragma once

#include <QString>

#include <memory>

// A compiled regular expression (PCRE2, 16-bit code units, so offsets are QString offsets).
// Always UTF with Unicode properties, dot-all, and tolerant of broken surrogates in the subject;
// caseless on request. Matching runs on the whole subject from an offset, so anchors and
// look-behind see the text before it. One compiled object may be used by several threads at once.
class PlRegex
{
public:
    struct Match
    {
        enum Result
        {
            Found,
            NotFound,
            LimitHit,
            Failed
        };
        Result result = NotFound;
        qsizetype location = -1;
        qsizetype length = 0;
    };

    // The backtracking budget of one match call: a pattern that needs more gives LimitHit.
    static constexpr quint32 defaultMatchLimit = 5'000'000;

    PlRegex(const QString& pattern, bool caseless, quint32 matchLimit = defaultMatchLimit);
    ~PlRegex();
    PlRegex(const PlRegex&) = delete;
    PlRegex& operator=(const PlRegex&) = delete;

    bool isValid() const { return m_code != nullptr; }
    // PCRE2's message and the pattern offset where compiling failed.
    QString errorString() const { return m_errorString; }
    qsizetype errorOffset() const { return m_errorOffset; }

    // The first match in subject[from, end).
    Match match(const QString& subject, qsizetype from) const;

private:
    struct Code;
    Code* m_code = nullptr;
    QString m_errorString;
    qsizetype m_errorOffset = -1;
    quint32 m_matchLimit;
};
