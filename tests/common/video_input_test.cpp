// Video inputs: telling raw video from Y4M in files and in pipes, the bytes
// read from a pipe to tell its format landing at the start of its first
// frame, frame sizes and counts of raw and Y4M files, the checks of a Y4M
// header against the run, and frames that end early.

#include "picture.h"
#include "stream_capture.h"
#include "test_support.h"
#include "video_input.h"
#include "warning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// `text` as an extended regular expression that matches only itself.
std::string regex_literal(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        // The expected messages hold paths with dots, so "r.y4m" has to become "r\.y4m" to match
        // just itself.
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) {
            out += '\\';
        }
        out += ch;
    }
    return out;
}

Bytes bytes_of(const std::string& text) {
    // Copies by length, so a zero byte in the text would not end the copy.
    return Bytes(text.begin(), text.end());
}

// A pipe whose write end a thread of its own fills with `bytes` and closes;
// the read end is a stream for a VideoInput.
class FedPipe {
  public:
    // If the pipe cannot be made, the constructor returns early with a null stream and no thread,
    // a state the destructor accepts. The failure is recorded with ADD_FAILURE because a fatal
    // assertion cannot be used in a constructor.
    explicit FedPipe(Bytes bytes) {
        int fds[2];
        if (::pipe(fds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        // From here the stream owns the read descriptor, and closing the stream closes it too. The
        // write descriptor belongs to the thread.
        stream_ = fdopen(fds[0], "rb");
        const int writer = fds[1];
        // A pipe takes in a limited number of bytes before write blocks, so filling it from the
        // test's own thread could wait forever for a reader. The bytes are moved into the lambda,
        // as the constructor's parameter is gone while the thread still runs.
        thread_ = std::thread([writer, bytes = std::move(bytes)] {
            size_t done = 0;
            while (done < bytes.size()) {
                // write may take fewer bytes than it is offered; the next round goes on from where
                // this one stopped.
                const ssize_t n = ::write(writer, bytes.data() + done, bytes.size() - done);
                // An error ends the loop but not the thread's work: the descriptor is still closed
                // below, so the reader sees an end and does not hang.
                if (n <= 0) {
                    break;
                }
                done += static_cast<size_t>(n);
            }
            ::close(writer);
        });
    }
    // The order matters: drain, join, then close. Joining before draining could wait for a writer
    // blocked on a full pipe, and closing the read end first could raise SIGPIPE in the writer,
    // which by default ends the whole test program.
    ~FedPipe() {
        if (stream_ != nullptr) {
            // Take in whatever the test left, so that the writer ends.
            while (std::fgetc(stream_) != EOF) {
            }
        }
        // There is no thread to join when the pipe could not be made, and joining then would
        // throw.
        if (thread_.joinable()) {
            thread_.join();
        }
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
    }
    // A copy would close the same stream a second time.
    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    std::FILE* stream() const { return stream_; }

  private:
    std::FILE* stream_ = nullptr;
    std::thread thread_;
};

// An input on `stream`, not opened by path.
VideoInput input_on(std::FILE* stream, const char* path = "in.vid") {
    // Sets what a caller knows and leaves the format, size and prefix to video_input_start. The
    // path is kept as a pointer, so the characters passed in must outlive the input.
    VideoInput input;
    input.path = path;
    input.description = "input file";
    input.stream = stream;
    return input;
}

// The picture for frames of width x height of the input, allocated.
Picture picture_for(const VideoInput& input, int32_t width, int32_t height, int32_t bit_depth) {
    Picture picture;
    int32_t cw = 0;
    int32_t ch = 0;
    // The chroma size depends on whether the input is Y4M, so video_input_start has to run first.
    // For 3 x 3 frames a raw input gives 1 x 1 and a Y4M one 2 x 2. The caller releases the result
    // with picture_free.
    video_input_chroma(input, width, height, cw, ch);
    picture_alloc_chroma(picture, width, height, cw, ch, bit_depth);
    return picture;
}

// The frame's planes in file order, as bytes.
Bytes frame_bytes_of(const Picture& picture) {
    Bytes bytes;
    // The order Y, U, V is the order of the planes in the streams, so the result can be compared
    // with the stream's own bytes.
    for (const Plane* plane : {&picture.y, &picture.u, &picture.v}) {
        for (int32_t r = 0; r < plane->height; ++r) {
            const uint8_t* row = plane_row(*plane, r);
            // Copied row by row with plane_row_bytes, so bytes between the rows of a plane, if it
            // has them, stay out of the comparison. A plane of height 0, as for the chroma of a
            // raw 1 x 1 frame, adds nothing.
            bytes.insert(bytes.end(), row, row + plane_row_bytes(*plane));
        }
    }
    return bytes;
}

// Sends warnings to a capture for the length of a test. The settings outlive a single test, so
// they are set before it and undone after it, or one test's warnings would affect the next.
class VideoInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A kind of warning is written once until it is reset, so without this an earlier test
        // could silence the one a test waits for.
        warnings_reset();
        warnings_set_quiet(false);
        warnings_set_stream(capture_.stream());
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the warnings let go of the
        // stream before capture_ closes it.
        warnings_set_stream(nullptr);
        warnings_reset();
    }
    StreamCapture capture_;
    TempDir dir_;
};

