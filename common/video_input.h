#pragma once

// A video input of a run: a raw 4:2:0 file or a Y4M file, on disk, in a pipe
// or on the standard input ("-"). Each input is told apart on its own: one
// that begins with "YUV4MPEG2 " is read as Y4M, any other as raw video. A
// regular file's size, and so its number of frames, is known before the first
// frame; a pipe is read frame by frame until it ends, and nothing is read
// ahead beyond the frame being read.

#include "picture.h"
#include "y4m.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes that tell a Y4M stream from raw video.
inline constexpr size_t VIDEO_SIGNATURE_SIZE = 10;

struct VideoInput {
    const char* path = nullptr;        // as given; "-" is the standard input
    const char* description = nullptr; // "original file", "input file", ...
    std::FILE* stream = nullptr;
    bool sized = false; // a regular file: `size` is known
    uint64_t size = 0;
    // A raw file on disk: its number of frames is known before the first is
    // read. A Y4M file is read until it ends, since its frame lines may carry
    // parameters of any length.
    bool counted = false;
    bool y4m = false;
    Y4mHeader header; // of a Y4M input
    // The bytes read to tell the format of a pipe; a raw pipe's first frame
    // begins with them.
    char prefix[VIDEO_SIGNATURE_SIZE] = {};
    size_t prefix_size = 0;
    size_t prefix_used = 0;
    uint64_t frames_read = 0;
};

// Opens `path` ("-": the standard input) for reading. False, with errno set,
// when the file cannot be opened; the caller reports it.
bool video_input_open(VideoInput& input, const char* path, const char* description);

// Tells the input's format and reads a Y4M header. A regular file is sized
// (a directory, or a file that cannot be read, is fatal as stream_size makes
// it); any other input is a stream.
void video_input_start(VideoInput& input);

// Checks a Y4M input's header against the luma size the command line gives
// for it and against the run's bit depth: `bit_depth` is 0 while no input or
// option has set it, and then takes the header's. Fatal, naming the file and
// both values, when they differ. Raw inputs pass.
void video_input_check(const VideoInput& input, int32_t width, int32_t height, int32_t& bit_depth,
                       const char* depth_source);

// The chroma size of the input's frames for a luma size of width x height:
// halved rounding down in raw files, rounding up in Y4M files.
void video_input_chroma(const VideoInput& input, int32_t width, int32_t height,
                        int32_t& chroma_width, int32_t& chroma_height);

// Bytes of one frame as stored, its Y4M frame line counted as "FRAME\n".
uint64_t video_input_frame_bytes(const VideoInput& input, const Picture& picture);

// Whole frames of a counted (raw) input, as raw_frame_count counts them, and
// the bytes left over after them.
uint64_t video_input_frame_count(const VideoInput& input, const Picture& picture,
                                 uint64_t& left_over);

// Warns that a counted (raw) input holds `left_over` bytes after its whole
// frames.
void video_input_warn_partial(const VideoInput& input, const Picture& picture, uint64_t left_over);

// Reads the next frame into the picture (which restores its frame size).
// Returns false when the input has no further frame: a stream that ends
// before a frame's first byte, or (with a warning) inside a frame, which is
// then ignored. A sized input that ends inside a frame is fatal, as a read
// error is. `frame` numbers the frame in messages.
bool video_input_read_frame(VideoInput& input, Picture& picture);
