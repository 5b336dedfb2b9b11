// The checksums a PNG stream carries: CRC-32 over each chunk, Adler-32 over the inflated rows.
// libdeflate's take a tenth of zlib's time over the rows, so they are used where the build
// found libdeflate (GEMIMG_HAVE_LIBDEFLATE); zlib's own give the same values everywhere else.
#ifndef GEMIMG_PNG_STREAM_CHECKSUMS_H
#define GEMIMG_PNG_STREAM_CHECKSUMS_H

#include <cstdint>
#include <span>

#ifdef GEMIMG_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace gemimg::png_stream {

// Continues `crc` (0 to start) over `bytes`.
inline uint32_t crc32Over(uint32_t crc, std::span<const uint8_t> bytes) {
    // zlib starts the CRC again when given no buffer at all.
    if (bytes.empty()) return crc;
#ifdef GEMIMG_HAVE_LIBDEFLATE
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
#else
    return static_cast<uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
#endif
}

// Continues `adler` (1 to start) over `bytes`.
inline uint32_t adler32Over(uint32_t adler, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return adler;
#ifdef GEMIMG_HAVE_LIBDEFLATE
    return libdeflate_adler32(adler, bytes.data(), bytes.size());
#else
    return static_cast<uint32_t>(adler32_z(adler, bytes.data(), bytes.size()));
#endif
}

} // namespace gemimg::png_stream

#endif
