/*
 * Plays the host program for one stream of the module and checks the calls that come back. The
 * first bytes of the input choose how the host behaves, and the rest is the file it serves. If the
 * file reads the same each time, an uninterrupted decode runs first, and its row hashes become the
 * reference for a second run with pauses, saves, restores and reopening. Callbacks reach their
 * state through the global host pointer, whose phase says which calls are allowed. The tracked
 * allocations are shared as well, so they are reset before each run and runs must not overlap.
 */
#include "stream_harness.h"

#include "allocations.h"
#include "gemimg/filter.h"
#include "plain_decoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace gemimg::fuzz {
namespace {

// Two different values, so that user words handed back swapped or lost are noticed in
// checkWords().
constexpr uint32_t kUserWord1 = 0x600DF00D;
constexpr uint32_t kUserWord2 = 0x5EEDC0DE;
// The module must read whole blocks of this size from offsets that are multiples of it; fileRead()
// checks both.
constexpr uint32_t kBlockSize = 4096;
// Rows cost their bytes and a little for the calls. A decode is followed only this far, so that
// headers asking for gigabytes of rows keep each run short; past it the host closes the stream.
constexpr uint64_t kWorkBudget = uint64_t{1} << 18;
// Bounds the list of saved boundaries in driveReads(). Once it is full, no more are taken and
// restores choose among those held.
constexpr std::size_t kMaxSaves = 8;
// What the host writes after the bytes it delivered when it reports more than it delivered, so
// that such a file still reads the same every time.
constexpr uint8_t kFillerByte = 0x5A;
// Fills FormatInfo before each open, so a byte with another value afterwards was written by the
// module.
constexpr uint8_t kUnwritten = 0xA5;

// Aborting is how libFuzzer learns of a failed check. While this is false, driveStream() returns
// the failure as text instead.
bool abortAtFailure = false;

// --- How the host behaves -------------------------------------------------------------------

enum class Reads { Honest, Short, Oversized, Failing };

// The defaults describe a host that reads honestly, never pauses and closes once; behaviourOf()
// changes them from the input.
struct Behaviour {
    uint32_t fileId = FileIdGemImg;
    Reads reads = Reads::Honest;
    uint32_t maxPerRead = kBlockSize; // Short
    uint32_t oversizedChoice = 0;     // Oversized: see reportedCount()
    // Index of the first read that fails, counted from 0. The count runs on through a reopen, so a
    // file can open once and fail the second time.
    unsigned failFromRead = 0;        // Failing
    // Index of the one allocation attempt that fails, in the order of the enum below; empty when
    // none does.
    std::optional<unsigned> failAllocation;
    // This and the next two are chances out of 256: 0 never happens, 0x80 happens half the time,
    // and 255 still misses once in 256.
    uint8_t pauseChance = 0;
    uint8_t saveChance = 0;
    uint8_t restoreChance = 0;
    bool notifyInstalled = true;
    bool reopen = false;
    bool closeEarly = false;
    bool closeTwice = false;
    bool skipClose = false;
    bool forgeBoundaries = false;
    unsigned restores = 0;
    bool everyPlaneInstalled = false;
    // Only the low 16 bits decide: any nonzero value there grants the request, and 0x10000 refuses
    // it.
    int32_t everyPlaneAnswer = 0;
    uint64_t seed = 0;

    // Compares the low 16 bits alone, so an id with extra high bits must still be opened.
    bool accepted() const { return (fileId & 0xFFFF) == FileIdGemImg; }
    // Files that give the same bytes for a block every time it is read: every row of the image
    // is then known from one uninterrupted decode.
    bool sameBytesEveryRead() const { return reads == Reads::Honest || reads == Reads::Oversized; }

