/*
 * Builds JSON by appending to one string, with a single flag, needComma_, serving every nesting
 * level. A finished value or closed container sets it; the next key, value or opening bracket
 * calls separate(), which writes the comma and clears it. Callers must pair begins with ends and
 * give a key before each value in an object.
 */
#include "json_writer.h"

namespace gemimg::web {

void JsonWriter::separate() {
    if (needComma_) text_ += ',';
    needComma_ = false;
}

// Quotes, backslashes and control characters are escaped; every other byte, UTF-8 included,
// is written as it is.
void JsonWriter::quoted(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    text_ += '"';
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes are negative and would pass the control character test
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += c;
        } else if (byte < 0x20) {
            text_ += "\\u00";
            text_ += digits[byte >> 4];
            text_ += digits[byte & 15];
        } else {
            text_ += c;
        }
    }
    text_ += '"';
}

JsonWriter &JsonWriter::beginObject() {
    separate();
    text_ += '{';
    return *this;
}

JsonWriter &JsonWriter::endObject() {
    text_ += '}';
    // Set here because an empty container leaves the flag clear, yet its next sibling needs a
    // comma.
    needComma_ = true;
    return *this;
}

JsonWriter &JsonWriter::beginArray() {
    separate();
    text_ += '[';
    return *this;
}

JsonWriter &JsonWriter::endArray() {
    text_ += ']';
    needComma_ = true;
    return *this;
}

JsonWriter &JsonWriter::key(std::string_view name) {
    separate();
    quoted(name);
    text_ += ':';
    return *this;
}

JsonWriter &JsonWriter::value(std::string_view text) {
    separate();
    quoted(text);
    needComma_ = true;
    return *this;
}

JsonWriter &JsonWriter::value(uint64_t number) {
    separate();
    text_ += std::to_string(number);
    needComma_ = true;
    return *this;
}

JsonWriter &JsonWriter::value(bool flag) {
    separate();
    text_ += flag ? "true" : "false";
    needComma_ = true;
    return *this;
}

} // namespace gemimg::web
