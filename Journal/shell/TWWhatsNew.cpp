/*
 * Works out which releases the user has missed and shows them as formatted text in a window loaded
 * from a description. The constructor reads the stored version number;
 * runWhatsNewInfoForFirstRun() turns it into a skip factor, or takes the stored factor for a
 * showing on request, and rowsForSkipFactor() turns the factor into rows of the release list. The
 * factor is saved at each showing, which is how a later request can repeat an automatic one. The
 * object must live on the heap, since failure and closing both end in deleteLater().
 */
#include "TWWhatsNew.h"

#include "PlLog.h"
#include "PlPropertyList.h"
#include "PlUserDefaults.h"
#include "PlWindowDescriptionLoader.h"
#include "TWAppDefaultsKeys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

using Loader = PlWindowDescriptionLoader;

namespace {

// The stored skip factor of the last showing.
constexpr QLatin1String versionSkipFactorKey{"twpf_versionSkipFactor"};

// One string for the whole process: a path set for a test stays in force for later objects until
// an empty one is set.
QString& releaseListPathOverride()
{
    static QString path;
    return path;
}

QTextCharFormat textFormat(bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(11);
    font.setBold(bold);
    QTextCharFormat format;
    format.setFont(font);
    return format;
}

} // namespace

QList<int> TWWhatsNew::versionTable()
{
    return {250, 240, 239, 238, 237, 236, 235, 234, 233, 231, 230, 220, 210, 200};
}

// Both tests must hold. A last version of 237 gives the factor 250 - 237 = 13: rows 0 to 12 pass
// the first test, and only versions above 237 pass the second, which leaves rows 0 to 3 (250, 240,
// 239, 238). The default last version 157 gives 93, and all 14 rows pass. A factor of 0 or less
// lists nothing.
QList<int> TWWhatsNew::rowsForSkipFactor(int skipFactor)
{
    QList<int> rows;
    const QList<int> table = versionTable();
    for (int row = 0; row < table.size(); ++row) {
        if (row < skipFactor && table.at(row) > currentVersionNumber - skipFactor)
            rows.append(row);
    }
    return rows;
}

TWWhatsNew::TWWhatsNew(QObject* parent) : QObject(parent)
{
    const PlUserDefaults& defaults = PlUserDefaults::standard();
    if (defaults.objectForKey(TWAppDefaultsKeys::penloftVersionNumber).isValid()) {
        const int stored = int(defaults.integerForKey(TWAppDefaultsKeys::penloftVersionNumber));
        // 200 is the oldest release in versionTable(). A smaller number leaves the default 157 in
        // place, so every release counts as missed.
        if (stored >= 200)
            m_lastVersionNumber = stored;
    }
}

TWWhatsNew::~TWWhatsNew()
{
    // The loaded window belongs to this object. deleteLater() lets an event the window is still
    // handling finish first, and the QPointer is null if the window has already gone.
    if (m_newVersionWindow)
        m_newVersionWindow->deleteLater();
}

QString TWWhatsNew::releaseListPath()
{
    return releaseListPathOverride().isEmpty() ? QStringLiteral(":/penloft/whatsnew.plist")
                                               : releaseListPathOverride();
}

void TWWhatsNew::setReleaseListPathForTesting(const QString& path)
{
    releaseListPathOverride() = path;
}

bool TWWhatsNew::currentVersionIsNew() const
{
    return m_lastVersionNumber < currentVersionNumber;
}

void TWWhatsNew::autoRunWhatsNewInfo()
{
    runWhatsNewInfoForFirstRun(true);
}

void TWWhatsNew::requestRunWhatsNewInfo()
{
    runWhatsNewInfoForFirstRun(false);
}

// Runs during the load. An outlet that is null is skipped here and in
// runWhatsNewInfoForFirstRun(), so the window can still be shown without it.
void TWWhatsNew::connectOutlets(QWidget* root)
{
    m_newVersionWindow = root;
    m_appNameField = Loader::outlet<QLabel>(root, QStringLiteral("appNameField"));
    m_additionalInfoField = Loader::outlet<QLabel>(root, QStringLiteral("additionalInfoField"));
    m_newFeaturesTextView = Loader::outlet<QTextEdit>(root, QStringLiteral("newFeaturesTextView"));
    if (auto* close = Loader::outlet<QPushButton>(root, QStringLiteral("closeButton")))
        connect(close, &QPushButton::clicked, this, &TWWhatsNew::closeAction);
}

