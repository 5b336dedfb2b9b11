/*
 * Looks formats up by name and names by format in one table, so the two directions can't disagree.
 * formatOfPath cuts the dot off a path's extension and passes the rest to formatNamed, which
 * ignores case.
 */
#include "output_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <utility>

namespace gemimg::tool {
namespace {

constexpr std::array<std::pair<const char *, OutputFormat>, 6> kFormats{{
    {"png", OutputFormat::Png},
    {"pbm", OutputFormat::Pbm},
    {"pgm", OutputFormat::Pgm},
    {"ppm", OutputFormat::Ppm},
    {"pam", OutputFormat::Pam},
    {"pnm", OutputFormat::Pnm},
}};

} // namespace

std::optional<OutputFormat> formatNamed(const std::string &name) {
    std::string lower = name;
    // tolower is undefined for negative values, so each char goes in as unsigned.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto &[text, format] : kFormats)
        if (lower == text) return format;
    return std::nullopt;
}

std::optional<OutputFormat> formatOfPath(const std::string &path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    // Without an extension the string is empty, and substr(1) would throw.
    if (extension.size() < 2) return std::nullopt;
    return formatNamed(extension.substr(1));
}

const char *formatName(OutputFormat format) {
    for (const auto &[text, f] : kFormats)
        if (f == format) return text;
    return "?";
}

} // namespace gemimg::tool
