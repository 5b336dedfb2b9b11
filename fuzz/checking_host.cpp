/*
 * Plays the host's side of a decode and judges the module by the order and content of its calls.
 * Each callback reads and updates the one running Host, so that object must be in place before the
 * module runs. During reading, rows and notifications take turns: a row raises awaitingNotify, and
 * the notification clears it and answers whether to go on. Section callbacks log their ids and
 * copy the header, which checkHeader and checkSectionCalls then judge as a whole.
 */
#include "checking_host.h"

#include "allocations.h"
#include "stream_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gemimg::fuzz {

// The callbacks get no pointer to their Host, as both user words are spent on fixed check values,
// so they find it here.
Host *host = nullptr;

namespace {

// Shared by every Host in the process, unlike the failure text, which each Host keeps for itself.
bool abortAtFailure = false;

void checkWords(uint32_t user1, uint32_t user2, const char *routine) {
    ++host->calls;
    if (user1 != kUserWord1 || user2 != kUserWord2)
        host->fail(std::string(routine) + " received other user words");
}

// An answer whose low 16 bits are zero means go on, even if its high bits are set; anything in the
// low 16 bits asks the stream to pause.
int32_t soNotify(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoNotify");
    Host &h = *host;
    if (h.phase != Phase::Reading) h.fail("SoNotify outside VwStreamRead");
    if (h.ended) h.fail("SoNotify after NotifyImageDone");
    if (!h.awaitingNotify) h.fail("SoNotify without a row before it");
    if (zero != 0) h.fail("SoNotify with a second argument other than 0");
    h.awaitingNotify = false;
    if (kind == NotifyImageDone) {
        // soImageRow has already counted the last row, so a complete image of height 10 arrives
        // here with rows at 10.
        if (h.rows != h.header.height)
            h.fail("NotifyImageDone after row " + rowText(h.rows, h.header.height));
        h.ended = true;
        return static_cast<int32_t>(h.random.next()); // the answer is ignored
    }
    if (kind != NotifyRowDone) h.fail("SoNotify of kind " + std::to_string(kind));
    // With height 10, this kind is right after rows 1 to 9; after row 10 the image-done kind is
    // due instead.
    if (h.rows >= h.header.height) h.fail("NotifyRowDone after the last row");
    if (!h.failure.empty()) return 1;
    if (h.work > kWorkBudget) return h.lastAnswer = 1; // followed far enough: the host stops
    // While pauses is off the first test short-circuits and draws no random number. The other
    // branch sometimes sets high bits alone, which shows up a module that tests the whole word.
    if (h.pauses && h.random.chance(h.behaviour.pauseChance))
        h.lastAnswer = static_cast<int32_t>(h.random.next() | 1); // low 16 bits nonzero
    else
        h.lastAnswer = h.random.chance(64) ? static_cast<int32_t>(h.random.next() & 0x7FFF0000) : 0;
    return h.lastAnswer;
}

// Takes one row: its position and memory are checked first, then its hash, and only then do the
// counters move.
int32_t soImageRow(const uint8_t *row, uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoImageRow");
    Host &h = *host;
    if (h.phase != Phase::Reading) h.fail("SoImageRow outside VwStreamRead");
    if (h.ended) h.fail("SoImageRow after NotifyImageDone");
    if (h.awaitingNotify) h.fail("SoImageRow without SoNotify after the row before");
    // Leaving here keeps h.rows below the height, so the reference lookup further down is not
    // indexed by a row the image does not have.
    if (h.rows >= h.header.height) {
        h.fail("a row past the height: " + rowText(h.rows + 1, h.header.height));
        return 0;
    }
    // The whole row must fit in the buffer, not just its first byte, because hashing reads all
    // rowBytes of it.
    if (row == nullptr || !allocations().contains(AllocationKind::Buffer, row, h.rowBytes)) {
        h.fail("row " + std::to_string(h.rows) + " (" + std::to_string(h.rowBytes) +
               " bytes) does not lie inside a row buffer the module holds");
        return 0;
    }
    const uint64_t hash = hashOf(row, h.rowBytes);
    h.hashes.push_back(hash);
    // Indexed by h.rows before it is incremented, so zero-based. The size of hashes would not do,
    // since rows can start from a restored boundary.
    if (h.checkContent && h.reference != nullptr && (*h.reference)[h.rows] != hash)
        h.fail("row " + std::to_string(h.rows) +
               " differs from that row of an uninterrupted decode");
    ++h.rows;
    ++h.rowsThisRead;
    h.work += h.rowCost;
    // Without an installed SoNotify nothing would clear this flag, and the second row would be
    // reported as a failure.
    h.awaitingNotify = h.behaviour.notifyInstalled;
    return 0;
}

int32_t soEveryPlane(uint32_t planes, uint32_t headerWords, uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoEveryPlane");
    Host &h = *host;
    if (h.phase != Phase::Opening) h.fail("the every-plane request outside VwStreamOpen");
    if (++h.everyPlaneRequests > 1) h.fail("the every-plane request made twice in one open");
    // The same cases in which plainDecode ignores everyPlane: nine header words, or 1 or 4 planes.
    if (headerWords == 9 || planes == 1 || planes == 4)
        h.fail("the every-plane request for " + std::to_string(planes) + " planes and " +
               std::to_string(headerWords) + " header words");
    h.everyPlaneArgs[0] = planes;
    h.everyPlaneArgs[1] = headerWords;
    return h.behaviour.everyPlaneAnswer;
}

// The id is logged even in a wrong phase, so the list shows what was really called and in which
// order.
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
    // A copy, so later checks and row callbacks do not depend on how long the module keeps its
    // block.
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
    if (red > 255 || green > 255 || blue > 255) host->fail("a palette colour beyond 8 bits");
    return 0;
}

