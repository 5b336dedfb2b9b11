// What makes desktops use the loader: its format description, the MIME type by content and
// name, the thumbnailer, and an install under any prefix that finds its module.
#include "pixbuf_environment.h"
#include "pixbuf_loading.h"
#include "support/command_runner.h"
#include "support/disk_images.h"
#include "support/image_files.h"

#include <dlfcn.h>
#include <gio/gio.h>

#include <cmath>
#include <filesystem>
#include <optional>

namespace gemimg::pixbuftest {
namespace {
namespace fs = std::filesystem;

// The named samples are always listed, so a missing one shows up as a failure in the tests. The
// second folder is optional: when it exists, its .img files are added in whatever order the
// directory gives.
std::vector<std::string> gemFiles() {
    std::vector<std::string> paths;
    for (const char *name :
         {"mono.img", "planar16.img", "planar8.img", "indexed8.img", "rgb24.img"})
        paths.push_back(std::string(GEMIMG_SAMPLES_DIR) + "/" + name);
    if (fs::is_directory(GEMIMG_WILD_DIR))
        for (const auto &entry : fs::directory_iterator(GEMIMG_WILD_DIR))
            if (entry.path().extension() == ".img") paths.push_back(entry.path().string());
    return paths;
}

// The first bytes of disk images, which are named .img as well.
std::vector<std::pair<std::string, std::vector<uint8_t>>> diskImages() {
    using testsupport::DiskImage;
    return testsupport::diskImageStarts(
        {DiskImage::FatBootSector, DiskImage::MasterBootRecord, DiskImage::Ext2, DiskImage::Zeros});
}

// GIO weighs the name and the bytes together; a null name leaves only the content to judge by.
// Both strings returned are the caller's to free.
std::string contentType(const char *name, std::span<const uint8_t> bytes) {
    gchar *type = g_content_type_guess(name, bytes.data(), bytes.size(), nullptr);
    gchar *mime = g_content_type_get_mime_type(type);
    std::string text = mime != nullptr ? mime : "";
    g_free(mime);
    g_free(type);
    return text;
}

class MimeType : public PixbufTest {};

// The three calls cover an extension shared with disk images, the format's own second extension,
// and no name at all.
TEST_F(MimeType, OfAGemFileIsImageXGemByContentWhateverItsName) {
    for (const std::string &path : gemFiles()) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> bytes = readBytes(path);
        EXPECT_EQ(contentType("picture.img", bytes), "image/x-gem");
        EXPECT_EQ(contentType("picture.ximg", bytes), "image/x-gem");
        EXPECT_EQ(contentType(nullptr, bytes), "image/x-gem");
    }
}

TEST_F(MimeType, OfADiskImageNamedImgIsNotImageXGem) {
    for (const auto &[what, bytes] : diskImages()) {
        SCOPED_TRACE(what);
        EXPECT_NE(contentType("disk.img", bytes), "image/x-gem");
        EXPECT_NE(contentType(nullptr, bytes), "image/x-gem");
        // Nor does gdk-pixbuf take it for a GEM image.
        const std::string path = scratchPath("disk.img");
        // Each round overwrites the same file, so gdk-pixbuf sees the same .img name and only the
        // content differs.
        writeBytes(path, bytes);
        const LoadOutcome loaded = loadFile(path);
        EXPECT_TRUE(loaded.failed());
        // A failed load alone would not do: a message speaking of GEM would suggest that this
        // loader had claimed the file and then rejected it.
        EXPECT_EQ(loaded.errorMessage.find("GEM"), std::string::npos) << loaded.errorMessage;
    }
}

// gdk-pixbuf's signature rule: ' ' the byte as given, 'x' any byte, 'z' zero, 'n' not zero,
// '!' any but the one given.
bool matches(const GdkPixbufModulePattern &pattern, std::span<const uint8_t> bytes) {
    // The prefix is a C string and ends at its first zero byte, so a signature cannot spell a zero
    // there. It puts a filler byte in that place and 'z' in the mask.
    const std::string prefix = pattern.prefix;
    // A null mask means that every byte must be equal, which a mask of spaces expresses. A mask
    // that is given must be as long as the prefix, as both are read with one index.
    const std::string mask =
        pattern.mask != nullptr ? pattern.mask : std::string(prefix.size(), ' ');
    // Data shorter than the prefix cannot match, even where the mask would accept any byte.
    if (bytes.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto expected = static_cast<uint8_t>(prefix[i]);
        // With prefix "ab" and mask " z", the bytes 61 00 match, since the first equals 'a' and
        // the second is zero, while 61 62 do not.
        const bool ok = mask[i] == 'x'   ? true
                        : mask[i] == 'z' ? bytes[i] == 0
                        : mask[i] == 'n' ? bytes[i] != 0
                        : mask[i] == '!' ? bytes[i] != expected
                                         : bytes[i] == expected;
        if (!ok) return false;
    }
    return true;
}

// Opens the built loader directly and has its fill_info describe the format, which gives the tests
// the raw signature patterns that gdk-pixbuf's public calls do not return.
class FormatDescription : public PixbufTest {
  protected:
    void SetUp() override {
        PixbufTest::SetUp();
        // A skip or failure in the base SetUp returns only from that function, so without this
        // check the library would be opened all the same.
        if (IsSkipped() || HasFatalFailure()) return;
        library_ = dlopen(GEMIMG_PIXBUF_LOADER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto fill = reinterpret_cast<void (*)(GdkPixbufFormat *)>(dlsym(library_, "fill_info"));
        ASSERT_NE(fill, nullptr);
        // The filled structure can point at data inside the library, so use info_ only while
        // library_ is open.
        fill(&info_);
    }
    void TearDown() override {
        // googletest calls TearDown after a skipped or failed SetUp too, when the library may
        // never have been opened.
        if (library_ != nullptr) dlclose(library_);
    }
    void *library_ = nullptr;
    GdkPixbufFormat info_{};
};

TEST_F(FormatDescription, SignaturesMatchGemHeadersAndNotDiskImages) {
    // Gives the highest relevance among the matching patterns, or 0 when none matches. The pattern
    // array ends with an entry whose prefix is null.
    auto relevance = [&](std::span<const uint8_t> bytes) {
        int best = 0;
        for (const GdkPixbufModulePattern *p = info_.signature; p->prefix != nullptr; ++p)
            if (matches(*p, bytes)) best = std::max(best, p->relevance);
        return best;
    };
    // Relevance runs up to 100, and gdk-pixbuf prefers the loader with the highest. GEM files must
    // reach 80, while disk images must score nothing, so that this loader is not offered them.
    for (const std::string &path : gemFiles())
        EXPECT_GE(relevance(readBytes(path)), 80) << path;
    for (const auto &[what, bytes] : diskImages())
        EXPECT_EQ(relevance(bytes), 0) << what;
}

TEST_F(FormatDescription, IsListedByGdkPixbufWithTypeAndExtensions) {
    // Only the list is the caller's; the formats in it belong to gdk-pixbuf. That is why ours can
    // still be used after g_slist_free.
    GSList *formats = gdk_pixbuf_get_formats();
    GdkPixbufFormat *ours = nullptr;
    for (GSList *item = formats; item != nullptr; item = item->next) {
        auto *format = static_cast<GdkPixbufFormat *>(item->data);
        gchar *name = gdk_pixbuf_format_get_name(format);
        if (std::string(name) == "gemimg") ours = format;
        g_free(name);
    }
    g_slist_free(formats);
    ASSERT_NE(ours, nullptr);
    gchar **types = gdk_pixbuf_format_get_mime_types(ours);
    gchar **extensions = gdk_pixbuf_format_get_extensions(ours);
    EXPECT_STREQ(types[0], "image/x-gem");
    // The array ends with a null, so once the first entry is known to exist the second can be
    // read, being either an extension or the terminator.
    ASSERT_NE(extensions[0], nullptr);
    EXPECT_STREQ(extensions[0], "img");
    EXPECT_STREQ(extensions[1], "ximg");
    g_strfreev(types);
    g_strfreev(extensions);
    EXPECT_FALSE(gdk_pixbuf_format_is_writable(ours));
}

// File managers ask for the size alone: the loader stops once it has told it.
TEST_F(FormatDescription, GivesTheSizeAloneToGdkPixbufGetFileInfo) {
    for (const std::string &path : gemFiles()) {
        SCOPED_TRACE(path);
        // The expected size comes from the command's own conversion, so the loader is checked
        // against the program and not against numbers written here.
        const std::optional<Pixels> picture = gemimgPicture(path);
        ASSERT_TRUE(picture);
        int width = 0;
        int height = 0;
        GdkPixbufFormat *format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
        // Null means that no loader recognised the file. The format belongs to gdk-pixbuf and is
        // not freed, unlike the name taken from it.
        ASSERT_NE(format, nullptr);
        gchar *name = gdk_pixbuf_format_get_name(format);
        EXPECT_STREQ(name, "gemimg");
        g_free(name);
        EXPECT_EQ(width, picture->width);
        EXPECT_EQ(height, picture->height);
    }
}

// The thumbnailer file's own command line, with the file and sizes put in as a file manager does;
// with prlimit's limit of the address space in front, when given ("--as=BYTES").
tooltest::RunResult runThumbnailer(const std::string &input, const std::string &output, int size,
                                   const std::optional<std::string> &limit = std::nullopt) {
    // Reading the command from the key file puts the file itself under test: a wrong Exec or
    // MimeType entry shows up here.
    GKeyFile *file = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_file(file, GEMIMG_THUMBNAILER_FILE, G_KEY_FILE_NONE, nullptr));
    gchar *exec = g_key_file_get_string(file, "Thumbnailer Entry", "Exec", nullptr);
    gchar *mime = g_key_file_get_string(file, "Thumbnailer Entry", "MimeType", nullptr);
    EXPECT_STREQ(mime, "image/x-gem;");
    gchar *uri = g_filename_to_uri(input.c_str(), nullptr, nullptr);
    std::vector<std::string> words;
    gchar **argv = nullptr;
    // Splits the line by shell quoting rules before anything is put in, so spaces in a path cannot
    // break one argument into several.
    EXPECT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr));
    for (gchar **word = argv; word != nullptr && *word != nullptr; ++word) {
        const std::string w = *word;
        // Only a word that is exactly a placeholder is replaced: with size 128, "%s" becomes
        // "128", but "%sx" would stay as it is. The input is passed as a URI and the output as a
        // plain path.
        words.push_back(w == "%s"   ? std::to_string(size)
                        : w == "%u" ? uri
                        : w == "%o" ? output
                                    : w);
    }
    g_strfreev(argv);
    g_free(uri);
    g_free(mime);
    g_free(exec);
    g_key_file_free(file);
    const std::optional<std::string> program = findProgram(words.empty() ? "" : words[0]);
    if (!program) return {};
    // The program is passed to runCommand separately, so its name must not remain among the
    // arguments.
    words.erase(words.begin());
    if (limit) {
        const std::optional<std::string> prlimit = findProgram("prlimit");
        if (!prlimit) return {};
        // Here prlimit becomes the program started, and its arguments are the limit, the
        // thumbnailer's path and then the thumbnailer's own words. The limit carries over to the
        // program that prlimit runs.
        words.insert(words.begin(), {*limit, *program});
        return tooltest::runCommand(words, pixbufProgramOptions(), *prlimit);
    }
    return tooltest::runCommand(words, pixbufProgramOptions(), *program);
}

