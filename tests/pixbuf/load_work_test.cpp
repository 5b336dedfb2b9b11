// The work of a load in pieces: the module reads each byte of the file a bounded number of times,
// however small the pieces, so that loading stays linear in the file's size.
#include "generated_files.h"
#include "picture_load.h"
#include "pixbuf_environment.h"
#include "pixbuf_loading.h"

namespace gemimg::pixbuftest {
namespace {

struct Work {
    uint64_t bytesDecoded = 0;
    std::optional<Pixels> picture;
};

Work loadDirectly(std::span<const uint8_t> bytes, std::size_t piece) {
    pixbuf::PictureLoad load({});
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        load.add(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    load.finish();
    Work work;
    work.bytesDecoded = load.bytesDecoded();
    if (load.pixbuf() != nullptr) work.picture = pixelsOf(load.pixbuf());
    return work;
}

class LoadWork : public PixbufTest {};

TEST_F(LoadWork, InPiecesOfAnySizeReadsTheFileAFewTimesAtMost) {
    std::vector<GeneratedFile> files = generatedFiles();
    files.push_back(largeFile());
    for (const GeneratedFile &file : files) {
        const Work whole = loadDirectly(file.bytes, file.bytes.size());
        ASSERT_TRUE(whole.picture) << file.name;
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{100}}) {
            SCOPED_TRACE(file.name + " in pieces of " + std::to_string(piece) + " bytes");
            const Work pieces = loadDirectly(file.bytes, piece);
            ASSERT_TRUE(pieces.picture);
            EXPECT_EQ(describeDifference(*whole.picture, *pieces.picture), "");
            // Each retry reads the first block again and the block of the boundary; what it
            // decodes twice is paid for by what arrived since the last try.
            EXPECT_LE(pieces.bytesDecoded, 4 * file.bytes.size() + 16 * 4096)
                << "the file is " << file.bytes.size() << " bytes";
        }
    }
}

} // namespace
} // namespace gemimg::pixbuftest
