#include "TWKWindowClasses.h"

#include "PlWindowDescriptionLoader.h"
#include "TWKActionMenuButtonCell.h"
#include "TWKBackgroundView.h"
#include "TWKBigIconView.h"
#include "TWKButtonCalendarView.h"
#include "TWKCalendarCell.h"
#include "TWKCalendarView.h"
#include "TWKContainerView.h"
#include "TWKGradientButton.h"
#include "TWKPopUpButton.h"
#include "TWKSRTabView.h"
#include "TWKSplitView.h"
#include "TWKThinSplitView.h"
#include "TWKWhiteTabView.h"
#include "TWKWhiteView.h"

void TWKRegisterWindowClasses()
{
    PlWindowDescriptionLoader::registerClass<TWKActionMenuButtonCell>();
    PlWindowDescriptionLoader::registerClass<TWKButtonCalendarView>();
    PlWindowDescriptionLoader::registerClass<TWKCalendarView>();
    PlWindowDescriptionLoader::registerClass<TWKGradientButton>();
    PlWindowDescriptionLoader::registerClass<TWKPopUpButton>();
    PlWindowDescriptionLoader::registerClass<TWKSRTabView>();
    PlWindowDescriptionLoader::registerClass<TWKSplitView>();
    PlWindowDescriptionLoader::registerClass<TWKThinSplitView>();
    PlWindowDescriptionLoader::registerClass<TWKWhiteTabView>();
    PlWindowDescriptionLoader::registerClass<TWKWhiteView>();
    PlWindowDescriptionLoader::registerClass<TWKContainerView>();
    PlWindowDescriptionLoader::registerClass<TWKBackgroundView>();
    PlWindowDescriptionLoader::registerClass<TWKBigIconView>();
    PlWindowDescriptionLoader::registerClass<TWKCalendarCell>();
}

namespace {
// The kit is a shared library: this runs whenever it is loaded, before any description is.
[[maybe_unused]] const bool kitClassesRegistered = (TWKRegisterWindowClasses(), true);
} // namespace
