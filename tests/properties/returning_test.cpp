// Saving the row boundary at random pauses (VwStreamTell, VwGetData) and returning to each saved
// boundary later (VwSetData, VwStreamSeek) delivers exactly the rows that followed it: whether
// the host returns while the image is still coming or after its end, and whether the boundary
// fell between the passes of a repeated row.
#include "checking_host.h"
#include "property_test_base.h"

#include <gemimg/testhost/decode.h>
#include <gemimg/testhost/memory_file.h>

#include <algorithm>

namespace {

using namespace gemimg::properties;
using gemimg::testhost::decodeAll;
using gemimg::testhost::DecodedImage;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;

constexpr uint32_t kSeeds = 40;
constexpr unsigned kReturnsMidway = 3;

struct Boundary {
    SaveData data;
    uint32_t row; // rows the host had received when it saved
};

class Returning : public PropertyTest {};

TEST_P(Returning, EverySavedBoundaryDeliversTheRowsThatFollowedIt) {
    for (uint32_t seed = 1; seed <= kSeeds && !HasFailure(); ++seed) {
        const RandomFile file = randomFile(GetParam(), seed);
        SCOPED_TRACE(file.description);
        const DecodedImage whole = decodeAll(module(), file.bytes);
        ASSERT_EQ(whole.rows.size(), whole.header.height);
        const uint32_t height = whole.header.height;

        CheckingHost host(whole.rows, seed, 96);
        MemoryFile source(file.bytes);
        Stream stream(module(), source, &host, quiet());
        ASSERT_EQ(stream.open().status, VwOk);
        stream.section();

        std::vector<Boundary> saved;
        auto save = [&] {
            const SaveData data = stream.save();
            EXPECT_EQ(data.rowsEmitted, host.nextRow()) << "SaveData counts the rows delivered";
            saved.push_back({data, host.nextRow()});
        };
        if (host.chance(128)) save(); // the boundary before the first row

        // Read with random pauses, saving at some and now and then going back to a saved
        // boundary before the image is done.
        unsigned returns = 0;
        for (uint32_t call = 0; call < 8 * height + 8; ++call) {
            if (stream.read().rows == 0 || stream.imageDone()) break;
            if (host.chance(128)) save();
            if (!saved.empty() && returns < kReturnsMidway && host.chance(40)) {
                ++returns;
                const Boundary &back = saved[host.below(saved.size())];
                stream.restore(back.data);
                host.returnedTo(back.row);
            }
        }
        ASSERT_EQ(stream.imageDone(), height > 0);
        ASSERT_EQ(host.firstMismatch(), "");

        // After the end, every saved boundary in turn, in random order.
        std::shuffle(saved.begin(), saved.end(), std::mt19937(seed));
        for (const Boundary &back : saved) {
            SCOPED_TRACE("returning to row " + std::to_string(back.row));
            stream.restore(back.data);
            host.returnedTo(back.row);
            const std::size_t before = host.received().size();
            stream.readAll();
            EXPECT_EQ(host.received().size() - before, height - back.row);
            EXPECT_EQ(stream.imageDone(), height > 0);
            ASSERT_EQ(host.firstMismatch(), "");
        }
    }
}

GEMIMG_FILE_KINDS(Returning);

} // namespace
