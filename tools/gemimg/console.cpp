/*
 * Sends every message through print, which either stores the line for a later printKept or writes
 * it to standard error.
 */
#include "console.h"

#include "progress_bar.h"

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
    if (kept_ != nullptr) {
        kept_->push_back(line);
        return;
    }
    // Clears the bar first, so that the message does not land on the bar's line.
    if (bar_ != nullptr) bar_->hide();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace gemimg::tool
