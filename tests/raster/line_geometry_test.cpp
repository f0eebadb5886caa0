// Slice geometry against an independent model of the ideal line: every walk
// places major length + 1 pen positions on an 8-connected path from one end
// to the other, each within half a pixel of the ideal line, in the runs the
// set-up computed; both directions draw the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "raster/line.h"
#include "raster/line_walk.h"

namespace {

using Pos = std::pair<int, int>;

std::vector<Pos> Walk(const LINECTX& ctx) {
    std::vector<Pos> out;
    WalkLineSlices(&ctx, [&](int32_t x, int32_t y) { out.emplace_back(x, y); });
    return out;
}

std::vector<uint32_t> Runs(const LINECTX& ctx) {
    std::vector<uint32_t> out;
    ForEachSliceRun(&ctx, [&](uint32_t n) { out.push_back(n); });
    return out;
}

// Distance, along the minor axis, of a position from the ideal line.
double MinorError(int x1, int y1, int x2, int y2, int x, int y) {
    const int dx = x2 - x1, dy = y2 - y1;
    if (dx == 0 && dy == 0) return std::abs(x - x1) + std::abs(y - y1);
    if (std::abs(dx) >= std::abs(dy)) return std::abs(y1 + double(dy) * (x - x1) / dx - y);
    return std::abs(x1 + double(dx) * (y - y1) / dy - x);
}

// Splits a walk into maximal pieces that move by one and the same step.
std::vector<uint32_t> StraightPieces(const std::vector<Pos>& walk, int sx, int sy) {
    std::vector<uint32_t> out{1};
    for (size_t i = 1; i < walk.size(); ++i) {
        const bool inside = walk[i].first - walk[i - 1].first == sx && walk[i].second - walk[i - 1].second == sy;
        if (inside) ++out.back();
        else out.push_back(1);
    }
    return out;
}

void CheckLine(int x1, int y1, int x2, int y2) {
    SCOPED_TRACE(::testing::Message() << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")");
    LINECTX ctx{};
    RP_SliceLine(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), &ctx, 0);
    const uint32_t g = uint32_t(std::max(std::abs(x2 - x1), std::abs(y2 - y1)));
    EXPECT_EQ(ctx.usLength, g);
    const std::vector<Pos> walk = Walk(ctx);
    ASSERT_EQ(walk.size(), g + 1);

    const Pos left = x1 <= x2 ? Pos{x1, y1} : Pos{x2, y2};
    const Pos right = x1 <= x2 ? Pos{x2, y2} : Pos{x1, y1};
    EXPECT_EQ(walk.front(), left);
    EXPECT_EQ(walk.back(), right);
    std::set<int> majors;
    const bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
    for (size_t i = 0; i < walk.size(); ++i) {
        EXPECT_LE(MinorError(x1, y1, x2, y2, walk[i].first, walk[i].second), 0.5) << "position " << i;
        majors.insert(xMajor ? walk[i].first : walk[i].second);
        if (i > 0) {
            EXPECT_LE(std::abs(walk[i].first - walk[i - 1].first), 1);
            EXPECT_LE(std::abs(walk[i].second - walk[i - 1].second), 1);
        }
    }
    EXPECT_EQ(majors.size(), g + 1) << "one position per major coordinate";

    // The walk is made of the runs the set-up computed.
    const std::vector<uint32_t> runs = Runs(ctx);
    uint32_t total = 0;
    for (uint32_t n : runs) total += n;
    EXPECT_EQ(total, g + 1);
    EXPECT_EQ(runs.size(), ctx.usMidRuns + (ctx.usFirstRun ? 1 : 0) + (ctx.usLastRun ? 1 : 0));
    if (g > 0) {
        EXPECT_EQ(StraightPieces(walk, ctx.sMajorStepX, ctx.sMajorStepY), runs);
    }
    LINECTX counted = ctx;
    GetTotalPixels(&counted);
    EXPECT_EQ(counted.usLength, g + 1);

    // Reversed end points, and the reversed walk, draw the same pixels.
    const std::set<Pos> pixels(walk.begin(), walk.end());
    LINECTX swapped{};
    RP_SliceLine(int16_t(x2), int16_t(y2), int16_t(x1), int16_t(y1), &swapped, 0);
    const std::vector<Pos> walk2 = Walk(swapped);
    EXPECT_EQ(std::set<Pos>(walk2.begin(), walk2.end()), pixels);
    LINECTX back{};
    RP_SliceLine(int16_t(right.first), int16_t(right.second), int16_t(left.first), int16_t(left.second), &back, 1);
    const std::vector<Pos> walk3 = Walk(back);
    ASSERT_FALSE(walk3.empty());
    EXPECT_EQ(walk3.front(), right);
    EXPECT_EQ(std::set<Pos>(walk3.begin(), walk3.end()), pixels);
}

