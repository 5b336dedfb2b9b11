#include "generated_files.h"

#include "support/gem_writer.h"

namespace gemimg::pixbuftest {
namespace {

using namespace gemimg::testsupport;

GeneratedFile withRuns(const std::string &name, Layout layout, uint16_t width, uint16_t height,
                       uint16_t planes, uint32_t seed, Strategy strategy = Strategy::Mixed) {
    GemImage image;
    image.header = headerFor(layout, width, height, planes);
    image.rows = withScanLineRuns(randomRows(image.header, height, seed));
    EncodeOptions options;
    options.strategy = strategy;
    options.seed = seed;
    return {name, encodeFile(image, options)};
}

// With 8 planes every second finished row is dropped; every fifth delivered row is repeated
// three times, each right after a dropped row.
GeneratedFile eightPlanesWithRuns() {
    GemImage image;
    image.header = headerFor(Layout::Planar16, 203, 1, 8);
    image.rows = randomRows(image.header, 160, 5);
    uint32_t delivered = 0;
    for (std::size_t i = 0; i < image.rows.size(); i += 2) {
        if (i % 10 == 0) image.rows[i].repeat = 3;
        delivered += image.rows[i].repeat.value_or(1);
    }
    image.header.height = static_cast<uint16_t>(delivered);
    return {"eight-planes-repeated-rows.img", encodeFile(image)};
}

} // namespace

std::vector<GeneratedFile> generatedFiles() {
    return {
        // Bit strings alone code each row in more bytes than it has: 4800 bytes and more.
        withRuns("rgb24-rows-longer-than-a-block.img", Layout::Rgb24, 1600, 24, 24, 1,
                 Strategy::BitStringsOnly),
        withRuns("mono-repeated-rows.img", Layout::Mono, 531, 300, 1, 2),
        withRuns("planar16-repeated-rows.img", Layout::Planar16, 333, 90, 4, 3),
        withRuns("indexed8-repeated-rows.img", Layout::Indexed8, 150, 60, 16, 4),
        eightPlanesWithRuns(),
    };
}

GeneratedFile largeFile() {
    GemImage image;
    image.header = headerFor(Layout::Mono, 2000, 600, 1);
    image.rows = randomRows(image.header, 600, 6);
    EncodeOptions options;
    options.strategy = Strategy::Mixed;
    return {"mono-large.img", encodeFile(image, options)};
}

} // namespace gemimg::pixbuftest