int32_t soPaletteEnd(uint32_t user1, uint32_t user2) {
    checkWords(user1, user2, "SoPaletteEnd");
    sectionCall(SoIdPaletteEnd, "SoPaletteEnd");
    return 0;
}

// The casts erase the signatures, and a call is defined only through the original one, so each
// function must keep the parameters the module uses for that id. soEveryPlane is handed out
// separately by everyPlaneRoutine.
const std::array<RoutineSlot, 7> kRoutines{{
    {SoIdNotify, reinterpret_cast<VwRoutine>(&soNotify)},
    {SoIdSectionStart, reinterpret_cast<VwRoutine>(&soSectionStart)},
    {SoIdImageHeader, reinterpret_cast<VwRoutine>(&soImageHeader)},
    {SoIdPaletteBegin, reinterpret_cast<VwRoutine>(&soPaletteBegin)},
    {SoIdPaletteColor, reinterpret_cast<VwRoutine>(&soPaletteColor)},
    {SoIdPaletteEnd, reinterpret_cast<VwRoutine>(&soPaletteEnd)},
    {SoIdImageRow, reinterpret_cast<VwRoutine>(&soImageRow)},
}};

} // namespace

void abortOnFailure(bool enabled) {
    abortAtFailure = enabled;
}

// Keeps the first message, as later ones may only follow from it. Without aborting it returns, so
// callers must themselves leave before touching bad memory.
void Host::fail(const std::string &what) {
    if (abortAtFailure) {
        std::fprintf(stderr, "stream check failed: %s\n", what.c_str());
        std::abort();
    }
    if (failure.empty()) failure = what;
}

std::string rowText(uint32_t rows, uint32_t height) {
    return std::to_string(rows) + " of " + std::to_string(height);
}

const std::array<RoutineSlot, 7> &hostRoutines() {
    return kRoutines;
}

VwRoutine everyPlaneRoutine() {
    return reinterpret_cast<VwRoutine>(&soEveryPlane);
}

void checkHeader(Host &h) {
    const ImageHeader &header = h.header;
    static constexpr std::array<std::array<uint32_t, 2>, 4> kTypes{
        {{TypeMono, 1}, {TypePlanar16, 4}, {TypeIndexed8, 8}, {TypeRgb24, 24}}};
    bool known = false;
    // Type and depth have to match as a pair: TypeMono with 8 bits is rejected although both
    // values occur in the table.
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

// Comparing whole lists catches missing, extra and misplaced calls alike. Types with a palette
// need 20 calls (2, then begin, 16 colours and end), the others just 2.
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

// The caller must fill info with kUnwritten before the open, or untouched bytes would count as
// written.
void checkFormatInfo(Host &h, const FormatInfo &info, bool written) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&info);
    static constexpr char kName[] = "GEM Bitmap (IMG)";
    // A taken file allows 25 bytes, 8 and the 17 of the name with its terminator, so the scan
    // starts at byte 25. Otherwise it starts at 0 and every byte must still hold the marker.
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

} // namespace gemimg::fuzz
