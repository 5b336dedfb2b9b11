/*
 * Turns the command line into an Arguments in one pass from left to right. The first word that is
 * no option names the command, later ones become operands, and takeValue is tried for each option
 * that carries a value. Values are kept as text and only checked for being non-empty; a word that
 * fits nowhere throws through usageError.
 */
#include "arguments.h"

#include "tool_error.h"

namespace gemimg::tool {
namespace {

[[noreturn]] void usageError(const std::string &message) {
    throw ToolError(ExitTrouble, message + " (see gemimg --help)");
}

// Recognises --name VALUE, --name=VALUE and, when shortName is given, -x VALUE. Advances i past
// the value it consumed.
bool takeValue(const std::vector<std::string> &argv, std::size_t &i, const std::string &name,
               const char *shortName, std::optional<std::string> &value) {
    const std::string &word = argv[i];
    const std::string withEquals = name + "=";
    // A prefix test: --format=png matches "--format=" and leaves "png".
    if (word.rfind(withEquals, 0) == 0) {
        value = word.substr(withEquals.size());
    } else if (word == name || (shortName != nullptr && word == shortName)) {
        if (i + 1 >= argv.size()) usageError(word + " needs a value");
        // The next word is taken whatever it looks like, so "--format --force" makes "--force" the
        // format.
        value = argv[++i];
    } else {
        return false;
    }
    // Catches both "--format=" and an empty word after the option.
    if (value->empty()) usageError(name + " needs a value");
    return true;
}

} // namespace

Arguments parseArguments(const std::vector<std::string> &argv) {
    Arguments args;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string &word = argv[i];
        // A lone "-" is an operand, hence the size check.
        const bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-';
        if (!isOption) {
            if (args.command == Command::None && args.operands.empty() && !optionsEnded) {
                if (word == "info") {
                    args.command = Command::Info;
                    continue;
                }
                if (word == "convert") {
                    args.command = Command::Convert;
                    continue;
                }
                if (word == "help") {
                    // The command stays None, so in "help convert" the next word is still read as
                    // a command.
                    args.help = true;
                    continue;
                }
                usageError("unknown command '" + word + "'");
            }
            args.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "-h" || word == "--help") {
            args.help = true;
        } else if (word == "--version") {
            args.version = true;
        } else if (word == "--force") {
            args.force = true;
        } else if (takeValue(argv, i, "--module", nullptr, args.modulePath) ||
                   takeValue(argv, i, "--format", "-f", args.format) ||
                   takeValue(argv, i, "--directory", "-d", args.directory) ||
                   takeValue(argv, i, "--palette", nullptr, args.palette) ||
                   takeValue(argv, i, "--planes", nullptr, args.planes) ||
                   takeValue(argv, i, "--png-level", nullptr, args.pngLevel) ||
                   takeValue(argv, i, "--jobs", "-j", args.jobs)) {
        } else {
            // Short options do not take a joined value, so "-j4" ends here as well.
            usageError("unknown option '" + word + "'");
        }
    }
    return args;
}

} // namespace gemimg::tool