    // Returns the count the host claims to have read, which may be more or less than it delivered.
    // With 100 bytes delivered, choice 3 reports 65636, choice 4 reports 50, and choice 5 reports
    // 4096 + 5000 = 9096.
    uint32_t reportedCount(uint32_t delivered) const {
        switch (oversizedChoice % 6) {
        case 0:
            return 0xFFFFFFFF; // negative as a signed count
        case 1:
            return 0x80000000;
        case 2:
            return kBlockSize + 1;
        case 3:
            return delivered + 0x10000; // the low 16 bits alone would say `delivered`
        case 4:
            return delivered / 2; // fewer than delivered
        default:
            return kBlockSize + 1000 * oversizedChoice;
        }
    }
};

// Allocation attempts of the stream, in order.
enum : unsigned { kProcAllocation, kLocalAllocation, kRowAllocation, kReopenRowAllocation };

// Every value of every byte maps to some behaviour, so no input is turned away here. The corpus
// writer and stored inputs depend on this layout: changing a bit's meaning changes what they test.
Behaviour behaviourOf(std::span<const uint8_t, kBehaviourBytes> b) {
    Behaviour out;
    const uint32_t high = b[0] >> 3;
    switch (b[0] & 7) {
    case 6:
        // Adding 1 makes sure that some high bit is set. The low 16 bits stay those of the format,
        // so accepted() is true.
        out.fileId = FileIdGemImg | (high + 1) << 16;
        break;
    case 7:
        // The value combined in is 1 to 32 and never 0, so the low bits always differ and the id
        // is always foreign.
        out.fileId = FileIdGemImg ^ (high + 1);
        break;
    default:
        break;
    }
    // Two bits give 0 to 3, matching the four enumerators in order; reordering Reads would change
    // the meaning of stored inputs.
    out.reads = static_cast<Reads>(b[1] & 3);
    // Gives 1 to 4033, so a short read can deliver at least one byte and stays below a block. The
    // byte 1 | 3 << 2 gives 1 + 3 * 64 = 193.
    out.maxPerRead = 1 + (b[1] >> 2) * 64u;
    out.oversizedChoice = b[1] >> 2;
    out.failFromRead = (b[1] >> 2) % 8;
    // Only 32 of the 256 values make an allocation fail, so most inputs get past opening. Within
    // these, the remainder picks the attempt: 2 and 6 both fail the row buffer.
    if (b[2] < 32) out.failAllocation = b[2] % 4;
    out.pauseChance = b[3];
    out.saveChance = b[4];
    out.restoreChance = b[5];
    // SoNotify is left out only when both low bits are set, which is one value in four.
    out.notifyInstalled = (b[6] & 3) != 3;
    out.reopen = (b[6] & 4) != 0;
    out.closeEarly = (b[6] & 8) != 0;
    out.closeTwice = (b[6] & 16) != 0;
    out.skipClose = (b[6] & 32) != 0;
    out.forgeBoundaries = (b[6] & 64) != 0;
    out.restores = b[7] & 7;
    out.everyPlaneInstalled = (b[7] & 8) != 0;
    switch (b[7] >> 4) {
    case 0:
        out.everyPlaneAnswer = 0;
        break;
    case 1:
        out.everyPlaneAnswer = 0x10000; // only the low 16 bits count
        break;
    default:
        // High bits are set too, so the module must look at the low ones: 3 in the top half of the
        // byte gives 0x12340003.
        out.everyPlaneAnswer = static_cast<int32_t>(0x12340000u | (b[7] >> 4));
        break;
    }
    // The seed depends on the behaviour bytes alone, so a stored input repeats its run exactly,
    // and changing only the file keeps the same sequence of draws.
    for (uint8_t byte : b)
        out.seed = (out.seed ^ byte) * 0x100000001B3;
    return out;
}

// The sequence depends on the seed and on the number of draws so far. Adding, removing or
// reordering a draw anywhere shifts every later choice, and stored inputs then take another path.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
    // True with probability in256 / 256.
    bool chance(uint8_t in256) { return (next() & 0xFF) < in256; }
    // The bound must not be 0, since the remainder would then divide by zero. Callers pass a
    // height plus 1, a size known not to be empty, or a positive constant.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

  private:
    uint64_t state_;
};

// The 64-bit FNV-1a hash. Keeping a hash instead of the row costs 8 bytes whatever the width, and
// rows of no bytes all hash to the starting value.
uint64_t hashOf(const uint8_t *bytes, std::size_t size) {
    uint64_t hash = 0xCBF29CE484222325;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3;
    return hash;
}

// --- The host -------------------------------------------------------------------------------

// Which module routine is running, and so which calls back may come.
enum class Phase { Idle, Opening, Section, Reading, Seeking };

// All that the callbacks know and record about one run. A reopen goes on with the same Host, so
// open() must reset whatever belongs to a single open.
struct Host {
    Host(const Behaviour &b, bool pausing) : behaviour(b), random(b.seed), pauses(pausing) {}

    // Held by reference, so the Behaviour must outlive the Host; both callers keep it as a local
    // declared before it.
    const Behaviour &behaviour;
    Random random;
    // False for the uninterrupted decode. SoNotify then asks for a stop only after a failure or
    // when the work budget is used up.
    bool pauses;
    // Hashes of the rows of an uninterrupted decode, when known, and whether rows are checked
    // against them (a short-reading file may give other bytes once the host has gone back).
    const std::vector<uint64_t> *reference = nullptr;
    // Once cleared, content checks stay off for the rest of the run, while the checks of order,
    // counts and buffers go on.
    bool checkContent = false;
    // After a restore, repeated rows are appended again, so an index here is a row number only in
    // a run without restores, such as the reference decode.
    std::vector<uint64_t> hashes; // every row delivered, in order

    // Session sets this just before a call into the module and puts it back to Idle straight
    // after, so a callback at the wrong time is noticed.
    Phase phase = Phase::Idle;
    // The every-plane requests of the open running, and the last one's plane count.
    unsigned everyPlaneRequests = 0;
    uint32_t everyPlaneArgs[2] = {0, 0};
    std::vector<int32_t> sectionCalls;
    bool haveHeader = false;
    ImageHeader header{};
    uint32_t rowBytes = 0;
    uint64_t rowCost = 0;

    uint32_t rows = 0; // image rows received, counted on from a restored boundary
    // True between a row and the SoNotify that must follow it. It stays false when no SoNotify is
    // installed.
    bool awaitingNotify = false;
    bool ended = false;
    uint32_t rowsThisRead = 0;
    // The last SoNotify answer of the read in progress. Session::read() uses it to tell a
    // requested pause from a stop the module made by itself.
    int32_t lastAnswer = 0;
    // Counts every callback from the module, so that a read after the end can be shown to have
    // made none.
    uint64_t calls = 0;
    // Grows with every row and is not reduced by a restore or a reopen, so it bounds the whole
    // run, rows decoded again included.
    uint64_t work = 0;
    std::string failure;

    // Keeps only the first failure, because later ones often follow from it. Without aborting it
    // returns, so a caller that cannot go on must leave by itself.
    void fail(const std::string &what) {
        if (abortAtFailure) {
            std::fprintf(stderr, "stream check failed: %s\n", what.c_str());
            std::abort();
        }
        if (failure.empty()) failure = what;
    }
};

// Set by the constructor of Session. The callbacks receive only the two user words, so this is
// their way to the Host.
Host *host = nullptr; // the host whose stream is running; one at a time

