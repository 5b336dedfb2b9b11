// The plane merge of every width this machine can run, against a merge done bit by bit: every
// width gives the same bytes, whatever the length and however the output's capacity cuts it.
// The buffers are exactly as long as the merge is told, so that the sanitizer builds catch any
// read or write past them.
#include "gem/plane_bytes.h"
#include "gem/plane_merge.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using gemimg::canMergeWith;
using gemimg::kPlanesPerRow;
using gemimg::mergePlanes;
using gemimg::PlaneMerge;
using Bytes = std::vector<uint8_t>;

// Output byte 4i + j holds pixels 2j and 2j + 1 of plane byte i, the left one in the high
// nibble; bit k of a pixel is its bit in plane k (the leftmost pixel in a plane byte's top bit).
Bytes mergedBitByBit(const std::array<Bytes, kPlanesPerRow> &planes, uint32_t planeBytes) {
    Bytes out(4 * planeBytes, 0);
    for (uint32_t i = 0; i < planeBytes; ++i)
        for (unsigned pixel = 0; pixel < 8; ++pixel) {
            unsigned value = 0;
            for (unsigned p = 0; p < kPlanesPerRow; ++p)
                value |= ((planes[p][i] >> (7 - pixel)) & 1u) << p;
            out[4 * i + pixel / 2] |= static_cast<uint8_t>(pixel % 2 == 0 ? value << 4 : value);
        }
    return out;
}

std::string nameOf(PlaneMerge merge) {
    switch (merge) {
    case PlaneMerge::Words:
        return "Words";
    case PlaneMerge::Sse2:
        return "Sse2";
    case PlaneMerge::Avx2:
        return "Avx2";
    case PlaneMerge::Avx512Vl:
        return "Avx512Vl";
    }
    return "?";
}

class PlaneMergeWidth : public testing::TestWithParam<PlaneMerge> {
  protected:
    void SetUp() override {
        if (!canMergeWith(GetParam()))
            GTEST_SKIP() << nameOf(GetParam()) << " is not built in or not on this processor";
    }
};

TEST_P(PlaneMergeWidth, GivesTheBitByBitMergeForEveryLengthAndCut) {
    std::mt19937 random(7);
    constexpr uint8_t kUntouched = 0x5A;
    for (uint32_t planeBytes : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u,
                                100u, 310u, 1024u, 2047u}) {
        // Plane rows exactly as long as their bytes (nothing past them may be read), or with
        // room after them as the stream's have (a last stretch may then be merged whole).
        for (uint32_t planeRoom : {planeBytes, planeBytes + 40}) {
            std::array<Bytes, kPlanesPerRow> planes;
            for (auto &plane : planes) {
                plane.resize(planeRoom);
                for (auto &byte : plane)
                    byte = static_cast<uint8_t>(random());
            }
            const Bytes expected = mergedBitByBit(planes, planeBytes);
            const uint8_t *const rows[kPlanesPerRow] = {planes[0].data(), planes[1].data(),
                                                        planes[2].data(), planes[3].data()};
            const uint32_t whole = 4 * planeBytes;
            for (uint32_t capacity : {whole, whole > 0 ? whole - 1 : 0, whole / 2 + 1, whole / 3,
                                      whole + 5, whole + 160}) {
                // Exactly `capacity` bytes: anything written past them is out of bounds.
                Bytes out(capacity, kUntouched);
                mergePlanes(rows, planeBytes, planeRoom, out.data(), capacity, GetParam());
                const uint32_t kept = capacity < whole ? capacity : whole;
                SCOPED_TRACE("plane bytes " + std::to_string(planeBytes) + ", room " +
                             std::to_string(planeRoom) + ", capacity " + std::to_string(capacity));
                EXPECT_EQ(Bytes(out.begin(), out.begin() + kept),
                          Bytes(expected.begin(), expected.begin() + kept));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, PlaneMergeWidth,
                         testing::Values(PlaneMerge::Words, PlaneMerge::Sse2, PlaneMerge::Avx2,
                                         PlaneMerge::Avx512Vl),
                         [](const auto &info) { return nameOf(info.param); });

// Byte x holds pixel x, bit k its bit in plane k.
Bytes mergedBytesBitByBit(const std::array<Bytes, gemimg::kMostPlaneRows> &planes,
                          uint32_t planeBytes) {
    Bytes out(8 * planeBytes, 0);
    for (uint32_t x = 0; x < out.size(); ++x)
        for (unsigned p = 0; p < gemimg::kMostPlaneRows; ++p)
            out[x] |= static_cast<uint8_t>(((planes[p][x / 8] >> (7 - x % 8)) & 1u) << p);
    return out;
}

// Eight planes merged into a byte per pixel, with each width's merge doing the work.
TEST_P(PlaneMergeWidth, GivesTheBitByBitBytesOfEightPlanes) {
    std::mt19937 random(8);
    constexpr uint8_t kUntouched = 0x5A;
    for (uint32_t planeBytes :
         {0u, 1u, 5u, 31u, 32u, 33u, 64u, 100u, 255u, 256u, 257u, 310u, 1000u}) {
        for (uint32_t planeRoom : {planeBytes, planeBytes + 40}) {
            std::array<Bytes, gemimg::kMostPlaneRows> planes;
            for (auto &plane : planes) {
                plane.resize(planeRoom);
                for (auto &byte : plane)
                    byte = static_cast<uint8_t>(random());
            }
            const Bytes expected = mergedBytesBitByBit(planes, planeBytes);
            const uint8_t *rows[gemimg::kMostPlaneRows];
            for (unsigned p = 0; p < gemimg::kMostPlaneRows; ++p)
                rows[p] = planes[p].data();
            const uint32_t whole = 8 * planeBytes;
            for (uint32_t capacity :
                 {whole, whole > 0 ? whole - 1 : 0, whole / 2 + 3, whole + 9, whole + 300}) {
                Bytes out(capacity, kUntouched);
                gemimg::mergePlaneBytes(rows, planeBytes, planeRoom, out.data(), capacity,
                                        GetParam());
                const uint32_t kept = capacity < whole ? capacity : whole;
                SCOPED_TRACE("plane bytes " + std::to_string(planeBytes) + ", room " +
                             std::to_string(planeRoom) + ", capacity " + std::to_string(capacity));
                EXPECT_EQ(Bytes(out.begin(), out.begin() + kept),
                          Bytes(expected.begin(), expected.begin() + kept));
            }
        }
    }
}

TEST(PlaneMergeChoice, TheWidestIsOneThatRunsHere) {
    const PlaneMerge widest = gemimg::widestPlaneMerge();
    EXPECT_TRUE(canMergeWith(widest));
    for (PlaneMerge wider : {PlaneMerge::Sse2, PlaneMerge::Avx2, PlaneMerge::Avx512Vl})
        if (wider > widest) {
            EXPECT_FALSE(canMergeWith(wider)) << nameOf(wider);
        }
#if defined(__x86_64__)
    EXPECT_NE(widest, PlaneMerge::Words) << "every x86-64 has SSE2";
#endif
}

} // namespace
