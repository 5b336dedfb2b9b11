// The driver: an uninterrupted decode of the file for the rows every other decode must deliver,
// that decode against the plain decoder's, then the stream driven as the behaviour bytes say.
#include "stream_harness.h"

#include "allocations.h"
#include "behaviour.h"
#include "checking_host.h"
#include "plain_decoder.h"
#include "stream_session.h"

#include <optional>
#include <string>
#include <vector>

namespace gemimg::fuzz {
namespace {

constexpr std::size_t kMaxSaves = 8;

// Makes sense only after the Session is gone, because until then the module rightly holds its
// blocks. Misuse is reported ahead of a plain count of what is left.
std::string leakCheck() {
    if (!allocations().misuse().empty()) return allocations().misuse();
    if (allocations().liveCount() != 0)
        return "the module still holds " + std::to_string(allocations().liveCount()) +
               " allocations after VwFreeProc";
    return {};
}

// One uninterrupted decode, for the rows every other decode of the file must deliver. Empty
// when the image is too large to follow whole.
std::string referenceDecode(const Behaviour &behaviour, std::span<const uint8_t> bytes,
                            std::optional<std::vector<uint64_t>> &rows, ImageHeader &header) {
    // Drops only what would interrupt the decode or keep it from finishing. The way of reading and
    // the every-plane answer stay, because they change the rows themselves.
    Behaviour plain = behaviour;
    plain.failAllocation.reset();
    plain.notifyInstalled = true;
    plain.skipClose = false;
    allocations().reset();
    Host h(plain, false);
    {
        Session session(h, bytes);
        // Checked before reading, so an image too large for the budget leaves rows empty, and the
        // second run then goes without content checks.
        if (session.begin() && h.rowCost * h.header.height <= kWorkBudget) {
            session.read();
            if (h.ended && h.failure.empty()) rows = std::move(h.hashes);
        }
        header = h.header;
    }
    if (!h.failure.empty()) return h.failure;
    return leakCheck();
}

// The module's uninterrupted decode against the plain decoder's rows of the same bytes.
std::string comparePlain(std::span<const uint8_t> bytes, const ImageHeader &header,
                         const std::vector<uint64_t> &rows, bool everyPlane) {
    // The budget serves as the limit on row bytes here. When the plain decoder declines for that
    // reason there is nothing to compare, which is not a failure.
    const std::optional<PlainImage> plain = plainDecode(bytes, kWorkBudget, everyPlane);
    if (!plain) return {};
    if (plain->width != header.width || plain->height != header.height ||
        plain->bitsPerPixel != header.bitsPerPixel)
        return "the module's image header differs from the plain decoder's";
    // Compares the rows both decoders have before comparing the counts, so a difference is
    // reported with its row number where possible.
    for (std::size_t i = 0; i < rows.size() && i < plain->rows.size(); ++i)
        if (hashOf(plain->rows[i].data(), plain->rowBytes) != rows[i])
            return "row " + std::to_string(i) + " of an uninterrupted decode differs from the " +
                   "plain decoder's";
    if (rows.size() != plain->rows.size()) return "the plain decoder gives another row count";
    return {};
}

// Reads until the image is done, the budget is used up or the host gives up early. At each
// boundary it may first save, then go back, then reopen or stop, and the order of these draws is
// part of what a stored input means.
void driveReads(Session &session, Host &h) {
    const Behaviour &b = h.behaviour;
    std::vector<SaveData> saves;
    unsigned restoresLeft = b.restores;
    bool reopened = false;
    auto maybeSave = [&] {
        if (saves.size() < kMaxSaves && h.random.chance(b.saveChance))
            saves.push_back(session.save());
    };
    auto maybeRestore = [&] {
        // The conditions are tested in this order so that nothing is drawn when a restore is
        // impossible. A true result tells the loop to start over, since the restored boundary may
        // itself be the end.
        if (restoresLeft == 0 || saves.empty() || !h.random.chance(b.restoreChance)) return false;
        --restoresLeft;
        // One restore in four is forged when the behaviour allows it, and the others use a
        // boundary the module gave.
        if (b.forgeBoundaries && h.random.chance(64))
            session.restoreForged();
        else
            session.restore(saves[h.random.below(saves.size())]);
        return true;
    };

    maybeSave(); // the boundary before the first row
    while (h.failure.empty()) {
        // At the end a restore can still lead back into the image. The restores are limited, so
        // this branch finally reaches the read that must stay silent.
        if (h.ended) {
            maybeSave();
            if (maybeRestore()) continue;
            session.read(); // must make no calls
            return;
        }
        // Without SoNotify the host cannot stop a read, so it reads only images it can follow.
        if (h.work > kWorkBudget ||
            (!b.notifyInstalled && h.rowCost * (h.header.height - h.rows) > kWorkBudget))
            return;
        session.read();
        if (!h.failure.empty() || h.ended) continue;
        // Paused at a row boundary.
        maybeSave();
        if (maybeRestore()) continue;
        // One pause in 16 leads to a reopen, and at most one per run. A failed reopen ends the
        // run, and end() does the releasing.
        if (b.reopen && !reopened && h.random.chance(16)) {
            reopened = true;
            if (!session.reopen()) return;
        } else if (b.closeEarly && h.random.chance(8)) {
            return;
        }
    }
}

} // namespace

std::string driveStream(std::span<const uint8_t> input) {
    // Too few bytes to describe a host count as a pass, since an empty string means that no check
    // failed.
    if (input.size() < kBehaviourBytes) return {};
    const Behaviour behaviour = behaviourOf(input.first<kBehaviourBytes>());
    const std::span<const uint8_t> bytes = input.subspan(kBehaviourBytes);

    std::optional<std::vector<uint64_t>> reference;
    ImageHeader header{};
    // Foreign ids never open, and short or failing reads may give other rows after a restore, so
    // neither gets a reference.
    if (behaviour.accepted() && behaviour.sameBytesEveryRead())
        if (std::string failure = referenceDecode(behaviour, bytes, reference, header);
            !failure.empty())
            return "uninterrupted decode: " + failure;
    // A file that reads honestly holds exactly its bytes, which the plain decoder takes too.
    if (reference && behaviour.reads == Reads::Honest)
        if (std::string failure = comparePlain(bytes, header, *reference,
                                               behaviour.everyPlaneInstalled &&
                                                   (behaviour.everyPlaneAnswer & 0xFFFF) != 0);
            !failure.empty())
            return failure;

    // Done after the reference decode, which allocates as well: the chosen attempt has to be
    // counted from the start of this run.
    allocations().reset(behaviour.failAllocation);
    Host h(behaviour, true);
    h.reference = reference ? &*reference : nullptr;
    h.checkContent = reference.has_value();
    {
        // The inner block ends the session before the failure is read and before the leak check,
        // because releasing the stream can itself report a failure.
        Session session(h, bytes);
        if (session.begin()) driveReads(session, h);
    }
    if (!h.failure.empty()) return h.failure;
    return leakCheck();
}

} // namespace gemimg::fuzz
