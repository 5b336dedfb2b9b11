// A host that pauses after a random set of rows receives, over all its calls, exactly the rows
// and notifications of an uninterrupted decode; pausing between the passes of a repeated row
// included.
#include "checking_host.h"
#include "property_test_base.h"

#include <gemimg/testhost/decode.h>
#include <gemimg/testhost/memory_file.h>

namespace {

namespace ts = gemimg::testsupport;
using namespace gemimg::properties;
using gemimg::testhost::decodeAll;
using gemimg::testhost::DecodedImage;
using gemimg::testhost::MemoryFile;
using gemimg::testhost::Stream;

constexpr uint32_t kSeeds = 40;

class Pausing : public PropertyTest {};

TEST_P(Pausing, RandomPausesDeliverTheRowsOfAnUninterruptedDecode) {
    for (uint32_t seed = 1; seed <= kSeeds && !HasFailure(); ++seed) {
        const RandomFile file = randomFile(GetParam(), seed);
        SCOPED_TRACE(file.description);
        const DecodedImage whole = decodeAll(module(), file.bytes);
        ASSERT_EQ(whole.openStatus, VwOk);
        ASSERT_EQ(whole.rows.size(), whole.header.height);
        for (const uint32_t chance : {24u, 128u, 256u}) {
            SCOPED_TRACE("pausing after a row with chance " + std::to_string(chance) + "/256");
            CheckingHost host(whole.rows, seed * 31 + chance, chance);
            MemoryFile source(file.bytes);
            Stream stream(module(), source, &host, quiet());
            ASSERT_EQ(stream.open().status, VwOk);
            stream.section();
            const uint32_t calls = stream.readAll();
            EXPECT_EQ(rowDifference(host.received(), whole.rows), "");
            EXPECT_EQ(host.notifications(), whole.notifyKinds);
            EXPECT_EQ(calls, host.pauses() + 1) << "every pause ends a call, and only a pause";
        }
    }
}

// The uninterrupted decode the other properties measure against is itself the image the writer
// coded (files cut at a random byte aside, which the model does not describe).
TEST_P(Pausing, UninterruptedDecodeIsTheCodedImage) {
    for (uint32_t seed = 1; seed <= kSeeds && !HasFailure(); ++seed) {
        const RandomFile file = randomFile(GetParam(), seed);
        if (file.cutAt) continue;
        SCOPED_TRACE(file.description);
        const DecodedImage whole = decodeAll(module(), file.bytes);
        EXPECT_EQ(rowDifference(whole.rows, ts::expectedRows(file.image)), "");
        EXPECT_EQ(whole.done, file.image.header.height > 0);
    }
}

GEMIMG_FILE_KINDS(Pausing);

} // namespace
