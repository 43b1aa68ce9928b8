#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <optional>

// Additions to lists: identity search, picking elements by a set of indexes, sorting file names
// the way people number them (file2 before file10), and deep copies.
namespace TWKArrayExtensions {

// True when the very object (not merely an equal one) is in the list.
template <typename T, typename U> bool containsObjectIdenticalTo(const QList<T*>& array, const U* object)
{
    return std::any_of(array.cbegin(), array.cend(),
                       [object](const T* element) { return element == object; });
}

// Logs the line that subarrayWithIndexes gives for an index out of range.
void logIndexOutOfRange(qsizetype index, qsizetype count);

// The elements at the given indexes, in ascending index order; the indexes are a set, so their
// order and repeats do not matter. An empty set gives an empty list. An index below 0 or at or
// past the end gives no list at all, and a log line naming the index and the count.
template <typename T>
std::optional<QList<T>> subarrayWithIndexes(const QList<T>& array, QList<qsizetype> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    QList<T> result;
    result.reserve(indexes.size());
    for (const qsizetype index : std::as_const(indexes)) {
        if (index < 0 || index >= array.size()) {
            logIndexOutOfRange(index, array.size());
            return std::nullopt;
        }
        result.append(array.at(index));
    }
    return result;
}

// Compares two file names with runs of digits taken by their value ("file2" < "file10") and
// every other character compared exactly, case included ("B" < "a"). With
// `useLastPathComponents` only the names after the last "/" are compared. Returns -1, 0 or 1.
int compareFilenamesByNumber(const QString& first, const QString& second, bool useLastPathComponents = false);

QStringList arrayOfStringsSortedAlphanumerically(const QStringList& strings);
QStringList arrayOfStringsSortedAlphanumericallyUsingLastPathComponents(const QStringList& strings);

// A copy that can be changed at any depth without touching the original. Qt's containers are
// values, so the copy already is deep: changing a nested list or dictionary of the copy (which
// means storing a changed value back) never reaches the original.
QVariantList deepMutableCopy(const QVariantList& array);

} // namespace TWKArrayExtensions
