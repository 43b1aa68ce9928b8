/*
 * Sorts by having TWKArrayExtensions build a sorted list from the given one, then assigning that
 * result over the caller's list.
 */
#include "TWKMutableArrayExtensions.h"

#include "TWKArrayExtensions.h"

namespace TWKMutableArrayExtensions {

void sortStringsAlphanumerically(QStringList& strings)
{
    strings = TWKArrayExtensions::arrayOfStringsSortedAlphanumerically(strings);
}

void sortStringsAlphanumericallyUsingLastPathComponents(QStringList& strings)
{
    strings = TWKArrayExtensions::arrayOfStringsSortedAlphanumericallyUsingLastPathComponents(strings);
}

} // namespace TWKMutableArrayExtensions
