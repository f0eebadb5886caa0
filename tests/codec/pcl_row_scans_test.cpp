// The PCL row codes' block scans (runs, runs of four, changed bytes found 16
// and 64 bytes at a time, changed-byte masks of 64-bit words and 1,024-byte
// chunks, the early give-up of delta row) against byte-at-a-time models of
// the same rules, delta row and the row coder on every scan path the
// processor has: inputs whose runs, literal stretches and changes start and end on and
// across every block boundary, output areas of every size, the literal cut
// at 126 bytes meeting a run, and the row coder's choice of a method.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/pcl_rows.h"

namespace {

using Row = std::vector<uint8_t>;

// The portable scans, and the wide ones where the processor has them.
std::vector<PclScan> Scans() {
    std::vector<PclScan> scans{PclScan::kPortable};
    if (PclScanAvailable(PclScan::kWide)) scans.push_back(PclScan::kWide);
    return scans;
}

// -------------------------------------------------------------- models
// PackBits as the rules state it, one byte at a time: runs of two or more
// are repeats when no literal is pending; with one pending, a run's first
// byte joins it and the rest is a repeat from three bytes on; repeats are
// cut at 128 bytes and literals at 126; every token but the input's last
// literal and repeat is followed by the three-fifths test; a token that does
// not fit the area stops the coder.
int32_t ModelPackBits(const Row& in, size_t capacity) {
    const uint64_t limit = uint64_t{in.size()} * 3 / 5;
    uint32_t len = 0;
    bool stop = false, noRoom = false;
    auto token = [&](uint32_t bytes, bool checked) {
        if (capacity - len < bytes) {
            stop = noRoom = true;
            return;
        }
        len += bytes;
        if (checked && len >= limit) stop = true;
    };
    uint32_t lit = 0;
    auto join = [&] {
        if (++lit == 126) {
            token(127, true);
            lit = 0;
        }
    };
    auto flush = [&](bool checked) {
        if (lit > 0) token(lit + 1, checked);
        lit = 0;
    };
    auto repeat = [&](uint32_t n, bool final) {
        for (; n >= 128 && !stop; n -= 128) {
            flush(true);
            if (!stop) token(2, true);
        }
        if (stop || n == 0) return;
        if (n == 1) return join();
        flush(!final);
        if (!stop) token(2, !final);
    };
    for (size_t i = 0; i < in.size() && !stop;) {
        size_t j = i + 1;
        while (j < in.size() && in[j] == in[i]) ++j;
        const auto run = static_cast<uint32_t>(j - i);
        const bool final = j == in.size();
        if (lit == 0) {
            if (run >= 2)
                repeat(run, final);
            else
                join();
        } else {
            join();
            if (run - 1 >= 3 && !stop)
                repeat(run - 1, final);
            else
                for (uint32_t k = 1; k < run && !stop; ++k) join();
        }
        i = j;
    }
    if (!stop) flush(false);
    if (noRoom) return kPCL_NoRoom;
    if (stop) return kPCL_GaveUp;
    return static_cast<int32_t>(len);
}

// Delta row, one byte at a time: each stretch of changed bytes is sent in
// groups of up to 8 after the unchanged bytes since the previous group;
// the coder gives up when a group would bring the output to the limit (half
// the row), and runs out of room when it would pass the area.
int32_t ModelDeltaRow(const Row& seed, const Row& row, size_t capacity, uint64_t limit) {
    uint32_t len = 0;
    size_t groupEnd = 0;
    for (size_t i = 0; i < row.size();) {
        if (row[i] == seed[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < row.size() && row[j] != seed[j]) ++j;
        size_t offset = i - groupEnd;
        for (size_t pos = i; pos < j;) {
            const size_t count = std::min<size_t>(8, j - pos);
            const size_t group = 1 + (offset < 31 ? 0 : (offset - 31) / 255 + 1) + count;
            if (len + group >= limit) return kPCL_GaveUp;
            if (len + group > capacity) return kPCL_NoRoom;
            len += static_cast<uint32_t>(group);
            pos += count;
            offset = 0;
        }
        groupEnd = j;
        i = j;
    }
    return static_cast<int32_t>(len);
}

// A decoder of the test's own for both codes' output.
Row UnpackBits(const uint8_t* p, size_t n) {
    Row out;
    for (size_t i = 0; i < n;) {
        const int c = static_cast<int8_t>(p[i++]);
        if (c >= 0) {
            out.insert(out.end(), p + i, p + i + c + 1);
            i += static_cast<size_t>(c) + 1;
        } else if (c != -128) {
            out.insert(out.end(), static_cast<size_t>(1 - c), p[i++]);
        }
    }
    return out;
}

Row ApplyDelta(Row seed, const uint8_t* p, size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n;) {
        const uint32_t count = (p[i] >> 5) + 1;
        size_t offset = p[i++] & 31;
        if (offset == 31)
            for (uint8_t more = 255; more == 255;) offset += more = p[i++];
        at += offset;
        for (uint32_t k = 0; k < count; ++k) seed[at++] = p[i++];
    }
    return seed;
}

// ---------------------------------------------------------------- inputs
// Stretches of random lengths of one value, of few values (so that short
// runs merge), or of noise: runs of 1 to 4 bytes, around 16 and 32, and
// long ones, so that runs, runs of four and literal stretches fall on and
// across the 16- and 32-byte blocks of the scans.
Row Stretches(std::mt19937& rng, size_t n) {
    static const uint32_t kLengths[] = {1, 2, 3, 4, 5, 15, 16, 17, 31, 32, 33, 127, 128, 129, 300};
    Row in;
    while (in.size() < n) {
        const uint32_t len = rng() % 3 == 0 ? kLengths[rng() % 15] : 1 + rng() % 4;
        const int kind = static_cast<int>(rng() % 4);
        for (uint32_t k = 0; k < len && in.size() < n; ++k) {
            if (kind == 0)
                in.push_back(0);
            else if (kind == 1)
                in.push_back(static_cast<uint8_t>(rng() % 3));
            else if (kind == 2 && k > 0)
                in.push_back(in.back());
            else
                in.push_back(static_cast<uint8_t>(rng()));
        }
    }
    return in;
}

TEST(PclRowScans, PackBitsFollowsTheRulesOnEveryBlockBoundary) {
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 3000; ++trial) {
        const size_t n = 1 + (trial % 4 == 0 ? rng() % 3000 : rng() % 200);
        const Row in = Stretches(rng, n);
        const uint32_t bound = iPCL_CompTIFFBound(static_cast<uint32_t>(n));
        for (size_t capacity : {size_t{bound}, size_t{rng() % (bound + 1)}, 2 * n + 300}) {
            Row out(capacity + 16, 0xA5);
            const int32_t got = iPCL_CompTIFF(in.data(), static_cast<uint32_t>(n), {out.data(), capacity});
            ASSERT_EQ(got, ModelPackBits(in, capacity)) << "trial " << trial << " capacity " << capacity;
            for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "wrote past its area";
            if (got >= 0 && got != kPCL_GaveUp) {
                ASSERT_EQ(UnpackBits(out.data(), static_cast<size_t>(got)), in) << "trial " << trial;
            }
        }
    }
}

