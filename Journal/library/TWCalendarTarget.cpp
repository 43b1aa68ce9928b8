#include "TWCalendarTarget.h"

#include "PFEntry.h"

TWCalendarTarget::TWCalendarTarget(QObject* parent) : QObject(parent) {}

void TWCalendarTarget::setParentPath(const QString& path)
{
    // The days of the journal are read by the library calendar work.
    m_parentPath = path;
}

void TWCalendarTarget::getEntries() {}

std::shared_ptr<PFEntry> TWCalendarTarget::selectedEntry() const
{
    return nullptr;
}

void TWCalendarTarget::selectDate(const QDate& /*date*/) {}

void TWCalendarTarget::addNewEntry(const std::shared_ptr<PFEntry>& /*entry*/, bool /*select*/) {}

void TWCalendarTarget::didChangeDateOfSelectedEntry(const std::shared_ptr<PFEntry>& /*entry*/,
                                                    const QDate& /*fromDate*/)
{
}

void TWCalendarTarget::recordSelectionInDefaults() {}

bool TWCalendarTarget::recoverSelectionFromDefaults()
{
    return false;
}
