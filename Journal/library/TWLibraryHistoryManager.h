#pragma once

#include <QObject>

#include <memory>

class PFEntry;

// The back and forward history of the entries the library showed. The history work fills it;
// today it only hears of each entry shown.
class TWLibraryHistoryManager : public QObject
{
    Q_OBJECT

public:
    explicit TWLibraryHistoryManager(QObject* parent = nullptr);

    // An entry was shown by a selection in the library.
    virtual void updateHistoryWithEntry(const std::shared_ptr<PFEntry>& entry);
};
