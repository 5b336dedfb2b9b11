// The module's memory as the harness sees it. The harness builds the module with this allocator
// in place of the platform's (counted_memory.cpp), so it knows every block and buffer the module
// holds, exactly as allocated: a row handed to the host can be checked against the buffer it must
// lie in without trusting the module's own account of its sizes, and a leak, a double release or
// a release of foreign memory shows.
#ifndef GEMIMG_FUZZ_ALLOCATIONS_H
#define GEMIMG_FUZZ_ALLOCATIONS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gemimg::fuzz {

enum class AllocationKind { Block, Buffer };

struct LiveAllocation {
    const uint8_t *data;
    std::size_t size;
    AllocationKind kind;
};

class Allocations {
  public:
    // Forgets everything; the allocation with index failAt (0 = the next one) will fail.
    void reset(std::optional<unsigned> failAt = std::nullopt);
    void failAt(std::optional<unsigned> index) { failAt_ = index; }

    // For the allocator: whether this allocation attempt fails (attempts count from 0 after
    // reset), then recording what was allocated and what is released.
    bool nextFails();
    void recordAllocation(const void *data, std::size_t size, AllocationKind kind);
    // False (and a misuse noted) when data is not a live allocation of that kind.
    bool recordRelease(const void *data, AllocationKind kind);

    // Whether [data, data + size) lies inside one live allocation of the kind.
    bool contains(AllocationKind kind, const void *data, std::size_t size) const;
    std::size_t liveCount() const { return live_.size(); }
    // The first misuse seen since reset, or empty.
    const std::string &misuse() const { return misuse_; }

  private:
    std::vector<LiveAllocation> live_;
    unsigned made_ = 0; // attempts so far
    std::optional<unsigned> failAt_;
    std::string misuse_;
};

// The one record the allocator and the harness share.
Allocations &allocations();

} // namespace gemimg::fuzz

#endif
