// Base of the tests that run netpbm. Without netpbm they skip, with a message saying how to
// install it; under continuous integration (CI set in the environment) they fail instead, so a
// missing peer can never pass unnoticed.
#ifndef GEMIMG_TESTS_PEER_NETPBM_TEST_H
#define GEMIMG_TESTS_PEER_NETPBM_TEST_H

#include "programs.h"
#include "support/module_test.h"

#include <cstdlib>
#include <string>

class NetpbmTest : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (IsSkipped()) return;
        std::string missing;
        for (const char *program :
             {"pbmtogem", "gemtopnm", "pbmtext", "pnmtile", "pbmnoise", "pbmmake"})
            if (!gemimg::peer::findProgram(program)) missing += std::string(" ") + program;
        if (missing.empty()) return;
        const std::string message =
            "netpbm is not installed (missing:" + missing + "); apt-get install netpbm";
        const char *ci = std::getenv("CI");
        if (ci != nullptr && *ci != '\0') GTEST_FAIL() << message;
        GTEST_SKIP() << message;
    }
};

#endif
