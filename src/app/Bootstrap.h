#pragma once

namespace zenspan {
// Starts the application: checks for an X display, opens the store, loads the settings and
// shows the main window. Returns the process exit code.
int runApplication(int argc, char** argv);
}
