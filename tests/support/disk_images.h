// The first 64 KiB of disk images, which are named .img as GEM raster files are: a host must
// never take one for a picture.
#ifndef GEMIMG_TESTS_SUPPORT_DISK_IMAGES_H
#define GEMIMG_TESTS_SUPPORT_DISK_IMAGES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gemimg::testsupport {

enum class DiskImage { FatBootSector, MasterBootRecord, Iso9660, Ext2, Zeros };

// The start of a disk image of the kind.
std::vector<uint8_t> diskImageStart(DiskImage kind);

// Each kind asked for, with its name ("FAT boot sector", ...), in the order given.
std::vector<std::pair<std::string, std::vector<uint8_t>>>
diskImageStarts(const std::vector<DiskImage> &kinds);

} // namespace gemimg::testsupport

#endif
