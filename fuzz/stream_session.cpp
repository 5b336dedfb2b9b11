/*
 * Takes one stream of the module from its two blocks through open, section, reads and returns to
 * release, checking what each call gives back. State shared with the module's callbacks lives in
 * the Host: the session sets its phase around open, section, read and seek, and compares its row
 * counts, flags and header afterwards. begin() has to succeed before any read or save, since
 * open() fills the header, row cost and row counters that these use. Failures go to the Host and
 * do not always end the routine that found them.
 */
#include "stream_session.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gemimg::fuzz {
namespace {

// The extra byte depends on the width alone, not on whether the bits fill whole bytes: 10 pixels
// take 2 bytes at 1 bit, 6 at 4 bits and 11 at 8 bits.
uint32_t rowBytesOf(const ImageHeader &header) {
    return header.width * header.bitsPerPixel / 8 + (header.width % 8 != 0 ? 1 : 0);
}

} // namespace

// The host and the bytes are held by reference, so both must outlive the session. The destructor
// still reports into the host, which is why callers read the failure after the session's scope
// ends.
Session::Session(Host &h, std::span<const uint8_t> bytes) : h_(h) {
    file_.record = {nullptr, &fileRead, nullptr, &fileSeek};
    file_.bytes = bytes;
    file_.behaviour = &h.behaviour;
    host = &h_;
}

bool Session::begin() {
    const Behaviour &b = h_.behaviour;
    proc_ = VwAllocProc();
    // Null is right only when this allocation was chosen to fail; begin() then returns false with
    // no failure recorded.
    if (proc_ == nullptr) {
        if (b.failAllocation != kProcAllocation) h_.fail("VwAllocProc returned null");
        return false;
    }
    VwLocalUp(&file_.record, &local_, proc_);
    // The proc block exists by now, so end() still has to release it.
    if (local_ == nullptr) {
        if (b.failAllocation != kLocalAllocation) h_.fail("VwLocalUp stored no LocalBlock");
        return false;
    }
    VwSetUser(kUserWord1, kUserWord2, proc_);
    for (const RoutineSlot &slot : hostRoutines()) {
        if (slot.id == SoIdNotify && !b.notifyInstalled) continue;
        if (VwSetSoRtn(slot.id, slot.routine, proc_) != slot.routine)
            h_.fail("VwSetSoRtn returned another routine than it stored");
    }
    if (b.everyPlaneInstalled) VwSetSoRtn(SoIdEveryPlane, everyPlaneRoutine(), proc_);
    // A wrong answer from VwSetSoRtn above does not stop the loop, so the failure is tested here
    // as well.
    return open(b.failAllocation == kRowAllocation) && h_.failure.empty();
}

void Session::read() {
    const bool endedBefore = h_.ended;
    const uint64_t callsBefore = h_.calls;
    // Both are cleared so that the checks after the call judge this read alone.
    h_.rowsThisRead = 0;
    h_.lastAnswer = 0;
    h_.phase = Phase::Reading;
    VwStreamRead(local_, proc_);
    h_.phase = Phase::Idle;
    if (endedBefore) {
        if (h_.calls != callsBefore) h_.fail("VwStreamRead after the end made calls");
        return;
    }
    if (h_.awaitingNotify) h_.fail("VwStreamRead returned between a row and its SoNotify");
    // Nothing can pause the module here, so one read has to run from the current row to the
    // height.
    if (!h_.behaviour.notifyInstalled) {
        if (h_.rows != h_.header.height)
            h_.fail("with no SoNotify the stream stopped at row " +
                    rowText(h_.rows, h_.header.height));
        h_.ended = true;
        return;
    }
    if (h_.ended) return;
    if (h_.rowsThisRead == 0)
        h_.fail("VwStreamRead delivered no row at row " + rowText(h_.rows, h_.header.height));
    else if ((h_.lastAnswer & 0xFFFF) == 0)
        h_.fail("VwStreamRead stopped at row " + rowText(h_.rows, h_.header.height) +
                " without a pause asked for");
}

SaveData Session::save() {
    // VwStreamTell has to come first, so that VwGetData gives the present boundary and not an
    // earlier one.
    VwStreamTell(local_, proc_);
    SaveData data{};
    VwGetData(&data, proc_);
    if (data.rowsEmitted != h_.rows)
        h_.fail("SaveData counts " + std::to_string(data.rowsEmitted) +
                " rows, the host received " + std::to_string(h_.rows));
    return data;
}

