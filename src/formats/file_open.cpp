/*
 * Opens a file after turning each backslash in its path into a slash.
 */
#include "formats/file_open.h"

#include <algorithm>
#include <string>

std::FILE* formats_fopen(std::string_view path, const char* mode) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return std::fopen(s.c_str(), mode);
}
