/*
 * Builds the command-line help in one place, so that a plain request for help and an exit on a
 * caller's error condition show the same text.
 */
#include "usage_exit_if.h"

#include <cstdlib>

void usage_print(const char* program, std::FILE* stream) {
    // The nested brackets make the optional arguments positional: <skip> needs <s> and <t> before
    // it, and <strm> and <fps> come only as a pair.
    std::fprintf(stream,
                 "\nUsage: %s [<options>] <w> <h> <org> <rec> <ROIdcr> [<s> [<t> [<skip> [<strm> "
                 "<fps>]]]]\n\n",
                 program);
    // No conversions from here on, so fputs prints any percent sign as it stands.
    std::fputs("\t      w: original width  (luma samples)\n", stream);
    std::fputs("\t      h: original height (luma samples)\n", stream);
    std::fputs("\t    org: original file\n", stream);
    std::fputs("\t    rec: reconstructed file\n", stream);
    std::fputs("\t ROIdcr: ROI description file\n", stream);
    std::fputs("\t      s: number of spatial  downsampling stages (default: 0)\n", stream);
    std::fputs("\t      t: number of temporal downsampling stages (default: 0)\n", stream);
    std::fputs("\t   skip: number of frames to skip at start      (default: 0)\n", stream);
    std::fputs("\t   strm: coded stream\n", stream);
    std::fputs("\t    fps: frames per second\n", stream);
    std::fputs("\n", stream);
}

void usage_exit_if(bool condition, const char* program, const char* message) {
    if (!condition) {
        return;
    }
    if (message != nullptr) {
        std::fprintf(stderr, "\nERROR: %s\n", message);
    }
    usage_print(program, stderr);
    // Flushes open stdio streams, but destructors of the callers' local objects do not run.
    std::exit(1);
}
