#pragma once

#include <cstddef>
#include <cstdint>

// Bytes that lie right next to a page the process may not touch, so that a
// read or write one byte beyond them ends the test with a fault, where spare
// bytes of an ordinary allocation would let it pass unseen (the sanitizers
// too, once the access lands in another valid block).
class PageFencedBytes {
  public:
    enum class Fence {
        AFTER,  // the last byte is the last one before the forbidden page
        BEFORE, // the first byte is the first one after the forbidden page
    };

    PageFencedBytes(size_t size, Fence fence);
    ~PageFencedBytes();
    PageFencedBytes(const PageFencedBytes&) = delete;
    PageFencedBytes& operator=(const PageFencedBytes&) = delete;

    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

  private:
    void* mapping_ = nullptr;
    size_t mapping_size_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
