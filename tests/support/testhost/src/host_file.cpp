/*
 * Lets a module's C file callbacks land in a C++ object. The thunks recover the object from the
 * record, keep its current offset and log each call; the bytes themselves come from readAt, which
 * a derived class supplies. The query methods work from that log alone.
 */
#include <gemimg/testhost/host_file.h>

#include <algorithm>
#include <type_traits>

namespace gemimg::testhost {

HostFileBase::HostFileBase() : record_{{nullptr, &readThunk, nullptr, &seekThunk}, this} {
    static_assert(std::is_standard_layout_v<Record>, "the C record must convert back to Record");
}

// The cast relies on the C record being the first member of a standard-layout Record, so both
// share one address.
HostFileBase &HostFileBase::ownerOf(HostFile *file) {
    return *reinterpret_cast<Record *>(file)->owner;
}

int32_t HostFileBase::readThunk(HostFile *file, void *buffer, uint32_t count, uint32_t *countRead) {
    HostFileBase &self = ownerOf(file);
    const uint32_t start = self.offset_;
    const ReadOutcome outcome = self.readAt(start, buffer, count);
    // The position moves by what was delivered, not by what is reported: 10 bytes delivered and
    // 512 reported advance it by 10.
    self.offset_ = start + outcome.delivered;
    if (countRead != nullptr) *countRead = outcome.reported;
    self.calls_.push_back({FileOp::Read, 0, start, count, outcome.delivered, outcome.reported});
    return outcome.result;
}

int32_t HostFileBase::seekThunk(HostFile *file, uint32_t origin, uint32_t offset) {
    HostFileBase &self = ownerOf(file);
    // Logged before the origin is checked, so refused seeks also show up in seekCount and
    // seekOffsets.
    self.calls_.push_back({FileOp::Seek, origin, offset, 0, 0, 0});
    // Only origin 0 is part of the contract; any other origin is logged and refused.
    if (origin != 0) return -1;
    self.offset_ = offset;
    return 0;
}

std::size_t HostFileBase::readCount() const {
    return static_cast<std::size_t>(std::count_if(
        calls_.begin(), calls_.end(), [](const FileCall &c) { return c.op == FileOp::Read; }));
}

std::size_t HostFileBase::seekCount() const {
    return calls_.size() - readCount();
}

std::vector<uint32_t> HostFileBase::seekOffsets() const {
    std::vector<uint32_t> offsets;
    for (const FileCall &c : calls_)
        if (c.op == FileOp::Seek) offsets.push_back(c.offset);
    return offsets;
}

std::vector<uint32_t> HostFileBase::readOffsets() const {
    std::vector<uint32_t> offsets;
    for (const FileCall &c : calls_)
        if (c.op == FileOp::Read) offsets.push_back(c.offset);
    return offsets;
}

} // namespace gemimg::testhost
