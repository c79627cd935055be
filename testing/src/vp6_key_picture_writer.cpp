/*
 * Encodes a YUV picture as one VP6 key picture. Encode pads and flips the planes, then walks the
 * macroblocks; Transform turns each 8 x 8 block into quantised levels, and PictureCoder predicts
 * the DC and writes the levels through a shared BoolEncoder. Models holds the probabilities the
 * decoder will have after the header from PutHeaderModels, so those two have to change together.
 * The order of the coded bits is fixed by the decoder: header models first, then blocks 0 to 5 of
 * each macroblock, row by row.
 */
#include "testing/vp6_key_picture_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "vp6_format_tables.h"

namespace Testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The format's boolean range coder, encoding side.
class BoolEncoder {
public:
    void Put(bool bit, int probability) {
        // `probability` is the chance of a 0 in 256ths. With range 255 and probability 128 the
        // split is 1 + (254 * 128 >> 8) = 128: a 0 keeps range 128, a 1 leaves 127.
        const std::uint32_t split = 1 + (((mRange - 1) * static_cast<std::uint32_t>(probability)) >> 8);
        if (bit) {
            mBottom += split;
            mRange -= split;
        } else {
            mRange = split;
        }
        // Doubling brings the range back to 128-255, so the split stays precise enough and lies
        // inside the range. After 127 one step gives 254.
        while (mRange < 128) {
            mRange <<= 1;
            // An overflow past the pending byte has moved up to bit 31 by the last shift before
            // that byte is stored. It has to be added to the bytes already written now, because
            // the shift drops it.
            if ((mBottom & 0x80000000u) != 0) Carry();
            mBottom <<= 1;
            if (--mBitCount == 0) {
                mOut.push_back(static_cast<std::uint8_t>(mBottom >> 24));
                // The top byte has been stored; the lower 24 bits stay pending, and eight more
                // shifts fill the next byte.
                mBottom &= 0xFFFFFFu;
                mBitCount = 8;
            }
        }
    }
    // Highest bit first, each at even odds.
    void PutBits(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) Put(((value >> i) & 1u) != 0, 128);
    }
    Bytes Finish() {
        // Even-odds zeros push the bits still pending in mBottom into mOut. This changes the
        // coder's state, so Finish belongs after the last Put.
        for (int i = 0; i < 32; ++i) Put(false, 128);
        mOut.resize(mOut.size() + 8, 0);  // room for the decoder's read-ahead
        return mOut;
    }

private:
    void Carry() {
        // Adds one to the output as a big number: 12 FF FF becomes 13 00 00.
        for (auto it = mOut.rbegin(); it != mOut.rend(); ++it) {
            if (*it != 0xFF) {
                ++*it;
                return;
            }
            *it = 0;
        }
    }

    Bytes mOut;
    std::uint32_t mRange = 255;
    std::uint32_t mBottom = 0;
    // The first byte needs 24 shifts to reach the top of mBottom; later ones need 8.
    int mBitCount = 24;
};

// Binary trees as the decoder walks them: a positive value jumps that far on a 1, a leaf holds -symbol.
struct TreeNode {
    int value;
    int probIndex;
};
constexpr TreeNode kCategoryTree[] = {{4, 6}, {2, 7}, {0, 0}, {-1, 0}, {4, 8}, {2, 9},
                                      {-2, 0}, {-3, 0}, {2, 10}, {-4, 0}, {-5, 0}};
// Symbol 0, the last leaf, stands for a run longer than 8. Run 3 is coded as 0, 1, 0 with
// probabilities 0, 1 and 3 of the model.
constexpr TreeNode kRunTree[] = {{8, 0}, {4, 1}, {2, 2},  {-1, 0}, {-2, 0}, {2, 3}, {-3, 0}, {-4, 0}, {8, 4},
                                 {4, 5}, {2, 6}, {-5, 0}, {-6, 0}, {2, 7}, {-7, 0}, {-8, 0}, {0, 0}};

