#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class TWJournal;
class QLineEdit;
class QWidget;

// The search window's controller: the main controller creates it (window description
// "JournalSearch") when the search window is first opened, gives it its back pointer and brings
// its window to the front; the toolbar's search field puts its term into termField() and runs
// searchFilesForString(). The controller goes away with its window.
//
// The search itself and its results are still empty: the search work fills them. Today the
// window shows the term it was given.
class TWSearchControl : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("JournalSearch"); }

    explicit TWSearchControl(QObject* parent = nullptr);
    // Clears the main controller's reference; the window goes with the controller.
    ~TWSearchControl() override;

    // Loads "JournalSearch" with this controller as owner; false when it cannot be loaded.
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);

    QWidget* window() const { return m_window; }
    QLineEdit* termField() const { return m_termField; }
    void showWindow();

    void searchFilesForString(const QString& term);
    QString lastSearchedTerm() const { return m_lastSearchedTerm; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TWJournal> m_twJournal;
    QPointer<QWidget> m_window;
    QPointer<QLineEdit> m_termField;
    QString m_lastSearchedTerm;
};
