#include "overlay_arguments.h"

#include "decimal.h"
#include "fatal.h"

namespace {

int32_t dimension_parse(const char* text, const char* name) {
    const int32_t value = decimal_to_int32(text);
    if (value < 1) {
        fatal_errorf("\nERROR: %s '%s' is not a number of samples of at least 1!\n\n", name, text);
    }
    return value;
}

} // namespace

OverlayArguments overlay_arguments_parse(int argc, char** argv) {
    if (argc < 6) {
        // Without a program name (some systems then pass an empty one) the
        // usage line names the tool all the same.
        const char* program =
            argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "roi_overlay";
        fatal_errorf("\nUsage: %s <w> <h> <input> <ROIdcr> <output>\n\n", program);
    }
    OverlayArguments arguments;
    arguments.w = dimension_parse(argv[1], "width");
    arguments.h = dimension_parse(argv[2], "height");
    arguments.input = argv[3];
    arguments.roi = argv[4];
    arguments.output = argv[5];
    return arguments;
}
