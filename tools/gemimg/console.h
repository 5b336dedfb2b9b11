// Messages to standard error, one line each, kept clear of a progress bar on the same terminal.
#ifndef GEMIMG_TOOLS_CONSOLE_H
#define GEMIMG_TOOLS_CONSOLE_H

#include <string>
#include <vector>

namespace gemimg::tool {

class ProgressBar;

class Console {
  public:
    Console() = default;
    // A console that keeps its lines in `lines` instead of printing them, for a file converted
    // beside others whose messages must come out in the files' order.
    explicit Console(std::vector<std::string> *lines) : kept_(lines) {}

    // "gemimg: <text>"
    void error(const std::string &text);
    // "gemimg: warning: <text>"
    void warning(const std::string &text);
    // "gemimg: <text>", for summaries.
    void note(const std::string &text);

    // Lines another console kept, printed as they are.
    void printKept(const std::vector<std::string> &lines);

    // While set, the bar is cleared before each message.
    void setProgressBar(ProgressBar *bar) { bar_ = bar; }

  private:
    void print(const std::string &line);
    ProgressBar *bar_ = nullptr;
    std::vector<std::string> *kept_ = nullptr;
};

// Writes `text` to standard output, where `info`, --help and --version print, and flushes it.
// Throws ToolError(ExitTrouble) when it does not all get there (a closed standard output, a full
// disk, /dev/full), so that the command does not say it succeeded.
void writeStandardOutput(const std::string &text);

} // namespace gemimg::tool

#endif
