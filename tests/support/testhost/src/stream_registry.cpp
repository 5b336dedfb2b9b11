/*
 * Maps pairs of user words to live streams in one locked table shared by all threads. add hands
 * out a slot with a fresh check value, find accepts only a matching pair, and remove empties the
 * slot for reuse.
 */
#include "stream_registry.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace gemimg::testhost::registry {
namespace {

struct Slot {
    Stream *stream = nullptr;
    uint32_t check = 0;
};

struct Table {
    std::mutex mutex;
    std::vector<Slot> slots;
    uint32_t serial = 0;
};

Table &table() {
    static Table instance;
    return instance;
}

std::atomic<uint64_t> strayCount{0};

} // namespace

UserWords add(Stream *stream) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    // The first stream gets 0x80000001. The mask keeps the top bit set even when the serial
    // overflows.
    const uint32_t check = 0x80000000u | (++t.serial & 0x7FFFFFFFu);
    for (uint32_t i = 0; i < t.slots.size(); ++i) {
        if (t.slots[i].stream == nullptr) {
            t.slots[i] = {stream, check};
            return {i, check};
        }
    }
    t.slots.push_back({stream, check});
    return {static_cast<uint32_t>(t.slots.size() - 1), check};
}

void remove(UserWords words) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    // The check must match, so words from an earlier stream cannot clear a slot that has since
    // been reused.
    if (words.user1 < t.slots.size() && t.slots[words.user1].check == words.user2)
        t.slots[words.user1] = {};
}

Stream *find(uint32_t user1, uint32_t user2) {
    Table &t = table();
    {
        std::lock_guard lock(t.mutex);
        if (user1 < t.slots.size() && t.slots[user1].stream != nullptr &&
            t.slots[user1].check == user2)
            return t.slots[user1].stream;
    }
    // Relaxed order is enough for a plain total that guards no other data.
    strayCount.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

uint64_t strayCalls() {
    return strayCount.load(std::memory_order_relaxed);
}

} // namespace gemimg::testhost::registry
