#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLabel;
class TWTagButton;

// A strip of small round tag buttons, one per tag record it is given, each showing the tag's
// colour dot and a three-way state (1 on, 0 off, -1 mixed), with a label that names the tag under
// the pointer. Two modes:
// - library mode (panel mode 0): the filter strip of the tags view and of the search window,
//   38 points high. A button is on when entries must carry its tag, off when they must not, mixed
//   when the tag does not count; a mode button at the right switches between OR (0, "tags_OR") and
//   AND (1, "tags_AND").
// - panel mode (any other value): the tag panel above the editor, 22 points high. A button is on
//   when the open entry carries its tag and mixed when not; it is never off and there is no mode
//   button.
// The strip does not interpret the states: each click changes the button's state and reports the
// button's tag and new state to the button action (the mode button's state to the mode action).
// Both are called only while the button target, when one is set, still exists.
//
// The layout is worked out from the bottom left, y upwards, as designed, and converted once in
// layoutForSize(); it is applied on every resize and by refreshButtons(), never while painting.
class TWTagContainerView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int stripHeight = 38; // library mode
    static constexpr int panelHeight = 22; // panel mode
    static constexpr int buttonSize = 22;
    static constexpr int buttonSpacing = 25;
    // The tag dots are drawn at this size.
    static constexpr int dotImageSize = 16;
    static QString modeButtonHoverText() { return QStringLiteral("Toggle AND/OR tag filtering modes"); }
    // The keys of the settings dictionary.
    static QString tagsToFilterInKey() { return QStringLiteral("tagsToFilterIn"); }
    static QString tagsToFilterOutKey() { return QStringLiteral("tagsToFilterOut"); }
    static QString tagFilterModeKey() { return QStringLiteral("tagFilterMode"); }

    using ButtonAction = std::function<void(qint64 tagID, int state)>;
    using ModeAction = std::function<void(int state)>;

    // A strip in library mode.
    explicit TWTagContainerView(QWidget* parent = nullptr);
    TWTagContainerView(int panelMode, QWidget* parent);
    ~TWTagContainerView() override;

    int panelMode() const { return m_panelMode; }
    bool isLibraryMode() const { return m_panelMode == 0; }

    // The tag records shown ("tagID", "tagName"), in order; a different list rebuilds the buttons.
    QVariantList tags() const { return m_tags; }
    void setTags(const QVariantList& tags);
    // Makes one button per tag record (re-using the buttons there are, removing the rest from the
    // right) with the tag's dots, and lays the strip out.
    void refreshButtons();
    // {"tagsToFilterIn": IDs, "tagsToFilterOut": IDs, "tagFilterMode": 1 AND or 0 OR}: a tag in
    // the first list is on (also when it is in both), else in the second off, else mixed; the mode
    // button takes the mode.
    void setButtonStatesWithSettings(const QVariantMap& settings);

    QObject* buttonTarget() const { return m_buttonTarget; }
    void setButtonTarget(QObject* target)
    {
        m_buttonTarget = target;
        m_hasButtonTarget = target != nullptr;
    }
    void setButtonAction(ButtonAction action) { m_buttonAction = std::move(action); }
    void setModeAction(ModeAction action) { m_modeAction = std::move(action); }

    QList<TWTagButton*> buttons() const { return m_buttons; }
    TWTagButton* modeButton() const { return m_modeButton; }
    QLabel* labelField() const { return m_labelField; }
    QString labelText() const;
    // The name of the tag a button of the strip stands for; empty for the mode button.
    QString tagNameOfButton(const TWTagButton* button) const;

    // The pointer entered or left a button of the strip (the buttons call these).
    void mouseEntered(TWTagButton* button);
    void mouseExited(TWTagButton* button);
    // A button changed its state by a click.
    void buttonWasClicked(TWTagButton* button);

    // Where everything goes in a strip of that size with that many tag buttons.
    struct Layout
    {
        QList<QRect> buttons;
        QRect label;
        QRect modeButton; // null in panel mode
        Qt::Alignment labelAlignment;
    };
    static Layout layoutForSize(const QSize& size, int numberOfButtons, bool panelMode);
    void layoutSubviews();

    // The strip's background: bottom and top colours of its gradient, and its edge lines' colour.
    static QColor bottomColor();
    static QColor topColor();
    static QColor edgeColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setTagImages(TWTagButton* button, qint64 tagID);

    int m_panelMode = 0;
    QList<TWTagButton*> m_buttons;
    QLabel* m_labelField = nullptr;
    TWTagButton* m_modeButton = nullptr;
    QPointer<QObject> m_buttonTarget;
    bool m_hasButtonTarget = false;
    ButtonAction m_buttonAction;
    ModeAction m_modeAction;
    QVariantList m_tags;
};
