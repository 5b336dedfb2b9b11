// The process-wide table that turns the two user words of an output routine call back into the
// Stream that installed the routine.
#ifndef GEMIMG_HOST_STREAM_REGISTRY_H
#define GEMIMG_HOST_STREAM_REGISTRY_H

#include <cstdint>

namespace gemimg::testhost {
class Stream;
}

namespace gemimg::testhost::registry {

// user1 is the slot index, user2 a check value with the top bit set, so it is never a valid
// index and swapped words are caught too.
struct UserWords {
    uint32_t user1;
    uint32_t user2;
};

UserWords add(Stream *stream);
void remove(UserWords words);
// The live stream the words name, or null (and the call is counted as stray).
Stream *find(uint32_t user1, uint32_t user2);
uint64_t strayCalls();

} // namespace gemimg::testhost::registry

#endif
