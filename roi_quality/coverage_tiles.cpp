/*
 * Sweeps the plane from top to bottom: sorted row edges bound the bands, the rectangles spanning a
 * band become column intervals, and merging these from left to right emits alternating covered and
 * uncovered tiles.
 */
#include "coverage_tiles.h"

#include <algorithm>

void coverage_tiles(int32_t width, int32_t height, const std::vector<PlaneRect>& rects,
                    CoverageWorkspace& workspace) {
    std::vector<int32_t>& rows = workspace.rows;
    std::vector<std::pair<int32_t, int32_t>>& intervals = workspace.intervals;
    std::vector<CoverageTile>& tiles = workspace.tiles;
    // Cleared before the size check, so an empty plane yields no tiles instead of the previous
    // call's.
    tiles.clear();
    if (width <= 0 || height <= 0) {
        return;
    }
    rows.clear();
    rows.push_back(0);
    rows.push_back(height);
    for (const PlaneRect& rect : rects) {
        rows.push_back(rect.y);
        rows.push_back(rect.y + rect.height);
    }
    std::sort(rows.begin(), rows.end());
    // Shared edges would otherwise give bands of zero height: 0, 0, 4, 8 becomes 0, 4, 8.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    for (size_t band = 0; band + 1 < rows.size(); ++band) {
        const int32_t top = rows[band];
        const int32_t bottom = rows[band + 1];
        // Every rectangle either spans the whole band or misses it, as the
        // band boundaries include every rectangle's top and bottom.
        intervals.clear();
        for (const PlaneRect& rect : rects) {
            if (rect.y <= top && rect.y + rect.height >= bottom) {
                intervals.emplace_back(rect.x, rect.x + rect.width);
            }
        }
        std::sort(intervals.begin(), intervals.end());
        int32_t column = 0;
        size_t k = 0;
        while (k < intervals.size()) {
            const int32_t begin = intervals[k].first;
            int32_t end = intervals[k].second;
            // Touching intervals join too, as ends are exclusive: [2, 5) and [5, 9) give [2, 9).
            // The maximum keeps a nested interval from shortening the run.
            for (++k; k < intervals.size() && intervals[k].first <= end; ++k) {
                end = std::max(end, intervals[k].second);
            }
            // Only a run starting at column 0 has no gap before it.
            if (begin > column) {
                tiles.push_back({{column, top, begin - column, bottom - top}, false});
            }
            tiles.push_back({{begin, top, end - begin, bottom - top}, true});
            column = end;
        }
        if (column < width) {
            tiles.push_back({{column, top, width - column, bottom - top}, false});
        }
    }
}
