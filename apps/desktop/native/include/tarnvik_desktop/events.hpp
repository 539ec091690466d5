#pragma once
// Events from the back end to the page ("repo-fs-changed", "clone-progress", "ai-review-progress").
// The window delivers them to the page's listeners; tarnvik-invoke prints them; tests record them.
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnvik_desktop {

class EventSink {
public:
    virtual ~EventSink() = default;
    // Sends the event with its payload (compact JSON text). False when it could not be delivered;
    // callers may ignore that.
    virtual bool emit(std::string_view event, std::string_view payload_json) = 0;
};

// Keeps every event, for tests and for callers that collect before forwarding.
class RecordingSink final : public EventSink {
public:
    bool emit(std::string_view event, std::string_view payload_json) override {
        std::lock_guard lock(mu_);
        events_.emplace_back(std::string(event), std::string(payload_json));
        return true;
    }
    std::vector<std::pair<std::string, std::string>> events() const {
        std::lock_guard lock(mu_);
        return events_;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::pair<std::string, std::string>> events_;
};

// Drops every event (a command run with nobody listening).
class NullSink final : public EventSink {
public:
    bool emit(std::string_view, std::string_view) override { return false; }
};

}  // namespace tarnvik_desktop