class Thumbnails : public PixbufTest {};

TEST_F(Thumbnails, AreWrittenAtTheRightAspect) {
    requireTool(findProgram("gdk-pixbuf-thumbnailer"), "gdk-pixbuf-thumbnailer",
                "libgdk-pixbuf2.0-bin");
    if (IsSkipped() || HasFatalFailure()) return;
    for (const std::string &path : gemFiles()) {
        SCOPED_TRACE(path);
        const std::optional<Pixels> picture = gemimgPicture(path);
        ASSERT_TRUE(picture);
        const std::string thumbnail = scratchPath("thumbnail.png");
        // Without this, the thumbnail of the previous round could pass for one that this round
        // never wrote.
        fs::remove(thumbnail);
        const tooltest::RunResult run = runThumbnailer(path, thumbnail, 128);
        ASSERT_TRUE(run.exited && run.status == 0) << run.describe();
        const tooltest::ReadImage written = tooltest::readPng(thumbnail);
        // Scaled, up or down, until the longer side is 128 pixels.
        const double scale = 128.0 / std::max(picture->width, picture->height);
        // One pixel of tolerance allows for rounding either way. A picture of 150 x 96 is scaled
        // by 128 / 150 to 128 x 81.92, so a height of 81 or 82 passes and 83 does not.
        EXPECT_NEAR(written.width, picture->width * scale, 1.0);
        EXPECT_NEAR(written.height, picture->height * scale, 1.0);
    }
}

