// The partition of a plane into tiles that rectangles cover or miss.

#include "coverage_tiles.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Every sample lies in exactly one tile, and a tile is covered exactly when
// the rectangles cover its samples, for random sets of rectangles.
TEST(CoverageTiles, PartitionThePlaneByCoverage) {
    std::mt19937 random(11);
    // One workspace serves all rounds, so tiles left over from an earlier, larger plane would fail
    // the bounds or the count of a later one.
    CoverageWorkspace workspace;
    for (int round = 0; round < 300; ++round) {
        const int32_t width = 1 + static_cast<int32_t>(random() % 40);
        const int32_t height = 1 + static_cast<int32_t>(random() % 30);
        // Zero to six rectangles: an empty set must still tile the whole plane, with no tile
        // covered.
        std::vector<PlaneRect> rects(random() % 7);
        std::vector<int> covered(static_cast<size_t>(width * height), 0);
        for (PlaneRect& r : rects) {
            // The corner is drawn before the size, so at least one sample remains to its right and
            // below: the moduli are never zero and the rectangle stays inside. In a plane 10 wide,
            // x = 9 forces width 1.
            r.x = static_cast<int32_t>(random() % static_cast<uint32_t>(width));
            r.y = static_cast<int32_t>(random() % static_cast<uint32_t>(height));
            r.width = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(width - r.x));
            r.height = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(height - r.y));
            for (int32_t row = r.y; row < r.y + r.height; ++row) {
                for (int32_t column = r.x; column < r.x + r.width; ++column) {
                    // Set, not counted, so samples under overlapping rectangles still compare
                    // equal to 1.
                    covered[static_cast<size_t>(row * width + column)] = 1;
                }
            }
        }
        coverage_tiles(width, height, rects, workspace);
        std::vector<int> seen(static_cast<size_t>(width * height), 0);
        for (const CoverageTile& tile : workspace.tiles) {
            // These bounds must hold before the loops below use the tile's samples as indices into
            // both vectors; a failed ASSERT leaves the test first.
            ASSERT_GT(tile.rect.width, 0);
            ASSERT_GT(tile.rect.height, 0);
            ASSERT_GE(tile.rect.x, 0);
            ASSERT_GE(tile.rect.y, 0);
            ASSERT_LE(tile.rect.x + tile.rect.width, width);
            ASSERT_LE(tile.rect.y + tile.rect.height, height);
            for (int32_t row = tile.rect.y; row < tile.rect.y + tile.rect.height; ++row) {
                for (int32_t column = tile.rect.x; column < tile.rect.x + tile.rect.width;
                     ++column) {
                    const auto k = static_cast<size_t>(row * width + column);
                    ++seen[k];
                    ASSERT_EQ(covered[k], tile.covered ? 1 : 0)
                        << "round " << round << " sample " << column << "," << row;
                }
            }
        }
        // A 0 here is a sample no tile holds, a 2 one that two tiles share.
        EXPECT_EQ(seen, std::vector<int>(static_cast<size_t>(width * height), 1))
            << "round " << round;
    }
}

// The random test accepts any split into uniform tiles; this one fixes their order and how far
// they are merged.
TEST(CoverageTiles, BandsFromTheTopAndRunsFromTheLeft) {
    CoverageWorkspace workspace;
    // Columns 2 to 4 of rows 1 and 2, and columns 4 to 7 of row 2. They share column 4 in row 2,
    // where the union is one run from 2, 6 wide.
    coverage_tiles(10, 6, {{2, 1, 3, 2}, {4, 2, 4, 1}}, workspace);
    struct Expected {
        int32_t x, y, w, h;
        bool covered;
    };
    const std::vector<Expected> expected = {
        {0, 0, 10, 1, false},                                          // above both
        {0, 1, 2, 1, false},  {2, 1, 3, 1, true}, {5, 1, 5, 1, false}, // the first alone
        {0, 2, 2, 1, false},  {2, 2, 6, 1, true}, {8, 2, 2, 1, false}, // both, merged
        {0, 3, 10, 3, false},                                          // below both
    };
    // Stops on a different count, since the loop indexes the tiles by the expected size.
    ASSERT_EQ(workspace.tiles.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const CoverageTile& tile = workspace.tiles[k];
        EXPECT_EQ(tile.rect.x, expected[k].x) << k;
        EXPECT_EQ(tile.rect.y, expected[k].y) << k;
        EXPECT_EQ(tile.rect.width, expected[k].w) << k;
        EXPECT_EQ(tile.rect.height, expected[k].h) << k;
        EXPECT_EQ(tile.covered, expected[k].covered) << k;
    }
}

} // namespace