void Session::restore(const SaveData &data) {
    VwSetData(&data, proc_);
    SaveData back{};
    VwGetData(&back, proc_);
    // Compared before the seek, while the block should still hold exactly what was set.
    if (std::memcmp(&back, &data, sizeof data) != 0)
        h_.fail("VwGetData after VwSetData gave other bytes");
    h_.phase = Phase::Seeking;
    VwStreamSeek(local_, proc_);
    h_.phase = Phase::Idle;
    VwStreamTell(local_, proc_);
    VwGetData(&back, proc_);
    if (back.position != data.position)
        h_.fail("after returning to " + std::to_string(data.position) + " VwStreamTell says " +
                std::to_string(back.position));
    h_.rows = data.rowsEmitted;
    // Recomputed rather than cleared: a boundary saved after the last row leaves the stream ended,
    // an earlier one lets reads deliver rows again.
    h_.ended = h_.rows >= h_.header.height;
    h_.awaitingNotify = false;
    // A short-reading file ends at the first short block; read again from further on it may
    // give bytes it withheld the first time.
    if (h_.behaviour.reads == Reads::Short) h_.checkContent = false;
}

void Session::restoreForged() {
    Random &random = h_.random;
    SaveData forged{};
    // The position may lie past the end of the file, while the row count stays within 0 to the
    // height, so the rows still due never come out negative.
    forged.position = static_cast<uint32_t>(random.below(file_.bytes.size() + 2 * kBlockSize));
    forged.rowsEmitted = static_cast<uint16_t>(random.below(h_.header.height + 1u));
    forged.repeatCount =
        static_cast<uint16_t>(random.chance(128) ? random.below(4) : random.next());
    forged.skipAlternate = random.chance(192) ? static_cast<uint32_t>(random.below(2))
                                              : static_cast<uint32_t>(random.next());
    forged.rowPhase = static_cast<uint32_t>(random.next());
    restore(forged);
    // Switched off after the restore and not switched on again by a reopen, so row contents go
    // unchecked for the rest of the session.
    h_.checkContent = false;
}

bool Session::reopen() {
    // Copied because open() overwrites the host's header. No close comes before the second open.
    const ImageHeader before = h_.header;
    if (!open(h_.behaviour.failAllocation == kReopenRowAllocation)) return false;
    // The same file gives the same header, unless its reads have started failing.
    if (h_.behaviour.reads != Reads::Failing &&
        std::memcmp(&before, &h_.header, sizeof before) != 0)
        h_.fail("reopening the file gave another image header");
    return h_.failure.empty();
}

void Session::end() {
    // Makes a second call harmless, as the destructor calls this too.
    if (proc_ == nullptr) return;
    const Behaviour &b = h_.behaviour;
    if (open_ && !b.skipClose) {
        VwStreamClose(local_, proc_);
        if (b.closeTwice) VwStreamClose(local_, proc_);
    }
    HostFile *handedBack = nullptr;
    HostFile *returned = VwLocalDown(local_, &handedBack);
    // When VwLocalUp stored no block there is no file to hand back, and both results must be null.
    HostFile *expected = local_ != nullptr ? &file_.record : nullptr;
    if (returned != expected || handedBack != expected)
        h_.fail("VwLocalDown did not hand back the host's file");
    VwFreeProc(proc_);
    proc_ = nullptr;
    local_ = nullptr;
    open_ = false;
}

