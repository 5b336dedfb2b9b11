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

void Console::print(const std::string &line) {
    if (bar_ != nullptr) bar_->hide();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace gemimg::tool
