// One GEM file read through the filter module, as a document viewer reads it: open, section,
// then the rows one at a time.
#ifndef GEMIMG_TOOLS_MODULE_READER_H
#define GEMIMG_TOOLS_MODULE_READER_H

#include <gemimg/host/disk_file.h>
#include <gemimg/host/module.h>
#include <gemimg/host/stream.h>
#include <gemimg/picture/colour.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gemimg::tool {

// What the module tells about the file before its rows.
struct ModuleImage {
    std::string formatName; // from FormatInfo
    ImageHeader header{};
    uint32_t rowBytes = 0;
    std::vector<picture::Rgb> palette; // the colours the module sent, in order
};

struct RowsReport {
    uint32_t rows = 0;
    // The first row (counting from 1) whose decoding went past the end of the file: the data
    // ran out there, and the rows from it on hold what the module makes of the missing bytes.
    // A row delivered several times by a scan-line run counts as the row of its first pass.
    std::optional<uint32_t> dataRanOutInRow;
};

using RowHandler = std::function<void(std::span<const uint8_t> row)>;

class ModuleReader {
  public:
    // Opens the file for the module; throws ToolError(ExitTrouble) when it cannot be read.
    ModuleReader(const host::Module &module, const std::string &path, uint64_t fileSize);
    ~ModuleReader();
    ModuleReader(const ModuleReader &) = delete;
    ModuleReader &operator=(const ModuleReader &) = delete;

    // VwStreamOpen and VwStreamSection. Throws ToolError(ExitTrouble) when the module refuses.
    const ModuleImage &open();

    // Every row, each handed to onRow as soon as it is delivered, so no more than one row is
    // ever held. An exception from onRow ends the reading and comes out of this call. Throws
    // ToolError(ExitTrouble) when the input cannot be read or the module stops short of the height.
    RowsReport readRows(const RowHandler &onRow);

  private:
    class Listener;
    void checkReads();
    uint32_t rowWhereDataRunsOut();

    std::string path_;
    uint64_t fileSize_;
    ModuleImage image_; // filled by the listener, so it outlives the stream
    std::unique_ptr<host::DiskFile> file_;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<host::Stream> stream_;
};

} // namespace gemimg::tool

#endif
