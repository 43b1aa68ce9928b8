/*
 * Keeps one search term in a function-local static, empty until setString first replaces it.
 */
#include "PlFindPasteboard.h"

namespace {

QString& findString()
{
    static QString string;
    return string;
}

} // namespace

namespace PlFindPasteboard {

QString string()
{
    return findString();
}

void setString(const QString& string)
{
    findString() = string;
}

} // namespace PlFindPasteboard
