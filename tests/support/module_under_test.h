// The module the tests drive: the file named by GEMIMG_MODULE when set, else the one this build
// made, else none.
#ifndef GEMIMG_TESTS_SUPPORT_MODULE_UNDER_TEST_H
#define GEMIMG_TESTS_SUPPORT_MODULE_UNDER_TEST_H

#include <gemimg/host/module.h>

#include <string>

namespace gemimg::testsupport {

// The path, or empty when there is no module to test.
std::string moduleUnderTestPath();

// The module loaded once per process and kept for the process's life; throws HostError when
// there is none or it cannot be loaded.
const host::Module &moduleUnderTest();

} // namespace gemimg::testsupport

#endif
