#pragma once

// Where a JSON or CSV report of --json or --csv goes: a file that appears
// complete or not at all, or the standard output for "-".

#include "output_file.h"

#include <cstdio>
#include <cstring>

struct ReportFile {
    explicit ReportFile(const char* report_name) : name(report_name) {}

    const char* name;           // "JSON report", "CSV report"
    const char* path = nullptr; // null when not asked for
    OutputFile file;            // beside the target until the run is complete
    std::FILE* out = nullptr;   // file's stream, or stdout for "-"

    bool to_stdout() const { return path != nullptr && std::strcmp(path, "-") == 0; }

    // Opens the report for writing (nothing without a path); fatal, naming
    // the report and the reason, when it cannot be opened.
    void open();

    // Puts a complete report in place of its target (nothing for "-" or
    // without a path); fatal when that fails, the target then left as it was.
    void commit();
};

// Whether two report paths name one file: the same text, two names of one
// existing file, or one name in one directory for a file yet to be made.
bool same_report_file(const char* a, const char* b);
