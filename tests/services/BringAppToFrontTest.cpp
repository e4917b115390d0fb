#include "services/BringAppToFront.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zenspan;

TEST(BringAppToFront, RaisesVisibleMainWindowsAfterTheCurrentWorkAndActivatesTheFirst) {
    QWindow first;
    QWindow second;
    QWindow hidden;
    QWindow tool;
    tool.setFlags(Qt::Tool);
    first.resize(100, 100);
    second.resize(100, 100);
    tool.resize(50, 50);

    bringAppToFront();
    // Shown after the call but before the next pass of the event loop: still included.
    first.show();
    second.show();
    tool.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() != nullptr; }, 2000));
    // Window order is the order the windows were made in, not the order they were shown in.
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), &first);
}

TEST(BringAppToFront, WithoutWindowsDoesNothing) {
    bringAppToFront();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
}