void checkWords(uint32_t user1, uint32_t user2, const char *routine) {
    ++host->calls;
    if (user1 != kUserWord1 || user2 != kUserWord2)
        host->fail(std::string(routine) + " received other user words");
}

std::string rowText(uint32_t rows, uint32_t height) {
    return std::to_string(rows) + " of " + std::to_string(height);
}

// Follows the order row, notify, row, notify, with one final notify for the end. Low 16 bits that
// are not 0 ask the module to pause, while high bits alone mean go on.
int32_t soNotify(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoNotify");
    Host &h = *host;
    if (h.phase != Phase::Reading) h.fail("SoNotify outside VwStreamRead");
    if (h.ended) h.fail("SoNotify after NotifyImageDone");
    if (!h.awaitingNotify) h.fail("SoNotify without a row before it");
    if (zero != 0) h.fail("SoNotify with a second argument other than 0");
    h.awaitingNotify = false;
    if (kind == NotifyImageDone) {
        if (h.rows != h.header.height)
            h.fail("NotifyImageDone after row " + rowText(h.rows, h.header.height));
        h.ended = true;
        // A random answer here shows up a module that takes it for a pause.
        return static_cast<int32_t>(h.random.next()); // the answer is ignored
    }
    if (kind != NotifyRowDone) h.fail("SoNotify of kind " + std::to_string(kind));
    if (h.rows >= h.header.height) h.fail("NotifyRowDone after the last row");
    // After a failure the host asks for a stop at once, so the run ends without following more
    // rows.
    if (!h.failure.empty()) return 1;
    if (h.work > kWorkBudget) return h.lastAnswer = 1; // followed far enough: the host stops
    // Setting the lowest bit guarantees that the low 16 bits are not 0, while the rest of the
    // answer stays random.
    if (h.pauses && h.random.chance(h.behaviour.pauseChance))
        h.lastAnswer = static_cast<int32_t>(h.random.next() | 1); // low 16 bits nonzero
    else
        h.lastAnswer = h.random.chance(64) ? static_cast<int32_t>(h.random.next() & 0x7FFF0000) : 0;
    return h.lastAnswer;
}

int32_t soImageRow(const uint8_t *row, uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoImageRow");
    Host &h = *host;
    if (h.phase != Phase::Reading) h.fail("SoImageRow outside VwStreamRead");
    if (h.ended) h.fail("SoImageRow after NotifyImageDone");
    if (h.awaitingNotify) h.fail("SoImageRow without SoNotify after the row before");
    // Returning here also protects the lookup below: the reference has one hash per row of the
    // image, so an index at or past the height would lie outside it.
    if (h.rows >= h.header.height) {
        h.fail("a row past the height: " + rowText(h.rows + 1, h.header.height));
        return 0;
    }
    // This has to come before hashing, which reads rowBytes bytes from the pointer; a row running
    // past its buffer is reported, not read.
    if (row == nullptr || !allocations().contains(AllocationKind::Buffer, row, h.rowBytes)) {
        h.fail("row " + std::to_string(h.rows) + " (" + std::to_string(h.rowBytes) +
               " bytes) does not lie inside a row buffer the module holds");
        return 0;
    }
    const uint64_t hash = hashOf(row, h.rowBytes);
    h.hashes.push_back(hash);
    // The index is the row number in the image, not the number of rows received, so after a
    // restore to row 5 the next row is compared with entry 5.
    if (h.checkContent && h.reference != nullptr && (*h.reference)[h.rows] != hash)
        h.fail("row " + std::to_string(h.rows) +
               " differs from that row of an uninterrupted decode");
    ++h.rows;
    ++h.rowsThisRead;
    h.work += h.rowCost;
    h.awaitingNotify = h.behaviour.notifyInstalled;
    return 0;
}

// The module may ask this once per open, while opening, and only for headers that leave a choice.
// The arguments are kept for checkEveryPlaneRequest() and everyPlaneGranted().
int32_t soEveryPlane(uint32_t planes, uint32_t headerWords, uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoEveryPlane");
    Host &h = *host;
    if (h.phase != Phase::Opening) h.fail("the every-plane request outside VwStreamOpen");
    if (++h.everyPlaneRequests > 1) h.fail("the every-plane request made twice in one open");
    if (headerWords == 9 || planes == 1 || planes == 4)
        h.fail("the every-plane request for " + std::to_string(planes) + " planes and " +
               std::to_string(headerWords) + " header words");
    h.everyPlaneArgs[0] = planes;
    h.everyPlaneArgs[1] = headerWords;
    return h.behaviour.everyPlaneAnswer;
}

// Records only the order of the calls; checkSectionCalls() compares the whole list once the
// section routine has returned.
void sectionCall(int32_t id, const char *routine) {
    if (host->phase != Phase::Section)
        host->fail(std::string(routine) + " outside VwStreamSection");
    host->sectionCalls.push_back(id);
}

int32_t soSectionStart(int32_t kind, int32_t zero1, int32_t zero2, uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoSectionStart");
    sectionCall(SoIdSectionStart, "SoSectionStart");
    if (kind != KindBitmap || zero1 != 0 || zero2 != 0)
        host->fail("SoSectionStart with arguments other than 4, 0, 0");
    return 0;
}

int32_t soImageHeader(const ImageHeader *header, uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoImageHeader");
    sectionCall(SoIdImageHeader, "SoImageHeader");
    if (header == nullptr ||
        !allocations().contains(AllocationKind::Block, header, sizeof(ImageHeader))) {
        host->fail("the image header does not lie inside a block the module holds");
        return 0;
    }
    // Copied because the header lies in the module's memory, while the host needs it for the whole
    // run and after the session has ended.
    host->header = *header;
    host->haveHeader = true;
    return 0;
}

