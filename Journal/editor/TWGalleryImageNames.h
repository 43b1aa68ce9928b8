#pragma once

#include <QString>

// The names the gallery's pictures are known by, one registry for the whole process: a name
// belongs to one thumbnail at a time. A thumbnail's name is its file's path in the store; the
// same file shown by a second thumbnail gets the path with ".duplicate" appended, once more for
// each further thumbnail. A thumbnail that goes away gives its name up. Main thread only.
namespace TWGalleryImageNames {

// Registers and returns the first free name of `path`, `path`.duplicate, `path`.duplicate.duplicate, ...
QString registerName(const QString& path);
// Frees a registered name; nothing for a name that is not registered.
void releaseName(const QString& name);
bool isRegistered(const QString& name);

} // namespace TWGalleryImageNames
