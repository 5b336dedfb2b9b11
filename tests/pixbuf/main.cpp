// The loader's test program. Run as `gemimg_pixbuf_tests --load FILE` it only loads FILE with
// gdk_pixbuf_new_from_file, in the environment it was started with, and says what came of it:
// the tests start it so to see a fresh process find (or miss) the filter module.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

int loadOnly(const char *path) {
    GError *error = nullptr;
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(path, &error);
    if (pixbuf != nullptr) {
        std::printf("loaded %d x %d\n", gdk_pixbuf_get_width(pixbuf),
                    gdk_pixbuf_get_height(pixbuf));
        g_object_unref(pixbuf);
    }
    if (error != nullptr) {
        std::printf("error: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    return pixbuf != nullptr ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return loadOnly(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
