// The exported stream routines: each finds its parts in the blocks and hands over to them.
#include "gem/stream.h"
#include "interface/blocks.h"

using namespace gemimg;

namespace {

// Built afresh for each call: what must last between calls lives in the two blocks.
StreamContext contextOf(void *local, ProcBlock &proc) {
    return {proc.image, proc.save, proc.reader, proc.held, fileOf(local), proc.host};
}

} // namespace

extern "C" {

VW_API int16_t VwStreamOpen(void *local, uint32_t fileId, uint32_t, void *formatInfo, void *proc) {
    if (proc == nullptr) return VwNotHandled;
    StreamContext stream = contextOf(local, *asProc(proc));
    return openStream(stream, fileId, formatInfo);
}

// VwFreeProc closes the stream again, so closeStream must accept an image that is already closed.
VW_API void VwStreamClose(void *, void *proc) {
    if (proc != nullptr) closeStream(asProc(proc)->image);
}

VW_API int16_t VwStreamSection(void *, void *proc) {
    if (proc != nullptr) sendSection(asProc(proc)->image, asProc(proc)->host);
    return 0;
}

// The return value is 0 in every case, so it tells the host nothing about how reading went.
VW_API int16_t VwStreamRead(void *local, void *proc) {
    if (proc == nullptr) return 0;
    StreamContext stream = contextOf(local, *asProc(proc));
    readRows(stream);
    return 0;
}

VW_API int16_t VwStreamTell(void *local, void *proc) {
    if (proc == nullptr) return 0;
    const StreamContext stream = contextOf(local, *asProc(proc));
    // The position goes into the saved record, where VwGetData can fetch it; save is a reference,
    // so the const context still allows the write.
    stream.save.position = tellStream(stream);
    return 0;
}

// The target comes from the saved record, so a host returning to an earlier place calls VwSetData
// first.
VW_API int16_t VwStreamSeek(void *local, void *proc) {
    if (proc == nullptr) return VwNotHandled;
    StreamContext stream = contextOf(local, *asProc(proc));
    return seekStream(stream, stream.save.position) ? VwOk : VwNotHandled;
}

} // extern "C"