int32_t soPaletteBegin(uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoPaletteBegin");
    sectionCall(SoIdPaletteBegin, "SoPaletteBegin");
    return 0;
}

int32_t soPaletteColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t user1,
                       uint32_t user2) {
    checkWords(user1, user2, "SoPaletteColor");
    sectionCall(SoIdPaletteColor, "SoPaletteColor");
    // The colours arrive as 32-bit values, so stray high bits would show here.
    if (red > 255 || green > 255 || blue > 255) host->fail("a palette colour beyond 8 bits");
    return 0;
}

int32_t soPaletteEnd(uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoPaletteEnd");
    sectionCall(SoIdPaletteEnd, "SoPaletteEnd");
    return 0;
}

// --- The host's file ------------------------------------------------------------------------

struct HarnessFile {
    HostFile record; // first, so that the module's pointer leads back here
    std::span<const uint8_t> bytes;
    const Behaviour *behaviour = nullptr;
    // The position the next read starts from: set by fileSeek() and moved on by the bytes
    // delivered, not by the count reported.
    uint32_t offset = 0;
    bool seekedSinceRead = false;
    // Counted only for failing files, because the condition in fileRead() gets to the increment
    // only for them.
    unsigned reads = 0;
};

// The cast works only while record is the first member, at the same address as the whole
// HarnessFile.
HarnessFile &fileOf(HostFile *record) {
    return *reinterpret_cast<HarnessFile *>(record);
}

// File access belongs to opening, reading and seeking. The section routine must get by with what
// opening has already read.
bool ioAllowed() {
    return host->phase == Phase::Opening || host->phase == Phase::Reading ||
           host->phase == Phase::Seeking;
}

// Checks how the module reads, then serves the block honestly, cut short, with a wrong count, or
// not at all. The module must seek before each read, ask for a full block and pass a count
// variable already holding 4096.
int32_t fileRead(HostFile *record, void *buffer, uint32_t count, uint32_t *countRead) {
    HarnessFile &file = fileOf(record);
    Host &h = *host;
    if (!ioAllowed()) h.fail("Read outside VwStreamOpen, VwStreamRead and VwStreamSeek");
    if (count != kBlockSize) h.fail("Read of " + std::to_string(count) + " bytes, not a block");
    if (countRead == nullptr || *countRead != kBlockSize)
        h.fail("Read without a count variable holding 4096");
    // Checked before anything is copied, since the code below may write a full block to this
    // address.
    if (!allocations().contains(AllocationKind::Block, buffer, kBlockSize)) {
        h.fail("Read into memory outside the module's blocks");
        if (countRead != nullptr) *countRead = 0;
        return -1;
    }
    if (!file.seekedSinceRead) h.fail("Read without a Seek to its block before it");
    if (file.offset % kBlockSize != 0)
        h.fail("Read at offset " + std::to_string(file.offset) + ", inside a block");
    file.seekedSinceRead = false;

    const Behaviour &b = *file.behaviour;
    // With failFromRead 1, read 0 succeeds and every later one returns -1 with a count of 0.
    if (b.reads == Reads::Failing && file.reads++ >= b.failFromRead) {
        if (countRead != nullptr) *countRead = 0;
        return -1;
    }
    // A seek may go past the end. The comparison keeps the subtraction from wrapping to a huge
    // size, and such a read succeeds with 0 bytes.
    const std::size_t available =
        file.offset < file.bytes.size() ? file.bytes.size() - file.offset : 0;
    uint32_t delivered = static_cast<uint32_t>(std::min<std::size_t>(kBlockSize, available));
    if (b.reads == Reads::Short) delivered = std::min(delivered, b.maxPerRead);
    auto *out = static_cast<uint8_t *>(buffer);
    if (delivered > 0) std::memcpy(out, file.bytes.data() + file.offset, delivered);
    uint32_t reported = delivered;
    if (b.reads == Reads::Oversized) {
        // Fills the block behind the real bytes, so a module that believes too large a count finds
        // the same filler each time instead of what the block held before.
        std::memset(out + delivered, kFillerByte, kBlockSize - delivered);
        reported = b.reportedCount(delivered);
    }
    file.offset += delivered;
    if (countRead != nullptr) *countRead = reported;
    return 0;
}

// Accepts any offset, even past the end, but only from origin 0. The flag it sets is used up by
// the next read, so every read needs its own seek.
int32_t fileSeek(HostFile *record, uint32_t origin, uint32_t offset) {
    HarnessFile &file = fileOf(record);
    if (!ioAllowed()) host->fail("Seek outside VwStreamOpen, VwStreamRead and VwStreamSeek");
    if (origin != 0) host->fail("Seek from origin " + std::to_string(origin));
    file.offset = offset;
    file.seekedSinceRead = true;
    return 0;
}

// --- One stream -----------------------------------------------------------------------------

uint32_t rowBytesOf(const ImageHeader &header) {
    // The extra byte depends on the width, not on the number of bits: 13 mono pixels give 1 + 1 =
    // 2 bytes, 10 pixels of 4 bits give 5 + 1 = 6, and 5 pixels of 24 bits give 15 + 1 = 16. The
    // plain decoder uses the same rule.
    return header.width * header.bitsPerPixel / 8 + (header.width % 8 != 0 ? 1 : 0);
}

