/*
 * Opens a report's destination, puts the finished file in place, and tells whether two paths would
 * land on one file. Writing happens between open() and commit(), through `out`; a failure in
 * either step ends in a fatal error.
 */
#include "report_file.h"

#include "fatal.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Where a path leads: the device and inode of an existing file, or for a
// file yet to be made those of its directory and its name there.
struct PathIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // empty for an existing file
};

// For a file not yet made, "out.json" and "./out.json" both give the identity of "." plus the name
// "out.json", so they compare equal although their texts differ. `known` stays false when the
// directory cannot be examined either.
PathIdentity path_identity(const char* path) {
    PathIdentity identity;
    struct stat info {};
    if (::stat(path, &info) == 0) {
        identity = {true, info.st_dev, info.st_ino, ""};
        return identity;
    }
    const std::string text = path;
    const size_t slash = text.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : text.substr(0, slash);
    if (::stat(directory.c_str(), &info) == 0) {
        identity = {true, info.st_dev, info.st_ino,
                    slash == std::string::npos ? text : text.substr(slash + 1)};
    }
    return identity;
}

} // namespace

bool same_report_file(const char* a, const char* b) {
    if (std::strcmp(a, b) == 0) {
        return true;
    }
    const PathIdentity first = path_identity(a);
    const PathIdentity second = path_identity(b);
    // Two unknown identities hold the same default values, so both must be known before a match
    // counts.
    return first.known && second.known && first.device == second.device &&
           first.inode == second.inode && first.name == second.name;
}

void ReportFile::open() {
    if (path == nullptr) {
        return;
    }
    if (to_stdout()) {
        out = stdout;
        return;
    }
    // Cleared first so that an error left by an earlier call is not reported as the reason.
    errno = 0;
    out = file.open(path);
    if (out == nullptr) {
        const int reason = errno;
        fatal_errorf("\nERROR: cannot open %s '%s' (%s)!\n\n", name, path,
                     reason != 0 ? std::strerror(reason) : "unknown reason");
    }
}

void ReportFile::commit() {
    if (path == nullptr || to_stdout()) {
        return;
    }
    if (!file.commit()) {
        fatal_errorf("\nERROR: while writing the %s '%s'!\n\n", name, path);
    }
}
