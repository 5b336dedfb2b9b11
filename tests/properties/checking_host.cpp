/*
 * Checks each row of a decode against the reference row at a running index, which onRow advances
 * and returnedTo moves, while onNotify answers with random pauses; the first mismatch is kept as
 * text for the test to read afterwards.
 */
#include "checking_host.h"

#include <algorithm>

namespace gemimg::properties {

void CheckingHost::onRow(std::span<const uint8_t> row) {
    received_.emplace_back(row.begin(), row.end());
    if (next_ >= reference_.size())
        mismatch("row " + std::to_string(next_) + " is past the height");
    else if (!std::equal(row.begin(), row.end(), reference_[next_].begin(),
                         reference_[next_].end()))
        mismatch("row " + std::to_string(next_) + " differs from the uninterrupted decode");
    // Advances after a mismatch too, because nextRow must stay the count of rows delivered.
    ++next_;
}

int32_t CheckingHost::onNotify(int32_t kind) {
    notifications_.push_back(kind);
    if (kind == NotifyImageDone) {
        if (next_ != reference_.size())
            mismatch("NotifyImageDone after row " + std::to_string(next_) + " of " +
                     std::to_string(reference_.size()));
        return 0;
    }
    // The draw is at most 255, so a pauseIn256 of 256 pauses here every time and 0 never does.
    if (!chance(pauseIn256_)) return 0;
    ++pauses_;
    return 1;
}

std::string rowDifference(const Rows &a, const Rows &b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return "row " + std::to_string(i) + " differs";
    if (a.size() != b.size())
        return std::to_string(a.size()) + " rows against " + std::to_string(b.size());
    return {};
}

} // namespace gemimg::properties
