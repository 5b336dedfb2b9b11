#include <gemimg/png_stream/row_deflater.h>

#include "checksums.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace gemimg::png_stream {
namespace {

constexpr uint32_t kWindow = DeflateCopies::kWindow;

uint64_t hashOf(std::span<const uint8_t> row) {
    uint64_t hash = 0x9E3779B97F4A7C15u ^ row.size();
    std::size_t i = 0;
    for (; i + 8 <= row.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, row.data() + i, 8);
        hash = (hash ^ word) * 0x100000001B3u;
        hash ^= hash >> 31;
    }
    for (; i < row.size(); ++i)
        hash = (hash ^ row[i]) * 0x100000001B3u;
    return hash;
}

// The zlib header: deflate with a window of 32 KiB, and the level in the form zlib gives it.
void appendHeader(std::vector<uint8_t> &out, int level) {
    const unsigned levelBits = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
    const unsigned method = 0x78;
    unsigned flags = levelBits << 6;
    flags += 31 - (method * 256 + flags) % 31;
    out.push_back(static_cast<uint8_t>(method));
    out.push_back(static_cast<uint8_t>(flags));
}

} // namespace

RowDeflater::RowDeflater(int level, int strategy, Sink sink)
    : level_(level), sink_(std::move(sink)), zlibOut_(64 * 1024), seen_(kSeenRows) {
    // Raw deflate: the header and the checksum, which cover the copies too, are written here.
    const int status = deflateInit2(&zlib_, level, Z_DEFLATED, -15, 8, strategy);
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_OK) throw std::logic_error("zlib refuses level " + std::to_string(level));
    appendHeader(out_, level);
}

RowDeflater::~RowDeflater() {
    deflateEnd(&zlib_);
}

void RowDeflater::addRow(std::span<const uint8_t> row, bool zeros) {
    Copy copy{};
    if (findCopy(row, zeros, copy)) {
        if (copying_) {
            writeCopy(copy);
        } else {
            held_.push_back(copy);
            heldBytes_.insert(heldBytes_.end(), row.begin(), row.end());
            if (heldBytes_.size() >= kShortestRun) startCopies();
        }
    } else {
        if (copying_) endCopies();
        compressHeld();
        compress(row, Z_NO_FLUSH);
    }
    remember(row);
    deliver();
}

bool RowDeflater::findCopy(std::span<const uint8_t> row, bool zeros, Copy &copy) {
    if (level_ == 0) return false; // stored, as asked
    const auto length = static_cast<uint32_t>(row.size());
    copy = {length, 0, row[0]};
    if (zeros) return true;
    // A copy is 3 bytes at least.
    if (length < 3 || length > kWindow) return false;
    // A row repeats one that ended at least its length back and began within the window.
    const auto repeats = [&](uint64_t distance) {
        return distance >= length && distance <= kWindow && distance <= recent_.size() &&
               std::memcmp(recent_.data() + recent_.size() - distance, row.data(), length) == 0;
    };
    if (lastDistance_ != 0 && repeats(lastDistance_)) {
        copy.distance = lastDistance_;
        return true;
    }
    const uint64_t hash = hashOf(row);
    Seen &seen = seen_[hash % kSeenRows];
    const bool found =
        seen.hash == hash && seen.length == length && repeats(position_ - seen.start);
    if (found) copy.distance = lastDistance_ = static_cast<uint32_t>(position_ - seen.start);
    seen = {hash, position_, length};
    return found;
}

void RowDeflater::writeCopy(const Copy &copy) {
    if (copy.distance != 0) {
        copies_.copy(copy.length, copy.distance);
    } else {
        // Zeros after the filter byte: the first one, then copies of the byte before.
        copies_.literal(copy.filterByte);
        if (copy.length >= 2) copies_.literal(0);
        if (copy.length >= 5) {
            copies_.copy(copy.length - 2, 1);
        } else {
            for (uint32_t i = 2; i < copy.length; ++i)
                copies_.literal(0);
        }
    }
}

void RowDeflater::startCopies() {
    // zlib ends its block on a byte boundary, where the copies begin.
    compress({}, Z_SYNC_FLUSH);
    copying_ = true;
    for (const Copy &copy : held_)
        writeCopy(copy);
    held_.clear();
    heldBytes_.clear();
}

void RowDeflater::endCopies() {
    copies_.end(false);
    copying_ = false;
    // zlib goes on after the bytes it did not see, which must fill its window for its distances
    // to count from the right place; a run is never shorter than the window, so the window's
    // last bytes are all copies, and take the place of what zlib saw before.
    static_assert(kShortestRun >= kWindow);
    const int status = deflateSetDictionary(&zlib_, recent_.data() + recent_.size() - kWindow,
                                            static_cast<uInt>(kWindow));
    if (status != Z_OK) throw std::logic_error("zlib refuses the bytes copied");
}

void RowDeflater::compress(std::span<const uint8_t> bytes, int flush) {
    zlib_.next_in = const_cast<Bytef *>(bytes.data());
    zlib_.avail_in = static_cast<uInt>(bytes.size());
    do {
        zlib_.next_out = zlibOut_.data();
        zlib_.avail_out = static_cast<uInt>(zlibOut_.size());
        const int status = deflate(&zlib_, flush);
        if (status == Z_STREAM_ERROR) throw std::logic_error("zlib's stream is broken");
        out_.insert(out_.end(), zlibOut_.data(), zlib_.next_out);
    } while (zlib_.avail_in > 0 || zlib_.avail_out == 0);
}

void RowDeflater::remember(std::span<const uint8_t> row) {
    position_ += row.size();
    if (row.size() >= kWindow) {
        updateChecksum();
        adler_ = adler32Over(adler_, row);
        recent_.assign(row.end() - kWindow, row.end());
        checksummed_ = recent_.size();
        return;
    }
    recent_.insert(recent_.end(), row.begin(), row.end());
    // Trimmed now and then, not for every row.
    if (recent_.size() > 4 * kWindow) {
        updateChecksum();
        recent_.erase(recent_.begin(), recent_.end() - kWindow);
        checksummed_ = recent_.size();
    }
}

void RowDeflater::updateChecksum() {
    adler_ = adler32Over(adler_, std::span(recent_).subspan(checksummed_));
    checksummed_ = recent_.size();
}

void RowDeflater::deliver() {
    if (out_.empty()) return;
    sink_(out_);
    out_.clear();
}

void RowDeflater::compressHeld() {
    if (heldBytes_.empty()) return;
    compress(heldBytes_, Z_NO_FLUSH);
    held_.clear();
    heldBytes_.clear();
}

void RowDeflater::finish() {
    compressHeld();
    if (copying_) {
        copies_.end(true);
    } else {
        compress({}, Z_FINISH);
    }
    updateChecksum();
    for (int shift = 24; shift >= 0; shift -= 8)
        out_.push_back(static_cast<uint8_t>(adler_ >> shift));
    deliver();
}

} // namespace gemimg::png_stream
