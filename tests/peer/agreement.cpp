/*
 * Holds gemtopnm's picture against two readings of the same file: first the rows the module
 * decoded, then, if this build has the gemimg command, the command's own conversion. The kind
 * gemtopnm wrote picks the branch, and both comparisons in a branch start from values taken from
 * gemtopnm's raster, so a failure message tells which reader disagrees.
 */
#include "agreement.h"

#include "our_decoders.h"
#include "pixels.h"

#include <gtest/gtest.h>

namespace gemimg::peer {

void expectSamePixels(const PnmImage &theirs, const testhost::DecodedImage &ours,
                      std::span<const uint8_t> file) {
    const uint32_t width = theirs.width;
    const auto command = gemimgCommand();
    if (theirs.kind == '4') {
        // PBM rows are whole bytes: at width 13 the last 3 bits are padding and hold no pixels.
        const std::vector<uint8_t> expected = withoutPadding(width, theirs.raster);
        EXPECT_EQ(firstDifferentRow(pbmRasterOf(ours), expected, pbmRowBytes(width)), -1)
            << "the module's rows";
        if (!command) return;
        const PnmImage converted =
            convertWithGemimgToPnm(*command, file, "pbm", {"--palette", "module"});
        ASSERT_EQ(converted.kind, '4');
        EXPECT_EQ(firstDifferentRow(withoutPadding(width, converted.raster), expected,
                                    pbmRowBytes(width)),
                  -1)
            << "gemimg's PBM";
        return;
    }
    const std::vector<uint8_t> values = planeValuesOfGemtopnm(theirs);
    EXPECT_EQ(firstDifferentRow(planeValuesOf(ours), values, width), -1) << "the module's rows";
    if (!command) return;
    // gemtopnm paints every 4-plane file in fixed colours of its own, so the command's picture
    // is compared in the module's colours, whatever palette the file holds.
    const PnmImage converted =
        convertWithGemimgToPnm(*command, file, "ppm", {"--palette", "module"});
    ASSERT_EQ(converted.kind, '6');
    // The row stride of width * 3 below holds only for one-byte samples.
    ASSERT_EQ(converted.maxval, 255u);
    EXPECT_EQ(firstDifferentRow(converted.raster, moduleColoursOf(values, ours.palette),
                                std::size_t{width} * 3),
              -1)
        << "gemimg's PPM";
}

} // namespace gemimg::peer
