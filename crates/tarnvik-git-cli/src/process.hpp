#pragma once
// Starting a described process with posix_spawn and collecting what it writes. Only spawn.cpp
// uses this.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "tarnvik_core/error.hpp"
#include "tarnvik_git_cli/spawn.hpp"

namespace tarnvik_git_cli::spawn::process {

enum class Input { Null, Pipe };
// Capture: both outputs collected whole (in-memory files, pipes where those cannot be made).
// CapturePipes: the same through pipes only. Stream: both outputs in in-memory files (pipes where
// those cannot be made), standard output followed as git writes it. Progress: standard output
// discarded, standard error a pipe the caller reads as it comes.
enum class Output { Capture, CapturePipes, Stream, Progress };

struct Started {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
    // The outputs are in-memory files rather than pipes: git never waits for us to read, and
    // writes into a regular file, which it does not flush record by record.
    bool files = false;
};

// Starts the command: the program looked up on the PATH it sets, every pipe close-on-exec, every
// other descriptor closed in the child, signal dispositions and mask reset, and the child made
// leader of a new session (so of its own process group). A start failure is GitUnavailable with
// the system's text.
tarnvik_core::Result<Started> start(const Command& cmd, Input in, Output out);

struct Collected {
    std::string out;
    std::string err;
    int code = -1;
    int write_errno = 0;  // set when feeding standard input failed
};

// Feeds `input` to the child's standard input from a thread of its own (when it has one), collects
// standard output and standard error (pipes: read together with poll until both end; files: read
// once git has exited) and reaps the child by its id.
// With `out_sink` (children started with Output::CapturePipes or Output::Stream), standard output
// is handed to it piece by piece as it arrives instead of being kept in Collected::out. An
// in-memory file is read as it grows, and what has been read is given back to the system.
tarnvik_core::Result<Collected> collect(Started child, std::string_view input,
                                        const std::function<void(std::string_view)>* out_sink = nullptr);

// Waits for one child by its id: its exit status, or -1 when a signal ended it.
tarnvik_core::Result<int> wait_for(pid_t pid);

}  // namespace tarnvik_git_cli::spawn::process
