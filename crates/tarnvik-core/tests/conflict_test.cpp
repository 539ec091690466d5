/*
 * Tests the conflict marker functions with tables of file texts: parsing into context and conflict
 * segments, rendering the segments back, their JSON, and taking one side of every closed block.
 * Parsing and rendering work on lines and normalise labels and line endings, while take_side must
 * return the file's own bytes. The two helpers build the expected segments.
 */
#include "tarnvik_core/conflict.hpp"

#include <gtest/gtest.h>

#include "tarnvik_core/json.hpp"

namespace {

namespace conflict = tarnvik_core::conflict;
using conflict::ConflictSegment;
using Lines = std::vector<std::string>;

ConflictSegment ctx(Lines lines) { return {ConflictSegment::Context{std::move(lines)}}; }
// A base of nullopt means the block had no base section, while Lines{} means the section was there
// but empty; the parse table needs both. The default labels match the markers most cases use.
ConflictSegment block(Lines ours, Lines theirs, std::optional<Lines> base = std::nullopt, std::string ol = "HEAD",
                      std::string tl = "topic") {
    return {ConflictSegment::Conflict{std::move(ours), std::move(theirs), std::move(base), std::move(ol), std::move(tl)}};
}

TEST(ConflictMarkers, ParseTable) {
    struct Case {
        // Printed when a check fails, as the loop runs all cases inside one test.
        const char* what;
        std::string text;
        std::vector<ConflictSegment> segments;
        // Only the case with a block left unclosed sets this, so the others can leave it out.
        bool open = false;
    };
    // Opening and closing runs may be longer than seven: the first seven characters are the marker
    // and the rest goes into the label, so nine "<" before HEAD give the label "<< HEAD". The
    // separator is stricter: exactly seven equals signs, with only whitespace allowed after them.
    const std::vector<Case> cases = {
        {"empty text", "", {}},
        {"a single line feed is one empty line", "\n", {ctx({""})}},
        {"no markers", "a\nb\n", {ctx({"a", "b"})}},
        {"two-way block with labels trimmed",
         "top\n<<<<<<<   HEAD  \nmine\n=======\nyours\n>>>>>>> topic\t\nend\n",
         {ctx({"top"}), block({"mine"}, {"yours"}), ctx({"end"})}},
        {"diff3 block: base present",
         "<<<<<<< HEAD\nmine\n||||||| merged common ancestors\nold\n=======\nyours\n>>>>>>> topic\n",
         {block({"mine"}, {"yours"}, Lines{"old"})}},
        {"zdiff3 with an empty base", "<<<<<<< HEAD\nmine\n||||||| base\n=======\nyours\n>>>>>>> topic\n",
         {block({"mine"}, {"yours"}, Lines{})}},
        {"CRLF endings and no final newline",
         "a\r\n<<<<<<< HEAD\r\nmine\r\n=======\r\nyours\r\n>>>>>>> topic\r\nlast",
         {ctx({"a"}), block({"mine"}, {"yours"}), ctx({"last"})}},
        {"adjacent blocks, empty label, longer marker runs, empty lines",
         "<<<<<<<\n\n=======\n\n>>>>>>> t\n<<<<<<<<< HEAD\nx\n======= \t\ny\n>>>>>>>>>> topic\n",
         {block({""}, {""}, std::nullopt, "", "t"), block({"x"}, {"y"}, std::nullopt, "<< HEAD", ">>> topic")}},
        {"eight equals signs are content; a closer before the separator is content",
         "<<<<<<< HEAD\n========\n>>>>>>> early\n=======\nyours\n>>>>>>> topic\n",
         {block({"========", ">>>>>>> early"}, {"yours"})}},
        {"a second separator inside theirs is a line of theirs",
         "<<<<<<< HEAD\nmine\n=======\nyours\n=======\nmore\n>>>>>>> topic\n",
         {block({"mine"}, {"yours", "=======", "more"})}},
        {"a block never closed stays as it stood",
         "a\n<<<<<<< HEAD\nmine\n=======\nyours\n",
         {ctx({"a", "<<<<<<< HEAD", "mine", "=======", "yours"})}, true},
        {"a second opener keeps the first block's lines, markers too",
         "<<<<<<< HEAD\nstray\n<<<<<<< HEAD\nmine\n=======\nyours\n>>>>>>> topic\n",
         {ctx({"<<<<<<< HEAD", "stray"}), block({"mine"}, {"yours"})}},
        {"nested-looking lines inside a side",
         "<<<<<<< HEAD\n  <<<<<<x\n|||||| six\n=======\n  >>>>>>> indented\n>>>>>>> topic\n",
         {block({"  <<<<<<x", "|||||| six"}, {"  >>>>>>> indented"})}},
    };
    for (const auto& c : cases) {
        auto parsed = conflict::read_conflict_markers(c.text);
        EXPECT_EQ(parsed.segments, c.segments) << c.what;
        EXPECT_EQ(parsed.open_block, c.open) << c.what;
        // The shorter entry point returns just the segments and must agree with the fuller one, an
        // unclosed block included.
        EXPECT_EQ(conflict::parse_conflict_markers(c.text), c.segments) << c.what;
    }
}

TEST(ConflictMarkers, RenderAndJson) {
    const std::string text =
        "top\n<<<<<<<  HEAD \nmine\n||||||| merged common ancestors\nold\n=======\nyours\n>>>>>>> topic\r\nend";
    const auto segments = conflict::parse_conflict_markers(text);
    // Rendering does not restore the input: labels come out trimmed, the base marker's own label
    // becomes "base", the carriage return goes and the last line gains a line feed.
    EXPECT_EQ(conflict::render_markers(segments),
              "top\n<<<<<<< HEAD\nmine\n||||||| base\nold\n=======\nyours\n>>>>>>> topic\nend\n");
    // An empty label still leaves the space after the marker, and without a base no "|||||||" line
    // is written.
    EXPECT_EQ(conflict::render_markers({block({}, {}, std::nullopt, "", "")}), "<<<<<<< \n=======\n>>>>>>> \n");
    // With no base the key is left out of the JSON rather than written as null.
    EXPECT_EQ(tarnvik_core::json::to_json(block({"a"}, {"b"})),
              R"({"kind":"conflict","ours":["a"],"theirs":["b"],"ours_label":"HEAD","theirs_label":"topic"})");
}

TEST(ConflictMarkers, TakeSideKeepsTheFileBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string ours;
        std::string theirs;
    };
    // Each case holds bytes that a round trip through parsed lines would change: mixed line
    // endings, a missing final line feed or invalid UTF-8. A base section belongs to neither side
    // and disappears from both results.
    const std::vector<Case> cases = {
        {"CRLF lines keep their endings",
         "a\r\n<<<<<<< HEAD\r\nmine\r\n=======\r\nyours\r\n>>>>>>> t\r\nz\r\n", "a\r\nmine\r\nz\r\n",
         "a\r\nyours\r\nz\r\n"},
        {"no final newline stays so", "<<<<<<< HEAD\nm\n||||||| base\nb\n=======\nt\n>>>>>>> x\nend",
         "m\nend", "t\nend"},
        {"invalid UTF-8 and Latin-1 bytes are kept", "caf\xe9\n<<<<<<< HEAD\n\xff\xfe\n=======\n\xc3\xa9\n>>>>>>> t\n",
         "caf\xe9\n\xff\xfe\n", "caf\xe9\n\xc3\xa9\n"},
        {"mixed endings, each kept", "<<<<<<< HEAD\nunix\nwin\r\n=======\nx\r\n>>>>>>> t\nlf\n", "unix\nwin\r\nlf\n",
         "x\r\nlf\n"},
        {"an open block is left as it stands", "a\n<<<<<<< HEAD\nm\n", "a\n<<<<<<< HEAD\nm\n",
         "a\n<<<<<<< HEAD\nm\n"},
    };
    for (const auto& c : cases) {
        // The flag selects the side: false takes ours, true takes theirs. An open block gives the
        // input back for both.
        EXPECT_EQ(conflict::take_side(c.bytes, false), c.ours) << c.what;
        EXPECT_EQ(conflict::take_side(c.bytes, true), c.theirs) << c.what;
    }
}

}  // namespace
