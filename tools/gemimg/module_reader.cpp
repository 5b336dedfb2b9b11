#include "module_reader.h"

#include "tool_error.h"

#include <gemimg/host/host_error.h>
#include <gemimg/picture/data_end.h>

#include <cstring>
#include <utility>

namespace gemimg::tool {

// Collects the header and palette and passes rows on. The module reads on through the rows
// unless the reader asks for a pause after each one, or a row handler has failed.
class ModuleReader::Listener final : public host::StreamListener {
  public:
    explicit Listener(ModuleImage &image) : image_(image) {}

    void setRowHandler(const RowHandler *onRow) { onRow_ = onRow; }
    void setPauseEveryRow(bool pause) { pauseEveryRow_ = pause; }
    std::exception_ptr takeFailure() { return std::exchange(failure_, nullptr); }

    void onImageHeader(const ImageHeader &header) override { image_.header = header; }
    void onPaletteColor(uint32_t red, uint32_t green, uint32_t blue) override {
        image_.palette.push_back(
            {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)});
    }
    void onRow(std::span<const uint8_t> row) override {
        // The module calls straight through here; nothing may be thrown across it.
        if (failure_ || onRow_ == nullptr) return;
        try {
            (*onRow_)(row);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    int32_t onNotify(int32_t kind) override {
        return kind == NotifyRowDone && (pauseEveryRow_ || failure_) ? 1 : 0;
    }

  private:
    ModuleImage &image_;
    const RowHandler *onRow_ = nullptr;
    bool pauseEveryRow_ = false;
    std::exception_ptr failure_;
};

ModuleReader::ModuleReader(const host::Module &module, const std::string &path, uint64_t fileSize)
    : path_(path), fileSize_(fileSize) {
    try {
        file_ = std::make_unique<host::DiskFile>(path);
    } catch (const host::HostError &error) {
        throw ToolError(ExitTrouble, error.what());
    }
    listener_ = std::make_unique<Listener>(image_);
    host::StreamOptions options;
    options.recordCalls = false;
    options.recordRows = false;
    stream_ = std::make_unique<host::Stream>(module, *file_, listener_.get(), options);
}

ModuleReader::~ModuleReader() = default;

const ModuleImage &ModuleReader::open() {
    image_.palette.clear();
    const host::OpenResult opened = stream_->open(FileIdGemImg);
    if (opened.status == VwNoMemory)
        throw ToolError(ExitTrouble, "the module has no memory for " + quotedPath(path_));
    if (opened.status != VwOk)
        throw ToolError(ExitTrouble, "the module refused " + quotedPath(path_) + " (status " +
                                         std::to_string(opened.status) + ")");
    image_.formatName.assign(opened.info.name, strnlen(opened.info.name, sizeof opened.info.name));
    stream_->section();
    if (!stream_->header())
        throw ToolError(ExitTrouble, "the module sent no image header for " + quotedPath(path_));
    image_.rowBytes = stream_->rowBytes();
    checkReads();
    return image_;
}

// The module takes a failed read for the end of the file, so a read that brought less than the
// file holds is caught here, after the fact.
void ModuleReader::checkReads() {
    for (const host::FileCall &call : file_->calls()) {
        if (call.op != host::FileOp::Read || call.offset >= fileSize_) continue;
        const uint64_t available = fileSize_ - call.offset;
        const uint64_t expected = available < call.requested ? available : call.requested;
        if (call.delivered < expected)
            throw ToolError(ExitTrouble, "cannot read " + quotedPath(path_) + ": reading at byte " +
                                             std::to_string(call.offset + call.delivered) +
                                             " failed");
    }
    // The log would grow with the file; only the reads since the last look matter.
    file_->clearCalls();
}

RowsReport ModuleReader::readRows(const RowHandler &onRow) {
    RowsReport report;
    const uint32_t height = image_.header.height;
    listener_->setRowHandler(&onRow);
    while (stream_->rowsDelivered() < height && !stream_->imageDone()) {
        const host::ReadResult result = stream_->read();
        if (std::exception_ptr failure = listener_->takeFailure()) {
            listener_->setRowHandler(nullptr);
            std::rethrow_exception(failure);
        }
        checkReads();
        if (result.rows == 0) break;
    }
    listener_->setRowHandler(nullptr);
    report.rows = stream_->rowsDelivered();
    if (report.rows < height)
        throw ToolError(ExitTrouble, "the module stopped after " + std::to_string(report.rows) +
                                         " of " + std::to_string(height) + " rows of " +
                                         quotedPath(path_));
    // Read straight through, the module only moves forward: ending past the file's size means
    // some row was decoded from bytes the file does not have. Which one is found by reading
    // the file once more, pausing after every row.
    if (stream_->save().position > fileSize_) report.dataRanOutInRow = rowWhereDataRunsOut();
    return report;
}

uint32_t ModuleReader::rowWhereDataRunsOut() {
    stream_->close();
    open();
    const uint32_t height = image_.header.height;
    listener_->setPauseEveryRow(true);
    picture::DataEndWatch watch(fileSize_);
    // The watch tells a repeated row's passes by their bytes; the row buffer changes with every
    // row, so the latest is looked at as it arrives.
    std::span<const uint8_t> latest;
    const RowHandler keepLatest = [&](std::span<const uint8_t> row) { latest = row; };
    listener_->setRowHandler(&keepLatest);
    while (stream_->rowsDelivered() < height && !stream_->imageDone()) {
        if (stream_->read().rows == 0) break;
        checkReads();
        if (watch.afterRow(stream_->rowsDelivered(), stream_->save().position, latest)) break;
    }
    listener_->setRowHandler(nullptr);
    listener_->setPauseEveryRow(false);
    return watch.firstRowPastData().value_or(watch.rowsOfTheFile() + 1);
}

} // namespace gemimg::tool
