#pragma once

#include <QObject>
#include <QPointer>

class TWEntryView;
class TWJournal;
class QDialog;
class QWidget;

// The sheet that turns the selected text of an entry view into a link. The main controller
// creates the controller (window description "URLWindow") on first use and keeps it; at every
// opening it hands over the focused entry view (held as a guarded pointer, so a view that has
// gone is never written to) and begins the sheet on the main window. "Cancel" (or Escape) ends
// the sheet.
//
// The link itself (web address, file or entry) is still empty: the hyperlink work fills it, and
// its "Add Link" button stays disabled until then.
class TWHyperlinker : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("URLWindow"); }

    explicit TWHyperlinker(QObject* parent = nullptr);
    ~TWHyperlinker() override;

    // Loads "URLWindow" with this controller as owner; false when it cannot be loaded.
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);
    TWEntryView* currentView() const;
    void setCurrentView(TWEntryView* view);

    QDialog* window() const { return m_window; }
    // Window-modal on `parent`; returns at once.
    void beginSheet(QWidget* parent);
    bool isSheetOpen() const;
    void cancelHyperlink();

private:
    QPointer<TWJournal> m_twJournal;
    QPointer<TWEntryView> m_currentView;
    QPointer<QDialog> m_window;
};