// A literal that fills 126 bytes on the first byte of a run of three keeps
// the run's other two bytes in the next literal; filled between runs, the
// next run of two is a repeat.
TEST(PclRowScans, LiteralCutAt126MeetingARun) {
    Row lit;
    for (int i = 0; i < 125; ++i) lit.push_back(static_cast<uint8_t>(i * 7 + (i >> 3) + 1));
    auto pack = [](const Row& in) {
        Row out(iPCL_CompTIFFBound(static_cast<uint32_t>(in.size())));
        const int32_t n = iPCL_CompTIFF(in.data(), static_cast<uint32_t>(in.size()), out);
        out.resize(n >= 0 && n != kPCL_GaveUp ? static_cast<size_t>(n) : 0);
        return out;
    };
    Row cutInRun = lit;
    cutInRun.insert(cutInRun.end(), {9, 9, 9});
    cutInRun.insert(cutInRun.end(), 500, 0);
    Row want = {0x7D};
    want.insert(want.end(), lit.begin(), lit.end());
    want.insert(want.end(), {9, 0x02, 9, 9, 0, 0x81, 0, 0x81, 0, 0x81, 0, 0x8E, 0});
    EXPECT_EQ(pack(cutInRun), want);

    Row cutBetween = lit;
    cutBetween.insert(cutBetween.end(), {3, 9, 9});
    cutBetween.insert(cutBetween.end(), 500, 0);
    want = {0x7D};
    want.insert(want.end(), lit.begin(), lit.end());
    want.insert(want.end(), {3, 0xFF, 9, 0x81, 0, 0x81, 0, 0x81, 0, 0x8D, 0});
    EXPECT_EQ(pack(cutBetween), want);
}

