#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zenspan {

// A disclosure group in the application's whole-row style: a header row (a chevron that points
// right while collapsed and down while expanded, then the label) over a content widget that is
// shown only while expanded. The whole header row, empty space included, is one click target;
// every click toggles (two quick clicks toggle twice). For assistive technology the header is
// one button whose value is "Expanded" or "Collapsed" and whose press action toggles.
//
// Object names: "disclosureHeader", "disclosureChevron".
class DisclosureGroup final : public QWidget {
    Q_OBJECT
public:
    // `label` is shown in the header (reparented); `content` below it (reparented). Either may
    // be null and set later.
    explicit DisclosureGroup(QWidget* label = nullptr, QWidget* content = nullptr,
                             bool expanded = false, QWidget* parent = nullptr);

    void setLabel(QWidget* label);
    void setContent(QWidget* content);
    QWidget* label() const { return m_label; }
    QWidget* content() const { return m_content; }
    QWidget* header() const { return m_header; }

    bool isExpanded() const { return m_expanded; }
    // Sets the state without a click (the owner's binding); emits expandedChanged on a change.
    void setExpanded(bool expanded);
    // What a click on the header does.
    void toggle() { setExpanded(!m_expanded); }

    // "Expanded" or "Collapsed".
    static QString accessibilityValue(bool expanded);

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateState();

    QWidget* m_header = nullptr;
    QLabel* m_chevron = nullptr;
    QWidget* m_label = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    bool m_expanded = false;
};

} // namespace zenspan
