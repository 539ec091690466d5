// git's progress lines on standard error and the cleaning of remote text.
#include <gtest/gtest.h>

#include "tarnvik_core/transport.hpp"

namespace {

using tarnvik_core::CloneEvent;
namespace transport = tarnvik_core::transport;

// No event and an event without a percent are different results: a line lacking a phase, a colon
// or a later "%" gives nothing, while a "%" with no usable number still reports its phase. The
// digits must touch the "%", so "x: 5%" reads 5 and "12 %" reads none. The number must fit in
// eight bits before it is capped at 100: 255 becomes 100, but 256 is dropped.
TEST(ProgressLine, EventsByLine) {
    using P = CloneEvent::Progress;
    struct Case {
        // One leading "remote:" is taken off, with or without a blank after it; a second one is
        // read as the phase.
        std::string line;
        std::optional<P> event;
    } cases[] = {
        {"Receiving objects:  45% (450/1000), 1.20 MiB, 2.00 MiB/s", P{"Receiving objects", 45}},
        {"remote: Counting objects: 100% (10/10), done.", P{"Counting objects", 100}},
        {"remote:Compressing objects:   7% (1/14)", P{"Compressing objects", 7}},
        {"remote: Enumerating objects: 10, done.", std::nullopt},
        {"Cloning into 'x'...", std::nullopt},
        {"Phase: 150%", P{"Phase", 100}},
        {"Phase: 255%", P{"Phase", 100}},
        {"Phase: 256%", P{"Phase", std::nullopt}},
        {"Phase: 300%", P{"Phase", std::nullopt}},
        {"Phase: 99999999999999999999%", P{"Phase", std::nullopt}},
        {"Phase: 0042%", P{"Phase", 42}},
        {"Phase: %", P{"Phase", std::nullopt}},
        {"Phase: 12 %", P{"Phase", std::nullopt}},
        {": 50%", std::nullopt},
        {"   ", std::nullopt},
        {std::string(40, 'p') + ": 50%", P{std::string(40, 'p'), 50}},
        {std::string(41, 'p') + ": 50%", std::nullopt},
        // The first colon decides, the first "%" after it gives the number.
        {"Resolving deltas: 10% then 20%", P{"Resolving deltas", 10}},
        {"remote: remote: x: 5%", P{"remote", 5}},
        // A remote's escape sequences and bidirectional overrides never reach the phase.
        {"remote: \x1b[31mCounting\x1b[0m objects: 9%", P{"Counting objects", 9}},
        {"remote: Count\u202Eing\u2066: 3%", P{"Counting", 3}},
        {"\x1b]0;title\x07Receiving objects: 1%", P{"Receiving objects", 1}},
        {"Rec\xffiving: 5%", P{"Rec\uFFFDiving", 5}},
    };
    for (const auto& c : cases) EXPECT_EQ(transport::parse_progress_line(c.line), c.event) << c.line;
}

// One reader serves the whole test, so its unfinished text and the events in seen carry over from
// step to step; the sizes and indexes below depend on that order.
TEST(ProgressReader, SplitsAtCarriageReturnsAndAcrossReads) {
    transport::ProgressReader reader;
    std::vector<CloneEvent::Progress> seen;
    auto on = [&](const CloneEvent::Progress& p) { seen.push_back(p); };

    reader.feed("Receiving objects:  10% (1/10)\rReceiving objects:  20% (2/10)\rReceiving objects:  30% (3/10)\r", on);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].percent, 30);

    reader.feed("remote: Counting obj", on);
    EXPECT_EQ(seen.size(), 3u);  // nothing until the line ends
    reader.feed("ects: 50% (5/10)\n", on);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3], (CloneEvent::Progress{"Counting objects", 50}));

    // A UTF-8 character split between reads is decoded whole.
    reader.feed("Ph\xc3", on);
    reader.feed("\xa9se: 7%\r\n", on);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[4].phase, "Ph\u00e9se");
}

// Text after the last line end wins unless it is blank; then the last line with any text is used.
// The result is trimmed, and a reader that was fed nothing gives an empty string.
TEST(ProgressReader, FailureLinePrefersTheUnterminatedTail) {
    struct Case {
        std::vector<std::string> chunks;
        std::string line;
    } cases[] = {
        {{}, ""},
        {{"Cloning into 'x'...\n", "fatal: repository 'http://h/r' not found\n"}, "fatal: repository 'http://h/r' not found"},
        {{"fatal: first\n", "  fatal: tail without end  "}, "fatal: tail without end"},
        {{"fatal: last\n", "   "}, "fatal: last"},
        {{"fatal: \x1b[1mbold\x1b[0m\r\n\n\n"}, "fatal: bold"},
    };
    for (const auto& c : cases) {
        transport::ProgressReader reader;
        for (const auto& chunk : c.chunks) reader.feed(chunk, [](const auto&) {});
        EXPECT_EQ(reader.failure_line(), c.line);
    }
}

// An escape sequence goes together with its parameters, so "\x1b[1;31m" leaves no "1;31m" behind,
// whereas U+009B is dropped as a single character and the "31m" after it stays.
TEST(StripControls, KeepsTextLineFeedsAndTabs) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text, ünïcode ✓", "plain text, ünïcode ✓"},
        {"line one\n\tline two", "line one\n\tline two"},
        {"a\rb\x07" "c\x7f" "d\x01", "abcd"},
        {"\x1b[1;31mred\x1b[0m", "red"},
        {"\x1b]8;;http://evil\x1b\\link\x1b]8;;\x1b\\", "link"},
        {"\x1b" "cx", "x"},
        {"trailing escape \x1b", "trailing escape "},
        {"\u0085next\u009b31m", "next31m"},
        {"user\u202Egnp.exe\u202C, \u2066iso\u2069, \u200Fmark\u200E, \u061Calm", "usergnp.exe, iso, mark, alm"},
    };
    for (const auto& c : cases) EXPECT_EQ(transport::strip_controls(c.in), c.out) << c.in;
}

}  // namespace
