#include "output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary files that exist now, for the exit and signal handlers. A
// slot is set once its file exists and cleared before its name is released.
constexpr int MAX_TEMPORARIES = 16;
const char* volatile temporaries[MAX_TEMPORARIES] = {};

void remove_temporaries() {
    for (int k = 0; k < MAX_TEMPORARIES; ++k) {
        const char* path = temporaries[k];
        if (path != nullptr) {
            temporaries[k] = nullptr;
            unlink(path);
        }
    }
}

void remove_temporaries_at_exit() {
    remove_temporaries();
}

// Removes the temporary files, then ends the process by the same signal with
// its default action (the signal stays blocked until the handler returns).
void remove_temporaries_on_signal(int signal) {
    const int saved = errno;
    remove_temporaries();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    errno = saved;
}

constexpr int CLEANUP_SIGNALS[] = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};

// Installs the exit handler and the signal handlers once; false when the
// exit handler cannot be registered.
bool install_cleanup() {
    static bool installed = false;
    if (installed) {
        return true;
    }
    if (std::atexit(remove_temporaries_at_exit) != 0) {
        return false;
    }
    for (const int signal : CLEANUP_SIGNALS) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            continue; // an ignored or handled signal keeps its disposition
        }
        struct sigaction action = {};
        action.sa_handler = remove_temporaries_on_signal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    installed = true;
    return true;
}

int free_slot() {
    for (int k = 0; k < MAX_TEMPORARIES; ++k) {
        if (temporaries[k] == nullptr) {
            return k;
        }
    }
    return -1;
}

void release_slot(const char* path) {
    for (int k = 0; k < MAX_TEMPORARIES; ++k) {
        if (temporaries[k] == path) {
            temporaries[k] = nullptr;
        }
    }
}

char* copy_of(const char* text) {
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

// "<directory>/.<name>.XXXXXX" for the file `target`, the name shortened so
// that the temporary name is no longer than the longest a directory holds.
char* temporary_pattern(const char* target) {
    const char* slash = std::strrchr(target, '/');
    const size_t directory_length = slash != nullptr ? static_cast<size_t>(slash - target) + 1 : 0;
    const char* name = target + directory_length;
    constexpr size_t ADDED = 8; // "." and ".XXXXXX"
    size_t name_length = std::strlen(name);
    if (name_length > NAME_MAX - ADDED) {
        name_length = NAME_MAX - ADDED;
    }
    const size_t size = directory_length + name_length + ADDED + 1;
    auto* pattern = static_cast<char*>(std::malloc(size));
    if (pattern == nullptr) {
        return nullptr;
    }
    std::memcpy(pattern, target, directory_length);
    pattern[directory_length] = '.';
    std::memcpy(pattern + directory_length + 1, name, name_length);
    std::memcpy(pattern + directory_length + 1 + name_length, ".XXXXXX", 8);
    return pattern;
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (temporary_ != nullptr) {
        unlink(temporary_);
        release_slot(temporary_);
        std::free(temporary_);
        temporary_ = nullptr;
    }
    std::free(target_);
    target_ = nullptr;
}

std::FILE* OutputFile::open(const char* path) {
    if (stream_ != nullptr || temporary_ != nullptr) {
        errno = EBUSY;
        return nullptr;
    }
    const auto in_place = [this, path]() {
        stream_ = std::fopen(path, "wb");
        return stream_;
    };
    const size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] == '/') {
        return in_place(); // not a name of a file: fopen says what it is
    }
    struct stat target_status = {};
    const bool exists = stat(path, &target_status) == 0;
    if (exists && !S_ISREG(target_status.st_mode)) {
        return in_place();
    }
    struct stat link_status = {};
    const bool is_link = lstat(path, &link_status) == 0 && S_ISLNK(link_status.st_mode);
    if (is_link && !exists) {
        return in_place(); // a dangling link: the file is made where it leads
    }
    mode_t mode = 0666 & ~current_umask();
    if (exists) {
        // Refuse what fopen would refuse (a file without write permission, a
        // read-only file system), with its errno; the file stays unchanged.
        const int probe = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) {
            return nullptr;
        }
        close(probe);
        mode = target_status.st_mode & 0777;
    }

    char* target = nullptr;
    if (is_link) {
        target = realpath(path, nullptr);
        if (target == nullptr && errno != ENOMEM) {
            return in_place(); // the link cannot be followed to its end here
        }
    } else {
        target = copy_of(path);
    }
    if (target == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    char* temporary = temporary_pattern(target);
    const int slot = free_slot();
    if (temporary == nullptr || slot < 0 || !install_cleanup()) {
        std::free(temporary);
        std::free(target);
        errno = ENOMEM;
        return nullptr;
    }
    const int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) {
        // No temporary file here (a directory without write permission, for
        // instance): write in place, or fail just as fopen fails.
        std::free(temporary);
        std::free(target);
        return in_place();
    }
    temporaries[slot] = temporary;
    temporary_ = temporary;
    target_ = target;
    static_cast<void>(fchmod(fd, mode)); // a file system without modes keeps its own
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const int reason = errno;
        close(fd);
        discard();
        errno = reason;
    }
    return stream_;
}

bool OutputFile::commit() {
    if (stream_ == nullptr) {
        return false;
    }
    bool ok = std::fflush(stream_) == 0;
    ok = std::ferror(stream_) == 0 && ok;
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
    if (temporary_ != nullptr) {
        ok = ok && std::rename(temporary_, target_) == 0;
        if (ok) {
            // The name now is the target's: nothing is left to remove.
            release_slot(temporary_);
            std::free(temporary_);
            temporary_ = nullptr;
        }
    }
    discard();
    return ok;
}
