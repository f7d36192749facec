#pragma once

// ROI_ADDRESS_SANITIZER is defined in builds with AddressSanitizer, under g++
// (__SANITIZE_ADDRESS__) and clang (__has_feature) alike, and there the
// sanitizer's interface for marking memory is included.

#if defined(__SANITIZE_ADDRESS__)
#define ROI_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROI_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ROI_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif
