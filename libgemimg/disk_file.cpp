// The shared library's pictures of files on disk, read by offset as every host reads them.
#include "gemimg_core.h"

#include <gemimg/gemimg.h>
#include <gemimg/host/disk_input.h>

#include <new>
#include <string>

extern "C" GemimgPicture *gemimg_open_file(const char *path, const GemimgOptions *options) {
    try {
        const std::string name = path != nullptr ? path : "";
        std::string reason;
        std::unique_ptr<gemimg::host::DiskInput> input =
            gemimg::host::DiskInput::open(name, reason);
        if (!input) return gemimg::library::failedPicture("cannot read '" + name + "': " + reason);
        return gemimg::library::openInput(std::move(input), options);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
