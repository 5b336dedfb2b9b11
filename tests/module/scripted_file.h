// A host file over bytes in memory whose Read answers as a test scripts it: a count other than
// the bytes delivered, or nothing at all. Its bytes can also be exchanged, so that one LocalBlock
// can carry one file after another.
#ifndef GEMIMG_TESTS_MODULE_SCRIPTED_FILE_H
#define GEMIMG_TESTS_MODULE_SCRIPTED_FILE_H

#include <gemimg/testhost/host_file.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace gemimg::moduletest {

struct ReadAnswer {
    std::optional<uint32_t> deliverAtMost; // bytes copied into the module's block; else all it asks
    std::optional<uint32_t> reported;      // the count stored for the module; else those copied
};

class ScriptedFile final : public testhost::HostFileBase {
  public:
    // Called for every Read with its index (0 for the first), its offset and the bytes it could
    // deliver.
    using Script =
        std::function<ReadAnswer(std::size_t index, uint32_t offset, uint32_t available)>;

    explicit ScriptedFile(std::vector<uint8_t> bytes, Script script = {});

    void replaceBytes(std::vector<uint8_t> bytes) { bytes_ = std::move(bytes); }

  private:
    ReadOutcome readAt(uint32_t offset, void *buffer, uint32_t count) override;

    std::vector<uint8_t> bytes_;
    Script script_;
    std::size_t reads_ = 0;
};

} // namespace gemimg::moduletest

#endif
