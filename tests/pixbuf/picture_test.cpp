// Every bundled sample, every real file and the generated files, loaded through the real
// gdk-pixbuf as applications load them, whole and in pieces, give the picture gemimg writes.
#include "generated_files.h"
#include "pixbuf_environment.h"
#include "pixbuf_loading.h"

#include <filesystem>
#include <thread>

namespace gemimg::pixbuftest {
namespace {
namespace fs = std::filesystem;

// Decides where pathOf looks: Sample and Wild files are read in place, while a Generated one has
// to be written into the scratch folder first.
enum class Origin { Sample, Wild, Generated };

struct PictureCase {
    std::string name;
    Origin origin;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PictureCase. A failing test then shows the file's name instead of a dump of the struct's bytes.
void PrintTo(const PictureCase &picture, std::ostream *out) {
    *out << picture.name;
}

// Also called when the tests are registered, before any SetUp has run, so it may only list names
// and must not touch the scratch folder. Wild files are listed whether or not they are there;
// their absence is settled later, by pathOf.
std::vector<PictureCase> pictureCases() {
    std::vector<PictureCase> cases;
    for (const char *name :
         {"mono.img", "planar16.img", "planar8.img", "indexed8.img", "rgb24.img"})
        cases.push_back({name, Origin::Sample});
    for (const char *name :
         {"grafprog.img", "tiger.img", "rtr_logo.img", "rtr_banner.img", "select_box.img",
          "title.img", "marker.img", "rtr_dialog.img", "st-guide.img", "dbox8.img", "info24.img"})
        cases.push_back({name, Origin::Wild});
    for (const GeneratedFile &file : generatedFiles())
        cases.push_back({file.name, Origin::Generated});
    return cases;
}

// The file's path; empty when it is a real file and ../shared/wild is absent.
std::string pathOf(const PictureCase &picture) {
    switch (picture.origin) {
    case Origin::Sample:
        return std::string(GEMIMG_SAMPLES_DIR) + "/" + picture.name;
    case Origin::Wild: {
        const fs::path file = fs::path(GEMIMG_WILD_DIR) / picture.name;
        return fs::exists(file) ? file.string() : std::string();
    }
    case Origin::Generated:
        for (const GeneratedFile &file : generatedFiles())
            if (file.name == picture.name) {
                const std::string path = scratchPath(file.name);
                // Tests in one process share the scratch folder, so the file is written by the
                // first that asks and reused by the others.
                if (!fs::exists(path)) writeBytes(path, file.bytes);
                return path;
            }
    }
    return {};
}

class Pictures : public PixbufTest, public testing::WithParamInterface<PictureCase> {
  protected:
    void SetUp() override {
        PixbufTest::SetUp();
        // GTEST_SKIP and fatal failures only leave the function they stand in, so the base class's
        // verdict has to be looked up here. Without this, pathOf could write generated files with
        // no scratch folder made.
        if (IsSkipped() || HasFatalFailure()) return;
        path_ = pathOf(GetParam());
        if (path_.empty()) GTEST_SKIP() << "../shared/wild is absent";
        // The reference comes from running the gemimg command, not from gdk-pixbuf, so the two
        // sides of each comparison take different routes to the same colours.
        std::optional<Pixels> reference = gemimgPicture(path_);
        ASSERT_TRUE(reference) << "gemimg could not convert " << path_;
        reference_ = std::move(*reference);
    }
    std::string path_;
    Pixels reference_;
};

TEST_P(Pictures, FromAFileAreTheColoursGemimgWrites) {
    const LoadOutcome loaded = loadFile(path_);
    ASSERT_FALSE(loaded.failed()) << loaded.errorMessage;
    ASSERT_TRUE(loaded.picture);
    EXPECT_FALSE(loaded.picture->hasAlpha);
    // describeDifference returns an empty string for equal pictures; comparing with "" puts the
    // first wrong pixel into the failure message.
    EXPECT_EQ(describeDifference(reference_, *loaded.picture), "");
}

TEST_P(Pictures, AreFoundByContentWithoutAnExtension) {
    // Cut at the first dot, so nothing that looks like an extension is left: "mono.img" becomes
    // "bare-mono". The prefix keeps the copy apart from other scratch files.
    const std::string bare =
        scratchPath("bare-" + GetParam().name.substr(0, GetParam().name.find('.')));
    fs::copy_file(path_, bare, fs::copy_options::overwrite_existing);
    const LoadOutcome loaded = loadFile(bare);
    ASSERT_FALSE(loaded.failed()) << loaded.errorMessage;
    EXPECT_EQ(describeDifference(reference_, *loaded.picture), "");
}

TEST_P(Pictures, InPiecesOfAnySizeEndAsTheWholeFile) {
    const std::vector<uint8_t> bytes = readBytes(path_);
    // Pieces of 1 byte split every multi-byte field of the file, 7 puts the cuts at shifting
    // offsets, 4096 is a block of ordinary size, and the last hands over everything in one write.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, bytes.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        LoaderLog log;
        const LoadOutcome loaded = loadInPieces(bytes, piece, &log);
        ASSERT_FALSE(loaded.failed()) << loaded.errorMessage;
        ASSERT_TRUE(loaded.picture);
        EXPECT_EQ(describeDifference(reference_, *loaded.picture), "");
        // Each signal must come exactly once however many writes there were.
        EXPECT_EQ(log.sizePrepared, 1);
        EXPECT_EQ(log.areaPrepared, 1);
        EXPECT_FALSE(log.updatedBeforePrepared);
        EXPECT_FALSE(log.updateNotWholeWidth);
        // Each row is announced once, top to bottom, and every row is.
        int next = 0;
        // The updates must join without gap or overlap. Updates (0, 10) and (10, 5) move next to
        // 10 and then 15; a repeated or skipped row makes first differ from next, and rows missing
        // at the end leave next short of the height.
        for (const auto &[first, count] : log.updates) {
            EXPECT_EQ(first, next);
            EXPECT_GT(count, 0);
            next = first + count;
        }
        EXPECT_EQ(next, reference_.height);
    }
}

// At every moment of a load in pieces, the rows shown are rows of the finished picture: none is
// shown from bytes that have not arrived.
TEST_P(Pictures, InPiecesShowOnlyRowsOfTheFinishedPicture) {
    const std::vector<uint8_t> bytes = readBytes(path_);
    for (const std::size_t piece : {std::size_t{7}, std::size_t{1000}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        std::string firstWrong;
        // Only rows from checked up to rowsShown are compared after a write: if 40 rows were shown
        // before and 64 now, rows 40 to 63 are. Each row is thus compared soon after it is
        // announced, while later bytes are still to come, and not again.
        int checked = 0; // rows shown before the last write, checked then
        const LoadOutcome loaded =
            loadInPieces(bytes, piece, nullptr, nullptr, [&](GdkPixbuf *pixbuf, int rowsShown) {
                // There may be no pixbuf until enough of the file has arrived. Once a difference
                // is recorded the rest is passed over, so the message names the earliest one.
                if (pixbuf == nullptr || !firstWrong.empty() || rowsShown == checked) return;
                const std::string difference = describeDifference(
                    reference_, pixelsOf(pixbuf, checked, rowsShown), checked, rowsShown);
                if (!difference.empty())
                    firstWrong = "with " + std::to_string(rowsShown) + " rows shown: " + difference;
                checked = rowsShown;
            });
        ASSERT_FALSE(loaded.failed()) << loaded.errorMessage;
        EXPECT_EQ(firstWrong, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Pictures, testing::ValuesIn(pictureCases()),
                         [](const testing::TestParamInfo<PictureCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, and the names must differ within the suite:
                             // "st-guide.img" gives "st_guide". Two files differing only in
                             // extension or punctuation would clash.
                             std::string name;
                             for (char c : info.param.name.substr(0, info.param.name.rfind('.')))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// For tests that choose their own files, and so need neither the parameter nor the reference
// picture of Pictures.
class Loading : public PixbufTest {};

// Rows appear while the file arrives, not only at its end.
TEST_F(Loading, ShowsRowsBeforeTheFileHasArrived) {
    const GeneratedFile large = largeFile();
    LoaderLog log;
    const LoadOutcome loaded = loadInPieces(large.bytes, 4096, &log);
    ASSERT_FALSE(loaded.failed()) << loaded.errorMessage;
    // The log has one entry for each write and the pieces are equal but for the last, so the
    // middle entry tells how many rows were shown with about half the bytes delivered. The lower
    // bound fails a loader that holds its rows back until the end.
    const std::size_t half = log.rowsShownAfterWrite.size() / 2;
    ASSERT_GT(half, 0u);
    EXPECT_GT(log.rowsShownAfterWrite[half], 200);
    EXPECT_LT(log.rowsShownAfterWrite[half], 600);
}

TEST_F(Loading, GivesTheFilesPixelDensityAsOptions) {
    struct Case {
        std::string path;
        std::string dpi; // empty: no density
    };
    // An inch is 25400 micrometres, so pixels of 254 micrometres give 25400 / 254 = 100 dots per
    // inch. A pixel size of 0 gives no density, and the option is then expected to be absent,
    // which reads as "".
    const std::vector<Case> cases = {
        {std::string(GEMIMG_SAMPLES_DIR) + "/mono.img", "100"}, // 254 micrometre pixels
        {std::string(GEMIMG_WILD_DIR) + "/rtr_logo.img", ""},   // pixel size 0
    };
    for (const Case &c : cases) {
        // The wild folder may be absent; its case is then left out and the other still counts.
        if (!fs::exists(c.path)) continue;
        SCOPED_TRACE(c.path);
        const LoadOutcome loaded = loadFile(c.path);
        ASSERT_TRUE(loaded.picture) << loaded.errorMessage;
        EXPECT_EQ(loaded.picture->xDpi, c.dpi);
        EXPECT_EQ(loaded.picture->yDpi, c.dpi);
    }
}

// Several threads load pictures at once, each through its own stream of the one module, which
// the first of them to need it loads.
TEST_F(Loading, InSeveralThreadsAtOnceGiveTheSamePictures) {
    // The references are made before any thread starts: gemimgPicture numbers its output files
    // with a plain static counter, which threads must not share.
    std::vector<std::string> paths;
    std::vector<Pixels> expected;
    for (const PictureCase &picture : pictureCases()) {
        const std::string path = pathOf(picture);
        if (path.empty()) continue;
        std::optional<Pixels> reference = gemimgPicture(path);
        ASSERT_TRUE(reference) << path;
        paths.push_back(path);
        expected.push_back(std::move(*reference));
    }
    constexpr int kThreads = 8;
    // One slot for each thread, allocated before they start. A thread writes only to its own slot,
    // so no lock is needed, and the strings are read after the joins.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < paths.size(); ++i) {
                    // Half the threads load in pieces, the others whole files.
                    const LoadOutcome loaded =
                        t % 2 == 0 ? loadFile(paths[i]) : loadInPieces(readBytes(paths[i]), 509);
                    const std::string difference =
                        loaded.picture ? describeDifference(expected[i], *loaded.picture)
                                       : loaded.errorMessage;
                    // Only the thread's first failure is kept.
                    if (!difference.empty() && failures[t].empty())
                        failures[t] = paths[i] + ": " + difference;
                }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], "") << "thread " << t;
}

} // namespace
} // namespace gemimg::pixbuftest
