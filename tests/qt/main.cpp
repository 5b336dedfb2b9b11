// The Qt plug-in's test program, built once for each Qt the plug-in is built for. The tests read
// through QImageReader with Qt's plug-in path set to this build's plug-in folder alone, so that
// an installed copy of the plug-in cannot stand in for the one under test.
//
// Run as `gemimg_qtN_tests --read FILE` it only reads FILE with QImageReader, in the environment
// it was started with (QT_PLUGIN_PATH, GEMIMG_MODULE), as an application would, and says what
// came of it: the tests start it so to see a fresh process find (or miss) the plug-in and the
// filter module.
#include "qt_reading.h"
#include "support/module_under_test.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int readOnly(const char *path) {
    QImageReader reader(QString::fromLocal8Bit(path));
    const QImage image = reader.read();
    if (image.isNull()) {
        std::printf("error: %s\n", qUtf8Printable(reader.errorString()));
        return 1;
    }
    std::printf("read %d x %d\n", image.width(), image.height());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        QCoreApplication application(argc, argv);
        return readOnly(argv[2]);
    }
    testing::InitGoogleTest(&argc, argv);
    const std::string module = gemimg::testsupport::moduleUnderTestPath();
    if (!module.empty()) ::setenv("GEMIMG_MODULE", module.c_str(), 1);
    ::setenv("QT_PLUGIN_PATH", GEMIMG_QT_PLUGIN_FOLDER, 1);
    QCoreApplication application(argc, argv);
    QCoreApplication::setLibraryPaths({QStringLiteral(GEMIMG_QT_PLUGIN_FOLDER)});
    gemimg::qttest::watchPluginWarnings();
    return RUN_ALL_TESTS();
}
