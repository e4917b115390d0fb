#include "app/MainWindow.h"

#include "app/MainView.h"
#include "app/RootView.h"
#include "model/AppState.h"
#include "model/UserDefaults.h"
#include "services/AppDependencies.h"
#include "widgets/CloseShortcuts.h"
#include "widgets/WindowImage.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

namespace zenspan {

MainWindow::MainWindow(AppState& appState, WorkspaceController& controller, ModelContext& context,
                       AppDependencies& dependencies, Clock& clock, Actions actions, QWidget* parent)
    : QMainWindow(parent), m_appState(appState) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Zenspan"));
    resize(defaultWidth, defaultHeight);
    ScreenEnvironment environment;
    environment.appState = &appState;
    environment.controller = &controller;
    environment.context = &context;
    environment.dependencies = &dependencies;
    environment.clock = &clock;
    // The main view is built the first time it is needed: after onboarding, or at once when
    // onboarding was completed before.
    m_root = new RootView(
        appState, dependencies.permissions(), clock,
        [this, environment, actions = std::move(actions)](QWidget* parent) -> QWidget* {
            m_mainView = new MainView(environment, actions, parent);
            return m_mainView.data();
        },
        this);
    setCentralWidget(m_root);
    m_close = installCloseShortcuts(this);

    // Where the window was last time; a stored value that does not read keeps the default.
    const auto stored = appState.defaults().stringValue(QString::fromLatin1(geometryKey));
    if (!stored || !restoreGeometry(QByteArray::fromBase64(stored->toLatin1())))
        centreWindow(this, nullptr);   // the first time: in the middle of the screen
}

MainWindow::~MainWindow() {
    // Quitting with the window open deletes it without closing it.
    if (isVisible())
        saveGeometryToDefaults();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // Its first paint comes once the window system has mapped it: its image is made now, and its
    // memory provided meanwhile.
    prepareWindowImage(this);
    QTimer::singleShot(0, this, [this] {   // once the layouts have run
        if (const QScreen* screen = this->screen())
            fitContent(screen->availableGeometry());
    });
}

void MainWindow::fitContent(const QRect& room) {
    if (!m_mainView || !m_mainView->isVisible())
        return;
    const int wanted = width() + m_mainView->widthForContent() - m_mainView->width();
    if (wanted <= width())
        return;
    const int decorations = frameGeometry().width() - width();
    const int newWidth = room.isValid() ? std::max(width(), std::min(wanted, room.width() - decorations)) : wanted;
    if (newWidth == width())
        return;
    resize(newWidth, height());
    // Kept on its screen: widened to the right, moved left where that would leave it.
    if (room.isValid() && frameGeometry().right() > room.right())
        move(std::max(room.left(), room.right() + 1 - frameGeometry().width()), y());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    saveGeometryToDefaults();
    QMainWindow::closeEvent(event);
}

void MainWindow::saveGeometryToDefaults() {
    const QString text = QString::fromLatin1(saveGeometry().toBase64());
    UserDefaults& defaults = m_appState.defaults();
    const QString key = QString::fromLatin1(geometryKey);
    if (defaults.stringValue(key) != text)
        defaults.set(key, text);
}

MainView* MainWindow::mainView() const { return m_mainView.data(); }

void MainWindow::hotkeyConflictsChanged() {
    if (m_mainView)
        m_mainView->hotkeyConflictsChanged();
}

} // namespace zenspan