// Type and bits per pixel must match as a pair, so a known type with the depth of another one
// fails.
void checkHeader(Host &h) {
    const ImageHeader &header = h.header;
    static constexpr std::array<std::array<uint32_t, 2>, 4> kTypes{
        {{TypeMono, 1}, {TypePlanar16, 4}, {TypeIndexed8, 8}, {TypeRgb24, 24}}};
    bool known = false;
    for (const auto &[type, bits] : kTypes)
        known = known || (header.imageType == type && header.bitsPerPixel == bits);
    if (!known)
        h.fail("image type " + std::to_string(header.imageType) + " with " +
               std::to_string(header.bitsPerPixel) + " bits per pixel");
    if (header.recordSize != sizeof(ImageHeader) || header.secondCount != 1 ||
        header.outputPlanes != 1 || header.secondWidth != header.width || header.width > 0xFFFF ||
        header.height > 0xFFFF || header.reserved[0] != 0 || header.reserved[1] != 0 ||
        header.reserved[2] != 0)
        h.fail("an image header with fields out of place");
}

// The expected list is exact in order and number: mono and 24-bit images send no palette, and the
// other two send 16 colours between begin and end.
void checkSectionCalls(Host &h) {
    std::vector<int32_t> expected{SoIdSectionStart, SoIdImageHeader};
    if (h.header.imageType == TypeIndexed8 || h.header.imageType == TypePlanar16) {
        expected.push_back(SoIdPaletteBegin);
        expected.insert(expected.end(), 16, SoIdPaletteColor);
        expected.push_back(SoIdPaletteEnd);
    }
    if (h.sectionCalls != expected)
        h.fail("VwStreamSection made other calls than section, header and palette");
}

void checkFormatInfo(Host &h, const FormatInfo &info, bool written) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&info);
    static constexpr char kName[] = "GEM Bitmap (IMG)";
    // For a filled record this is 8 bytes before the name plus 17 for the name with its closing
    // zero, so from byte 25 on nothing may change. For a refused file it is 0, and no byte may
    // change.
    const std::size_t writtenBytes = written ? 8 + sizeof kName : 0;
    if (written && (info.kind != KindBitmap || info.flags != FormatInfoFlags ||
                    std::memcmp(info.name, kName, sizeof kName) != 0))
        h.fail("FormatInfo not filled as the format's record");
    for (std::size_t i = writtenBytes; i < sizeof info; ++i)
        if (bytes[i] != kUnwritten) {
            h.fail("VwStreamOpen wrote FormatInfo byte " + std::to_string(i));
            return;
        }
}

struct RoutineSlot {
    int32_t id;
    VwRoutine routine;
};

// The casts drop the signatures, so each id must stand beside the function whose parameters fit
// it. SoEveryPlane is not listed because begin() installs it only for some behaviours.
const std::array<RoutineSlot, 7> kRoutines{{
    {SoIdNotify, reinterpret_cast<VwRoutine>(&soNotify)},
    {SoIdSectionStart, reinterpret_cast<VwRoutine>(&soSectionStart)},
    {SoIdImageHeader, reinterpret_cast<VwRoutine>(&soImageHeader)},
    {SoIdPaletteBegin, reinterpret_cast<VwRoutine>(&soPaletteBegin)},
    {SoIdPaletteColor, reinterpret_cast<VwRoutine>(&soPaletteColor)},
    {SoIdPaletteEnd, reinterpret_cast<VwRoutine>(&soPaletteEnd)},
    {SoIdImageRow, reinterpret_cast<VwRoutine>(&soImageRow)},
}};

// Takes one stream from allocation to release, and its destructor releases on every path out. The
// Host must outlive it, because the last checks in end() still report there.
class Session {
  public:
    Session(Host &h, std::span<const uint8_t> bytes) : h_(h) {
        file_.record = {nullptr, &fileRead, nullptr, &fileSeek};
        file_.bytes = bytes;
        file_.behaviour = &h.behaviour;
        // Must happen before the first module call, since the callbacks and file routines use this
        // pointer at once.
        host = &h_;
    }
    // The module holds the address of file_ and this object frees the module's blocks, so a copy
    // would free them a second time.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session() { end(); }

    // VwAllocProc to VwStreamSection. False when the stream did not open, whether that was the
    // right outcome (a refused id, no memory) or not.
    bool begin() {
        const Behaviour &b = h_.behaviour;
        proc_ = VwAllocProc();
        if (proc_ == nullptr) {
            // A null is the right outcome only when this very attempt was chosen to fail. Either
            // way the stream cannot go on.
            if (b.failAllocation != kProcAllocation) h_.fail("VwAllocProc returned null");
            return false;
        }
        VwLocalUp(&file_.record, &local_, proc_);
        if (local_ == nullptr) {
            if (b.failAllocation != kLocalAllocation) h_.fail("VwLocalUp stored no LocalBlock");
            return false;
        }
        // The user words and routines have to be in place before open(), which already brings
        // calls back.
        VwSetUser(kUserWord1, kUserWord2, proc_);
        for (const RoutineSlot &slot : kRoutines) {
            if (slot.id == SoIdNotify && !b.notifyInstalled) continue;
            if (VwSetSoRtn(slot.id, slot.routine, proc_) != slot.routine)
                h_.fail("VwSetSoRtn returned another routine than it stored");
        }
        if (b.everyPlaneInstalled)
            VwSetSoRtn(SoIdEveryPlane, reinterpret_cast<VwRoutine>(&soEveryPlane), proc_);
        return open(b.failAllocation == kRowAllocation) && h_.failure.empty();
    }

