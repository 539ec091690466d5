// tarnvik-invoke COMMAND [JSON-ARGS]: runs one command through the same dispatcher, argument readers
// and error contract as the window. The reply goes to standard output, events to standard error as
// JSON lines. Exit status: 0 result, 1 command error, 2 bad usage.
#include <cstdio>
#include <string>

#include "tarnvik_desktop/app_dir.hpp"
#include "tarnvik_desktop/command.hpp"
#include "tarnvik_core/json.hpp"
#include "tarnvik_core/text.hpp"
#include "tarnvik_desktop/trust.hpp"
#include "tarnvik_desktop/watch.hpp"

namespace {

class StderrSink final : public tarnvik_desktop::EventSink {
public:
    bool emit(std::string_view event, std::string_view payload) override {
        std::string line = "{\"event\":" + tarnvik_core::json::to_json(event) + ",\"payload\":";
        line.append(payload);
        line += "}\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnvik_desktop;
    if (argc < 2 || argc > 3) {
        std::fputs("usage: tarnvik-invoke COMMAND [JSON-ARGS]\n", stderr);
        return 2;
    }
    if (auto dir = app_data_dir()) trust::init(*dir);
    std::string name = argv[1];
    std::string args = argc == 3 ? argv[2] : "{}";

    const Command* cmd = find_command(name);
    if (!cmd) {
        std::string out = tarnvik_core::json::to_json(not_found_text(name)) + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 1;
    }
    StderrSink sink;
    watch::RepoWatch watch(sink);
    Shell shell{sink, watch};
    auto [ok, json] = run_command(*cmd, args, shell);
    json += '\n';
    std::fwrite(json.data(), 1, json.size(), stdout);
    return ok ? 0 : 1;
}
