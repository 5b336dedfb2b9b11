// Base of the property tests: one test per file kind, each running over many seeded files and
// stopping at the first seed that fails, whose description the failure names.
#ifndef GEMIMG_TESTS_PROPERTIES_PROPERTY_TEST_BASE_H
#define GEMIMG_TESTS_PROPERTIES_PROPERTY_TEST_BASE_H

#include "random_files.h"
#include "support/module_test.h"

#include <gemimg/testhost/stream.h>

#include <string>

class PropertyTest : public ModuleTest,
                     public testing::WithParamInterface<gemimg::properties::FileKind> {
  protected:
    // Rows go to the listener; the stream keeps no copies.
    static gemimg::testhost::StreamOptions quiet() {
        gemimg::testhost::StreamOptions options;
        options.recordCalls = false;
        return options;
    }
};

inline std::string kindName(const testing::TestParamInfo<gemimg::properties::FileKind> &info) {
    return info.param.name;
}

#define GEMIMG_FILE_KINDS(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Kinds, suite, testing::ValuesIn(gemimg::properties::fileKinds()),     \
                             kindName)

#endif
