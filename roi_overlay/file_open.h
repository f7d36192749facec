#pragma once

#include <cstdio>

// Opens `path` in `mode` ("rb" or "wb"). Fatal when the file cannot be opened,
// with a message naming `description` (such as "input file"), the path and
// the reason.
std::FILE* file_open(const char* path, const char* mode, const char* description);