// Finds the symbol by trying the 0 branch, then the 1 branch, without writing; only when a branch
// is known to hold it are the bit and the rest of the path written. This keeps bits of a wrong
// branch out of the stream. A symbol that is not in the tree writes nothing and returns false.
template <std::size_t N>
bool PutTree(BoolEncoder& out, const TreeNode (&tree)[N], const std::uint8_t* probs, int symbol, int node,
             bool write) {
    if (tree[node].value <= 0) return -tree[node].value == symbol;
    const int zero = node + 1;
    const int one = node + tree[node].value;
    if (PutTree(out, tree, probs, symbol, zero, false)) {
        if (write) {
            out.Put(false, probs[tree[node].probIndex]);
            PutTree(out, tree, probs, symbol, zero, true);
        }
        return true;
    }
    if (PutTree(out, tree, probs, symbol, one, false)) {
        if (write) {
            out.Put(true, probs[tree[node].probIndex]);
            PutTree(out, tree, probs, symbol, one, true);
        }
        return true;
    }
    return false;
}

template <std::size_t N>
void PutSymbol(BoolEncoder& out, const TreeNode (&tree)[N], const std::uint8_t* probs, int symbol) {
    PutTree(out, tree, probs, symbol, 0, true);
}

// Each category starts at its base and reaches to just below the next.
constexpr int kCategoryBase[] = {5, 7, 11, 19, 35, 67};
// The index of the highest extra bit, not the number of bits: category 0 has one extra bit (5-6),
// category 5 has eleven (67-2114).
constexpr int kCategoryBits[] = {0, 1, 2, 3, 4, 10};
constexpr std::uint8_t kCategoryProb[6][11] = {
    {159}, {145, 165}, {140, 148, 173}, {135, 140, 155, 176}, {130, 134, 141, 157, 180},
    {129, 130, 133, 140, 153, 177, 196, 230, 243, 254, 254}};
constexpr int kMaxLevel = 67 + 2047;
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                             41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                             30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// These steps have to match kQuantiser, which Encode writes into the picture header.
constexpr int kDcStep = 9;  // the DC and AC quantiser steps of kQuantiser (in orthonormal DCT units)
constexpr int kAcStep = 8;

// The coefficient models as the decoder holds them after a key picture's header without updates.
struct Models {
    std::uint8_t dc[2][11];
    std::uint8_t dcContext[2][3][5];
    std::uint8_t ac[2][3][6][11];
    std::uint8_t run[2][14];
    int scan[64];  // coding index to zig-zag position

    Models() {
        // The array elements are single bytes, so sizeof is also the element count.
        std::fill(&dc[0][0], &dc[0][0] + sizeof dc, std::uint8_t{128});
        std::fill(&ac[0][0][0][0], &ac[0][0][0][0] + sizeof ac, std::uint8_t{128});
        std::copy(std::begin(Vp6Format::kDefaultRunModel), std::end(Vp6Format::kDefaultRunModel), &run[0][0]);
        for (int pt = 0; pt < 2; ++pt) {
            for (int ctx = 0; ctx < 3; ++ctx) {
                for (int node = 0; node < 5; ++node) {
                    const int* lc = &Vp6Format::kDcContextLinear[(ctx * 5 + node) * 2];
                    // Derived from dc, so dc has to be filled first. The clamp keeps each
                    // probability within 1-255.
                    dcContext[pt][ctx][node] = static_cast<std::uint8_t>(std::clamp(((dc[pt][node] * lc[0] + 128) >> 8) + lc[1], 1, 255));
                }
            }
        }
        // The DC comes first; the other 63 positions follow by ascending band, and in zig-zag
        // order within a band.
        int index = 1;
        scan[0] = 0;
        for (int band = 0; band < 16; ++band) {
            for (int pos = 1; pos < 64; ++pos) {
                if (Vp6Format::kDefaultScanBand[pos] == band) scan[index++] = pos;
            }
        }
    }
};

