#pragma once

#include "PlAlert.h"

#include <QDialog>
#include <QList>

#include <optional>

class QCheckBox;
class QPushButton;

// The widget that shows a PlAlert: icon, bold title, message, optional suppression check box, the
// buttons with the first (default) one rightmost, and a help button on the left when the alert
// has a help anchor. Texts are shown as plain text: a message may carry a journal title or a file
// name, which must never be read as markup. Child object names (for tests): "PlAlertTitle",
// "PlAlertMessage", "PlAlertButton0".."PlAlertButton2", "PlAlertHelpButton", "PlAlertSuppression".
class PlAlertDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PlAlertDialog(const PlAlert& alert, QWidget* parent = nullptr);

    const PlAlert& alert() const { return m_alert; }
    // The code of the button pressed, once one was.
    std::optional<int> chosenCode() const { return m_chosen; }
    bool suppressionChecked() const;
    QPushButton* button(int index) const;

public slots:
    // Escape and the window's close button: presses "Cancel" when there is one, else nothing.
    void reject() override;

private:
    void press(int index);
    void showHelp();

    PlAlert m_alert;
    QList<QPushButton*> m_buttons;
    QCheckBox* m_suppression = nullptr;
    std::optional<int> m_chosen;
};
