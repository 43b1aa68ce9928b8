#pragma once

#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableWidget>

class TWEntryView;
class TWJournal;
class QWidget;

// The sheet that turns the selected text of an entry view into a link: a web address, a file
// (chosen in a file panel) or another entry of any journal (chosen in a list of every entry). The
// main controller creates the controller (window description "URLWindow") on first use and
// keeps it; at every opening it hands over the focused entry view (held as a guarded pointer, so
// a view that has gone is never written to) and begins the sheet on the main window.
//
// The link is written over the selection as one undo step: the kind's colour, an underline, the
// address (percent-escaped, its delimiters kept) and the tool tip "Go to" the address as typed.
// Entry links are "jrnl:///" and the year, month and day folders of the entry, preceded by its
// journal's folder when that is not the current journal.
class TWHyperlinker : public QObject
{
    Q_OBJECT

public:
    static QString descriptionName() { return QStringLiteral("URLWindow"); }

    // A row of the entries list.
    struct EntryRecord
    {
        QString path;    // the link path, without "jrnl:///"
        QDate date;      // the entry's day, read from its folders
        QString journal; // the folder of the journal that holds it
    };

    explicit TWHyperlinker(QObject* parent = nullptr);
    ~TWHyperlinker() override;

    // Loads "URLWindow" with this controller as owner; false when it cannot be loaded.
    bool loadDescription();

    TWJournal* twJournal() const;
    void setTWJournal(TWJournal* journal);
    TWEntryView* currentView() const;
    void setCurrentView(TWEntryView* view);

    QDialog* window() const { return m_window; }
    QLineEdit* urlField() const { return m_urlField; }
    QComboBox* urlPopUp() const { return m_urlPopUp; }
    QWidget* fileSelectView() const { return m_fileSelectView; }
    QTableWidget* fileSelectTable() const { return m_fileSelectTable; }
    // Window-modal on `parent`; returns at once.
    void beginSheet(QWidget* parent);
    bool isSheetOpen() const;

    // Actions of the sheet.
    void linkTypeChanged(int index);
    void addHyperlink();
    void cancelHyperlink();
    void closeHyperlinkWindow();

    // The file panel of file links: the field gets "file://" and the chosen path, or "file://"
    // alone when the panel is cancelled.
    void runOpenPanel();
    bool isFileSelectViewShown() const;
    void showFileSelectView();
    void hideFileSelectView();
    // Every entry package below the journals folder at journal/year/month/day depth, without
    // following links or entering the folders that are no journal's; journals from Z to A, each
    // newest first.
    void createFilesArray();
    QList<EntryRecord> foundFiles() const { return m_foundFiles; }
    void tableViewSelectionDidChange();

    // The link value of an address: percent-escaped in UTF-8, the URL's delimiters kept.
    static QString escapedLink(const QString& address);
    // The colour of a link: file green, entry red, anything else blue.
    static QColor colourForLink(const QString& link);

private:
    void fillFileTable();

    QPointer<TWJournal> m_twJournal;
    QPointer<TWEntryView> m_currentView;
    QPointer<QDialog> m_window;
    QPointer<QLineEdit> m_urlField;
    QPointer<QComboBox> m_urlPopUp;
    QPointer<QWidget> m_fileSelectView;
    QPointer<QTableWidget> m_fileSelectTable;
    QPointer<QWidget> m_upperView;
    QList<EntryRecord> m_foundFiles;
    // Whether the entries list was read since the sheet was opened.
    bool m_filesArrayCreated = false;
    // The sheet's height before the list made it grow, which it gets back without the list.
    int m_heightWithoutList = 0;
};
