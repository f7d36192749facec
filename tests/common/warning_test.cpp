// Warnings: one line per kind and run, each beginning with "warning: ", and
// none at all in a quiet run.

#include "stream_capture.h"
#include "warning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The stream, the quiet setting and the record of kinds already written are shared by the whole
// program. SetUp starts from a known state, and TearDown detaches the capture before the member's
// destructor closes it.
class WarningTest : public ::testing::Test {
  protected:
    void SetUp() override {
        warnings_reset();
        warnings_set_quiet(false);
        warnings_set_stream(capture_.stream());
    }
    void TearDown() override {
        warnings_set_stream(nullptr);
        warnings_set_quiet(false);
        warnings_reset();
    }
    StreamCapture capture_;
};

// A kind's place in this list is the number k that the test below prints for it.
const WarningKind ALL_KINDS[] = {WarningKind::partial_frame, WarningKind::frame_count_mismatch,
                                 WarningKind::roi_line_count, WarningKind::no_frames};

TEST_F(WarningTest, EachKindIsWrittenOnceWithItsFigures) {
    // Fails to compile when a kind is added without being listed above.
    static_assert(sizeof ALL_KINDS / sizeof ALL_KINDS[0] == WARNING_KIND_COUNT);
    std::string expected;
    // Rounds 1 and 2 must add nothing: twelve calls, four lines.
    for (int round = 0; round < 3; ++round) {
        int k = 0;
        for (const WarningKind kind : ALL_KINDS) {
            // The figure does not fit in 32 bits, so a narrowing on its way to the output would
            // show; kind 2 prints 5000000002.
            warn_once(
                kind, "kind %d, round %d: '%s' holds %llu bytes", k, round, "in.yuv",
                static_cast<unsigned long long>(UINT64_C(5000000000) + static_cast<unsigned>(k)));
            if (round == 0) {
                expected += "warning: kind " + std::to_string(k) + ", round 0: 'in.yuv' holds " +
                            std::to_string(UINT64_C(5000000000) + static_cast<unsigned>(k)) +
                            " bytes\n";
            }
            ++k;
        }
    }
    EXPECT_EQ(capture_.text(), expected);
}

TEST_F(WarningTest, OneKindDoesNotSilenceAnother) {
    warn_once(WarningKind::roi_line_count, "first");
    warn_once(WarningKind::roi_line_count, "second");
    warn_once(WarningKind::no_frames, "third");
    EXPECT_EQ(capture_.text(), "warning: first\nwarning: third\n");
}

TEST_F(WarningTest, QuietRunWritesNoWarning) {
    warnings_set_quiet(true);
    for (const WarningKind kind : ALL_KINDS) {
        warn_once(kind, "never %s", "shown");
    }
    EXPECT_EQ(capture_.text(), "");
}

TEST(WarningDeathTest, WarningsGoToTheStandardErrorStreamByDefault) {
    // A null stream selects standard error, which the death test captures. The closing anchor
    // shows that the second warning of the same kind was left out.
    EXPECT_EXIT(
        {
            warnings_set_stream(nullptr);
            warnings_reset();
            warn_once(WarningKind::no_frames, "'%s' holds no frame", "in.yuv");
            warn_once(WarningKind::no_frames, "again");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^warning: 'in.yuv' holds no frame\n$");
}

} // namespace
