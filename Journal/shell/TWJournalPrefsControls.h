#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

// Small null-safe helpers for the preferences window's controls, shared by its source files
// (an outlet that a window description lacks is null).
namespace TWJournalPrefsControls {

inline void setChecked(QAbstractButton* box, bool on)
{
    if (box)
        box->setChecked(on);
}

inline bool isOn(const QAbstractButton* box)
{
    return box && box->isChecked();
}

inline void setEnabled(QWidget* widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

inline int indexOfSelectedItem(const QComboBox* popup)
{
    return popup ? popup->currentIndex() : -1;
}

inline QString textOf(const QLineEdit* field)
{
    return field ? field->text() : QString();
}

} // namespace TWJournalPrefsControls