// A false for each update flag tells the decoder to keep its defaults, the values Models starts
// with. The flags are coded with the format's own probabilities, so the tables have to be walked
// in full and in this order.
void PutHeaderModels(BoolEncoder& out) {
    out.PutBits(0, 2);  // no scaling
    out.Put(false, 128);  // range-coded coefficients, not Huffman
    for (std::uint8_t p : Vp6Format::kDcUpdateProb) out.Put(false, p);
    out.Put(false, 128);  // default scan order
    for (std::uint8_t p : Vp6Format::kRunUpdateProb) out.Put(false, p);
    for (std::uint8_t p : Vp6Format::kAcUpdateProb) out.Put(false, p);
}

// The planes padded to whole macroblocks and turned upside down: the decoder fills rows bottom-up.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;
    int At(int x, int row) const { return data[static_cast<std::size_t>(row) * width + x]; }
};

Plane Prepare(const std::vector<std::uint8_t>& source, int width, int height, int paddedWidth, int paddedHeight) {
    Plane plane{paddedWidth, paddedHeight, std::vector<std::uint8_t>(static_cast<std::size_t>(paddedWidth) * paddedHeight)};
    for (int row = 0; row < paddedHeight; ++row) {
        // Flips and pads at once: for height 20 padded to 32, row 31 takes source row 0 and rows 0
        // to 12 repeat source row 19, the last one.
        const int sourceRow = std::min(paddedHeight - 1 - row, height - 1);
        for (int x = 0; x < paddedWidth; ++x) {
            plane.data[static_cast<std::size_t>(row) * paddedWidth + x] =
                source[static_cast<std::size_t>(sourceRow) * width + std::min(x, width - 1)];
        }
    }
    return plane;
}

// Quantised levels of one 8 x 8 block in raster order (vertical frequency * 8 + horizontal).
std::array<int, 64> Transform(const Plane& plane, int left, int top) {
    // Orthonormal DCT basis, computed on the first call and reused: b[k * 8 + n] is frequency k at
    // sample n.
    static const std::array<double, 64> basis = [] {
        std::array<double, 64> b{};
        for (int k = 0; k < 8; ++k) {
            for (int n = 0; n < 8; ++n) {
                b[k * 8 + n] = (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * n + 1) * k * std::numbers::pi / 16.0);
            }
        }
        return b;
    }();
    std::array<int, 64> levels{};
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double sum = 0.0;
            for (int row = 0; row < 8; ++row) {
                for (int x = 0; x < 8; ++x) {
                    // Samples are centred on zero first. A flat block of 200 sums to 72 * 8 = 576
                    // at DC, which is level 64 with step 9; its other levels are 0.
                    sum += basis[v * 8 + row] * basis[u * 8 + x] * (plane.At(left + x, top + row) - 128);
                }
            }
            const int step = (u == 0 && v == 0) ? kDcStep : kAcStep;
            levels[v * 8 + u] = std::clamp(static_cast<int>(std::lround(sum / step)), -kMaxLevel, kMaxLevel);
        }
    }
    return levels;
}

// What Block remembers of a coded neighbour. The default state, not current, marks a picture edge
// and takes no part in the prediction.
struct DcNeighbour {
    bool current = false;  // holds a DC of this picture
    int dc = 0;
    bool notNullDc = false;
};

class PictureCoder {
public:
    PictureCoder(int mbColumns, BoolEncoder& out) : mColumns(mbColumns), mOut(out), mAbove(4 * mbColumns + 6) {
        mAbove[2 * mbColumns + 2].current = true;
        mAbove[3 * mbColumns + 4].current = true;
        // Predicts the first U and V blocks, which have no neighbours yet; the first luma block
        // starts from 0.
        mPrevDc[1] = mPrevDc[2] = 128;
    }

    // Call before each macroblock row. The left neighbours are forgotten, while mAbove keeps the
    // DCs of the row before.
    void StartRow() {
        for (auto& left : mLeft) left = DcNeighbour{};
        // Luma entries start at 1, U at 2 * mColumns + 3 and V at 3 * mColumns + 5. For two
        // columns that is 1-4, 7-8 and 11-12. Blocks 2 and 3 share the entries of blocks 0 and 1,
        // so they find those as their upper neighbours.
        mAboveIndex = {1, 2, 1, 2, 2 * mColumns + 3, 3 * mColumns + 5};
    }

