// A file cut at any byte still gives exactly `height` rows and one NotifyImageDone, and the rows
// its remaining data codes whole are those of the whole file. Cut exactly after a coded row,
// the rows after it are rows of 0x00, as the bytes past the end decode.
#include "checking_host.h"
#include "property_test_base.h"

#include <gemimg/testhost/decode.h>

#include <algorithm>

namespace {

namespace ts = gemimg::testsupport;
using namespace gemimg::properties;
using gemimg::testhost::decodeAll;
using gemimg::testhost::DecodedImage;

constexpr uint32_t kSeeds = 6;
// Cuts inside the header read its missing words as 0xFFFF; those asking for more than this many
// bytes of rows are left out here (the fuzzer follows such headers part of the way).
constexpr uint64_t kMaxRowBytesPerImage = uint64_t{1} << 20;

uint16_t paddedWord(std::span<const uint8_t> bytes, std::size_t index) {
    auto at = [&](std::size_t i) -> uint8_t { return i < bytes.size() ? bytes[i] : 0xFF; };
    return static_cast<uint16_t>(at(2 * index) << 8 | at(2 * index + 1));
}

// What decoding the header of the cut file costs, in bytes of rows.
uint64_t rowBytesAfterCut(std::span<const uint8_t> bytes) {
    const uint16_t headerWords = paddedWord(bytes, 1);
    const uint16_t planes = paddedWord(bytes, 2);
    const uint32_t width = paddedWord(bytes, 6);
    const uint32_t height = paddedWord(bytes, 7);
    const uint32_t bits = planes == 1                ? 1
                          : headerWords != 9         ? 4
                          : paddedWord(bytes, 8) & 1 ? 8
                                                     : 24;
    const uint64_t rowBytes = width * bits / 8 + (width % 8 != 0 ? 1 : 0);
    return (rowBytes + 64) * height * (bits == 4 ? 4 : 1);
}

class Truncation : public PropertyTest {};

TEST_P(Truncation, EveryCutGivesHeightRowsAndKeepsTheRowsBeforeIt) {
    for (uint32_t seed = 1; seed <= kSeeds && !HasFailure(); ++seed) {
        const RandomFile file = randomFile(GetParam(), seed, {48, 12, false});
        SCOPED_TRACE(file.description);
        const DecodedImage whole = decodeAll(module(), file.bytes);
        const std::vector<std::size_t> ends = codedRowEnds(file);
        const std::size_t dataStart = ts::headerBytes(file.image.header).size();

        for (std::size_t cut = 0; cut <= file.bytes.size() && !HasFailure(); ++cut) {
            SCOPED_TRACE("cut at byte " + std::to_string(cut));
            const std::span<const uint8_t> bytes(file.bytes.data(), cut);
            if (cut < dataStart && rowBytesAfterCut(bytes) > kMaxRowBytesPerImage) continue;
            const DecodedImage got = decodeAll(module(), bytes);
            ASSERT_EQ(got.openStatus, VwOk);
            const uint32_t height = got.header.height;
            ASSERT_EQ(got.rows.size(), height);
            ASSERT_EQ(got.done, height > 0);
            ASSERT_EQ(std::count(got.notifyKinds.begin(), got.notifyKinds.end(),
                                 int32_t{NotifyImageDone}),
                      height > 0 ? 1 : 0);
            if (height > 0) {
                ASSERT_EQ(got.notifyKinds.back(), NotifyImageDone);
            }
            if (cut < dataStart) continue;

            const auto whole_rows = static_cast<std::size_t>(
                std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
            const uint32_t intact = rowsDeliveredBy(file.image, whole_rows);
            ASSERT_TRUE(std::equal(got.rows.begin(), got.rows.begin() + intact, whole.rows.begin()))
                << "the first " << intact << " rows differ from those of the whole file";
            const bool atRowEnd =
                cut == dataStart || (whole_rows > 0 && ends[whole_rows - 1] == cut);
            if (atRowEnd) {
                ts::GemImage prefix{
                    file.image.header,
                    {file.image.rows.begin(),
                     file.image.rows.begin() + static_cast<std::ptrdiff_t>(whole_rows)}};
                ASSERT_EQ(rowDifference(got.rows, ts::expectedRows(prefix)), "");
            }
        }
    }
}

GEMIMG_FILE_KINDS(Truncation);

} // namespace
