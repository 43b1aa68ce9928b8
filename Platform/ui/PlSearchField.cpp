/*
 * Keeps a list of recent searches behind a line edit and offers it in a pop-up menu. The list
 * changes only in setRecentSearches(), which cleans it and stores it when an autosave name is set.
 * Return and a chosen recent item both call recordSearch() before emitting searchRequested(), so a
 * listener finds the list already updated. The menu is built afresh from the template whenever it
 * is shown, so changes to the list need no menu update.
 */
#include "PlSearchField.h"

#include "PlUserDefaults.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QToolButton>
#include <QVariant>

namespace {

// A magnifier drawn in code: icon themes are often missing on a bare desktop.
QIcon magnifierIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(5, 5, 16, 16));
    // The circle has its centre at (13, 13) and radius 8, so its rim crosses the diagonal near
    // 18.7; starting at 19 joins the handle to it.
    painter.drawLine(QPointF(19, 19), QPointF(27, 27));
    return QIcon(pixmap);
}

QString indentedTitle(const QAction* item)
{
    // An unset property reads as 0, so the title stays flush; level 2 gives eight spaces.
    const int level = item->property("indentationLevel").toInt();
    return QString(qMax(0, level) * 4, QLatin1Char(' ')) + item->text();
}

} // namespace

PlSearchField::PlSearchField(QWidget* parent) : QLineEdit(parent)
{
    // This button and the menu action must both exist before the naming loop below, which finds
    // only buttons already created.
    setClearButtonEnabled(true);
    setPlaceholderText(tr("Search"));
    m_menuButton = addAction(magnifierIcon(), QLineEdit::LeadingPosition);
    connect(m_menuButton, &QAction::triggered, this, &PlSearchField::showSearchMenu);
    // The field's two buttons are images only: a screen reader hears these names.
    for (QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        button->setAccessibleName(button->defaultAction() == m_menuButton ? tr("Search menu")
                                                                          : tr("Clear search"));
    connect(this, &QLineEdit::returnPressed, this, [this] {
        const QString term = text();
        if (term.isEmpty())
            return;
        recordSearch(term);
        emit searchRequested(term);
    });
}

void PlSearchField::setRecentsAutosaveName(const QString& name)
{
    m_recentsAutosaveName = name;
}

void PlSearchField::setRecentSearches(const QStringList& searches)
{
    // Built apart because setMaximumRecents() passes m_recentSearches itself. The first of equal
    // entries wins: with a maximum of 3, {a, "", b, a, c, d} becomes {a, b, c}.
    QStringList kept;
    for (const QString& search : searches) {
        if (!search.isEmpty() && !kept.contains(search) && kept.size() < m_maximumRecents)
            kept.append(search);
    }
    if (kept == m_recentSearches)
        return;
    m_recentSearches = kept;
    if (!m_recentsAutosaveName.isEmpty())
        PlUserDefaults::standard().setObject(QVariant(m_recentSearches), m_recentsAutosaveName);
}

void PlSearchField::setMaximumRecents(int maximum)
{
    // Zero empties the list and keeps it empty; raising the maximum later brings no dropped
    // entries back.
    m_maximumRecents = qMax(0, maximum);
    setRecentSearches(m_recentSearches);
}

void PlSearchField::recordSearch(const QString& text)
{
    QStringList searches = m_recentSearches;
    // Removing first moves a repeated search to the front: recording c in {a, b, c} gives {c, a,
    // b}.
    searches.removeAll(text);
    searches.prepend(text);
    setRecentSearches(searches);
}

QMenu* PlSearchField::searchMenuTemplate() const
{
    return m_searchMenuTemplate;
}

void PlSearchField::setSearchMenuTemplate(QMenu* menu)
{
    m_searchMenuTemplate = menu;
}

int PlSearchField::tagOfAction(const QAction* action)
{
    return action ? action->property("tag").toInt() : 0;
}

QMenu* PlSearchField::makeSearchMenu(QWidget* parent) const
{
    if (!m_searchMenuTemplate)
        return nullptr;
    auto* menu = new QMenu(parent);
    const bool hasRecents = !m_recentSearches.isEmpty();
    for (QAction* item : m_searchMenuTemplate->actions()) {
        const int tag = tagOfAction(item);
        if (item->isSeparator()) {
            menu->addSeparator();
        } else if (tag == RecentsTitleMenuItemTag) {
            if (hasRecents)
                menu->addAction(indentedTitle(item))->setEnabled(false);
        } else if (tag == RecentsMenuItemTag) {
            const QString indent =
                QString(qMax(0, item->property("indentationLevel").toInt()) * 4, QLatin1Char(' '));
            for (const QString& search : m_recentSearches) {
                QAction* recent = menu->addAction(indent + search);
                auto* field = const_cast<PlSearchField*>(this);
                // The search is captured by value, since recordSearch() replaces the list the loop
                // reference points into.
                connect(recent, &QAction::triggered, field, [field, search] {
                    field->setText(search);
                    field->recordSearch(search);
                    emit field->searchRequested(search);
                });
            }
        } else if (tag == ClearRecentsMenuItemTag) {
            if (hasRecents) {
                auto* field = const_cast<PlSearchField*>(this);
                connect(menu->addAction(indentedTitle(item)), &QAction::triggered, field,
                        [field] { field->setRecentSearches({}); });
            }
        } else if (tag == NoRecentsMenuItemTag) {
            if (!hasRecents)
                menu->addAction(indentedTitle(item))->setEnabled(false);
        } else {
            // The template's own action is shared, not copied, so its connections still work and
            // deleting this menu leaves it alive.
            menu->addAction(item);
        }
    }
    return menu;
}

void PlSearchField::showSearchMenu()
{
    QMenu* menu = makeSearchMenu(this);
    if (!menu)
        return;
    // The field is the parent, so without this closed menus would pile up until the field is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height())));
}
