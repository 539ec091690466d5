#pragma once
// Reading git's transfer chatter: progress lines as git writes them to standard error while it
// clones, and the cleaning of any text from a remote before the page shows it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tarnvik_core/repository.hpp"

namespace tarnvik_core::transport {

// Removes what a terminal would act on rather than show: escape sequences (CSI and OSC whole),
// C0 and C1 control characters other than line feed and tab, DEL, and the bidirectional embedding,
// override, isolate and mark characters. A remote's "remote:" lines reach us unfiltered, and
// those characters could hide or reorder what the user reads. Input is UTF-8.
std::string strip_controls(std::string_view utf8);

// The progress event of one line of git's standard error (terminator already dropped), or
// nothing when the line reports no step.
std::optional<CloneEvent::Progress> parse_progress_line(std::string_view line);

// Cuts git's standard error into lines as chunks arrive (a line ends at "\n" or "\r") and reads
// each with parse_progress_line. Also remembers what a failure message needs.
class ProgressReader {
public:
    // Appends a chunk; calls on_progress(const CloneEvent::Progress&) for every progress line
    // completed by it, in order.
    template <class F>
    void feed(std::string_view chunk, F&& on_progress) {
        pending_.append(chunk);
        std::size_t start = 0;
        while (true) {
            const std::size_t end = pending_.find_first_of("\r\n", start);
            if (end == std::string::npos) break;
            if (auto p = take_line(std::string_view(pending_).substr(start, end - start))) on_progress(*p);
            start = end + 1;
        }
        pending_.erase(0, start);
    }

    // The one line a failure reports: the unterminated tail when it holds text, else the last
    // non-empty line seen; decoded, trimmed and cleaned.
    std::string failure_line() const;

private:
    std::optional<CloneEvent::Progress> take_line(std::string_view raw);
    std::string pending_;
    std::string last_line_;
};

}  // namespace tarnvik_core::transport