// A small picture at the start of a sparse file of over 2 GiB: the thumbnailer, which hands the
// loader the file in pieces, and gdk_pixbuf_new_from_file, which hands it the open file, each
// show it in an address space of 1 GiB, holding no more of the file than the picture needs. (Not
// in sanitizer builds, whose shadow memory needs more address space than that.)
TEST_F(Thumbnails, AndLoadsOfASmallPictureInAHugeFileTakeOnlyThePicturesBytes) {
    if (*GEMIMG_SANITIZER_RUNTIME != '\0') GTEST_SKIP() << "a sanitizer build";
    const std::optional<std::string> prlimit = findProgram("prlimit");
    requireTool(prlimit, "prlimit", "util-linux");
    requireTool(findProgram("gdk-pixbuf-thumbnailer"), "gdk-pixbuf-thumbnailer",
                "libgdk-pixbuf2.0-bin");
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string small = std::string(GEMIMG_SAMPLES_DIR) + "/mono.img";
    const std::string huge = scratchPath("mono-in-2-GiB.img");
    fs::copy_file(small, huge, fs::copy_options::overwrite_existing);
    // The size is 2147487744 bytes, just past what a signed 32-bit number holds; the 64-bit
    // operand keeps the shift from overflowing. The added part reads as zeros and, on file systems
    // with sparse files, takes up hardly any disk space.
    fs::resize_file(huge, (uint64_t{2} << 30) + 4096);
    // 1073741824 bytes, half the size of the file, so a process that mapped or read all of it
    // would run out of address space.
    const std::string limit = "--as=" + std::to_string(1u << 30);

    const std::string expected = scratchPath("thumbnail-of-the-small-file.png");
    const std::string thumbnail = scratchPath("thumbnail-of-the-huge-file.png");
    fs::remove(thumbnail);
    // The small file is done without a limit and serves as the reference: the zeros after the
    // picture must not change a single pixel.
    const tooltest::RunResult ofSmall = runThumbnailer(small, expected, 128);
    ASSERT_TRUE(ofSmall.exited && ofSmall.status == 0) << ofSmall.describe();
    const tooltest::RunResult ofHuge = runThumbnailer(huge, thumbnail, 128, limit);
    ASSERT_TRUE(ofHuge.exited && ofHuge.status == 0) << ofHuge.describe();
    const tooltest::ReadImage want = tooltest::readPng(expected);
    const tooltest::ReadImage got = tooltest::readPng(thumbnail);
    EXPECT_EQ(std::make_pair(got.width, got.height), std::make_pair(want.width, want.height));
    EXPECT_TRUE(got.colours == want.colours);

    // Starts this test program again under prlimit, so the limit binds only the new process and
    // not the running tests.
    const tooltest::RunResult loaded =
        tooltest::runCommand({limit, GEMIMG_TEST_PROGRAM, "--load", huge}, {}, *prlimit);
    EXPECT_TRUE(loaded.exited && loaded.status == 0) << loaded.describe() << loaded.output;
    EXPECT_EQ(loaded.output, "loaded 150 x 96\n");
    // Removed here and not left for the final clean-up; if an assertion above ends the test early,
    // the scratch folder's removal still takes it.
    fs::remove(huge);
}

