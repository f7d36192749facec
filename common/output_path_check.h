#pragma once

#include <cstdio>

// Refuses an output path that names the same file as the already open
// `stream` (compared by device and inode, so another spelling of the path, a
// symbolic or a hard link are all caught). Opening the output for writing
// would truncate that file before it is read. Fatal, with a message naming
// the output (`output_description`, such as "output file"), both paths and
// `description` (such as "input file"), when they are the same file; an
// output path that does not exist yet always passes.
void output_path_check(const char* output_description, const char* output_path, std::FILE* stream,
                       const char* description, const char* path);
