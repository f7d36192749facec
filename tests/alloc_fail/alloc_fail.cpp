// An allocator shim for the allocation-failure tests, loaded into a program
// with LD_PRELOAD. It counts every allocation the program makes from the
// moment its main function is entered (malloc, calloc, realloc, the aligned
// allocations aligned_alloc, posix_memalign and memalign, and every form of
// operator new that does not take an alignment) and makes exactly one of
// them fail, the way a system out of memory does: a null result with errno
// ENOMEM, or std::bad_alloc from a throwing operator new.
//
// What happens before main (the dynamic loader, the C and C++ runtimes'
// start-up, static constructors) is not counted: the shim takes the place of
// __libc_start_main, through which the C runtime's start code calls main, and
// hands it a main function of its own that arms the counter and then calls
// the program's main.
//
// Environment:
//   ROI_ALLOC_FAIL_AT      number (from 1) of the allocation to fail; unset or
//                          0: none fails, the shim only counts
//   ROI_ALLOC_FAIL_REPORT  file that receives, when the process ends normally
//                          (return from main or exit, also after a fatal
//                          error), the line "allocations=K injected=B":
//                          K allocations were counted, B is 1 when the chosen
//                          one was made to fail and 0 when the run made fewer
//                          allocations than that
//
// The shim forwards to the C library's own allocator entry points, so memory
// it hands out is released by the library's unchanged free.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

bool armed = false;           // set once the program's main has been entered
uint64_t counted = 0;         // allocations seen since then
uint64_t fail_at = 0;         // the one to fail, 0 for none
bool injected = false;        // whether it was reached
const char* report = nullptr; // ROI_ALLOC_FAIL_REPORT

// Counts one allocation; true when it is the one to fail.
bool fail_this_one() {
    if (!armed) {
        return false;
    }
    ++counted;
    if (counted != fail_at) {
        return false;
    }
    injected = true;
    return true;
}

using MainFunction = int (*)(int, char**, char**);
using StartMain = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);

MainFunction program_main = nullptr;

int counted_main(int argc, char** argv, char** envp) {
    armed = true;
    return program_main(argc, argv, envp);
}

// Writes the report with plain system calls: nothing here may allocate.
void write_report() {
    if (report == nullptr) {
        return;
    }
    char line[64];
    const int length = std::snprintf(line, sizeof line, "allocations=%llu injected=%d\n",
                                     static_cast<unsigned long long>(counted), injected ? 1 : 0);
    const int fd = ::open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || length <= 0) {
        return;
    }
    ssize_t written = ::write(fd, line, static_cast<size_t>(length));
    static_cast<void>(written);
    ::close(fd);
}

__attribute__((destructor)) void report_at_exit() {
    armed = false;
    write_report();
}

void* new_block(size_t size) {
    if (fail_this_one()) {
        throw std::bad_alloc();
    }
    for (;;) {
        void* block = __libc_malloc(size == 0 ? 1 : size);
        if (block != nullptr) {
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* new_block_nothrow(size_t size) noexcept {
    try {
        return new_block(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

extern "C" int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(),
                                 void (*fini)(), void (*rtld_fini)(), void* stack_end) {
    const char* at = std::getenv("ROI_ALLOC_FAIL_AT");
    fail_at = at != nullptr ? std::strtoull(at, nullptr, 10) : 0;
    report = std::getenv("ROI_ALLOC_FAIL_REPORT");
    void* symbol = dlsym(RTLD_NEXT, "__libc_start_main");
    if (symbol == nullptr) {
        static const char message[] = "alloc_fail: no __libc_start_main to forward to\n";
        ssize_t written = ::write(2, message, sizeof message - 1);
        static_cast<void>(written);
        ::_exit(127);
    }
    StartMain real_start_main = nullptr;
    std::memcpy(&real_start_main, &symbol, sizeof real_start_main);
    program_main = main;
    return real_start_main(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

extern "C" void* malloc(size_t size) noexcept {
    if (fail_this_one()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size) noexcept {
    if (fail_this_one()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size) noexcept {
    if (fail_this_one()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) noexcept {
    if (fail_this_one()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, size);
}

extern "C" void* memalign(size_t alignment, size_t size) noexcept {
    if (fail_this_one()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
    // A power of two that is a multiple of sizeof(void*), as the C library
    // requires; the check comes before the count, as the library's does.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) {
        return EINVAL;
    }
    if (fail_this_one()) {
        return ENOMEM;
    }
    void* result = __libc_memalign(alignment, size);
    if (result == nullptr) {
        return ENOMEM;
    }
    *block = result;
    return 0;
}

void* operator new(size_t size) {
    return new_block(size);
}

void* operator new[](size_t size) {
    return new_block(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return new_block_nothrow(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return new_block_nothrow(size);
}

// The blocks of the operator new forms above come from the C library's
// allocator; releasing them goes back to it.
void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