bool Session::open(bool noMemoryForRows) {
    const Behaviour &b = h_.behaviour;
    FormatInfo info;
    // Filled with a known pattern so that the check can tell fields the module left alone.
    std::memset(&info, kUnwritten, sizeof info);
    h_.phase = Phase::Opening;
    h_.everyPlaneRequests = 0;
    const int16_t status = VwStreamOpen(local_, b.fileId, 0, &info, proc_);
    h_.phase = Phase::Idle;
    open_ = false;
    // Judged before the status, so it also covers an open that runs out of memory for rows.
    checkEveryPlaneRequest();
    if (!b.accepted()) {
        if (status != VwNotHandled) h_.fail("VwStreamOpen took a foreign file id");
        checkFormatInfo(h_, info, false);
        return false;
    }
    checkFormatInfo(h_, info, true);
    if (noMemoryForRows) {
        if (status != VwNoMemory)
            h_.fail("VwStreamOpen without memory for rows returned " + std::to_string(status));
        return false;
    }
    if (status != VwOk) {
        h_.fail("VwStreamOpen returned " + std::to_string(status));
        return false;
    }
    // Set before the section is sent, so that end() closes the stream even if a later step fails.
    open_ = true;

    h_.sectionCalls.clear();
    // Without this, a reopen that sent no header would pass on the one from the first open.
    h_.haveHeader = false;
    h_.phase = Phase::Section;
    VwStreamSection(local_, proc_);
    h_.phase = Phase::Idle;
    if (!h_.haveHeader) {
        h_.fail("VwStreamSection sent no image header");
        return false;
    }
    checkHeader(h_);
    checkSectionCalls(h_);
    SaveData data{};
    VwGetData(&data, proc_);
    const bool planar = h_.header.imageType == TypePlanar16;
    h_.rowBytes = rowBytesOf(h_.header);
    // A row costs its bytes, or what one item writes when that is more (a solid run of a
    // planar row writes 508 bytes), for each plane row; with 8 planes every second row is
    // decoded and dropped. Rows of every plane cost each plane row or chunky part, and the
    // row made from them.
    const uint64_t planeRow = (uint64_t{h_.header.width} + 7) / 8;
    // A planar row of 320 bytes is costed at 4 * 508 = 2032.
    uint64_t written =
        planar ? 4 * std::max<uint64_t>(h_.rowBytes, 508) : std::max<uint64_t>(h_.rowBytes, 127);
    if (const unsigned planes = everyPlaneGranted(); planes != 0) {
        const uint64_t parts = planes <= 8 ? planes : 1;
        // Chunky pixels are costed at four bytes each, with the width rounded up to 8 pixels. At
        // 640 pixels, 3 planes give 3 * 255 plus the row, and 24 planes give 2560 plus the row.
        const uint64_t partBytes = planes <= 8 ? planeRow : 4 * 8 * planeRow;
        written = parts * std::max<uint64_t>(partBytes, 255) + h_.rowBytes;
        const uint32_t type = planes <= 8 ? TypeIndexed8 : TypeRgb24;
        if (h_.header.imageType != type)
            h_.fail("every plane of " + std::to_string(planes) + " planes granted, image type " +
                    std::to_string(h_.header.imageType));
        if (data.skipAlternate != 0) h_.fail("every plane granted, rows alternate");
    }
    // The planar row above costs 2032 + 64 = 2096, or 4192 when rows alternate.
    h_.rowCost = (written + 64) * (data.skipAlternate ? 2 : 1);
    h_.rows = 0;
    // An image of no rows has ended at once, so its first read must make no calls.
    h_.ended = h_.header.height == 0;
    h_.awaitingNotify = false;
    return true;
}

unsigned Session::everyPlaneGranted() const {
    // The request count is reset at each open, so this speaks of the latest one.
    if (h_.everyPlaneRequests == 0 || (h_.behaviour.everyPlaneAnswer & 0xFFFF) == 0) return 0;
    const uint32_t planes = h_.everyPlaneArgs[0];
    // A plane count outside these, such as 12, may be asked about and answered yes, yet gives 0
    // and the ordinary row cost.
    const bool layout = planes == 2 || planes == 3 || (planes >= 5 && planes <= 8) ||
                        planes == 15 || planes == 16 || planes == 24 || planes == 32;
    return layout ? planes : 0;
}

void Session::checkEveryPlaneRequest() {
    const Behaviour &b = h_.behaviour;
    if (!b.everyPlaneInstalled || !b.accepted() || b.reads != Reads::Honest) return;
    auto word = [&](std::size_t at) {
        auto byte = [&](std::size_t i) -> uint32_t {
            // Bytes past the end read 0xFF: in a file of 5 bytes whose last is 0, the plane count
            // is 0x00FF, or 255.
            return i < file_.bytes.size() ? file_.bytes[i] : 0xFF;
        };
        return byte(at) << 8 | byte(at + 1);
    };
    const uint32_t headerWords = word(2), planes = word(4);
    const bool expected = headerWords != 9 && planes != 1 && planes != 4;
    // A 3-plane file with an 8-word header needs exactly one request; with 9 words, or with 1 or 4
    // planes, it needs none.
    if (h_.everyPlaneRequests != (expected ? 1u : 0u))
        h_.fail("the every-plane request made " + std::to_string(h_.everyPlaneRequests) +
                " times for " + std::to_string(planes) + " planes and " +
                std::to_string(headerWords) + " header words");
    else if (expected && (h_.everyPlaneArgs[0] != planes || h_.everyPlaneArgs[1] != headerWords))
        h_.fail("the every-plane request with other words than the header's");
}

} // namespace gemimg::fuzz
