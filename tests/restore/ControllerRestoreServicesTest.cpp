// The restore services the display watcher uses, answered by the controller and the display
// rules of a workspace.

#include "RestoreWorld.h"

#include "workspace/ControllerRestoreServices.h"
#include "workspace/WorkspaceDisplays.h"

using namespace zenspan;
using namespace zenspan::restoretest;

namespace {

class ControllerRestoreServicesTest : public RestoreWorld {};

TEST_F(ControllerRestoreServicesTest, AnswersThroughTheControllerAndTheDisplayRules) {
    const QString editor = QStringLiteral("org.example.Editor");
    const qint32 pid = runApp(editor);
    const AXElement draft = addWindow(pid, QStringLiteral("Draft"), QRectF(0, 0, 300, 200));
    Workspace* w = storedWorkspace(QStringLiteral("Writing"), {layout(editor, QStringLiteral("Draft"), 1)});
    ControllerRestoreServices services(*controller);

    // The display rules are the workspace's own.
    const QList<DisplayInfo> both{display(0), display(1)};
    EXPECT_EQ(services.unmatchedDisplays({display(0)}, both), unmatchedDisplays({display(0)}, both));
    EXPECT_TRUE(services.shouldKeepDisplaysAwake(w, both, true));
    EXPECT_FALSE(services.shouldKeepDisplaysAwake(w, {display(0)}, true));
    const QList<WindowEntry*> onRight = services.windowsResolvingTo(*w, display(1), {});
    EXPECT_EQ(onRight, windowsResolvingTo(*w, display(1)));

    // The busy lock is the controller's, and the restore is its restore.
    EXPECT_FALSE(services.isBusy());
    controller->markBusy(*w);
    EXPECT_TRUE(services.isBusy());
    ASSERT_TRUE(finish(services.restoreWindows(onRight, w)));
    EXPECT_EQ(ax.frameOf(draft), QRectF(0, 0, 300, 200));   // dropped while busy
    controller->endBusy();
    ASSERT_TRUE(finish(services.restoreWindows(onRight, w)));
    EXPECT_EQ(ax.frameOf(draft), QRectF(1920 + 480, 300, 960, 600));

    // Once the controller is gone nothing is busy and nothing is restored.
    controller.reset();
    EXPECT_FALSE(services.isBusy());
    EXPECT_TRUE(finish(services.restoreWindows(onRight, w)));
}

} // namespace