    // Makes one VwStreamRead and then decides whether its return was justified: the image ended, a
    // pause was asked for, or there was nothing left to read.
    void read() {
        const bool endedBefore = h_.ended;
        const uint64_t callsBefore = h_.calls;
        h_.rowsThisRead = 0;
        // Cleared so that an answer given in an earlier read cannot excuse a stop in this one.
        h_.lastAnswer = 0;
        h_.phase = Phase::Reading;
        VwStreamRead(local_, proc_);
        h_.phase = Phase::Idle;
        if (endedBefore) {
            if (h_.calls != callsBefore) h_.fail("VwStreamRead after the end made calls");
            return;
        }
        if (h_.awaitingNotify) h_.fail("VwStreamRead returned between a row and its SoNotify");
        // Without SoNotify the host has no way to pause, so a single read must run to the last
        // row. No call announces the end, and it is recorded here.
        if (!h_.behaviour.notifyInstalled) {
            if (h_.rows != h_.header.height)
                h_.fail("with no SoNotify the stream stopped at row " +
                        rowText(h_.rows, h_.header.height));
            h_.ended = true;
            return;
        }
        if (h_.ended) return;
        // Each read must move forward by at least one row; otherwise the loop in driveReads()
        // could go round without using up any of its budget.
        if (h_.rowsThisRead == 0)
            h_.fail("VwStreamRead delivered no row at row " + rowText(h_.rows, h_.header.height));
        else if ((h_.lastAnswer & 0xFFFF) == 0)
            h_.fail("VwStreamRead stopped at row " + rowText(h_.rows, h_.header.height) +
                    " without a pause asked for");
    }

    SaveData save() {
        // VwStreamTell comes first so that the data fetched next describes the current boundary.
        // Its row count must agree with the rows the host has received.
        VwStreamTell(local_, proc_);
        SaveData data{};
        VwGetData(&data, proc_);
        if (data.rowsEmitted != h_.rows)
            h_.fail("SaveData counts " + std::to_string(data.rowsEmitted) +
                    " rows, the host received " + std::to_string(h_.rows));
        return data;
    }

    // Puts saved data back in two steps, VwSetData and then VwStreamSeek, and checks each: the
    // data must read back unchanged, and the position must be the saved one.
    void restore(const SaveData &data) {
        VwSetData(&data, proc_);
        SaveData back{};
        VwGetData(&back, proc_);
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
        // The host's own count follows the saved one, which also reopens a finished image: going
        // back from the end to row 3 clears ended, while a save made after the last row sets it
        // again.
        h_.rows = data.rowsEmitted;
        h_.ended = h_.rows >= h_.header.height;
        h_.awaitingNotify = false;
        // A short-reading file ends at the first short block; read again from further on it may
        // give bytes it withheld the first time.
        if (h_.behaviour.reads == Reads::Short) h_.checkContent = false;
    }

    // Returns to 16 bytes the module never gave. The rows from there are anyone's guess, but
    // they still count on from the forged row count to the height, inside the row buffer.
    void restoreForged() {
        Random &random = h_.random;
        SaveData forged{};
        // May lie up to nearly two blocks past the end of the file, so returning to a place
        // without data is tried too.
        forged.position = static_cast<uint32_t>(random.below(file_.bytes.size() + 2 * kBlockSize));
        // Gives 0 to the height inclusive, so the host's own row count stays in range; the height
        // itself means an image already finished.
        forged.rowsEmitted = static_cast<uint16_t>(random.below(h_.header.height + 1u));
        // Half the time a small count of 0 to 3, near the cases 0 and 1 that deliver a row once,
        // and otherwise any 16-bit value.
        forged.repeatCount =
            static_cast<uint16_t>(random.chance(128) ? random.below(4) : random.next());
        forged.skipAlternate = random.chance(192) ? static_cast<uint32_t>(random.below(2))
                                                  : static_cast<uint32_t>(random.next());
        forged.rowPhase = static_cast<uint32_t>(random.next());
        restore(forged);
        h_.checkContent = false;
    }

    // A second VwStreamOpen on the same blocks: the stream starts again from the first row.
    bool reopen() {
        // Copied first because open() overwrites h_.header. Data saved before a reopen can still
        // be used, since the file is the same.
        const ImageHeader before = h_.header;
        if (!open(h_.behaviour.failAllocation == kReopenRowAllocation)) return false;
        // The same file gives the same header, unless its reads have started failing.
        if (h_.behaviour.reads != Reads::Failing &&
            std::memcmp(&before, &h_.header, sizeof before) != 0)
            h_.fail("reopening the file gave another image header");
        return h_.failure.empty();
    }

    // Does nothing when there is no proc block, either because its allocation failed or because
    // the blocks are already released.
    void end() {
        if (proc_ == nullptr) return;
        const Behaviour &b = h_.behaviour;
        // With skipClose the stream is never closed, and releasing the blocks must still free all
        // that the module allocated; leakCheck() looks at that afterwards.
        if (open_ && !b.skipClose) {
            VwStreamClose(local_, proc_);
            if (b.closeTwice) VwStreamClose(local_, proc_);
        }
        HostFile *handedBack = nullptr;
        HostFile *returned = VwLocalDown(local_, &handedBack);
        // When VwLocalUp stored no block, VwLocalDown gets null and must hand back null both ways;
        // otherwise it must return the file record it was given.
        HostFile *expected = local_ != nullptr ? &file_.record : nullptr;
        if (returned != expected || handedBack != expected)
            h_.fail("VwLocalDown did not hand back the host's file");
        VwFreeProc(proc_);
        proc_ = nullptr;
        local_ = nullptr;
        open_ = false;
    }