// ---------------------------------------------------------------------------
// Telling the formats apart.

TEST_F(VideoInputTest, FilesBeginningWithTheY4mSignatureAreY4mAndOthersRaw) {
    // The signature is ten bytes, its space included. The cases miss it by the space, by one
    // digit, by position and by length; just the first has it whole.
    const struct {
        std::string name;
        std::string bytes;
        bool y4m;
    } cases[] = {
        {"a Y4M header", "YUV4MPEG2 W2 H2\nFRAME\nabcdef", true},
        {"the signature without its space", "YUV4MPEG2\nFRAME\nabcdef", false},
        {"another signature", "YUV4MPEG3 W2 H2\nFRAME\nabcdef", false},
        {"the signature later in the file", "xYUV4MPEG2 W2 H2\n", false},
        {"fewer than 10 bytes", "YUV4MPEG", false},
        {"nothing", "", false},
        {"samples", std::string(60, '\x80'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("in");
        // The same file is written anew for each case; the stream on it was closed at the end of
        // the round before.
        write_file(path, c.bytes);
        VideoInput input;
        ASSERT_TRUE(video_input_open(input, path.c_str(), "original file"));
        video_input_start(input);
        EXPECT_EQ(input.y4m, c.y4m);
        EXPECT_TRUE(input.sized);
        EXPECT_EQ(input.size, c.bytes.size());
        EXPECT_EQ(input.prefix_size, 0u) << "a file is read again from its start";
        if (!c.y4m) {
            // A raw file is read from its first byte.
            EXPECT_EQ(std::ftell(input.stream), 0);
        } else {
            EXPECT_EQ(input.header.width, 2);
            // "YUV4MPEG2 " is 10 bytes, "W2 H2" is 5 and the line feed 1, which makes 16. The next
            // byte to read is the F of the frame line.
            EXPECT_EQ(std::ftell(input.stream), 16) << "just past the header line";
        }
        std::fclose(input.stream);
    }
    EXPECT_EQ(capture_.text(), "");
}

TEST_F(VideoInputTest, OpeningADashIsTheStandardInputAndAMissingFileFails) {
    VideoInput input;
    // The input is opened but not started, so nothing is read from the real standard input and the
    // test cannot block on it.
    EXPECT_TRUE(video_input_open(input, "-", "original file"));
    EXPECT_EQ(input.stream, stdin);
    EXPECT_STREQ(input.path, "-");
    EXPECT_STREQ(input.description, "original file");
    VideoInput missing;
    EXPECT_FALSE(video_input_open(missing, dir_.file("missing").c_str(), "original file"));
    EXPECT_EQ(missing.stream, nullptr);
}

TEST_F(VideoInputTest, PipesAreToldApartFromTheirFirstBytesAndAreNotSized) {
    const std::string header = "YUV4MPEG2 W4 H2 C420p10 F25:1\n";
    // The bytes read to recognise a pipe cannot be read again by seeking, so they must end up
    // either in the header or in the prefix.
    FedPipe y4m(bytes_of(header + "FRAME\n"));
    VideoInput a = input_on(y4m.stream());
    video_input_start(a);
    EXPECT_TRUE(a.y4m);
    EXPECT_FALSE(a.sized);
    // The whole line must be there, though its first ten bytes were read before the header was
    // parsed.
    EXPECT_EQ(std::string(a.header.line, a.header.line_size), header);
    EXPECT_EQ(a.header.bit_depth, 10);
    // The bytes of the signature went into the header: none are kept.
    EXPECT_EQ(a.prefix_size - a.prefix_used, 0u);

    FedPipe raw(bytes_of("YUV4MPEG3 and more"));
    VideoInput b = input_on(raw.stream());
    video_input_start(b);
    EXPECT_FALSE(b.y4m);
    EXPECT_FALSE(b.sized);
    // The mismatch is in the ninth byte, yet ten are kept, the space included. The rest, "and
    // more", stays in the pipe and is taken in by the FedPipe destructor.
    EXPECT_EQ(std::string(b.prefix, b.prefix_size), "YUV4MPEG3 ");

    FedPipe short_pipe(bytes_of("YUV4"));
    VideoInput c = input_on(short_pipe.stream());
    video_input_start(c);
    EXPECT_FALSE(c.y4m);
    // The pipe ends after 4 bytes. That is not an error at this point: the short prefix is kept as
    // the start of a raw frame.
    EXPECT_EQ(std::string(c.prefix, c.prefix_size), "YUV4");
}

// ---------------------------------------------------------------------------
// Frames from pipes.

// The raw frames of a pipe are its bytes in order, the ones read to tell the
// format first, whether they make less than a frame, or more than one.
TEST_F(VideoInputTest, TheBytesReadToTellARawPipesFormatStartItsFirstFrame) {
    const struct {
        int32_t width;
        int32_t height;
        int bit_depth;
        int frames;
    } cases[] = {
        {2, 2, 8, 5},   // 6-byte frames: the 10 bytes make a frame and a part
        {1, 1, 8, 12},  // 1-byte frames (no chroma)
        {2, 2, 10, 3},  // 12-byte frames
        {16, 8, 8, 3},  // 192-byte frames
        {33, 7, 12, 2}, // odd sizes: chroma 16 x 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.bit_depth) + " bits");
        // frame_bytes gives the size for one byte a sample; above 8 bits a sample takes two. For
        // 33 x 7 that is 231 luma and 2 * 48 chroma samples, 327 in all, and 654 bytes at 12 bits.
        const uint64_t frame = frame_bytes(c.width, c.height) * (c.bit_depth > 8 ? 2 : 1);
        const Bytes bytes = make_sequence(static_cast<int32_t>(frame), 1, c.frames, 9);
        // Cut to a whole number of frames, so that the pipe ends at a frame's edge and no warning
        // is due. Five frames of 2 x 2 at 8 bits make 30 bytes.
        Bytes whole(bytes.begin(), bytes.begin() + static_cast<long>(frame) * c.frames);
        FedPipe pipe(whole);
        VideoInput input = input_on(pipe.stream());
        video_input_start(input);
        // The content is generated, so this also makes sure that it does not happen to begin with
        // the signature.
        ASSERT_FALSE(input.y4m);
        Picture picture = picture_for(input, c.width, c.height, c.bit_depth);
        Bytes read;
        int frames = 0;
        while (video_input_read_frame(input, picture)) {
            const Bytes one = frame_bytes_of(picture);
            read.insert(read.end(), one.begin(), one.end());
            ++frames;
            // Stops the loop if the reader were to go on giving frames after the end of the pipe.
            ASSERT_LE(frames, c.frames);
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(input.frames_read, static_cast<uint64_t>(c.frames));
        // Compared as one run of bytes, so a prefix byte lost, doubled or out of place shows up.
        // With 6-byte frames, the 10 prefix bytes fill frame 0 and the first 4 bytes of frame 1,
        // and the other 2 come from the pipe; with 1-byte frames they make ten frames on their
        // own.
        EXPECT_EQ(read, whole);
        picture_free(picture);
    }
    EXPECT_EQ(capture_.text(), "") << "no partial frame";
}

TEST_F(VideoInputTest, AY4mPipeGivesItsFramesWhateverTheirLines) {
    const std::string header = "YUV4MPEG2 W3 H3 C420p10\n"; // chroma 2 x 2: 17 samples
    // 9 luma and 2 * 4 chroma samples of two bytes each give 34. The figure leaves out the frame
    // line, which varies in length here.
    const uint64_t frame = y4m_frame_bytes(3, 3, 10);
    ASSERT_EQ(frame, 34u);
    const Bytes payload = make_sequence(static_cast<int32_t>(frame), 1, 3, 4);
    Bytes stream = bytes_of(header);
    // The lines are 6, 10 and 7 bytes long, so a reader that skipped a fixed 6 bytes would take
    // the following frames from the wrong place.
    const char* lines[] = {"FRAME\n", "FRAME Ixy\n", "FRAME \n"};
    for (int f = 0; f < 3; ++f) {
        stream.insert(stream.end(), lines[f], lines[f] + std::strlen(lines[f]));
        stream.insert(stream.end(), payload.begin() + f * static_cast<long>(frame),
                      payload.begin() + (f + 1) * static_cast<long>(frame));
    }
    FedPipe pipe(stream);
    VideoInput input = input_on(pipe.stream());
    video_input_start(input);
    ASSERT_TRUE(input.y4m);
    Picture picture = picture_for(input, 3, 3, 10);
    EXPECT_EQ(picture.chroma_width, 2);
    EXPECT_EQ(picture.chroma_height, 2);
    for (int f = 0; f < 3; ++f) {
        ASSERT_TRUE(video_input_read_frame(input, picture)) << "frame " << f;
        EXPECT_EQ(frame_bytes_of(picture),
                  Bytes(payload.begin() + f * static_cast<long>(frame),
                        payload.begin() + (f + 1) * static_cast<long>(frame)));
    }
    // The stream ends where a frame line could begin, which is a clean end: false is returned and
    // no warning is written.
    EXPECT_FALSE(video_input_read_frame(input, picture));
    EXPECT_EQ(capture_.text(), "");
    picture_free(picture);
}

TEST_F(VideoInputTest, APipeEndingInsideAFrameWarnsOnceAndEnds) {
    // The frames are 6 bytes and are numbered from 0: 8 raw bytes make frame 0 and leave 2 for
    // frame 1. In a Y4M pipe the count in the warning leaves out the frame line, but once that
    // line has been read the frame has begun, so an end right after it is reported as 0 of 6
    // bytes. An empty text means that no warning may appear.
    const struct {
        std::string name;
        Bytes bytes;
        uint64_t whole; // frames read before the end
        std::string warning;
    } cases[] = {
        {"a raw pipe, inside the second frame", make_sequence(8, 1, 1, 1), 1,
         "warning: input file 'p' ends inside frame 1, after 2 of its 6 bytes: the partial frame "
         "is ignored (a wrong size or bit depth, or a cut stream?)\n"},
        {"a raw pipe, at a frame's end", make_sequence(12, 1, 1, 1), 2, ""},
        {"a raw pipe shorter than the signature", make_sequence(3, 1, 1, 1), 0,
         "warning: input file 'p' ends inside frame 0, after 3 of its 6 bytes: the partial frame "
         "is ignored (a wrong size or bit depth, or a cut stream?)\n"},
        {"an empty pipe", {}, 0, ""},
        {"a Y4M pipe, right after a frame line", bytes_of("YUV4MPEG2 W2 H2\nFRAME\nabcdefFRAME\n"),
         1,
         "warning: input file 'p' ends inside frame 1, after 0 of its 6 bytes: the partial frame "
         "is ignored (a wrong size or bit depth, or a cut stream?)\n"},
        {"a Y4M pipe, inside the samples", bytes_of("YUV4MPEG2 W2 H2\nFRAME\nabc"), 0,
         "warning: input file 'p' ends inside frame 0, after 3 of its 6 bytes: the partial frame "
         "is ignored (a wrong size or bit depth, or a cut stream?)\n"},
        {"a Y4M pipe after its last frame", bytes_of("YUV4MPEG2 W2 H2\nFRAME\nabcdef"), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases expect the same kind of warning, which would be written just for the first
        // of them without a reset in each round.
        warnings_reset();
        StreamCapture capture;
        warnings_set_stream(capture.stream());
        // Frames of 2 x 2: four luma samples and one of each chroma plane.
        FedPipe pipe(c.bytes);
        VideoInput input = input_on(pipe.stream(), "p");
        video_input_start(input);
        Picture picture = picture_for(input, 2, 2, 8);
        uint64_t frames = 0;
        while (video_input_read_frame(input, picture)) {
            ++frames;
        }
        EXPECT_EQ(frames, c.whole);
        // Asked before the text is compared, so a second warning caused by reading on after the
        // end would be seen.
        EXPECT_FALSE(video_input_read_frame(input, picture)) << "the end stays the end";
        EXPECT_EQ(capture.text(), c.warning);
        picture_free(picture);
        // The capture of this round is closed when the round ends, so the warnings are pointed
        // back at the fixture's stream first.
        warnings_set_stream(capture_.stream());
    }
}

// ---------------------------------------------------------------------------
// Sizes and counts.

TEST_F(VideoInputTest, FrameBytesAndChromaFollowEachFormatsRounding) {
    // Neither input has a stream: the chroma and frame sizes follow from the format flag and the
    // picture alone.
    VideoInput raw;
    VideoInput y4m;
    y4m.y4m = true;
    // Raw chroma rounds down and Y4M chroma rounds up. For 5 x 3 at 8 bits, raw has 15 + 2 * (2 *
    // 1) = 19 bytes, and Y4M has 15 + 2 * (3 * 2) = 27, with 6 more for the frame line, 33. At 16
    // bits the samples double but the line does not: 38 and 60. A raw 1 x 1 frame has no chroma at
    // all.
    const struct {
        int32_t w, h;
        int32_t bit_depth;
        uint64_t raw_bytes, y4m_bytes; // y4m with its "FRAME\n"
    } cases[] = {
        {16, 8, 8, 192, 198},
        {16, 8, 10, 384, 390},
        {5, 3, 8, 19, 33},
        {5, 3, 16, 38, 60},
        {1, 1, 8, 1, 9},
        {175, 143, 8, 37379, 37703},
        {352, 288, 12, 304128, 304134},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // The planes are not allocated, as sizes and bit depth are enough here, so there is
        // nothing to free either.
        Picture picture;
        picture.width = c.w;
        picture.height = c.h;
        picture.bit_depth = c.bit_depth;
        video_input_chroma(raw, c.w, c.h, picture.chroma_width, picture.chroma_height);
        EXPECT_EQ(picture.chroma_width, c.w / 2);
        EXPECT_EQ(picture.chroma_height, c.h / 2);
        EXPECT_EQ(video_input_frame_bytes(raw, picture), c.raw_bytes);
        video_input_chroma(y4m, c.w, c.h, picture.chroma_width, picture.chroma_height);
        EXPECT_EQ(picture.chroma_width, (c.w + 1) / 2);
        EXPECT_EQ(picture.chroma_height, (c.h + 1) / 2);
        EXPECT_EQ(video_input_frame_bytes(y4m, picture), c.y4m_bytes);
    }
}

// A Y4M file on disk is sized but not counted from its size (its frame lines
// may carry parameters): it is read frame by frame until it ends.
TEST_F(VideoInputTest, Y4mFilesOnDiskAreReadToTheirEndNotCounted) {
    const std::string header = "YUV4MPEG2 W5 H3 C420p10 Ip\n"; // frames of 54 bytes
    // With 0 frames the reader meets the end of the file right after the header and must take it
    // for a clean end.
    for (const size_t frames : {size_t{0}, size_t{1}, size_t{3}}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        const Bytes bytes = make_y4m(header, make_sequence(54, 1, static_cast<int>(frames), 2), 54);
        const std::string path = dir_.file("in.y4m");
        write_file(path, bytes);
        VideoInput input;
        ASSERT_TRUE(video_input_open(input, path.c_str(), "input file"));
        video_input_start(input);
        ASSERT_TRUE(input.y4m);
        EXPECT_TRUE(input.sized);
        // Known size and known frame count are separate facts: the first holds for this file, the
        // second does not.
        EXPECT_FALSE(input.counted);
        Picture picture;
        int32_t chroma_width = 0;
        int32_t chroma_height = 0;
        video_input_chroma(input, 5, 3, chroma_width, chroma_height);
        picture_alloc_chroma(picture, 5, 3, chroma_width, chroma_height, 10);
        size_t read = 0;
        while (video_input_read_frame(input, picture)) {
            ++read;
        }
        EXPECT_EQ(read, frames);
        picture_free(picture);
        std::fclose(input.stream);
    }

    // A raw file of the same bytes counts its header as samples.
    const std::string path = dir_.file("in.yuv");
    write_file(path, Bytes(5 * 38 + 3, 0)); // raw 5 x 3 frames of 16 bits: 38 bytes
    VideoInput raw;
    ASSERT_TRUE(video_input_open(raw, path.c_str(), "input file"));
    video_input_start(raw);
    Picture picture;
    // The count needs no samples, so the picture gets its sizes and bit depth but no planes.
    picture.width = 5;
    picture.height = 3;
    picture.bit_depth = 16;
    video_input_chroma(raw, 5, 3, picture.chroma_width, picture.chroma_height);
    uint64_t left = 0;
    // The file has 5 * 38 + 3 = 193 bytes: five frames, and 3 bytes that the call hands back
    // through its last argument.
    EXPECT_EQ(video_input_frame_count(raw, picture, left), 5u);
    EXPECT_EQ(left, 3u);
    std::fclose(raw.stream);
}

// ---------------------------------------------------------------------------
// The header against the run.

TEST_F(VideoInputTest, AY4mHeaderSetsTheBitDepthOrMustAgreeWithIt) {
    VideoInput raw;
    // A depth of 0 stands for one not chosen yet. The check takes it by reference and fills it in
    // from a Y4M header.
    int32_t depth = 0;
    video_input_check(raw, 16, 8, depth, "--bit-depth");
    EXPECT_EQ(depth, 0) << "a raw input sets nothing";

    VideoInput y4m;
    y4m.y4m = true;
    y4m.header.width = 16;
    y4m.header.height = 8;
    y4m.header.bit_depth = 12;
    depth = 0;
    video_input_check(y4m, 16, 8, depth, "--bit-depth");
    EXPECT_EQ(depth, 12);
    // The depth is now 12 from the call before, so this call compares where the first one filled
    // in. The last argument says where the depth came from, for the error message.
    video_input_check(y4m, 16, 8, depth, "the original file");
    EXPECT_EQ(depth, 12);
}

TEST(VideoInputDeathTest, AY4mHeaderThatDoesNotFitTheRunIsFatal) {
    VideoInput y4m;
    y4m.y4m = true;
    y4m.path = "dir/r.y4m";
    y4m.description = "reconstructed file";
    y4m.header.width = 16;
    y4m.header.height = 8;
    y4m.header.bit_depth = 10;
    // The width agrees and the height does not, 8 against 9. The depth is still 0, so the size is
    // the one thing that can be refused here.
    EXPECT_EXIT(
        {
            int32_t depth = 0;
            video_input_check(y4m, 16, 9, depth, "--bit-depth");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^" +
            regex_literal("\nERROR: Y4M reconstructed file 'dir/r.y4m' is 16x8, but the command "
                          "line gives 16x9 for it!\n\n") +
            "$");
    // The size agrees this time, so the check gets as far as the depth: 10 in the header against 8
    // already set. The message names the source of the 8 by the text passed in.
    EXPECT_EXIT(
        {
            int32_t depth = 8;
            video_input_check(y4m, 16, 8, depth, "the original file");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^" +
            regex_literal("\nERROR: Y4M reconstructed file 'dir/r.y4m' holds 10-bit samples, but "
                          "the original file has 8 bits!\n\n") +
            "$");
}

// A file on disk that gives fewer bytes than its size promised is a read
// error, not a partial frame.
TEST(VideoInputDeathTest, ASizedInputEndingInsideAFrameIsAReadError) {
    TempDir dir;
    const std::string path = dir.file("in.yuv");
    // From a pipe the same 10 bytes would give a warning and a normal end. Here the size is known
    // in advance, and running out of bytes has to end the program instead.
    write_file(path, Bytes(10, 1));
    // Were the read to return, with or without a frame, exit(0) would give the wrong exit code.
    // The pattern is anchored at both ends, so a partial-frame warning next to the error would
    // fail the test too.
    EXPECT_EXIT(
        {
            VideoInput input;
            video_input_open(input, path.c_str(), "input file");
            video_input_start(input);
            Picture picture;
            picture_alloc(picture, 4, 4, 8); // 24 bytes, more than the file holds
            static_cast<void>(video_input_read_frame(input, picture));
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^" + regex_literal("\nERROR: while reading from input file!\n\n") + "$");
}

} // namespace
