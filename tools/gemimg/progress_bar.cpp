/*
 * Draws a one-line progress bar that is redrawn in place, and does nothing when the stream is not
 * a terminal. update builds the line and remembers it in shown_, which tells hide whether there is
 * something to erase; the destructor hides the bar.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>

namespace gemimg::tool {
namespace {

constexpr int kCells = 30;
constexpr std::size_t kNameWidth = 32;

} // namespace

ProgressBar::ProgressBar(std::FILE *terminal, uint32_t total)
    : terminal_(terminal), total_(total), active_(::isatty(::fileno(terminal)) == 1) {}

ProgressBar::~ProgressBar() {
    hide();
}

void ProgressBar::update(uint32_t finished, double fraction, const std::string &current) {
    if (!active_ || total_ == 0) return;
    // With 3 of 10 finished and a fraction of 0.5, done is 0.35 and 10 of the 30 cells are filled.
    // The clamps keep filled within 0 to kCells, so neither string length below goes negative.
    const double done = std::clamp((finished + std::clamp(fraction, 0.0, 1.0)) / total_, 0.0, 1.0);
    const int filled = static_cast<int>(done * kCells);
    std::string line = "[";
    line += std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kCells - filled), '.') + "] " +
            std::to_string(finished) + "/" + std::to_string(total_);
    if (!current.empty()) {
        // The end of a long name is the part that tells files apart.
        const std::string name = current.size() > kNameWidth
                                     ? "..." + current.substr(current.size() - kNameWidth + 3)
                                     : current;
        line += " " + name;
    }
    if (line == shown_) return;
    // Returns to the line's start and erases it, so a shorter line leaves no remains of a longer
    // one.
    std::fprintf(terminal_, "\r\033[K%s", line.c_str());
    std::fflush(terminal_);
    shown_ = line;
}

void ProgressBar::hide() {
    if (!active_ || shown_.empty()) return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    // Lets the next update draw again even if its line is the same.
    shown_.clear();
}

} // namespace gemimg::tool
