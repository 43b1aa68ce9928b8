/*
 * Registers seven widget classes with the description loader by C++ type, so it has to run before
 * a description naming one of them is loaded, and a further class needs its include and a line
 * here.
 */
#include "TWPanelClasses.h"

#include "PlWindowDescriptionLoader.h"
#include "TWCalendarCloseTab.h"
#include "TWCalendarTab.h"
#include "TWPlaceholderView.h"
#include "TWResizeTab.h"
#include "TWWindow.h"
#include "ThinSplitView.h"
#include "TransparentWindow.h"

void TWRegisterPanelClasses()
{
    PlWindowDescriptionLoader::registerClass<TWCalendarCloseTab>();
    PlWindowDescriptionLoader::registerClass<TWResizeTab>();
    PlWindowDescriptionLoader::registerClass<TWCalendarTab>();
    PlWindowDescriptionLoader::registerClass<TWPlaceholderView>();
    PlWindowDescriptionLoader::registerClass<TransparentWindow>();
    PlWindowDescriptionLoader::registerClass<TWWindow>();
    PlWindowDescriptionLoader::registerClass<ThinSplitView>();
}