TEST(PclRowScans, DeltaRowFollowsTheRulesOnEveryMaskWordAndChunk) {
    std::mt19937 rng(77);
    // Rows around the 16-byte blocks, the 64-byte mask words and the
    // 1,024-byte chunks.
    const size_t sizes[] = {1, 2, 15, 16, 17, 63, 64, 65, 127, 128, 129, 640, 1023, 1024, 1025, 2100, 4096};
    for (int trial = 0; trial < 4000; ++trial) {
        const size_t n = sizes[trial % 17];
        Row seed = Stretches(rng, n);
        Row row = seed;
        // Changed stretches of the lengths above, few or many of them, so
        // that some rows give up and some do not.
        const int changes = static_cast<int>(rng() % (trial % 3 == 0 ? 60 : 6));
        for (int c = 0; c < changes; ++c) {
            const size_t at = rng() % n, len = std::min<size_t>(n - at, 1 + rng() % (rng() % 4 == 0 ? 130 : 12));
            for (size_t k = at; k < at + len; ++k) row[k] = static_cast<uint8_t>(seed[k] + 1 + rng() % 255);
        }
        if (trial % 5 == 0) std::fill(row.end() - static_cast<long>(std::min<size_t>(n, 70)), row.end(), 0xEE);
        const size_t full = n + 16 + n / 255;
        for (size_t capacity : {full, size_t{rng() % (n / 2 + 2)}, size_t{rng() % 8}}) for (PclScan scan : Scans()) {
            Row out(capacity + 16, 0xA5);
            const int32_t got =
                iPCL_CompDeltaRow(seed.data(), row.data(), static_cast<uint32_t>(n), {out.data(), capacity}, scan);
            ASSERT_EQ(got, ModelDeltaRow(seed, row, capacity, n / 2))
                << "trial " << trial << " size " << n << " capacity " << capacity << " scan " << static_cast<int>(scan);
            for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "wrote past its area";
            if (got >= 0 && got != kPCL_GaveUp) {
                ASSERT_EQ(ApplyDelta(seed, out.data(), static_cast<size_t>(got)), row) << "trial " << trial;
            }
        }
    }
}

// The method the row coder should pick for a row (not blank), from the
// models: designed, PackBits for the first row and delta row after it when
// shorter than the row up to its last nonzero byte; compact, the cheapest of
// unencoded, delta row (given up at that length plus one) and PackBits,
// announcement included, equal costs going to the method held, then to
// unencoded, delta row and PackBits in that order. Returns method and length.
std::pair<uint32_t, uint32_t> ModelChoice(PclRowChoice choice, const Row& seed, const Row& row, uint32_t used,
                                          bool bFirst, int32_t held) {
    const Row inked(row.begin(), row.begin() + used);
    const int32_t pack = ModelPackBits(inked, iPCL_CompTIFFBound(used));
    const bool packOk = pack >= 0 && pack != kPCL_GaveUp;
    if (choice == PclRowChoice::kDesigned) {
        if (bFirst) return packOk && static_cast<uint32_t>(pack) < used ? std::pair{2u, uint32_t(pack)} : std::pair{0u, used};
        const int32_t delta = ModelDeltaRow(seed, row, 2 * row.size() + 64, row.size() / 2);
        const bool ok = delta >= 0 && delta != kPCL_GaveUp && static_cast<uint32_t>(delta) < used;
        return ok ? std::pair{3u, uint32_t(delta)} : std::pair{0u, used};
    }
    auto cost = [&](uint32_t method, uint32_t n) {
        return PclRasterCommandBytes(n) + n + (static_cast<int32_t>(method) == held ? 0 : PclRasterCommandBytes(method));
    };
    auto rank = [&](uint32_t method) { return static_cast<int32_t>(method) == held ? 0 : method == 0 ? 1 : method == 3 ? 2 : 3; };
    std::pair<uint32_t, uint32_t> best{0u, used};
    auto consider = [&](uint32_t method, int32_t n) {
        if (n < 0 || n == kPCL_GaveUp) return;
        const uint32_t c = cost(method, uint32_t(n)), b = cost(best.first, best.second);
        if (c < b || (c == b && rank(method) < rank(best.first))) best = {method, uint32_t(n)};
    };
    consider(3, ModelDeltaRow(seed, row, 2 * row.size() + 64, uint64_t{used} + 1));
    consider(2, pack);
    return best;
}

