#pragma once

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QWidget>

// The what's-new window (window description "WhatsNew"): the features of each release since the
// version that last ran, read from the application's release list ("whatsnew.plist", one row per
// release, newest first, in the order of versionTable()). The main controller shows it by itself
// at the first launch of a new version (autoRunWhatsNewInfo) and on request from the Help menu
// (requestRunWhatsNewInfo), which lists again what the last automatic showing listed. A new
// object is made for every showing; it deletes itself when its window closes, or at once when
// nothing can be shown.
class TWWhatsNew : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("WhatsNew"); }
    // This version's number; the quit stores it as "TWPenloftVersionNumber".
    static constexpr int currentVersionNumber = 250;
    // What a first launch, or a stored number below 200, counts as the last version.
    static constexpr int oldestVersionNumber = 157;
    // The releases' numbers, newest first; row i of the release list belongs to row i here.
    static QList<int> versionTable();
    // The rows listed for a skip factor: those below it whose version is above 250 - skip.
    static QList<int> rowsForSkipFactor(int skipFactor);

    explicit TWWhatsNew(QObject* parent = nullptr);
    ~TWWhatsNew() override;

    int lastVersionNumber() const { return m_lastVersionNumber; }
    int versionSkipFactor() const { return m_versionSkipFactor; }
    // Whether the version that last ran is older than this one.
    bool currentVersionIsNew() const;
    // The showing at launch: the releases since the version that last ran.
    void autoRunWhatsNewInfo();
    // The showing from the menu: the releases of the last automatic showing.
    void requestRunWhatsNewInfo();
    void runWhatsNewInfoForFirstRun(bool firstRun);
    void closeAction();

    QWidget* newVersionWindow() const { return m_newVersionWindow; }
    QLabel* appNameField() const { return m_appNameField; }
    QLabel* additionalInfoField() const { return m_additionalInfoField; }
    QTextEdit* newFeaturesTextView() const { return m_newFeaturesTextView; }

    // Where the release list is read from (the application's resources unless a test sets another).
    static QString releaseListPath();
    static void setReleaseListPathForTesting(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectOutlets(QWidget* root);

    QPointer<QLabel> m_appNameField;
    QPointer<QLabel> m_additionalInfoField;
    QPointer<QTextEdit> m_newFeaturesTextView;
    QPointer<QWidget> m_newVersionWindow;
    int m_lastVersionNumber = oldestVersionNumber;
    int m_versionSkipFactor = 0;
};