    // Block b of the macroblock (0-3 luma in raster order, 4 U, 5 V) with its raster-order levels.
    void Block(int b, std::array<int, 64> levels) {
        // Blocks in the same luma row share a left entry: block 1 sees block 0, and the next
        // macroblock's block 0 sees block 1. This needs the blocks to be coded in order 0 to 5.
        static constexpr int kLeftOf[6] = {0, 0, 1, 1, 2, 3};
        static constexpr int kPlaneOf[6] = {0, 0, 0, 0, 1, 2};
        DcNeighbour& above = mAbove[mAboveIndex[b]];
        DcNeighbour& left = mLeft[kLeftOf[b]];
        int predicted = 0;
        int count = 0;
        if (left.current) predicted += left.dc, ++count;
        if (above.current) predicted += above.dc, ++count;
        if (count == 0) predicted = mPrevDc[kPlaneOf[b]];
        // The average rounds toward zero: left 10 and above 13 predict 11, so a DC of 15 is coded
        // as 4.
        if (count == 2) predicted /= 2;
        const int dc = levels[0];
        levels[0] = std::clamp(dc - predicted, -kMaxLevel, kMaxLevel);
        // The DC as the decoder will rebuild it. Later predictions use this value, so both sides
        // agree even if the difference was clamped.
        const int reconstructed = predicted + levels[0];
        // Counts neighbours whose coded difference was not zero, giving 0, 1 or 2.
        const int context = static_cast<int>(left.notNullDc) + static_cast<int>(above.notNullDc);
        PutCoefficients(b > 3 ? 1 : 0, context, levels);
        mPrevDc[kPlaneOf[b]] = reconstructed;
        above = left = DcNeighbour{true, reconstructed, levels[0] != 0};
    }

    // Moves the upper neighbours on by two luma columns and one chroma column.
    void EndMacroblock() {
        for (int b = 0; b < 4; ++b) mAboveIndex[b] += 2;
        mAboveIndex[4] += 1;
        mAboveIndex[5] += 1;
    }

private:
    // Expects a magnitude from 1 to kMaxLevel; the caller writes the sign. The two models differ
    // only for the DC: the context-dependent one codes the first decisions, the plain one the
    // rest.
    void PutMagnitude(int magnitude, const std::uint8_t* model1, const std::uint8_t* model2) {
        if (magnitude == 1) {
            mOut.Put(false, model2[2]);
            return;
        }
        mOut.Put(true, model2[2]);
        if (magnitude <= 4) {
            mOut.Put(false, model2[3]);
            mOut.Put(magnitude != 2, model2[4]);
            if (magnitude != 2) mOut.Put(magnitude == 4, model1[5]);
            return;
        }
        mOut.Put(true, model2[3]);
        // Magnitudes here are at least 5, so the search stops at category 0 at the latest.
        // Magnitude 12 gives category 2 and extra 1, sent as 0, 0, 1.
        int category = 5;
        while (magnitude < kCategoryBase[category]) --category;
        PutSymbol(mOut, kCategoryTree, model1, category);
        const int extra = magnitude - kCategoryBase[category];
        for (int i = kCategoryBits[category]; i >= 0; --i) mOut.Put(((extra >> i) & 1) != 0, kCategoryProb[category][i]);
    }

