// tarnvik-window-test-host: the Tarnvik window for window tests that reach remote services. Built
// for the tests only and never installed: it is the program's own window, page and command table
// (app/window.cpp), but its hosting and AI commands send through HTTPS clients that trust only the
// test's throwaway CA and connect the service names to the test's loopback server. The program
// `tarnvik` has no such option and cannot be made to redirect a request or relax a certificate check.
//
//   tarnvik-window-test-host --automation --ca-file CA.pem --connect-to HOST:443:127.0.0.1:PORT...
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarnvik_desktop/ai/transport.hpp"
#include "tarnvik_forge_http/forge.hpp"
#include "tarnvik_forge_http/https.hpp"
#include "window.hpp"

int main(int argc, char** argv) {
    tarnvik_desktop::RunOptions options;
    tarnvik_forge_http::TestRoute route;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
        else if (std::strcmp(argv[i], "--ca-file") == 0 && i + 1 < argc) route.ca_file = argv[++i];
        else if (std::strcmp(argv[i], "--connect-to") == 0 && i + 1 < argc) route.connect_to.emplace_back(argv[++i]);
        else rest.push_back(argv[i]);
    }
    // Without the test's CA the clients would trust the system's roots: refuse rather than reach out.
    if (route.ca_file.empty() || route.connect_to.empty()) {
        std::fprintf(stderr, "usage: tarnvik-window-test-host [--automation] --ca-file FILE --connect-to MAPPING...\n");
        return 2;
    }
    // Kept until the process ends, as the window's state is: commands still running may use them.
    options.hosting = new tarnvik_forge_http::Client(tarnvik_forge_http::hosting_limits(), route);
    options.ai = new tarnvik_forge_http::Client(tarnvik_desktop::ai::ai_limits(), route);
    int rest_argc = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    char** rest_argv = rest.data();
    return tarnvik_desktop::run(options, rest_argc, rest_argv);
}
