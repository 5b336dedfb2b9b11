// Base of the tests that drive the module under test; they are skipped when there is none.
#ifndef GEMIMG_TESTS_SUPPORT_MODULE_TEST_H
#define GEMIMG_TESTS_SUPPORT_MODULE_TEST_H

#include "support/module_under_test.h"

#include <gtest/gtest.h>

class ModuleTest : public testing::Test {
  protected:
    void SetUp() override {
        if (gemimg::testsupport::moduleUnderTestPath().empty())
            GTEST_SKIP() << "no module: build gemfilter or set GEMIMG_MODULE";
    }
    const gemimg::host::Module &module() const { return gemimg::testsupport::moduleUnderTest(); }
};

#endif
