/*
 * Checks a condition for the caller and, when it holds, prints the command-line help and ends the
 * process.
 */
#include "usage_exit_if.h"

#include <cstdio>
#include <cstdlib>

void usage_exit_if(bool condition, const char* program, const char* message) {
    if (!condition) {
        return;
    }
    if (message != nullptr) {
        std::fprintf(stderr, "\nERROR: %s\n", message);
    }
    // The nested brackets mean that an optional argument can be given only together with those
    // before it, and <strm> only with <fps>.
    std::fprintf(stderr,
                 "\nUsage: %s <w> <h> <org> <ROIdcr> <rec> [<s> [<t> [<skip> [<strm> <fps>]]]]\n\n",
                 program);
    std::fputs("\t      w: original width  (luma samples)\n", stderr);
    std::fputs("\t      h: original height (luma samples)\n", stderr);
    std::fputs("\t    org: original file\n", stderr);
    std::fputs("\t ROIdcr: ROI description file\n", stderr);
    std::fputs("\t    rec: reconstructed file\n", stderr);
    std::fputs("\t      s: number of spatial  downsampling stages (default: 0)\n", stderr);
    std::fputs("\t      t: number of temporal downsampling stages (default: 0)\n", stderr);
    std::fputs("\t   skip: number of frames to skip at start      (default: 0)\n", stderr);
    std::fputs("\t   strm: coded stream\n", stderr);
    std::fputs("\t   frms: frames per second\n", stderr);
    std::fputs("\n", stderr);
    // Exit handlers and static destructors still run, but the stack is not unwound, so destructors
    // of the callers' local objects are skipped.
    std::exit(1);
}