  private:
    // Opens the stream, runs its section and prepares the row counts, for begin() and reopen()
    // alike. It returns false without a failure when the behaviour calls for a refusal, so callers
    // also look at failure.
    bool open(bool noMemoryForRows) {
        const Behaviour &b = h_.behaviour;
        FormatInfo info;
        std::memset(&info, kUnwritten, sizeof info);
        h_.phase = Phase::Opening;
        h_.everyPlaneRequests = 0;
        const int16_t status = VwStreamOpen(local_, b.fileId, 0, &info, proc_);
        h_.phase = Phase::Idle;
        // Cleared before the checks, so that an early return leaves the stream marked as not open
        // and end() does not close it.
        open_ = false;
        checkEveryPlaneRequest();
        if (!b.accepted()) {
            if (status != VwNotHandled) h_.fail("VwStreamOpen took a foreign file id");
            checkFormatInfo(h_, info, false);
            return false;
        }
        // The record must be filled even when the row buffer cannot be allocated, so this check
        // comes before the one for memory.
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
        open_ = true;

        h_.sectionCalls.clear();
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
        // One run item holds up to 127 data bytes, and on the planar path each covers 4 output
        // bytes, which gives 508. A planar row 16 pixels wide takes 8 bytes but is charged 4 * 508
        // = 2032.
        uint64_t written = planar ? 4 * std::max<uint64_t>(h_.rowBytes, 508)
                                  : std::max<uint64_t>(h_.rowBytes, 127);
        if (const unsigned planes = everyPlaneGranted(); planes != 0) {
            const uint64_t parts = planes <= 8 ? planes : 1;
            // Chunky rows are charged as if each pixel took 4 bytes, the largest size: 20 pixels
            // round up to 24 and cost 96 bytes.
            const uint64_t partBytes = planes <= 8 ? planeRow : 4 * 8 * planeRow;
            written = parts * std::max<uint64_t>(partBytes, 255) + h_.rowBytes;
            const uint32_t type = planes <= 8 ? TypeIndexed8 : TypeRgb24;
            if (h_.header.imageType != type)
                h_.fail("every plane of " + std::to_string(planes) +
                        " planes granted, image type " + std::to_string(h_.header.imageType));
            if (data.skipAlternate != 0) h_.fail("every plane granted, rows alternate");
        }
        // The fixed 64 makes rows of no bytes cost something too, so a tall image of width 0 still
        // uses up the budget. A mono row 13 pixels wide costs 127 + 64 = 191.
        h_.rowCost = (written + 64) * (data.skipAlternate ? 2 : 1);
        h_.rows = 0;
        // An image of height 0 is over before any read, so the first read must already make no
        // calls.
        h_.ended = h_.header.height == 0;
        h_.awaitingNotify = false;
        return true;
    }

    // The plane count whose every plane the host asked for and the module delivers, or 0.
    unsigned everyPlaneGranted() const {
        if (h_.everyPlaneRequests == 0 || (h_.behaviour.everyPlaneAnswer & 0xFFFF) == 0) return 0;
        const uint32_t planes = h_.everyPlaneArgs[0];
        // Other plane counts, such as 12, may be asked about and granted, yet they are decoded as
        // usual, so 0 is returned for them.
        const bool layout = planes == 2 || planes == 3 || (planes >= 5 && planes <= 8) ||
                            planes == 15 || planes == 16 || planes == 24 || planes == 32;
        return layout ? planes : 0;
    }

    // A file that reads honestly gives the module its own header words: it is asked exactly
    // when the header allows it, with the header's plane count and length.
    void checkEveryPlaneRequest() {
        const Behaviour &b = h_.behaviour;
        if (!b.everyPlaneInstalled || !b.accepted() || b.reads != Reads::Honest) return;
        auto word = [&](std::size_t at) {
            auto byte = [&](std::size_t i) -> uint32_t {
                // Bytes past the end count as 0xFF, so an empty file has 65535 header words and
                // 65535 planes, and the request is expected for it.
                return i < file_.bytes.size() ? file_.bytes[i] : 0xFF;
            };
            return byte(at) << 8 | byte(at + 1);
        };
        const uint32_t headerWords = word(2), planes = word(4);
        const bool expected = headerWords != 9 && planes != 1 && planes != 4;
        if (h_.everyPlaneRequests != (expected ? 1u : 0u))
            h_.fail("the every-plane request made " + std::to_string(h_.everyPlaneRequests) +
                    " times for " + std::to_string(planes) + " planes and " +
                    std::to_string(headerWords) + " header words");
        else if (expected &&
                 (h_.everyPlaneArgs[0] != planes || h_.everyPlaneArgs[1] != headerWords))
            h_.fail("the every-plane request with other words than the header's");
    }

    Host &h_;
    // The module keeps the address of the record in here, so this object must stay in place until
    // VwLocalDown has returned.
    HarnessFile file_{};
    void *proc_ = nullptr;
    void *local_ = nullptr;
    bool open_ = false;
};

// Makes sense only after the Session is gone, because until then the module rightly holds its
// blocks. Misuse is reported ahead of a plain count of what is left.
std::string leakCheck() {
    if (!allocations().misuse().empty()) return allocations().misuse();
    if (allocations().liveCount() != 0)
        return "the module still holds " + std::to_string(allocations().liveCount()) +
               " allocations after VwFreeProc";
    return {};
}

// One uninterrupted decode, for the rows every other decode of the file must deliver. Empty
// when the image is too large to follow whole.
std::string referenceDecode(const Behaviour &behaviour, std::span<const uint8_t> bytes,
                            std::optional<std::vector<uint64_t>> &rows, ImageHeader &header) {
    // Drops only what would interrupt the decode or keep it from finishing. The way of reading and
    // the every-plane answer stay, because they change the rows themselves.
    Behaviour plain = behaviour;
    plain.failAllocation.reset();
    plain.notifyInstalled = true;
    plain.skipClose = false;
    allocations().reset();
    Host h(plain, false);
    {
        Session session(h, bytes);
        // Checked before reading, so an image too large for the budget leaves rows empty, and the
        // second run then goes without content checks.
        if (session.begin() && h.rowCost * h.header.height <= kWorkBudget) {
            session.read();
            if (h.ended && h.failure.empty()) rows = std::move(h.hashes);
        }
        header = h.header;
    }
    if (!h.failure.empty()) return h.failure;
    return leakCheck();
}

