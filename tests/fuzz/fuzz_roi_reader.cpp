// Fuzz target: the ROI description reader on arbitrary bytes.
//
// The bytes become a ROI description file in a memory stream, as they are:
// lines of any length are read whole. roi_parse_line is called once per line
// and then a few times more: every call must return what the target's own
// simple tokeniser says, hand on exactly its rectangles in the order of the
// line, and consume exactly one line with its line feed; after the last line
// every call returns -1, reads nothing and hands on nothing.

#include "fuzz_support.h"
#include "roi_reader.h"

#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<char> file(data, data + size);
    const std::vector<FuzzRoiLine> lines = fuzz_roi_model(file);

    // fmemopen takes a writable buffer even for reading; a copy keeps the
    // model's bytes untouched, and one spare byte gives an empty file a buffer.
    std::vector<char> buffer(file);
    buffer.push_back('\0');
    std::FILE* stream = fmemopen(buffer.data(), file.size(), "r");
    FUZZ_CHECK(stream != nullptr);

    std::vector<FuzzRect> handed_on;
    auto collect = [&handed_on](const RoiRect& rect) {
        handed_on.push_back(FuzzRect{rect.id, rect.x, rect.y, rect.width, rect.height});
    };
    const size_t calls = lines.size() + 3;
    for (size_t k = 0; k < calls; ++k) {
        handed_on.clear();
        const int result = roi_parse_line(stream, k + 1, collect);
        const long position = std::ftell(stream);
        if (k < lines.size()) {
            FUZZ_CHECK(result == lines[k].result);
            FUZZ_CHECK(handed_on == lines[k].rects);
            FUZZ_CHECK(position == static_cast<long>(lines[k].end));
        } else {
            FUZZ_CHECK(result == -1);
            FUZZ_CHECK(handed_on.empty());
            FUZZ_CHECK(position == static_cast<long>(file.size()));
        }
    }
    std::fclose(stream);
    return 0;
}
