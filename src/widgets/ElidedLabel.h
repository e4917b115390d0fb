#pragma once

#include <QFont>
#include <QLabel>
#include <optional>

namespace zenspan {

// A one-line plain-text label, shown as a plain label shows it, whose hints come from one layout
// of its text (a label lays it out three times over, for widths that all give the one line),
// kept until the text or the font changes.
class OneLineLabel : public QLabel {
    Q_OBJECT
public:
    explicit OneLineLabel(QWidget* parent = nullptr);
    explicit OneLineLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The text's bounds in the label's font, measured once for each text and font; nullopt when
    // the label measures itself as a plain label does.
    std::optional<QSize> textSize() const;

private:
    struct Hint {
        QString text;
        QFont font;
        QSize size;
    };
    mutable std::optional<Hint> m_hint;
};

// A one-line plain-text label that, when narrower than its text, shows the text cut at the end
// with "…" instead of clipping it mid-letter. text() stays the whole text; it can shrink to
// nothing.
class ElidedLabel final : public OneLineLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // What the label shows at its current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What was shown at a width, kept until the text, the font or the width changes: the label
    // is drawn again and again (its row's hover and selection, the list around it) at one width.
    struct Shown {
        QString text;
        QFont font;
        int width = 0;
        QString shown;
    };
    mutable std::optional<Shown> m_shown;
};

} // namespace zenspan
