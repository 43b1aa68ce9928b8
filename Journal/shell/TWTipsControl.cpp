/*
 * Shows one entry at a time from a property list of tips and stores the choice to hide them at
 * startup. The constructor reads the list once; loadDescription then loads the window, where
 * connectOutlets finds the widgets and awakeFromNib fills them with the stored setting and the
 * first tip. The buttons go through showTip, which moves m_tipCounter and hands it to
 * showTipAtIndex. Closing the window ends the controller too, as the event filter schedules its
 * deletion and the destructor schedules the window's.
 */
#include "TWTipsControl.h"

#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"
#include "TWJournal.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QPushButton>

using Loader = PlWindowDescriptionLoader;

namespace {

// One path shared by the whole process. An empty path means the built-in resource, and a change
// affects only controllers constructed afterwards, since the list is read in the constructor.
QString& tipsPathOverride()
{
    static QString path;
    return path;
}

} // namespace

TWTipsControl::TWTipsControl(QObject* parent) : QObject(parent), m_tips(tipsFromFile(tipsPath()))
{
    setObjectName(QStringLiteral("tips"));
}

TWTipsControl::~TWTipsControl()
{
    // The journal's reference is cleared only while it still points here, so a controller
    // registered in the meantime is not dropped.
    if (m_twJournal && m_twJournal->tips() == this)
        m_twJournal->setTips(nullptr);
    if (m_window)
        m_window->deleteLater();
}

QString TWTipsControl::tipsPath()
{
    return tipsPathOverride().isEmpty() ? QStringLiteral(":/penloft/tips.plist") : tipsPathOverride();
}

void TWTipsControl::setTipsPathForTesting(const QString& path)
{
    tipsPathOverride() = path;
}

QVariantList TWTipsControl::tipsFromFile(const QString& path)
{
    // The list is a resource of the application: QFile reads those, the plain-file reader does not.
    QFile file(path);
    QString error;
    std::optional<QVariant> root;
    if (file.open(QIODevice::ReadOnly))
        root = PlPropertyList::parse(file.readAll(), &error);
    else
        error = file.errorString();
    // A file that cannot be opened, content that does not parse and a root that is not an array
    // all end here with an empty list. The array's elements are not checked: one that is no
    // dictionary becomes an empty map in showTipAtIndex and shows blank texts.
    if (!root || root->typeId() != QMetaType::QVariantList) {
        PlLog::log(QStringLiteral("Could not read the tips list at %1: %2").arg(path, error));
        return {};
    }
    return root->toList();
}

QString TWTipsControl::textWithKeyNames(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("CommandKey"), QLatin1String("Ctrl"));
    shown.replace(QLatin1String("ControlKey"), QLatin1String("Ctrl"));
    shown.replace(QLatin1String("ShiftKey"), QLatin1String("Shift"));
    shown.replace(QLatin1String("AltKey"), QLatin1String("Alt"));
    return shown;
}

bool TWTipsControl::loadDescription()
{
    Loader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    owner.awakeFromNib = [this] { awakeFromNib(); };
    // A successful load is not enough: m_window must also have been set by connectOutlets.
    return Loader::load(descriptionName(), nullptr, owner) && m_window;
}

void TWTipsControl::connectOutlets(QWidget* root)
{
    m_window = root;
    m_hideTipsCheckbox = Loader::outlet<QCheckBox>(root, QStringLiteral("hideTipsCheckbox"));
    m_tipTextField = Loader::outlet<QLabel>(root, QStringLiteral("tipTextField"));
    m_tipNumberField = Loader::outlet<QLabel>(root, QStringLiteral("tipNumberField"));
    m_tipTitleField = Loader::outlet<QLabel>(root, QStringLiteral("tipTitleField"));
    if (auto* previous = Loader::outlet<QPushButton>(root, QStringLiteral("previousTipButton")))
        connect(previous, &QPushButton::clicked, this, [this] { showTip(-1); });
    if (auto* next = Loader::outlet<QPushButton>(root, QStringLiteral("nextTipButton")))
        connect(next, &QPushButton::clicked, this, [this] { showTip(1); });
    if (auto* close = Loader::outlet<QPushButton>(root, QStringLiteral("closeTipsButton")))
        connect(close, &QPushButton::clicked, root, &QWidget::close);
    if (m_hideTipsCheckbox)
        connect(m_hideTipsCheckbox, &QCheckBox::clicked, this, [this] { hideTips(); });
}

void TWTipsControl::awakeFromNib()
{
    if (!m_window)
        return;
    // The window must outlive its close, because the destructor deletes it; Qt deleting it on
    // close as well would give it two owners.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->installEventFilter(this);
    if (m_hideTipsCheckbox)
        m_hideTipsCheckbox->setChecked(
            PlUserDefaults::standard().boolForKey(TWAppDefaultsKeys::hideTipsAtStartup));
    showTipAtIndex(m_tipCounter);
}

TWJournal* TWTipsControl::twJournal() const
{
    return m_twJournal;
}

void TWTipsControl::setTWJournal(TWJournal* journal)
{
    m_twJournal = journal;
}

void TWTipsControl::hideTips()
{
    if (m_hideTipsCheckbox)
        PlUserDefaults::standard().setBool(m_hideTipsCheckbox->isChecked(),
                                           TWAppDefaultsKeys::hideTipsAtStartup);
}

void TWTipsControl::showTip(int step)
{
    // An empty list has no tip to step to.
    if (m_tips.isEmpty())
        return;
    // With 5 tips, a step of 1 from index 4 gives 5 and wraps to 0, and a step of -1 from 0 gives
    // -1 and wraps to 4. A larger step past an end also lands on the first or last tip, not on a
    // remainder.
    int counter = m_tipCounter + step;
    if (counter > numberOfTips() - 1)
        counter = 0;
    else if (counter < 0)
        counter = numberOfTips() - 1;
    m_tipCounter = counter;
    showTipAtIndex(counter);
}

void TWTipsControl::showTipAtIndex(int index)
{
    if (index < 0 || index >= numberOfTips())
        return;
    const QVariantMap tip = m_tips.at(index).toMap();
    if (m_tipTitleField) {
        QFont bold = m_tipTitleField->font();
        bold.setPointSize(13);
        bold.setBold(true);
        m_tipTitleField->setFont(bold);
        m_tipTitleField->setText(tip.value(QStringLiteral("tiptitle")).toString());
    }
    // The number comes from m_tipCounter, not from the index, which is why showTip stores the
    // counter before it calls this method.
    if (m_tipNumberField)
        m_tipNumberField->setText(QStringLiteral("Tip %1 of %2").arg(m_tipCounter + 1).arg(numberOfTips()));
    if (m_tipTextField)
        m_tipTextField->setText(textWithKeyNames(tip.value(QStringLiteral("tiptext")).toString()));
}

bool TWTipsControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        m_window->hide();
        // Deletion waits for the event loop, because this object is still filtering the close
        // event and the window is still handling it.
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
