// Base of the tests that run FFmpeg's GEM decoder, an independent reader of files' own XIMG
// palettes. Without ffmpeg they skip, saying how to install it; under continuous integration (CI
// set in the environment) they fail instead, as the netpbm tests do.
#ifndef GEMIMG_TESTS_PEER_FFMPEG_TEST_H
#define GEMIMG_TESTS_PEER_FFMPEG_TEST_H

#include "programs.h"
#include "support/module_test.h"

#include <cstdlib>
#include <string>

class FfmpegTest : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (IsSkipped()) return;
        if (gemimg::peer::findProgram("ffmpeg")) return;
        const std::string message = "ffmpeg is not installed; apt-get install ffmpeg";
        const char *ci = std::getenv("CI");
        if (ci != nullptr && *ci != '\0') GTEST_FAIL() << message;
        GTEST_SKIP() << message;
    }
};

#endif
