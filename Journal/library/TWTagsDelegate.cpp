#include "TWTagsDelegate.h"

#include "PFEntry.h"
#include "TWTagContainerView.h"

TWTagsDelegate::TWTagsDelegate(QObject* parent) : QObject(parent) {}

void TWTagsDelegate::setTagContainerView(TWTagContainerView* view)
{
    m_tagContainerView = view;
}

void TWTagsDelegate::refreshDisplayedEntries()
{
    // The tag filter and its rows come with the tag filtering work.
}

QList<std::shared_ptr<PFEntry>> TWTagsDelegate::selectedEntries() const
{
    return {};
}

int TWTagsDelegate::numberOfSelectedEntries() const
{
    return 0;
}

void TWTagsDelegate::didAddSessionToCurrentEntry(const std::shared_ptr<PFEntry>& /*entry*/) {}

void TWTagsDelegate::didDeleteSessionAtIndex(int /*index*/, const std::shared_ptr<PFEntry>& /*entry*/) {}