    void PutCoefficients(int pt, int context, const std::array<int, 64>& raster) {
        int coded[64];
        int last = -1;
        for (int i = 0; i < 64; ++i) {
            // From coding index to zig-zag position to raster position.
            coded[i] = raster[kZigzag[mModels.scan[i]]];
            if (coded[i] != 0) last = i;
        }
        const std::uint8_t* model1 = mModels.dc[pt];
        const std::uint8_t* model2 = mModels.dcContext[pt][context];
        // Kind of the coefficient just coded: 0 for zero, 1 for magnitude one, 2 for larger. It
        // picks the model for the next one.
        int ct = 1;
        int i = 0;
        while (i < 64) {
            if (i > last) {
                mOut.Put(false, model2[0]);
                // A zero DC is only a zero flag, with no run or end marker, so an empty block
                // needs a second round to write its end of block at index 1.
                if (i == 0) {
                    ct = 0;
                    i = 1;
                } else {
                    mOut.Put(false, model2[1]);  // end of block
                    return;
                }
            } else if (coded[i] != 0) {
                // After a zero run the decoder already knows that a nonzero level follows, so the
                // flag is left out. At index 1 a zero DC came before without a run, so the flag is
                // needed.
                if (!(i > 1 && ct == 0)) mOut.Put(true, model2[0]);
                const int magnitude = std::abs(coded[i]);
                PutMagnitude(magnitude, model1, model2);
                ct = magnitude == 1 ? 1 : 2;
                mOut.Put(coded[i] < 0, 128);
                ++i;
            } else if (i == 0) {
                mOut.Put(false, model2[0]);
                ct = 0;
                i = 1;
            } else {
                mOut.Put(false, model2[0]);
                mOut.Put(true, model2[1]);
                int run = 1;
                while (coded[i + run] == 0) ++run;
                const std::uint8_t* model3 = mModels.run[i >= 6 ? 1 : 0];
                if (run <= 8) {
                    PutSymbol(mOut, kRunTree, model3, run);
                } else {
                    PutSymbol(mOut, kRunTree, model3, 0);
                    // Six bits, lowest first: run 12 sends 3 as 1, 1, 0, 0, 0, 0. The longest
                    // possible run, 62, gives 53 and still fits.
                    for (int bit = 0; bit < 6; ++bit) mOut.Put((((run - 9) >> bit) & 1) != 0, model3[bit + 8]);
                }
                ct = 0;
                i += run;
            }
            // A block that ends with index 63 has no end marker, and the model lookup below must
            // not read index 64.
            if (i >= 64) return;
            model1 = model2 = mModels.ac[pt][ct][Vp6Format::kCoeffGroup[i]];
        }
    }

    int mColumns;
    BoolEncoder& mOut;
    Models mModels;
    std::vector<DcNeighbour> mAbove;
    DcNeighbour mLeft[4];
    std::array<int, 6> mAboveIndex{};
    int mPrevDc[3] = {0, 0, 0};
};

}  // namespace

// Luma is width x height samples and each chroma plane half that in both directions, with the
// halves rounded down.
std::vector<std::uint8_t> Vp6KeyPictureWriter::Encode(const YuvPicture& picture) {
    // Rounds up to whole macroblocks: 20 pixels need 2.
    const int columns = (picture.width + 15) / 16;
    const int rows = (picture.height + 15) / 16;
    const Plane y = Prepare(picture.y, picture.width, picture.height, columns * 16, rows * 16);
    const Plane u = Prepare(picture.u, picture.width / 2, picture.height / 2, columns * 8, rows * 8);
    const Plane v = Prepare(picture.v, picture.width / 2, picture.height / 2, columns * 8, rows * 8);

    BoolEncoder out;
    PutHeaderModels(out);
    PictureCoder coder(columns, out);
    for (int row = 0; row < rows; ++row) {
        coder.StartRow();
        for (int column = 0; column < columns; ++column) {
            // Bit 0 of b picks the right column and bit 1 the second row, so block 2 lies at (0,
            // 8).
            for (int b = 0; b < 4; ++b) coder.Block(b, Transform(y, column * 16 + (b & 1) * 8, row * 16 + (b >> 1) * 8));
            coder.Block(4, Transform(u, column * 8, row * 8));
            coder.Block(5, Transform(v, column * 8, row * 8));
            coder.EndMacroblock();
        }
    }
    // Rows and columns take one byte each, so either can be 255 macroblocks at most.
    Bytes payload = {
        static_cast<std::uint8_t>(kQuantiser << 1),  // key picture, one coefficient partition
        static_cast<std::uint8_t>(6 << 3),           // format version 6, simple profile, progressive
        0, 2,                                        // no separate coefficient partition
        static_cast<std::uint8_t>(rows), static_cast<std::uint8_t>(columns),
        static_cast<std::uint8_t>(rows), static_cast<std::uint8_t>(columns),
    };
    const Bytes coded = out.Finish();
    payload.insert(payload.end(), coded.begin(), coded.end());
    return payload;
}

}  // namespace Testing
