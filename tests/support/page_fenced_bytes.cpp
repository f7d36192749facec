/*
 * Maps whole pages for a test buffer with an inaccessible page on each side, and places the buffer
 * flush against one of the two.
 */
#include "page_fenced_bytes.h"

#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

PageFencedBytes::PageFencedBytes(size_t size, Fence fence) : size_(size) {
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t pages = (size + page - 1) / page;
    // One forbidden page on either side of the usable ones.
    mapping_size_ = (pages + 2) * page;
    mapping_ =
        ::mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::runtime_error("mmap failed");
    }
    auto* base = static_cast<uint8_t*>(mapping_);
    if (::mprotect(base, page, PROT_NONE) != 0 ||
        ::mprotect(base + (pages + 1) * page, page, PROT_NONE) != 0) {
        ::munmap(mapping_, mapping_size_);
        throw std::runtime_error("mprotect failed");
    }
    // With 4096-byte pages, 100 bytes take 1 usable page of 3 mapped: BEFORE starts at base +
    // 4096, AFTER at base + 8192 - 100 = base + 8092.
    data_ = fence == Fence::BEFORE ? base + page : base + (pages + 1) * page - size;
}

PageFencedBytes::~PageFencedBytes() {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, mapping_size_);
    }
}