TEST(LineGeometry, RandomLinesInAllEightOctantsFollowTheIdealLine) {
    std::mt19937 rng(20241218);
    std::uniform_int_distribution<int> start(-2000, 2000), len(0, 700);
    for (int octant = 0; octant < 8; ++octant) {
        for (int i = 0; i < 400; ++i) {
            int a = len(rng), b = len(rng);
            if (a < b) std::swap(a, b);  // a major, b minor
            int dx = (octant & 1) ? b : a, dy = (octant & 1) ? a : b;
            if (octant & 2) dx = -dx;
            if (octant & 4) dy = -dy;
            const int x1 = start(rng), y1 = start(rng);
            CheckLine(x1, y1, x1 + dx, y1 + dy);
        }
    }
}

TEST(LineGeometry, SmallLinesWithEveryTieFollowTheIdealLine) {
    for (int dx = -12; dx <= 12; ++dx)
        for (int dy = -12; dy <= 12; ++dy) CheckLine(5, 7, 5 + dx, 7 + dy);
}

TEST(LineGeometry, LinesAcrossTheWhole16BitRange) {
    CheckLine(-32768, -32768, 32767, 32767);
    CheckLine(-32768, 32767, 32767, -32768);
    CheckLine(-32768, 0, 32767, 1);
    CheckLine(0, -32768, 3, 32767);
    CheckLine(-32768, 100, 32767, 100);
}

TEST(LineGeometry, SliceParametersOfTypicalLines) {
    struct Case {
        int x1, y1, x2, y2;
        uint32_t first, mid, last, base;
        int16_t majorX, majorY, minorX, minorY;
    } cases[] = {
        // Shallow (0, 0) to (10, 3): four runs adding up to 11 pixels.
        {0, 0, 10, 3, 2, 2, 2, 3, 1, 0, 0, 1},
        // Horizontal, vertical and the exact diagonal: a single run.
        {10, 50, 20, 50, 11, 0, 0, 0, 1, 0, 0, 1},
        {100, 10, 100, 20, 11, 0, 0, 0, 0, 1, 1, 0},
        {0, 0, 5, -5, 6, 0, 0, 0, 1, -1, 0, 1},
        // Nearer the diagonal than the axis: runs along the diagonal.
        {0, 0, 10, 8, 3, 1, 3, 5, 1, 1, 0, -1},
        // Steep, rising: runs along y.
        {0, 0, 2, -9, 3, 1, 3, 4, 0, -1, 1, 0},
    };
    for (const Case& c : cases) {
        LINECTX ctx{};
        RP_SliceLine(int16_t(c.x1), int16_t(c.y1), int16_t(c.x2), int16_t(c.y2), &ctx, 0);
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        EXPECT_EQ(ctx.usFirstRun, c.first);
        EXPECT_EQ(ctx.usMidRuns, c.mid);
        EXPECT_EQ(ctx.usLastRun, c.last);
        EXPECT_EQ(ctx.usBaseRun, c.base);
        EXPECT_EQ(ctx.sMajorStepX, c.majorX);
        EXPECT_EQ(ctx.sMajorStepY, c.majorY);
        EXPECT_EQ(ctx.sMinorStepX, c.minorX);
        EXPECT_EQ(ctx.sMinorStepY, c.minorY);
    }
}

TEST(LineGeometry, DashStateSkipsThePhaseAndRepeats) {
    struct Case {
        uint8_t style;
        uint32_t phase;
        const char* pattern;  // the next pixels, '#' on, '.' off
    } cases[] = {
        {1, 0, "########################################................########"},
        {1, 44, "............########################################"},
        {2, 0, "########........########........"},
        {2, 16 * 1000 + 4, "####........########"},
        {3, 28, "...............########...............####"},
        {4, 43 + 8, "........########...............####"},
        {5, 0, "................"},
        {0, 12345, "################"},
    };
    for (const Case& c : cases) {
        DashState dash(c.style, c.phase);
        std::string got;
        for (size_t i = 0; c.pattern[i]; ++i) got += dash.Next() ? '#' : '.';
        EXPECT_EQ(got, c.pattern) << "style " << int(c.style) << " phase " << c.phase;
    }
}

}  // namespace
