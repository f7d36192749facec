// A stream-closing shim for the close-failure test, loaded into a program with
// LD_PRELOAD. fclose of the stream open on the file that ROI_CLOSE_FAIL_PATH
// names closes the stream as usual and then reports failure (EOF, errno EIO),
// the way a network file system reports at close a write it could not
// complete. Every other stream closes unchanged.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using CloseFunction = int (*)(std::FILE*);

// Whether `stream` is open on the file that `target` names, both resolved to
// their canonical paths.
bool is_target(std::FILE* stream, const char* target) {
    char wanted[PATH_MAX];
    if (realpath(target, wanted) == nullptr) {
        return false;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
    char actual[PATH_MAX];
    const ssize_t length = readlink(link, actual, sizeof actual - 1);
    if (length <= 0) {
        return false;
    }
    actual[length] = '\0';
    return std::strcmp(actual, wanted) == 0;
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
