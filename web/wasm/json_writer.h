// A small JSON writer for the page's description of a file: objects, arrays, strings and
// whole numbers, with commas placed as values are added.
#ifndef GEMIMG_WEB_JSON_WRITER_H
#define GEMIMG_WEB_JSON_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>

namespace gemimg::web {

class JsonWriter {
  public:
    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    // The name of the next value inside an object.
    JsonWriter &key(std::string_view name);
    JsonWriter &value(std::string_view text);
    JsonWriter &value(const char *text) { return value(std::string_view(text)); }
    JsonWriter &value(uint64_t number);
    JsonWriter &value(uint32_t number) { return value(uint64_t{number}); }
    JsonWriter &value(bool flag);

    const std::string &text() const { return text_; }

  private:
    void separate();
    void quoted(std::string_view text);

    std::string text_;
    bool needComma_ = false;
};

} // namespace gemimg::web

#endif
