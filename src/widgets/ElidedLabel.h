#pragma once

#include <QLabel>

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

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zenspan