class Install : public PixbufTest {};

// Installed under a new prefix, the loader lies where gdk-pixbuf looks under that prefix and
// finds the module installed beside it, with nothing named.
TEST_F(Install, UnderAnyPrefixPutsEachFileInPlaceAndFindsTheModule) {
    const std::string prefix = scratchPath("prefix");
    // Runs CMake's install step on the finished build, with a prefix given at install time in
    // place of the configured one.
    const tooltest::RunResult installed = tooltest::runCommand(
        {"--install", GEMIMG_BUILD_DIR, "--prefix", prefix}, {}, GEMIMG_CMAKE_COMMAND);
    ASSERT_TRUE(installed.exited && installed.status == 0)
        << installed.describe() << installed.output;
    const fs::path root(prefix);
    // Joining paths with / drops the left side when the right one is absolute, so the install
    // folders must be relative for these checks to look under the prefix.
    const fs::path loader = root / GEMIMG_PIXBUF_LOADER_INSTALL_DIR / "libpixbufloader-gemimg.so";
    EXPECT_TRUE(fs::is_regular_file(loader)) << loader;
    EXPECT_TRUE(fs::is_regular_file(root / GEMIMG_INSTALL_DATADIR / "mime/packages/gemimg.xml"));
    EXPECT_TRUE(
        fs::is_regular_file(root / GEMIMG_INSTALL_DATADIR / "thumbnailers/gemimg.thumbnailer"));

    // The cache is made from the installed copy, so it names the loader under the prefix and not
    // the one in the build folder.
    const tooltest::RunResult cache =
        tooltest::runCommand({loader.string()}, pixbufProgramOptions(), GEMIMG_QUERY_LOADERS);
    ASSERT_TRUE(cache.exited && cache.status == 0) << cache.describe();
    const std::string cacheFile = prefix + "/loaders.cache";
    writeBytes(cacheFile, std::span(reinterpret_cast<const uint8_t *>(cache.output.data()),
                                    cache.output.size()));
    tooltest::RunOptions installedOnly;
    // Set-up put GEMIMG_MODULE into this process's environment, and a child would inherit it. The
    // empty entry takes it out again, as otherwise the test could pass without the installed
    // module ever being found.
    installedOnly.environment = {{"GEMIMG_MODULE", std::nullopt},
                                 {"GDK_PIXBUF_MODULE_FILE", cacheFile}};
    // A new process is needed because gdk-pixbuf reads its cache file once, and this process may
    // already have read the one made at set-up.
    const tooltest::RunResult run =
        tooltest::runCommand({"--load", std::string(GEMIMG_SAMPLES_DIR) + "/mono.img"},
                             installedOnly, GEMIMG_TEST_PROGRAM);
    EXPECT_TRUE(run.exited && run.status == 0) << run.describe() << run.output;
    // Comparing the whole output also shows that the picture was decoded to its right size, not
    // merely that the program ended well.
    EXPECT_EQ(run.output, "loaded 150 x 96\n");
}

} // namespace
} // namespace gemimg::pixbuftest
