/*
 * Answers each Read from the byte vector, after the script has had its chance to shorten the copy
 * or misstate the count.
 */
#include "scripted_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace gemimg::moduletest {

ScriptedFile::ScriptedFile(std::vector<uint8_t> bytes, Script script)
    : bytes_(std::move(bytes)), script_(std::move(script)) {}

testhost::HostFileBase::ReadOutcome ScriptedFile::readAt(uint32_t offset, void *buffer,
                                                         uint32_t count) {
    // At or past the end nothing is available, so the unsigned subtraction cannot wrap.
    const std::size_t available = offset < bytes_.size() ? bytes_.size() - offset : 0;
    const auto take = static_cast<uint32_t>(std::min<std::size_t>(count, available));
    const ReadAnswer answer = script_ ? script_(reads_, offset, take) : ReadAnswer{};
    ++reads_;
    // A script can only shorten: with take 4, deliverAtMost 10 still copies 4.
    const uint32_t delivered = std::min(take, answer.deliverAtMost.value_or(take));
    if (delivered > 0) std::memcpy(buffer, bytes_.data() + offset, delivered);
    return {delivered, answer.reported.value_or(delivered), 0};
}

} // namespace gemimg::moduletest
