#pragma once
// The desktop program: GTK 3 window with the WebKitGTK view, the command channel and events.
namespace tarnvik_desktop {

struct RunOptions {
    bool automation = false;  // let WebKitWebDriver drive the window
    bool dev_server = false;  // debug builds: load the page from the development server
};

// Starts the application and runs its event loop; answers the process's exit status.
int run(const RunOptions& options, int& argc, char**& argv);

}  // namespace tarnvik_desktop
