#include "TWKWindowClasses.h"

#include "PlWindowDescriptionLoader.h"
#include "TWKCalendarView.h"
#include "TWKSplitView.h"
#include "TWKThinSplitView.h"

void TWKRegisterWindowClasses()
{
    PlWindowDescriptionLoader::registerClass<TWKCalendarView>();
    PlWindowDescriptionLoader::registerClass<TWKSplitView>();
    PlWindowDescriptionLoader::registerClass<TWKThinSplitView>();
}

namespace {
// The kit is a shared library: this runs whenever it is loaded, before any description is.
[[maybe_unused]] const bool kitClassesRegistered = (TWKRegisterWindowClasses(), true);
} // namespace
