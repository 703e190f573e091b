// The text of an operating-system error, the same wherever one is reported:
// "{description} (os error {number})".
#pragma once

#include <cstring>
#include <string>

namespace vesk::util {

inline std::string os_error_text(int os_error) {
  char buffer[256];
  // The GNU strerror_r returns the description, which may or may not live in `buffer`.
  const char* description = strerror_r(os_error, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(os_error) + ")";
}

}  // namespace vesk::util