// Settles the skip factor, fills the text and shows the window last. A failed load or an
// unreadable list is logged and schedules this object's deletion before show() is reached, so a
// caller must not rely on the object afterwards.
void TWWhatsNew::runWhatsNewInfoForFirstRun(bool firstRun)
{
    Loader::Owner owner;
    owner.connectOutlets = [this](QWidget* root) { connectOutlets(root); };
    if (!Loader::load(descriptionName(), nullptr, owner) || !m_newVersionWindow) {
        PlLog::log(QStringLiteral("Failed to load WhatsNew.nib"));
        deleteLater();
        return;
    }
    // Closing must not delete the window by itself: eventFilter() answers the close by deleting
    // this object, whose destructor then deletes the window.
    m_newVersionWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    m_newVersionWindow->installEventFilter(this);
    if (m_appNameField)
        m_appNameField->setText(
            QStringLiteral("%1 Version %2")
                .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));

    PlUserDefaults& defaults = PlUserDefaults::standard();
    QString info;
    if (firstRun) {
        info =
            QStringLiteral("You're running this version for the first time. Here is a summary of what's new "
                           "(plus any other releases you've missed):");
        // Coming from 240 this is 10, which lists row 0 alone, since 240 is not above 250 - 10.
        m_versionSkipFactor = currentVersionNumber - m_lastVersionNumber;
    } else {
        info = QStringLiteral(
            "Here is a summary of what's new in this version (plus any other releases you've missed):");
        m_versionSkipFactor = int(defaults.integerForKey(versionSkipFactorKey));
    }
    if (m_additionalInfoField)
        m_additionalInfoField->setText(info);
    // Saved before the list is read, so the factor is kept even when reading fails. A showing on
    // request writes back the value it has just read.
    defaults.setInteger(m_versionSkipFactor, versionSkipFactorKey);

    const QString path = releaseListPath();
    QFile file(path);
    std::optional<QVariant> list;
    if (file.open(QIODevice::ReadOnly))
        list = PlPropertyList::parse(file.readAll());
    // Catches a file that did not open, data that did not parse and a list whose top level is not
    // an array.
    if (!list || list->typeId() != QMetaType::QVariantList) {
        PlLog::log(QStringLiteral("Failed to create versions array from file at path %1").arg(path));
        deleteLater();
        return;
    }
    const QVariantList releases = list->toList();

    QTextDocument* document = m_newFeaturesTextView ? m_newFeaturesTextView->document() : nullptr;
    if (document) {
        document->clear();
        QTextCursor cursor(document);
        const QTextCharFormat plain = textFormat(false);
        const QTextCharFormat bold = textFormat(true);
        const QString bullet = QStringLiteral("\u2022 ");
        // A shorter list than the table shows the rows it has.
        for (int row : rowsForSkipFactor(m_versionSkipFactor)) {
            // The rows come in ascending order, so once one is past the end the rest are too.
            if (row >= releases.size())
                break;
            // A row that is not a dictionary gives an empty map, and a missing key an empty string
            // or list, so an incomplete record does not stop the ones after it.
            const QVariantMap release = releases.at(row).toMap();
            cursor.insertText(release.value(QStringLiteral("version")).toString(), bold);
            cursor.insertText(QStringLiteral("\n"), plain);
            for (const QVariant& value : release.value(QStringLiteral("features")).toList()) {
                const QVariantMap feature = value.toMap();
                cursor.insertText(bullet, plain);
                cursor.insertText(QStringLiteral(" "), plain);
                cursor.insertText(QStringLiteral("%1:").arg(feature.value(QStringLiteral("type")).toString()),
                                  bold);
                cursor.insertText(QStringLiteral(" "), plain);
                cursor.insertText(feature.value(QStringLiteral("description")).toString(), plain);
                cursor.insertText(QStringLiteral("\n"), plain);
            }
            cursor.insertText(QStringLiteral("\n"), plain);
        }
        m_newFeaturesTextView->setReadOnly(true);
        m_newFeaturesTextView->setFrameShape(QFrame::NoFrame);
        m_newFeaturesTextView->viewport()->setAutoFillBackground(false);
        m_newFeaturesTextView->moveCursor(QTextCursor::Start);
    }
    if (QScreen* screen = m_newVersionWindow->screen())
        m_newVersionWindow->move(screen->availableGeometry().center() - m_newVersionWindow->rect().center());
    m_newVersionWindow->show();
    m_newVersionWindow->raise();
    m_newVersionWindow->activateWindow();
    // The newest release first: the list opens at its top once it is laid out at its shown size.
    if (m_newFeaturesTextView)
        QTimer::singleShot(0, m_newFeaturesTextView, [view = m_newFeaturesTextView] {
            // The view is also the timer's context object, so the call is dropped if the view is
            // destroyed first.
            if (view)
                view->verticalScrollBar()->setValue(0);
        });
}

void TWWhatsNew::closeAction()
{
    // This sends the close event that eventFilter() waits for, so the button ends the showing just
    // as closing the window directly does.
    if (m_newVersionWindow)
        m_newVersionWindow->close();
}

bool TWWhatsNew::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_newVersionWindow && event->type() == QEvent::Close) {
        m_newVersionWindow->hide();
        // Deferred because this object is still running its own filter. The event is then passed
        // on, so the window handles its close as usual.
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
