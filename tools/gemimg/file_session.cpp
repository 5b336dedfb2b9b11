#include "file_session.h"

#include "input_file.h"
#include "tool_error.h"

#include <exception>

namespace gemimg::tool {
namespace {

// Hands rows on to the command's handler; an exception from it is kept and stops the reading,
// since nothing may be thrown across the module.
class HandlerSink final : public picture::RowSink {
  public:
    explicit HandlerSink(const RowHandler &onRow) : onRow_(onRow) {}
    bool row(uint32_t, std::span<const uint8_t> delivered) override {
        try {
            onRow_(delivered);
            return true;
        } catch (...) {
            failure_ = std::current_exception();
            return false;
        }
    }
    void rethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    // Held by reference, so the handler must outlive the sink; readRows keeps the sink within its
    // own call.
    const RowHandler &onRow_;
    std::exception_ptr failure_;
};

} // namespace

FileSession::FileSession(const host::Module &module, const std::string &path,
                         const picture::SessionOptions &options, Console &console,
                         const char *doing)
    : path_(path) {
    input_ = openInput(path);
    session_ = std::make_unique<picture::PictureSession>(module.routines(), *input_, options);
    session_->open();
    const picture::HeaderCheck &check = session_->check();
    if (session_->state() == picture::SessionState::Refused)
        throw ToolError(ExitRefused, path + ": " + session_->message());
    // A refusal reason without the Refused state means the file goes on under force. A read error
    // gets no such warning.
    if (!check.refusal.empty() && session_->error() != picture::SessionError::Read)
        console.warning(path + ": not a GEM raster image (" + check.refusal + "); " + doing +
                        " it anyway, as --force asks");
    if (session_->state() != picture::SessionState::Reading) throwFailure();
    for (const std::string &warning : session_->warnings())
        console.warning(path + ": " + warning);
}

// The session's message, after the file's name; a failure to read the input is told as the
// command tells every input it cannot read.
void FileSession::throwFailure() const {
    const std::string &message = session_->message();
    if (session_->error() == picture::SessionError::Read)
        throw ToolError(ExitTrouble, "cannot read " + quotedPath(path_) + ": " + message);
    throw ToolError(ExitTrouble, path_ + ": " + message);
}

uint32_t FileSession::readRows(const RowHandler &onRow) {
    HandlerSink sink(onRow);
    session_->read(sink);
    // Comes before the look at the state, so the caller gets its handler's own exception and not a
    // message about the stopped reading.
    sink.rethrowFailure();
    switch (session_->state()) {
    case picture::SessionState::Done:
        return 0;
    case picture::SessionState::DataRanOut:
        return session_->dataEndRow();
    default:
        throwFailure();
    }
}

} // namespace gemimg::tool
