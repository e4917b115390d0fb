#pragma once

#include <QFont>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <utility>

namespace zenspan {

// A label of wrapped text whose height for a width is worked out once for each width while its
// text and look stay: the layouts it sits in ask for the same few widths over and over, and a
// label lays its text out anew each time.
class WrappedLabel final : public QLabel {
public:
    explicit WrappedLabel(QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // What the height depends on besides the width.
    struct Look {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int frameWidth = 0;
        int minimumWidth = 0;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::AutoText;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool wordWrap = true;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    mutable Look m_look;
    mutable QList<std::pair<int, int>> m_heights;
};

} // namespace zenspan
