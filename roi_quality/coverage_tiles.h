#pragma once

// The partition of a plane into rectangles (tiles) that a set of rectangles
// either covers entirely or does not touch: the background of a frame is the
// union of the uncovered tiles, and every sample of the plane lies in exactly
// one tile.

#include <cstdint>
#include <utility>
#include <vector>

// A rectangle of the plane, with positive sides, inside it.
struct PlaneRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One tile of the partition.
struct CoverageTile {
    PlaneRect rect;
    bool covered = false; // whether the rectangles cover it (else none touches it)
};

// Storage of coverage_tiles, kept from call to call so that a run allocates
// only while its frames bring more rectangles than before.
struct CoverageWorkspace {
    std::vector<int32_t> rows;                          // band boundaries
    std::vector<std::pair<int32_t, int32_t>> intervals; // [begin, end) columns of a band
    std::vector<CoverageTile> tiles;                    // the result
};

// Partitions the plane of width x height samples by the rectangles `rects`
// (each with positive sides and inside the plane; they may overlap): the
// plane is cut into bands of rows within which the covering rectangles do
// not change, and each band into the runs of columns that are covered and
// that are not. The tiles come band by band from the top, left to right
// within a band. The result is in workspace.tiles.
void coverage_tiles(int32_t width, int32_t height, const std::vector<PlaneRect>& rects,
                    CoverageWorkspace& workspace);
