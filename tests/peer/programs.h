// Running the peer programs (netpbm, the gemimg command): arguments in, exit status, standard
// output and standard error out. Input and output go through files in a scratch folder, so large
// images never stall on a pipe.
#ifndef GEMIMG_TESTS_PEER_PROGRAMS_H
#define GEMIMG_TESTS_PEER_PROGRAMS_H

#include "support/command_runner.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::peer {

struct ProgramRun {
    bool exited = false; // ended by exit (not by a signal)
    int status = -1;     // exit status when it exited
    std::vector<uint8_t> output;
    std::string errors;

    bool succeeded() const { return exited && status == 0; }
    // "pbmtogem exited 1: <first line of standard error>", for test messages.
    std::string describe(const std::string &name) const;
};

// The program's full path when it is on PATH (the one finder every suite uses).
using tooltest::findProgram;

// Runs argv[0] (looked up on PATH unless it holds a slash) with `input` as standard input.
// Throws std::runtime_error when the program cannot be started at all.
ProgramRun runProgram(const std::vector<std::string> &argv, std::span<const uint8_t> input = {});

// A file in this process's scratch folder holding `bytes`; removed with the folder at exit.
std::string scratchFile(const std::string &suffix, std::span<const uint8_t> bytes);
// A fresh path in the scratch folder that does not exist yet.
std::string scratchPath(const std::string &suffix);

std::vector<uint8_t> readFileBytes(const std::string &path);

} // namespace gemimg::peer

#endif