// A row whose delta row is exactly as long as the row: with neither method
// held the two cost the same and unencoded wins; holding either decides.
TEST(PclRowScans, CompactTieGoesToTheMethodHeldThenUnencoded) {
    const Row seed = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Row row = {11, 12, 13, 14, 15, 16, 17, 18, 9};  // 8 changed, the last kept: 9 bytes of delta row
    const struct {
        int32_t held;
        uint32_t method;
    } cases[] = {{-1, 0}, {0, 0}, {3, 3}};
    for (PclScan scan : Scans())
        for (const auto& c : cases) {
            PclRowCoder coder;
            ASSERT_TRUE(coder.Start(9, PclRowChoice::kCompact, scan));
            coder.Code(seed.data(), -1);
            const PCLROW r = coder.Code(row.data(), c.held);
            EXPECT_EQ(r.ulMethod, c.method) << "held " << c.held;
            EXPECT_EQ(r.cbData, 9u) << "held " << c.held;
        }
}

// The row coder keeps the printer's seed row through blank rows, rows
// equal to the seed and rows given up, whatever the row's length, with the
// method held changing as the writer's does: the rows decode back from the
// methods it picks, and it picks the models' methods.
TEST(PclRowScans, RowCoderSeedRowThroughBlankAndRepeatedRows) {
    std::mt19937 rng(9);
    for (uint32_t size : {1u, 9u, 33u, 64u, 640u, 1030u}) {
        for (PclRowChoice choice : {PclRowChoice::kDesigned, PclRowChoice::kCompact}) {
            for (PclScan scan : Scans()) {
                SCOPED_TRACE("size " + std::to_string(size) + (choice == PclRowChoice::kCompact ? " compact" : "") +
                             " scan " + std::to_string(static_cast<int>(scan)));
                PclRowCoder coder;
                ASSERT_TRUE(coder.Start(size, choice, scan));
                Row printer(size, 0), row(size, 0);
                int32_t held = -1;
                bool first = true;
                for (int y = 0; y < 400; ++y) {
                    switch (rng() % 6) {
                        case 0: std::fill(row.begin(), row.end(), 0); break;
                        case 1: row = Stretches(rng, size); break;
                        case 2: row[rng() % size] ^= static_cast<uint8_t>(1 + rng() % 255); break;
                        case 3:  // a few changed stretches
                            for (int k = 0; k < 4; ++k) row[rng() % size] = static_cast<uint8_t>(rng());
                            break;
                        default: break;  // the same row again
                    }
                    uint32_t used = size;
                    while (used > 0 && row[used - 1] == 0) --used;
                    const PCLROW r = coder.Code(row.data(), held);
                    ASSERT_EQ(r.bBlank, choice == PclRowChoice::kCompact && used == 0) << "row " << y;
                    if (used > 0) {
                        const auto want = ModelChoice(choice, printer, row, used, first, held);
                        ASSERT_EQ(r.ulMethod, want.first) << "row " << y;
                        ASSERT_EQ(r.cbData, want.second) << "row " << y;
                    }
                    first = false;
                    if (r.bBlank) {
                        std::fill(printer.begin(), printer.end(), 0);
                    } else if (r.ulMethod == 3) {
                        printer = ApplyDelta(printer, r.pData, r.cbData);
                    } else {
                        Row got = r.ulMethod == 2 ? UnpackBits(r.pData, r.cbData) : Row(r.pData, r.pData + r.cbData);
                        got.resize(size, 0);
                        printer = got;
                    }
                    if (!r.bBlank) held = static_cast<int32_t>(r.ulMethod);
                    ASSERT_EQ(printer, row) << "row " << y << " method " << r.ulMethod;
                }
            }
        }
    }
}

}  // namespace
