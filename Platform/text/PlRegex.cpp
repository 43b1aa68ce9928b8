/*
 * Wraps a PCRE2 pattern for use with QString. The constructor compiles the pattern and, if that
 * works, attaches a match context holding the backtracking limit; if not, it keeps the message and
 * offset and leaves m_code null. match() then turns PCRE2's return codes into the four results of
 * Match. The destructor frees the context and the code together.
 */
#include "PlRegex.h"

// Has to stand before the include: it selects the 16-bit functions, which take QString's UTF-16
// data without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

struct PlRegex::Code
{
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
};

namespace {

QString pcreMessage(int errorCode)
{
    PCRE2_UCHAR buffer[256];
    // The size is given in code units, not bytes. A negative result leaves only the number to
    // report.
    const int length = pcre2_get_error_message(errorCode, buffer, sizeof buffer / sizeof buffer[0]);
    if (length < 0)
        return QStringLiteral("error %1").arg(errorCode);
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

} // namespace

PlRegex::PlRegex(const QString& pattern, bool caseless, quint32 matchLimit) : m_matchLimit(matchLimit)
{
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOTALL;
    if (caseless)
        options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
                                     PCRE2_SIZE(pattern.size()), options, &errorCode, &errorOffset, nullptr);
    if (!code) {
        m_errorString = pcreMessage(errorCode);
        m_errorOffset = qsizetype(errorOffset);
        return;
    }
    // The JIT is only a speed-up: without it (no support on this machine) the interpreter runs.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    m_code = new Code;
    m_code->code = code;
    m_code->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(m_code->context, m_matchLimit);
}

PlRegex::~PlRegex()
{
    if (!m_code)
        return;
    pcre2_match_context_free(m_code->context);
    pcre2_code_free(m_code->code);
    delete m_code;
}

PlRegex::Match PlRegex::match(const QString& subject, qsizetype from) const
{
    Match result;
    // An offset equal to the size is allowed, because an empty match or an end anchor can still
    // succeed there.
    if (!m_code || from < 0 || from > subject.size()) {
        result.result = m_code ? Match::NotFound : Match::Failed;
        return result;
    }
    // Match data per call: the compiled code is shared between threads, the match data never is.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_code->code, nullptr);
    const int rc = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(subject.utf16()),
                               PCRE2_SIZE(subject.size()), PCRE2_SIZE(from), 0, data, m_code->context);
    if (rc >= 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        result.result = Match::Found;
        result.location = qsizetype(ovector[0]);
        // With \K inside a look-ahead PCRE2 can report a start beyond the end; the unsigned
        // subtraction would wrap, so such a match gets length 0.
        result.length = ovector[1] > ovector[0] ? qsizetype(ovector[1] - ovector[0]) : 0;
    } else if (rc == PCRE2_ERROR_NOMATCH) {
        result.result = Match::NotFound;
    } else if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
               rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        result.result = Match::LimitHit;
    } else {
        result.result = Match::Failed;
    }
    pcre2_match_data_free(data);
    return result;
}
