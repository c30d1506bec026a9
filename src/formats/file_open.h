// Opening a file by the demo's kind of name: "\\" and "/" both separate
// folders (the demo writes its data paths both ways).
#pragma once
#include <cstdio>
#include <string_view>

std::FILE* formats_fopen(std::string_view path, const char* mode);
