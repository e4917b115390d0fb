#pragma once

#include <QFont>
#include <QLabel>
#include <optional>

namespace zenspan {

// A one-line plain-text label that, when narrower than its text, shows the text cut at the end
// with "…" instead of clipping it mid-letter. text() stays the whole text; it can shrink to
// nothing.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // What the label shows at its current width.
    QString shownText() const;

    // A plain label's hints, from one layout of the text (a label lays it out three times over,
    // for widths that all give the one line), kept until the text or the font changes.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text's bounds in the label's font, measured once for each text and font; nullopt when
    // the label measures itself as a plain label does.
    std::optional<QSize> textSize() const;

    struct Hint {
        QString text;
        QFont font;
        QSize size;
    };
    mutable std::optional<Hint> m_hint;
};

} // namespace zenspan
