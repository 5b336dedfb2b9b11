// The shape a viewer gives a file's pixels, from the header's pixel size in micrometres.
#include <gemimg/picture/pixel_shape.h>

#include <gtest/gtest.h>

namespace {

using namespace gemimg::picture;

TEST(PixelShape, FollowsThePixelSizeWithinWhatScreensHad) {
    struct Case {
        uint16_t width, height;
        PixelShape shape;
    };
    // A zero on either side means the size is unknown. Otherwise the ratio of the longer side to
    // the shorter decides, whichever way round they are: equal is square, and up to 8 is
    // stretched. So 800 to 100 still passes, while 801 to 100 is improbable.
    const Case cases[] = {
        {372, 372, PixelShape::Square},     {169, 372, PixelShape::Stretched},
        {372, 169, PixelShape::Stretched},  {0, 372, PixelShape::Unknown},
        {372, 0, PixelShape::Unknown},      {0, 0, PixelShape::Unknown},
        {100, 800, PixelShape::Stretched},  {100, 801, PixelShape::Improbable},
        {801, 100, PixelShape::Improbable}, {1, 65535, PixelShape::Improbable},
    };
    for (const Case &c : cases) {
        HeaderWords header;
        header.pixelWidth = c.width;
        header.pixelHeight = c.height;
        EXPECT_EQ(pixelShapeOf(header), c.shape) << c.width << " x " << c.height;
    }
}

} // namespace
