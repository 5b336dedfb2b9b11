// A one-line progress bar on a terminal: files done of the total, with the current file's rows.
#ifndef GEMIMG_TOOLS_PROGRESS_BAR_H
#define GEMIMG_TOOLS_PROGRESS_BAR_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace gemimg::tool {

class ProgressBar {
  public:
    // Draws on `terminal` only when it is one; otherwise every call does nothing.
    ProgressBar(std::FILE *terminal, uint32_t total);
    ~ProgressBar();

    // `finished` files are done and `fraction` (0 to 1) of the current one, `current`.
    void update(uint32_t finished, double fraction, const std::string &current);
    // Clears the line so that a message can be printed; the next update draws it again.
    void hide();

  private:
    std::FILE *terminal_;
    uint32_t total_;
    bool active_;
    std::string shown_; // the line on screen, empty when hidden
};

} // namespace gemimg::tool

#endif
