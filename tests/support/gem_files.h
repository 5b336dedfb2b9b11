// The real GEM files the tests read: the bundled samples and, where ../shared/wild is present,
// every .img file there.
#ifndef GEMIMG_TESTS_SUPPORT_GEM_FILES_H
#define GEMIMG_TESTS_SUPPORT_GEM_FILES_H

#include <string>
#include <vector>

namespace gemimg::testsupport {

// Paths: the samples first, then the real files in name order.
std::vector<std::string> sampleAndWildFiles();

} // namespace gemimg::testsupport

#endif
