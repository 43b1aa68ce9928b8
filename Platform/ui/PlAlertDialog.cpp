/*
 * Lays out a PlAlert as a dialog and turns a button click into that alert's return code. The
 * constructor builds the layout and wires each answer button to press() with its index. press()
 * stores the code and then ends the dialog, and reject() goes through it too, so PlAlert reads the
 * stored code once the dialog has finished. The help button opens the viewer and leaves the dialog
 * up.
 */
#include "PlAlertDialog.h"

#include "PlHelpViewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QStyle::StandardPixmap iconForStyle(PlAlert::Style style)
{
    switch (style) {
    case PlAlert::Style::Informational:
        return QStyle::SP_MessageBoxInformation;
    case PlAlert::Style::Critical:
        return QStyle::SP_MessageBoxCritical;
    case PlAlert::Style::Warning:
        break;
    }
    return QStyle::SP_MessageBoxWarning;
}

QLabel* plainLabel(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // By default QLabel guesses the format, and text that looks like HTML would be rendered as
    // such.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The alert is copied into m_alert, so a sheet can outlive the PlAlert it was begun from.
PlAlertDialog::PlAlertDialog(const PlAlert& alert, QWidget* parent) : QDialog(parent), m_alert(alert)
{
    setObjectName(QStringLiteral("PlAlertDialog"));
    setWindowTitle(QApplication::applicationDisplayName());
    setSizeGripEnabled(false);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("PlAlertIcon"));
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(iconForStyle(alert.style()), nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    QLabel* title = plainLabel(alert.title(), QStringLiteral("PlAlertTitle"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QLabel* message = plainLabel(alert.message(), QStringLiteral("PlAlertMessage"), this);
    // A hidden label takes no room in the layout, so an alert without a message has no gap below
    // its title.
    message->setVisible(!alert.message().isEmpty());

    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addWidget(message);
    if (alert.showsSuppressionButton()) {
        m_suppression = new QCheckBox(alert.suppressionButtonTitle(), this);
        m_suppression->setObjectName(QStringLiteral("PlAlertSuppression"));
        m_suppression->setChecked(alert.suppressionButtonChecked());
        texts->addWidget(m_suppression);
    }
    texts->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto* row = new QHBoxLayout;
    if (!alert.helpAnchor().isEmpty()) {
        auto* help = new QPushButton(QStringLiteral("?"), this);
        help->setObjectName(QStringLiteral("PlAlertHelpButton"));
        help->setToolTip(tr("Help"));
        // Push buttons in a dialog are auto-default, so without this Return would open help
        // whenever this button had the focus.
        help->setAutoDefault(false);
        connect(help, &QPushButton::clicked, this, &PlAlertDialog::showHelp);
        row->addWidget(help);
    }
    row->addStretch(1);

    // buttons() supplies "OK" for an alert without any, so there is at least one way to answer.
    const QStringList titles = alert.buttons();
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(titles.at(i), this);
        button->setObjectName(QStringLiteral("PlAlertButton%1").arg(i));
        // The index is captured by value and stays the position in the alert, whatever the order
        // on screen.
        connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
        m_buttons.append(button);
    }
    // The first button is the default one and sits rightmost, the others to its left.
    for (int i = int(m_buttons.size()) - 1; i >= 0; --i)
        row->addWidget(m_buttons.at(i));
    if (!m_buttons.isEmpty()) {
        m_buttons.first()->setDefault(true);
        m_buttons.first()->setFocus();
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(row);
    setMinimumWidth(420);
    // Wrapped texts are measured at the width the dialog really takes; the size a plain
    // adjustSize picks measures them narrower and leaves their extra lines as an empty band.
    const int width = qMax(minimumWidth(), sizeHint().width());
    resize(width, heightForWidth(width));
}

bool PlAlertDialog::suppressionChecked() const
{
    // The pointer stays null when the alert asked for no check box, which reads as unticked.
    return m_suppression && m_suppression->isChecked();
}

QPushButton* PlAlertDialog::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

// The base class is not called, so with no "Cancel" button the dialog stays open and waits for a
// real answer.
void PlAlertDialog::reject()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons.at(i)->text() == QLatin1String("Cancel")) {
            press(i);
            return;
        }
    }
}

void PlAlertDialog::press(int index)
{
    // The first answer wins; a second click or an Escape while the dialog is closing changes
    // nothing.
    if (m_chosen)
        return;
    // Must be set before done(), which emits finished(): the sheet's handler reads chosenCode()
    // there.
    m_chosen = m_alert.codeForButton(index);
    done(*m_chosen);
}

void PlAlertDialog::showHelp()
{
    PlHelpViewer::openHelpAnchor(m_alert.helpAnchor());
}
