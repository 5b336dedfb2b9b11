// A host for the property tests: it pauses after a random set of rows and checks every row it
// receives against the same row of an uninterrupted decode, counting on from wherever the
// stream last returned to.
#ifndef GEMIMG_TESTS_PROPERTIES_CHECKING_HOST_H
#define GEMIMG_TESTS_PROPERTIES_CHECKING_HOST_H

#include <gemimg/testhost/stream.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace gemimg::properties {

using Rows = std::vector<std::vector<uint8_t>>;

class CheckingHost final : public testhost::StreamListener {
  public:
    // pauseIn256: the chance, out of 256, of pausing after a row.
    CheckingHost(const Rows &reference, uint32_t seed, uint32_t pauseIn256)
        : reference_(reference), random_(seed), pauseIn256_(pauseIn256) {}

    void onRow(std::span<const uint8_t> row) override;
    int32_t onNotify(int32_t kind) override;

    // The stream has returned to a boundary after `rowsEmitted` rows.
    void returnedTo(uint32_t rowsEmitted) { next_ = rowsEmitted; }
    uint32_t nextRow() const { return next_; }
    // Every row received since construction and every notification, in order.
    const Rows &received() const { return received_; }
    const std::vector<int32_t> &notifications() const { return notifications_; }
    uint32_t pauses() const { return pauses_; }
    // Empty while every row matched.
    const std::string &firstMismatch() const { return mismatch_; }

    // True with the given chance out of 256, from the host's random sequence.
    bool chance(uint32_t in256) { return random_() % 256 < in256; }
    std::size_t below(std::size_t n) { return random_() % n; }

  private:
    void mismatch(const std::string &what) {
        if (mismatch_.empty()) mismatch_ = what;
    }

    const Rows &reference_;
    std::mt19937 random_;
    uint32_t pauseIn256_;
    uint32_t next_ = 0;
    uint32_t pauses_ = 0;
    Rows received_;
    std::vector<int32_t> notifications_;
    std::string mismatch_;
};

// Empty when a and b are equal, else where they first differ (rows can be long to print).
std::string rowDifference(const Rows &a, const Rows &b);

} // namespace gemimg::properties

#endif
