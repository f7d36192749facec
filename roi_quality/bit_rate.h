#pragma once

#include <cstdint>

// Bit rate in kbit/s of a coded stream of `stream_bytes` bytes that stands for
// `count` compared frames, each of which stands for 2^t original frames at
// `fps` frames per second: (bytes * 0.008) / ((count * 2^t) / fps).
double bit_rate_kbps(uint64_t stream_bytes, uint64_t count, int32_t t, double fps);
