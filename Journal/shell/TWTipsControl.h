#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

class TWJournal;

// The tips window (window description "JournalTips"): one tip of the application's tips list
// ("tips.plist") at a time, with Previous and Next buttons that wrap around at both ends, and a box
// that keeps the window from opening at launch. The main controller makes one on demand and shows
// it; the controller deletes itself when its window closes and then clears the main controller's
// reference, so the next showing starts again at the first tip.
class TWTipsControl : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("JournalTips"); }

    // Reads the tips list (see tipsFromFile); the window is loaded by loadDescription().
    explicit TWTipsControl(QObject* parent = nullptr);
    ~TWTipsControl() override;

    // Loads "JournalTips" with this controller as owner; false when it cannot be loaded (logged).
    bool loadDescription();
    QWidget* window() const { return m_window; }

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);

    // The box: stores "Hide Tips at Startup" at once.
    void hideTips();
    // A step through the list: +1 next, -1 previous; past either end the list wraps around. With
    // no tips nothing happens.
    void showTip(int step);
    void showTipAtIndex(int index);

    int tipCounter() const { return m_tipCounter; }
    int numberOfTips() const { return int(m_tips.size()); }
    QLabel* tipTitleField() const { return m_tipTitleField; }
    QLabel* tipNumberField() const { return m_tipNumberField; }
    QLabel* tipTextField() const { return m_tipTextField; }
    QCheckBox* hideTipsCheckbox() const { return m_hideTipsCheckbox; }

    // A tip's text as shown: the words "CommandKey", "ControlKey", "ShiftKey" and "AltKey" become
    // the names on a PC keyboard (the Command key is Ctrl here).
    static QString textWithKeyNames(const QString& text);
    // The tips list in a property list file: an array of {"tiptitle", "tiptext"}; empty when the
    // file is missing or is not such a list (logged).
    static QVariantList tipsFromFile(const QString& path);
    // Where the tips list is read from (the application's resources unless a test sets another).
    static QString tipsPath();
    static void setTipsPathForTesting(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectOutlets(QWidget* root);
    void awakeFromNib();

    QPointer<TWJournal> m_twJournal;
    QPointer<QWidget> m_window;
    QPointer<QCheckBox> m_hideTipsCheckbox;
    QPointer<QLabel> m_tipTextField;
    QPointer<QLabel> m_tipNumberField;
    QPointer<QLabel> m_tipTitleField;
    int m_tipCounter = 0;
    QVariantList m_tips;
};
