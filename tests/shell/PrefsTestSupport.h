#pragma once

// The preferences window over the real main window, library and editor (EditorTestSupport.h):
// opening it as the menu command does, reaching its controls by name and closing it as the user
// does.

#include "EditorTestSupport.h"
#include "PlAnimation.h"
#include "PlCommands.h"
#include "TWJournalPrefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

namespace PrefsTest {

// The state of a control as one text: "on"/"off" for a box, "item N" for a popup, the text of a
// field, "pane N" for the tab view and "tag N" for a radio group.
inline QString stateOf(QWidget* window, const QString& name)
{
    QObject* control = window ? window->findChild<QObject*>(name) : nullptr;
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    if (auto* popup = qobject_cast<QComboBox*>(control))
        return QStringLiteral("item %1").arg(popup->currentIndex());
    if (auto* field = qobject_cast<QLineEdit*>(control))
        return field->text();
    if (auto* stack = qobject_cast<QStackedWidget*>(control))
        return QStringLiteral("pane %1").arg(stack->currentIndex());
    if (auto* matrix = qobject_cast<QWidget*>(control))
        return QStringLiteral("tag %1").arg(TWJournalPrefs::selectedTag(matrix));
    return QStringLiteral("<missing %1>").arg(name);
}

// A stored value as one comparable text, whatever number type holds it.
inline QString canonical(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("<absent>");
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList parts;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts.append(it.key() + QLatin1Char('=') + canonical(it.value()));
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts.append(canonical(item));
        return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    default:
        return value.toString();
    }
}

// The preferences of a fixture's main controller, opened through the menu command.
class Window
{
public:
    explicit Window(EditorTest::Fixture& fixture) : m_fixture(fixture)
    {
        PlAnimation::setEnabled(false);
        open();
    }

    void open()
    {
        PlCommands::perform(QStringLiteral("openPreferences:"), nullptr);
        m_prefs = m_fixture.twJournal()->preferencesObject();
        QVERIFY(m_prefs);
        QVERIFY(m_prefs->window());
    }

    // Closes the window as its close button does and waits until the controller is gone.
    void close()
    {
        QVERIFY(m_prefs);
        m_prefs->window()->close();
        QTRY_VERIFY(!m_prefs);
        QVERIFY(!m_fixture.twJournal()->preferencesObject());
    }

    TWJournalPrefs* operator->() const { return m_prefs; }
    TWJournalPrefs* prefs() const { return m_prefs; }
    QWidget* window() const { return m_prefs ? m_prefs->window() : nullptr; }

    template <class T> T* control(const QString& name) const
    {
        T* found = window() ? window()->findChild<T*>(name) : nullptr;
        if (!found)
            qWarning("no control %s", qPrintable(name));
        return found;
    }
    QString state(const QString& name) const { return stateOf(window(), name); }
    // Clicks the cell with that tag of a radio group.
    void clickCell(const QString& matrix, int tag) const
    {
        QAbstractButton* cell = TWJournalPrefs::cellWithTag(control<QWidget>(matrix), tag);
        QVERIFY(cell);
        cell->click();
    }

private:
    EditorTest::Fixture& m_fixture;
    QPointer<TWJournalPrefs> m_prefs;
};

} // namespace PrefsTest
