#pragma once
// The desktop program: GTK 3 window with the WebKitGTK view, the command channel and events.
namespace tarnvik_forge_http {
class Client;
}

namespace tarnvik_desktop {

struct RunOptions {
    bool automation = false;  // let WebKitWebDriver drive the window
    bool dev_server = false;  // debug builds: load the page from the development server
    // The HTTPS clients of the hosting and AI commands; none: the program's own agents. The program
    // never sets them: only the window-test host does (app/window_test_host.cpp), to reach
    // the loopback services of a test.
    const tarnvik_forge_http::Client* hosting = nullptr;
    const tarnvik_forge_http::Client* ai = nullptr;
};

// Starts the application and runs its event loop; answers the process's exit status.
int run(const RunOptions& options, int& argc, char**& argv);

}  // namespace tarnvik_desktop
