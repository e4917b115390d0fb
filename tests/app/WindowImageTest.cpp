#include "widgets/WindowImage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zenspan {
namespace {

// A window of one colour that makes its image as it shows, as the main window does.
class Plain final : public QWidget {
public:
    explicit Plain(QColor colour) : m_colour(colour) {}

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        prepareWindowImage(this);
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// The pixels the window system was given for `window`, and how many of them are not `colour`.
int pixelsNotOf(QWidget& window, QColor colour) {
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != window.size())
        return -1;
    int other = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            other += line[x] != colour.rgb();
    }
    return other;
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The first paint draws the whole image made at the show, also when the window changed its
// size before that paint, and a window drawn before is drawn whole at its new size.
TEST(WindowImageTest, TheFirstPaintDrawsTheWholeImageMadeAtTheShow) {
    const QColor colour(0x33, 0x66, 0xcc);
    struct Case {
        const char* what;
        QSize shown;
        QSize then;
    };
    for (const Case& c : {Case{"shown", {640, 480}, {}}, Case{"resized before its first paint", {300, 200}, {700, 520}}}) {
        Plain window(colour);
        window.resize(c.shown);
        window.show();
        if (c.then.isValid())
            window.resize(c.then);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << c.what;
        settle();
        EXPECT_EQ(pixelsNotOf(window, colour), 0) << c.what;

        // Grown once drawn: nothing is made ahead of the paint.
        window.resize(window.width() + 100, window.height() + 80);
        prepareWindowImage(&window);
        settle();
        EXPECT_EQ(pixelsNotOf(window, colour), 0) << c.what;
    }
}

} // namespace
} // namespace zenspan
