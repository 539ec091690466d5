/*
 * Pins the code and message that each kind of failure turns into when it is converted to an
 * IpcError. Rows of bare text, core errors and forge errors go through IpcError::from, which is
 * chosen by argument type, and both results are compared exactly. The last test covers the JSON
 * rendering and the conversion of a standard error code. A reworded message or renamed code
 * therefore fails here first.
 */
#include "tarnvik_desktop/ipc_error.hpp"

#include <gtest/gtest.h>

using tarnvik_core::Error;
using tarnvik_core::forge::ForgeError;
using tarnvik_desktop::IpcError;

namespace {

// Code-shaped means 1 to 40 characters, lowercase letters and underscores only. The rows break
// this one way at a time: empty, 41 characters, a capital, a hyphen, a digit, spaces, UTF-8 bytes.
// Those fall back to "error", while the message keeps the text as given.
TEST(IpcErrorCodes, MessageTextBecomesItsOwnCodeOnlyWhenCodeShaped) {
    const std::string forty(40, 'a');
    struct Case {
        std::string text;
        std::string code;
    } cases[] = {
        {"not_a_directory", "not_a_directory"},
        {"", "error"},
        {forty, forty},
        {forty + "a", "error"},
        {"_", "_"},
        {"Not_a_directory", "error"},
        {"not-a-directory", "error"},
        {"hunk_out_of_range2", "error"},
        {"no change", "error"},
        {"caf\xc3\xa9", "error"},
        {"trust list unavailable", "error"},
        {"That folder no longer exists.", "error"},
    };
    for (const auto& c : cases) {
        auto e = IpcError::from(c.text);
        EXPECT_EQ(e.code(), c.code) << c.text;
        EXPECT_EQ(e.message(), c.text);
    }
}

// For git_failed the text is searched for undo codes: "refusing: undo_dirty working tree" gives
// undo_dirty, and undo_stale wins when both occur, even if it comes second. The search is
// case-sensitive, so "UNDO_STALE" stays git_failed. The message keeps its "operation failed: "
// prefix either way.
TEST(IpcErrorCodes, CoreErrorKindsMapToCodesWithDisplayText) {
    struct Case {
        Error error;
        std::string code;
        std::string message;
    } cases[] = {
        {Error::not_a_repository("/x"), "not_a_repository", "not a git repository: /x"},
        {Error::git_unavailable("No such file or directory"), "git_unavailable",
         "git executable not found or unusable: No such file or directory"},
        {Error::unsupported(tarnvik_core::capability::Capability::Lfs), "unsupported", "unsupported by this backend: Lfs"},
        {Error::git_failed("git rev-parse: fatal: not a git repository"), "git_failed",
         "operation failed: git rev-parse: fatal: not a git repository"},
        {Error::git_failed("refusing: undo_dirty working tree"), "undo_dirty", "operation failed: refusing: undo_dirty working tree"},
        {Error::git_failed("undo_dirty and undo_stale"), "undo_stale", "operation failed: undo_dirty and undo_stale"},
        {Error::git_failed("UNDO_STALE"), "git_failed", "operation failed: UNDO_STALE"},
        {Error::io("Permission denied"), "io", "io error: Permission denied"},
        {Error::parse("log", "bad header"), "parse", "parse error in `log`: bad header"},
    };
    for (const auto& c : cases) {
        auto e = IpcError::from(c.error);
        EXPECT_EQ(e.code(), c.code) << c.message;
        EXPECT_EQ(e.message(), c.message);
    }
}

// Only 401 and 403 count as unauthenticated; 400, 402 and 404 sit around them so that a range
// check in place of the two values would fail.
TEST(IpcErrorCodes, ForgeErrorKindsAndStatuses) {
    struct Case {
        ForgeError error;
        std::string code;
        std::string message;
    } cases[] = {
        {ForgeError::unauthenticated(), "forge_unauthenticated", "not authenticated with the forge"},
        {ForgeError::network("timed out"), "forge_unreachable", "forge request failed: timed out"},
        {ForgeError::rejected(401, "Bad credentials"), "forge_unauthenticated", "forge rejected the request (401): Bad credentials"},
        {ForgeError::rejected(403, "Forbidden"), "forge_unauthenticated", "forge rejected the request (403): Forbidden"},
        {ForgeError::rejected(400, "x"), "forge_rejected", "forge rejected the request (400): x"},
        {ForgeError::rejected(402, "x"), "forge_rejected", "forge rejected the request (402): x"},
        {ForgeError::rejected(404, "Not Found"), "forge_rejected", "forge rejected the request (404): Not Found"},
        {ForgeError::unsupported(), "unsupported", "this forge does not support that operation"},
    };
    for (const auto& c : cases) {
        auto e = IpcError::from(c.error);
        EXPECT_EQ(e.code(), c.code) << c.message;
        EXPECT_EQ(e.message(), c.message);
    }
}

// Whole strings are compared, so field order and spacing count too. The quote and newline in the
// second message must come out as two-character escapes.
TEST(IpcErrorJson, CodeThenMessageAndNothingElse) {
    EXPECT_EQ(IpcError::from("not_a_directory").to_json(), R"({"code":"not_a_directory","message":"not_a_directory"})");
    EXPECT_EQ(IpcError::make("undo_stale", "HEAD moved \"x\"\n").to_json(),
              R"({"code":"undo_stale","message":"HEAD moved \"x\"\n"})");
    // Only the code is checked, because the message text of a system error depends on the
    // platform.
    EXPECT_EQ(IpcError::from(std::make_error_code(std::errc::no_such_file_or_directory)).code(), "io");
}

}  // namespace
