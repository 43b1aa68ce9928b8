#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class PlTabView;

// One item of a PlTabView: an identifier, a label and the content view shown while the item is
// selected. Subclasses add what their tab view needs.
class PlTabViewItem
{
public:
    explicit PlTabViewItem(const QVariant& identifier = QVariant());
    virtual ~PlTabViewItem();
    PlTabViewItem(const PlTabViewItem&) = delete;
    PlTabViewItem& operator=(const PlTabViewItem&) = delete;

    QVariant identifier() const { return m_identifier; }
    void setIdentifier(const QVariant& identifier) { m_identifier = identifier; }

    QString label() const { return m_label; }
    void setLabel(const QString& label) { m_label = label; }

    QWidget* view() const { return m_view; }
    // The content. Inside a tab view it becomes a child of the tab view, shown only while the
    // item is selected. A view that is replaced is hidden, stays where it is and is no longer
    // the item's (its caller may move it elsewhere); the view an item has when it is removed
    // from its tab view is deleted with it.
    void setView(QWidget* view);

    // The tab view that holds the item, or nullptr.
    PlTabView* tabView() const { return m_tabView; }

private:
    friend class PlTabView;

    QVariant m_identifier;
    QString m_label;
    QPointer<QWidget> m_view;
    PlTabView* m_tabView = nullptr;
};
