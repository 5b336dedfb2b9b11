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
    uint64_t mostKept = 0; // the most bytes of the pieces held at once
    uint64_t keptAtTheEnd = 0;
    std::optional<Pixels> picture;
};

Work loadDirectly(std::span<const uint8_t> bytes, std::size_t piece) {
    pixbuf::PictureLoad load({});
    Work work;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        load.add(bytes.subspan(at, std::min(piece, bytes.size() - at)));
        work.mostKept = std::max(work.mostKept, load.bytesKept());
    }
    load.finish();
    work.bytesDecoded = load.bytesDecoded();
    work.keptAtTheEnd = load.bytesKept();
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

// A mono file whose header is longer than a block, so that opening the stream reads two blocks.
GeneratedFile withLongHeader(const GeneratedFile &file) {
    constexpr uint16_t kHeaderWords = 3000;
    const std::size_t headerBytes = 2u * (file.bytes[2] << 8 | file.bytes[3]);
    GeneratedFile longer{"long-header-" + file.name, file.bytes};
    longer.bytes[2] = kHeaderWords >> 8;
    longer.bytes[3] = kHeaderWords & 0xFF;
    longer.bytes.insert(longer.bytes.begin() + static_cast<std::ptrdiff_t>(headerBytes),
                        2u * kHeaderWords - headerBytes, 0);
    return longer;
}

// Of the bytes that arrive only those the picture may still need are held: the file's start and
// what follows the last row shown, never the whole file, and nothing once it is shown.
TEST_F(LoadWork, InPiecesHoldsOnlyTheBytesThePictureStillNeeds) {
    std::vector<GeneratedFile> files = generatedFiles();
    files.push_back(largeFile());
    files.push_back(withLongHeader(files[1]));
    for (const GeneratedFile &file : files) {
        const Work whole = loadDirectly(file.bytes, file.bytes.size());
        ASSERT_TRUE(whole.picture) << file.name;
        for (const std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{4096}}) {
            SCOPED_TRACE(file.name + " in pieces of " + std::to_string(piece) + " bytes");
            const Work pieces = loadDirectly(file.bytes, piece);
            ASSERT_TRUE(pieces.picture);
            EXPECT_EQ(describeDifference(*whole.picture, *pieces.picture), "");
            // The first blocks, the block of the last row shown, those of the row being read
            // and the piece: a few blocks, however large the file.
            EXPECT_LE(pieces.mostKept, 6 * 4096 + piece)
                << "the file is " << file.bytes.size() << " bytes";
            EXPECT_EQ(pieces.keptAtTheEnd, 0u);
        }
    }
}

} // namespace
} // namespace gemimg::pixbuftest
