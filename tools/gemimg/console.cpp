/*
 * All console messages pass through print(), which appends the line to a kept list or writes it to
 * standard error; standard output has its own checked writer.
 */
#include "console.h"

#include "progress_bar.h"
#include "tool_error.h"

#include <cerrno>
#include <cstdio>

namespace gemimg::tool {

void Console::error(const std::string &text) {
    print("gemimg: " + text);
}

void Console::warning(const std::string &text) {
    print("gemimg: warning: " + text);
}

void Console::note(const std::string &text) {
    print("gemimg: " + text);
}

void Console::printKept(const std::vector<std::string> &lines) {
    for (const std::string &line : lines)
        print(line);
}

void Console::print(const std::string &line) {
    // Returns before touching the bar or stderr, so convertAtOnce's worker threads leave both to
    // the thread that calls printKept().
    if (kept_ != nullptr) {
        kept_->push_back(line);
        return;
    }
    if (bar_ != nullptr) bar_->hide();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void writeStandardOutput(const std::string &text) {
    errno = 0;
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    // fputs() may only fill the buffer, so a full disk can first show here.
    const bool flushed = std::fflush(stdout) == 0;
    if (written && flushed && std::ferror(stdout) == 0) return;
    // Still 0 when ferror() reports only an earlier write's failure, hence the fallback text.
    const int failure = errno;
    throw ToolError(ExitTrouble, "cannot write standard output: " +
                                     (failure != 0 ? systemReason(failure)
                                                   : std::string("a write to it failed")));
}

} // namespace gemimg::tool
