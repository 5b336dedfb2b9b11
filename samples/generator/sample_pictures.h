// The bundled samples: one small GEM raster file of each image type, each a picture drawn here
// and coded by the project's GEM writer. The pixels each file delivers through the module are
// kept beside its coded rows, so tests can check a conversion against them.
#ifndef GEMIMG_SAMPLES_SAMPLE_PICTURES_H
#define GEMIMG_SAMPLES_SAMPLE_PICTURES_H

#include "support/gem_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gemimg::samples {

enum class SampleKind {
    Mono,     // one value per pixel: 1 white, 0 black
    Palette4, // one value per pixel: an index into the module's 16-colour planar palette
    Palette8, // one value per pixel: an index into the module's 8-bit palette
    Rgb,      // three values per pixel: red, green, blue
};

struct Sample {
    std::string fileName;    // "mono.img"
    std::string description; // one line for samples/README.md
    SampleKind kind = SampleKind::Mono;
    uint32_t width = 0;
    uint32_t height = 0;
    // The delivered picture, row by row, as SampleKind says.
    std::vector<uint8_t> pixels;
    testsupport::GemImage image;
    testsupport::EncodeOptions encoding;

    uint32_t channels() const { return kind == SampleKind::Rgb ? 3 : 1; }
    uint8_t value(uint32_t x, uint32_t y, uint32_t channel = 0) const {
        return pixels[(static_cast<std::size_t>(y) * width + x) * channels() + channel];
    }
};

std::vector<Sample> allSamples();

// The file as written into samples/.
std::vector<uint8_t> sampleFileBytes(const Sample &sample);

// samples/README.md.
std::string samplesReadme(const std::vector<Sample> &samples);

} // namespace gemimg::samples

#endif
