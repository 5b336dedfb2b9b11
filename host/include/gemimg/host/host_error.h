// The one error type of the host library: a misuse by its caller or a module that cannot be used.
#ifndef GEMIMG_HOST_HOST_ERROR_H
#define GEMIMG_HOST_HOST_ERROR_H

#include <stdexcept>
#include <string>

namespace gemimg::host {

class HostError : public std::runtime_error {
  public:
    explicit HostError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace gemimg::host

#endif
