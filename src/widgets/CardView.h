#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zenspan {

// A titled card: the heading in the headline font above the caller's content, padded 16 on
// every side, on a rounded (radius 12) fill of the window background with a 1 px separator
// border. It takes the full width it is given and never asks for more than its content needs.
//
// Object names: "cardView" (unless the caller names it), "cardTitle".
class CardView final : public QWidget {
    Q_OBJECT
public:
    explicit CardView(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    // Where the content goes (spacing 10 below the title).
    QVBoxLayout* contentLayout() const { return m_layout; }
    // Adds a widget to the content.
    void addContent(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace zenspan
