#pragma once

#include <QList>
#include <QStringList>

#include <type_traits>

// In-place additions to lists: replacing and inserting elements, and sorting file names by
// number (see TWKArrayExtensions::compareFilenamesByNumber).
namespace TWKMutableArrayExtensions {

// Replaces the first element equal to `object` with `withObject`; nothing when there is none.
template <typename T>
void replaceObject(QList<T>& array, const std::type_identity_t<T>& object,
                   const std::type_identity_t<T>& withObject)
{
    const qsizetype index = array.indexOf(object);
    if (index >= 0)
        array[index] = withObject;
}

// Inserts the objects, in their order, at index, index + 1, ... An index outside 0..size
// changes nothing and answers false.
template <typename T> bool insertObjectsFromArray(QList<T>& array, const QList<T>& objects, qsizetype index)
{
    if (index < 0 || index > array.size())
        return false;
    // A shared copy, so that a list can be inserted into itself.
    const QList<T> toInsert = objects;
    for (qsizetype k = 0; k < toInsert.size(); ++k)
        array.insert(index + k, toInsert.at(k));
    return true;
}

void sortStringsAlphanumerically(QStringList& strings);
void sortStringsAlphanumericallyUsingLastPathComponents(QStringList& strings);

} // namespace TWKMutableArrayExtensions
