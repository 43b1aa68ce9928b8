#include "TWKWindowClasses.h"

#include "PlWindowDescriptionLoader.h"
#include "TWKAccessibility.h"
#include "TWKActionMenuButtonCell.h"
#include "TWKBackgroundView.h"
#include "TWKBigIconView.h"
#include "TWKButtonCalendarView.h"
#include "TWKCalendarCell.h"
#include "TWKCalendarView.h"
#include "TWKContainerView.h"
#include "TWKGradientButton.h"
#include "TWKOutlineView.h"
#include "TWKPlaceholderView.h"
#include "TWKPopUpButton.h"
#include "TWKResizingTableView.h"
#include "TWKSRTabView.h"
#include "TWKSplitView.h"
#include "TWKTabView.h"
#include "TWKTableView.h"
#include "TWKThinSplitView.h"
#include "TWKThumbMatrix.h"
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
    PlWindowDescriptionLoader::registerClass<TWKOutlineView>();
    PlWindowDescriptionLoader::registerClass<TWKTableView>();
    // A resizing table from a description keeps the description's settings, not the list
    // settings of one made in code.
    PlWindowDescriptionLoader::registerClass(TWKResizingTableView::staticMetaObject, [](QWidget* parent) {
        return new TWKResizingTableView(parent, TWKResizingTableView::FromDescription{});
    });
    PlWindowDescriptionLoader::registerClass<TWKThumbMatrix>();
    PlWindowDescriptionLoader::registerClass<TWKTabView>();
    PlWindowDescriptionLoader::registerClass<TWKPlaceholderView>();
    // Screen readers see the parts of the controls that draw them.
    QAccessible::installFactory(TWKAccessibility::factory);
}

namespace {
// The kit is a shared library: this runs whenever it is loaded, before any description is.
[[maybe_unused]] const bool kitClassesRegistered = (TWKRegisterWindowClasses(), true);
} // namespace
