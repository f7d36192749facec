// A stream-closing shim for the close-failure test, loaded into a program with
// LD_PRELOAD. fclose of the stream open on the output that ROI_CLOSE_FAIL_PATH
// names closes the stream as usual and then reports failure (EOF, errno EIO),
// the way a network file system reports at close a write it could not
// complete. The output counts as that file itself and as its temporary file
// beside it, ".<name>.XXXXXX" in the same directory, which roi_overlay writes
// before renaming it over the output. Every other stream closes unchanged.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

using CloseFunction = int (*)(std::FILE*);

// The canonical path of the file open on `stream`, or empty.
std::string open_path(std::FILE* stream) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
    char actual[PATH_MAX];
    const ssize_t length = readlink(link, actual, sizeof actual - 1);
    if (length <= 0) {
        return "";
    }
    return std::string(actual, static_cast<size_t>(length));
}

// Whether `stream` is open on the file that `target` names or on a temporary
// file for it, all paths resolved to their canonical form.
bool is_target(std::FILE* stream, const char* target) {
    const std::string actual = open_path(stream);
    if (actual.empty()) {
        return false;
    }
    char resolved[PATH_MAX];
    if (realpath(target, resolved) != nullptr && actual == resolved) {
        return true;
    }
    // The temporary file: the target's directory, then "." name "." and six
    // characters of its own.
    const std::string path = target;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (realpath(directory.c_str(), resolved) == nullptr) {
        return false;
    }
    std::string prefix = resolved;
    if (prefix.empty() || prefix.back() != '/') {
        prefix += '/';
    }
    prefix += "." + name + ".";
    return actual.size() == prefix.size() + 6 && actual.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

extern "C" int fclose(std::FILE* stream) {
    static const auto real = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "fclose"));
    const char* target = std::getenv("ROI_CLOSE_FAIL_PATH");
    const bool fail = stream != nullptr && target != nullptr && is_target(stream, target);
    const int result = real(stream);
    if (fail) {
        errno = EIO;
        return EOF;
    }
    return result;
}
