#pragma once

#include "PlDelegatePointer.h"
#include "TWJournalNode.h"
#include "TWKOutlineView.h"
#include "TWTagContainerView.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class PFEntry;
class TWTagsDelegate;

// What the tags outline tells the library hub; its reports are handled as the entries
// outline's.
class TWTagsDelegateManager
{
public:
    virtual ~TWTagsDelegateManager() = default;

    virtual void tagsDelegateDidSelectSessionAtIndex(TWTagsDelegate* delegate, int index,
                                                     const std::shared_ptr<PFEntry>& entry,
                                                     bool numberOfRowsChanged) = 0;
    virtual void tagsDelegateDidSelectEntries(TWTagsDelegate* delegate,
                                              const QList<std::shared_ptr<PFEntry>>& entries,
                                              bool numberOfRowsChanged) = 0;
    virtual bool tagsDelegateShouldSelectItem(TWTagsDelegate* delegate, TWJournalNode* item) = 0;
};

// The data source and delegate of the tags outline, which shows the current journal's entries
// by tag. The tag filtering work fills it; today it keeps the entry nodes it is given and shows
// no rows.
class TWTagsDelegate : public QObject, public TWKOutlineViewDataSource, public TWKOutlineViewDelegate
{
    Q_OBJECT

public:
    explicit TWTagsDelegate(QObject* parent = nullptr);

    TWTagsDelegateManager* libraryManager() const { return m_libraryManager.get(); }
    void setLibraryManager(TWTagsDelegateManager* manager) { m_libraryManager = manager; }
    TWKOutlineView* tagsOutlineView() const { return m_tagsOutlineView; }
    void setTagsOutlineView(TWKOutlineView* view) { m_tagsOutlineView = view; }
    TWTagContainerView* tagContainerView() const { return m_tagContainerView; }
    void setTagContainerView(TWTagContainerView* view);

    QList<TWJournalNode::Ptr> allEntryNodes() const { return m_allEntryNodes; }
    void setAllEntryNodes(const QList<TWJournalNode::Ptr>& nodes) { m_allEntryNodes = nodes; }
    void refreshDisplayedEntries();
    QList<std::shared_ptr<PFEntry>> selectedEntries() const;
    int numberOfSelectedEntries() const;
    void didAddSessionToCurrentEntry(const std::shared_ptr<PFEntry>& entry);
    void didDeleteSessionAtIndex(int index, const std::shared_ptr<PFEntry>& entry);

private:
    PlDelegatePointer<TWTagsDelegateManager> m_libraryManager;
    QPointer<TWKOutlineView> m_tagsOutlineView;
    QPointer<TWTagContainerView> m_tagContainerView;
    QList<TWJournalNode::Ptr> m_allEntryNodes;
};
