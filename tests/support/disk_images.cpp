/*
 * Builds the first 64 KiB of several kinds of disk image: zeros, with only the few bytes set by
 * which each kind is recognised. diskImageStarts pairs each buffer with a readable name.
 */
#include "disk_images.h"

#include <algorithm>
#include <iterator>

namespace gemimg::testsupport {
namespace {

// Large enough for the furthest marker, which ends just past 0x8000.
constexpr std::size_t kStartBytes = 65536;

// A boot sector's code at the start and its 0x55 0xAA signature at byte 510.
std::vector<uint8_t> bootSector(std::initializer_list<uint8_t> code) {
    // The signature is written after the code and would overwrite it, so the code should stay
    // below 510 bytes.
    std::vector<uint8_t> bytes(kStartBytes, 0);
    std::copy(code.begin(), code.end(), bytes.begin());
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    return bytes;
}

const char *nameOf(DiskImage kind) {
    switch (kind) {
    case DiskImage::FatBootSector:
        return "FAT boot sector";
    case DiskImage::MasterBootRecord:
        return "master boot record";
    case DiskImage::Iso9660:
        return "ISO 9660 image";
    case DiskImage::Ext2:
        return "ext2 file system";
    case DiskImage::Zeros:
        return "zeros";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

} // namespace

std::vector<uint8_t> diskImageStart(DiskImage kind) {
    switch (kind) {
    case DiskImage::FatBootSector:
        // A jump of three bytes and a name of eight, then at byte 11 the sector size,
        // little-endian: 0x00 0x02 is 512.
        return bootSector({0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S', '5', '.', '0', 0x00, 0x02});
    case DiskImage::MasterBootRecord:
        return bootSector({0xFA, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C});
    case DiskImage::Iso9660: {
        std::vector<uint8_t> bytes(kStartBytes, 0);
        const uint8_t descriptor[] = {0x01, 'C', 'D', '0', '0', '1', 0x01};
        // The volume descriptors start at sector 16, and 16 times 2048 is 0x8000.
        std::copy(std::begin(descriptor), std::end(descriptor), bytes.begin() + 0x8000);
        return bytes;
    }
    case DiskImage::Ext2: {
        // The superblock's magic number, 0xEF53, little-endian at byte 1080.
        std::vector<uint8_t> bytes(kStartBytes, 0);
        // The superblock starts at byte 1024 and its magic number lies 56 bytes in.
        bytes[1080] = 0x53;
        bytes[1081] = 0xEF;
        return bytes;
    }
    case DiskImage::Zeros:
        break;
    }
    return std::vector<uint8_t>(kStartBytes, 0);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>>
diskImageStarts(const std::vector<DiskImage> &kinds) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> starts;
    // A kind listed twice gives two entries.
    for (const DiskImage kind : kinds)
        starts.emplace_back(nameOf(kind), diskImageStart(kind));
    return starts;
}

} // namespace gemimg::testsupport
