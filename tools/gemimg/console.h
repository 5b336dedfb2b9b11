// Messages to standard error, one line each, kept clear of a progress bar on the same terminal.
#ifndef GEMIMG_TOOLS_CONSOLE_H
#define GEMIMG_TOOLS_CONSOLE_H

#include <string>

namespace gemimg::tool {

class ProgressBar;

class Console {
  public:
    // "gemimg: <text>"
    void error(const std::string &text);
    // "gemimg: warning: <text>"
    void warning(const std::string &text);
    // "gemimg: <text>", for summaries.
    void note(const std::string &text);

    // While set, the bar is cleared before each message.
    void setProgressBar(ProgressBar *bar) { bar_ = bar; }

  private:
    void print(const std::string &line);
    ProgressBar *bar_ = nullptr;
};

} // namespace gemimg::tool

#endif
