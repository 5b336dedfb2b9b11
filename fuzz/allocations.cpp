/*
 * Keeps the list of live allocations that the allocator fills and empties: it asks nextFails()
 * first, records what it obtained, and frees memory only when recordRelease() finds the entry.
 */
#include "allocations.h"

#include <algorithm>

namespace gemimg::fuzz {

Allocations &allocations() {
    static Allocations record;
    return record;
}

void Allocations::reset(std::optional<unsigned> failAt) {
    live_.clear();
    made_ = 0;
    failAt_ = failAt;
    misuse_.clear();
}

bool Allocations::nextFails() {
    // Failed attempts count too, so just one attempt fails: with failAt 2 the first two pass, the
    // third fails and later ones pass.
    const unsigned attempt = made_++;
    return failAt_ && attempt == *failAt_;
}

void Allocations::recordAllocation(const void *data, std::size_t size, AllocationKind kind) {
    live_.push_back({static_cast<const uint8_t *>(data), size, kind});
}

bool Allocations::recordRelease(const void *data, AllocationKind kind) {
    const auto found = std::find_if(live_.begin(), live_.end(), [&](const LiveAllocation &a) {
        return a.data == data && a.kind == kind;
    });
    if (found == live_.end()) {
        if (misuse_.empty())
            misuse_ = std::string("the module released ") +
                      (kind == AllocationKind::Block ? "a block" : "a buffer") +
                      " it does not hold";
        return false;
    }
    live_.erase(found);
    return true;
}

bool Allocations::contains(AllocationKind kind, const void *data, std::size_t size) const {
    const auto *at = static_cast<const uint8_t *>(data);
    return std::any_of(live_.begin(), live_.end(), [&](const LiveAllocation &a) {
        // The size test comes first because a.size - size would wrap otherwise. In a 100-byte
        // allocation, 20 bytes fit up to offset 80.
        return a.kind == kind && at >= a.data && size <= a.size &&
               static_cast<std::size_t>(at - a.data) <= a.size - size;
    });
}

} // namespace gemimg::fuzz
