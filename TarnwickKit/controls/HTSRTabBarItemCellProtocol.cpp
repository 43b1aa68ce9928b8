/*
 * Keeps a process-wide map from class name to a copy of each cell class description, so that a
 * class can be chosen by name. Registration tests the description before storing it, and lookups
 * hand out pointers to the stored copies, which no code here removes or replaces.
 */
#include "HTSRTabBarItemCellProtocol.h"

#include "TWKSRTBISafariStyleCell.h"

#include <map>

namespace {

// Main thread only, like every control. The kit's own class is there before anything else.
std::map<QString, std::unique_ptr<const HTSRTabBarItemCellProtocol>>& registry()
{
    // The lambda runs once, on first use, so the kit's class already holds its name when another
    // class tries to register.
    static std::map<QString, std::unique_ptr<const HTSRTabBarItemCellProtocol>> classes = [] {
        std::map<QString, std::unique_ptr<const HTSRTabBarItemCellProtocol>> initial;
        const HTSRTabBarItemCellProtocol& safari = TWKSRTBISafariStyleCell::cellClass();
        initial.emplace(safari.className, std::make_unique<const HTSRTabBarItemCellProtocol>(safari));
        return initial;
    }();
    return classes;
}

} // namespace

bool HTSRTabBarItemCellProtocol::conforms() const
{
    return !className.isEmpty() && bool(displayWidthOfString) && bool(create);
}

bool HTSRTabBarItemCellProtocol::registerCellClass(const HTSRTabBarItemCellProtocol& cellClass)
{
    if (!cellClass.conforms() || registry().count(cellClass.className) > 0)
        return false;
    registry().emplace(cellClass.className, std::make_unique<const HTSRTabBarItemCellProtocol>(cellClass));
    return true;
}

const HTSRTabBarItemCellProtocol* HTSRTabBarItemCellProtocol::cellClassNamed(const QString& className)
{
    const auto found = registry().find(className);
    return found == registry().end() ? nullptr : found->second.get();
}