// The module's uninterrupted decode against the plain decoder's rows of the same bytes.
std::string comparePlain(std::span<const uint8_t> bytes, const ImageHeader &header,
                         const std::vector<uint64_t> &rows, bool everyPlane) {
    // The budget serves as the limit on row bytes here. When the plain decoder declines for that
    // reason there is nothing to compare, which is not a failure.
    const std::optional<PlainImage> plain = plainDecode(bytes, kWorkBudget, everyPlane);
    if (!plain) return {};
    if (plain->width != header.width || plain->height != header.height ||
        plain->bitsPerPixel != header.bitsPerPixel)
        return "the module's image header differs from the plain decoder's";
    // Compares the rows both decoders have before comparing the counts, so a difference is
    // reported with its row number where possible.
    for (std::size_t i = 0; i < rows.size() && i < plain->rows.size(); ++i)
        if (hashOf(plain->rows[i].data(), plain->rowBytes) != rows[i])
            return "row " + std::to_string(i) + " of an uninterrupted decode differs from the " +
                   "plain decoder's";
    if (rows.size() != plain->rows.size()) return "the plain decoder gives another row count";
    return {};
}

// Reads until the image is done, the budget is used up or the host gives up early. At each
// boundary it may first save, then go back, then reopen or stop, and the order of these draws is
// part of what a stored input means.
void driveReads(Session &session, Host &h) {
    const Behaviour &b = h.behaviour;
    std::vector<SaveData> saves;
    unsigned restoresLeft = b.restores;
    bool reopened = false;
    auto maybeSave = [&] {
        if (saves.size() < kMaxSaves && h.random.chance(b.saveChance))
            saves.push_back(session.save());
    };
    auto maybeRestore = [&] {
        // The conditions are tested in this order so that nothing is drawn when a restore is
        // impossible. A true result tells the loop to start over, since the restored boundary may
        // itself be the end.
        if (restoresLeft == 0 || saves.empty() || !h.random.chance(b.restoreChance)) return false;
        --restoresLeft;
        // One restore in four is forged when the behaviour allows it, and the others use a
        // boundary the module gave.
        if (b.forgeBoundaries && h.random.chance(64))
            session.restoreForged();
        else
            session.restore(saves[h.random.below(saves.size())]);
        return true;
    };

    maybeSave(); // the boundary before the first row
    while (h.failure.empty()) {
        // At the end a restore can still lead back into the image. The restores are limited, so
        // this branch finally reaches the read that must stay silent.
        if (h.ended) {
            maybeSave();
            if (maybeRestore()) continue;
            session.read(); // must make no calls
            return;
        }
        // Without SoNotify the host cannot stop a read, so it reads only images it can follow.
        if (h.work > kWorkBudget ||
            (!b.notifyInstalled && h.rowCost * (h.header.height - h.rows) > kWorkBudget))
            return;
        session.read();
        if (!h.failure.empty() || h.ended) continue;
        // Paused at a row boundary.
        maybeSave();
        if (maybeRestore()) continue;
        // One pause in 16 leads to a reopen, and at most one per run. A failed reopen ends the
        // run, and end() does the releasing.
        if (b.reopen && !reopened && h.random.chance(16)) {
            reopened = true;
            if (!session.reopen()) return;
        } else if (b.closeEarly && h.random.chance(8)) {
            return;
        }
    }
}

} // namespace

// Applies to the whole process and stays set until it is called again.
void abortOnFailure(bool enabled) {
    abortAtFailure = enabled;
}

std::string driveStream(std::span<const uint8_t> input) {
    // Too few bytes to describe a host count as a pass, since an empty string means that no check
    // failed.
    if (input.size() < kBehaviourBytes) return {};
    const Behaviour behaviour = behaviourOf(input.first<kBehaviourBytes>());
    const std::span<const uint8_t> bytes = input.subspan(kBehaviourBytes);

    std::optional<std::vector<uint64_t>> reference;
    ImageHeader header{};
    // Foreign ids never open, and short or failing reads may give other rows after a restore, so
    // neither gets a reference.
    if (behaviour.accepted() && behaviour.sameBytesEveryRead())
        if (std::string failure = referenceDecode(behaviour, bytes, reference, header);
            !failure.empty())
            return "uninterrupted decode: " + failure;
    // A file that reads honestly holds exactly its bytes, which the plain decoder takes too.
    if (reference && behaviour.reads == Reads::Honest)
        if (std::string failure = comparePlain(bytes, header, *reference,
                                               behaviour.everyPlaneInstalled &&
                                                   (behaviour.everyPlaneAnswer & 0xFFFF) != 0);
            !failure.empty())
            return failure;

    // Done after the reference decode, which allocates as well: the chosen attempt has to be
    // counted from the start of this run.
    allocations().reset(behaviour.failAllocation);
    Host h(behaviour, true);
    h.reference = reference ? &*reference : nullptr;
    h.checkContent = reference.has_value();
    {
        // The inner block ends the session before the failure is read and before the leak check,
        // because releasing the stream can itself report a failure.
        Session session(h, bytes);
        if (session.begin()) driveReads(session, h);
    }
    if (!h.failure.empty()) return h.failure;
    return leakCheck();
}

} // namespace gemimg::fuzz
