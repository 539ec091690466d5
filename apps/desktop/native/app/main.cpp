/*
 * Turns the command line into run options and passes the arguments on whole; --dev-server exists
 * only in debug builds.
 */
#include <cstring>

#include "window.hpp"

int main(int argc, char** argv) {
    tarnvik_desktop::RunOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
#ifndef NDEBUG
        if (std::strcmp(argv[i], "--dev-server") == 0) options.dev_server = true;
#endif
    }
    return tarnvik_desktop::run(options, argc, argv);
}
