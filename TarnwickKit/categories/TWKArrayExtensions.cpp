#include "TWKArrayExtensions.h"

#include "PlFileUtil.h"
#include "PlLog.h"

namespace TWKArrayExtensions {

namespace {

// Length of the run of decimal digits that starts at `from`.
qsizetype digitRunEnd(const QString& s, qsizetype from)
{
    while (from < s.size() && s.at(from).isDigit())
        ++from;
    return from;
}

// Compares two runs of digits by value: leading zeros are skipped, then the longer run is the
// larger number, and runs of equal length compare digit by digit.
int compareDigitRuns(const QString& a, qsizetype aBegin, qsizetype aEnd, const QString& b, qsizetype bBegin,
                     qsizetype bEnd)
{
    while (aBegin < aEnd - 1 && a.at(aBegin).digitValue() == 0)
        ++aBegin;
    while (bBegin < bEnd - 1 && b.at(bBegin).digitValue() == 0)
        ++bBegin;
    const qsizetype aLength = aEnd - aBegin;
    const qsizetype bLength = bEnd - bBegin;
    if (aLength != bLength)
        return aLength < bLength ? -1 : 1;
    for (; aBegin < aEnd; ++aBegin, ++bBegin) {
        const int da = a.at(aBegin).digitValue();
        const int db = b.at(bBegin).digitValue();
        if (da != db)
            return da < db ? -1 : 1;
    }
    return 0;
}

void sortStable(QStringList& strings, bool useLastPathComponents)
{
    std::stable_sort(strings.begin(), strings.end(),
                     [useLastPathComponents](const QString& a, const QString& b) {
                         return compareFilenamesByNumber(a, b, useLastPathComponents) < 0;
                     });
}

} // namespace

void logIndexOutOfRange(qsizetype index, qsizetype count)
{
    PlLog::log(QStringLiteral("-[NSArray subarrayWithIndexes:] - index (%1) out of range (%2)")
                   .arg(index)
                   .arg(count));
}

int compareFilenamesByNumber(const QString& first, const QString& second, bool useLastPathComponents)
{
    // Decomposed forms, so that an accented letter typed one way equals the same letter stored
    // the other way (file names copied from other systems often come decomposed).
    const QString a = (useLastPathComponents ? PlFileUtil::lastPathComponent(first) : first)
                          .normalized(QString::NormalizationForm_D);
    const QString b = (useLastPathComponents ? PlFileUtil::lastPathComponent(second) : second)
                          .normalized(QString::NormalizationForm_D);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            const qsizetype aEnd = digitRunEnd(a, i);
            const qsizetype bEnd = digitRunEnd(b, j);
            if (const int order = compareDigitRuns(a, i, aEnd, b, j, bEnd); order != 0)
                return order;
            i = aEnd;
            j = bEnd;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i).unicode() < b.at(j).unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QStringList arrayOfStringsSortedAlphanumerically(const QStringList& strings)
{
    QStringList sorted = strings;
    sortStable(sorted, false);
    return sorted;
}

QStringList arrayOfStringsSortedAlphanumericallyUsingLastPathComponents(const QStringList& strings)
{
    QStringList sorted = strings;
    sortStable(sorted, true);
    return sorted;
}

QVariantList deepMutableCopy(const QVariantList& array)
{
    return array;
}

} // namespace TWKArrayExtensions
