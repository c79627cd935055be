// Random numbers, numeric helpers and the stream lists.
#include <algorithm>
#include <cstring>

#include "snd/sndi.h"

namespace {

constexpr u32 kSeedOrig[6] = {0xF22D0E56, 0x883126E9, 0xC624DD2F, 0x0702C49C, 0x9E353F7D, 0x6FDF3B64};
u32 gRandom[6] = {};

// a += b + carryIn; returns the carry out.
u32 AddWithCarry(u32& a, u32 b, u32 carryIn) {
    const u64 sum = u64{a} + b + carryIn;
    a = static_cast<u32>(sum);
    return static_cast<u32>(sum >> 32);
}

constexpr f32 kTwoPi = 6.28318530717958647692f;

}  // namespace

void SNDI_randomseed(u32 value) {
    for (int i = 0; i < 6; ++i) gRandom[i] = kSeedOrig[i] + value;
}

// Each word is added to the one before it using the value just updated, with the carry passed
// along, and the last carry is dropped. The final increment moves to a higher word only when the
// lower one wraps to 0.
u32 iSNDrandom(void) {
    u32* w = gRandom;
    u32 carry = AddWithCarry(w[4], w[5], 0);
    carry = AddWithCarry(w[3], w[4], carry);
    carry = AddWithCarry(w[2], w[3], carry);
    carry = AddWithCarry(w[1], w[2], carry);
    AddWithCarry(w[0], w[1], carry);
    // The 192-bit number w0..w5 plus one.
    for (int i = 5; i >= 0; --i) {
        if (++w[i] != 0) break;
    }
    return w[0];
}

// The result lies on both sides of zero, from -n to n - 1: for n = 100, a draw of -16384 gives
// -100 and 16383 gives 99. The clamp to 65536 keeps the product within 2^30.
s32 randrange(s32 n) {
    n = std::clamp(n, 0, 65536);
    const s32 draw = static_cast<s32>(iSNDrandom() & 0x7FFF) - 0x4000;
    return Snd::ShiftRight(n * draw, 14);
}

f32 SNDI_sin(f32 x) {
    while (x > kTwoPi) x -= kTwoPi;
    const f32 x2 = x * x;
    f32 term = x;
    f32 sum = x;
    for (int k = 1; k < 7; ++k) {
        // Each term is made from the last, which avoids powers and factorials: k = 1 divides by 2
        // * 3 and gives -x^3/6. The loop ends at x^13.
        term = -term * x2 / static_cast<f32>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

f32 SNDI_cos(f32 x) {
    while (x > kTwoPi) x -= kTwoPi;
    const f32 x2 = x * x;
    f32 term = 1.0f;
    f32 sum = 1.0f;
    for (int k = 1; k < 7; ++k) {
        term = -term * x2 / static_cast<f32>((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

f32 SNDI_rootof1plusx(f32 x) {
    // Binomial series of (1 + x)^(1/2) up to x^8.
    f32 coefficient = 1.0f;
    f32 power = 1.0f;
    f32 sum = 1.0f;
    for (int k = 1; k <= 8; ++k) {
        // Gives 1/2, -1/8, 1/16 and so on. The series converges only for x between -1 and 1.
        coefficient *= (0.5f - static_cast<f32>(k - 1)) / static_cast<f32>(k);
        power *= x;
        sum += coefficient * power;
    }
    return sum;
}

s32 SNDI_cheapsqrt(s32 n) {
    s32 root = 0;
    while ((root + 1) * (root + 1) <= n) ++root;
    return root;
}

// Finds the smallest prime not below a * b / 1000, and never less than 3: a = 50 and b = 1000
// start at 50 and end at 53.
s32 SNDI_findprime(s32 a, s32 b) {
    s32 candidate = std::max<s32>(3, static_cast<s32>(static_cast<s64>(a) * b / 1000));
    for (;; ++candidate) {
        bool prime = true;
        for (s32 d = 2; d * d <= candidate; ++d) {
            if (candidate % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime) return candidate;
    }
}

s32 SNDI_findmult16(s32 a, s32 b) { return 16 * SNDI_findprime(a, b / 16); }

s32 SNDI_ftoiround(f32 x) { return static_cast<s32>(x < 0.0f ? x - 0.5f : x + 0.5f); }

namespace Snd {

// The input must already be scaled to the 16-bit range, and it is overwritten: 100.3 becomes
// 12583012 in the buffer and 100 in the output.
void floattoshort(f32* in, s16* out, s32 n) {
    for (s32 i = 0; i < n; ++i) {
        // Adding 1.5 × 2^23 leaves the rounded integer in the low mantissa bits.
        in[i] += 12582912.0f;
        const s32 value = static_cast<s32>(FloatBits(in[i]) - FloatBits(12582912.0f));
        out[i] = static_cast<s16>(std::clamp(value, -32768, 32767));
    }
}

namespace Util {

void MemCpy(void* dst, const void* src, u32 bytes) {
    if (bytes != 0) std::memmove(dst, src, bytes);
}

// Capacity doubles from its present value, so 8 elements with 20 needed become 32. When allocation
// fails, the old buffer and count stay as they were; on success the old block is freed, so
// pointers into it go stale.
bool ReallocBuf(void** buf, s32* count, s32 need, s32 elemsize) {
    if (*count >= need) return true;
    s32 grown = *count == 0 ? need : *count;
    while (grown < need) grown *= 2;
    void* fresh = SNDMEMI_allocz(grown * elemsize);
    if (fresh == nullptr) return false;
    if (*buf != nullptr) {
        std::memcpy(fresh, *buf, static_cast<std::size_t>(*count) * static_cast<std::size_t>(elemsize));
        SNDMEMI_free(*buf);
    }
    *buf = fresh;
    *count = grown;
    return true;
}

}  // namespace Util
}  // namespace Snd

void SNDLINKI_init(SNDLINKLIST* list) { *list = SNDLINKLIST{nullptr, nullptr, 0}; }

void SNDLINKI_push(SNDLINKLIST* list, SNDLINKNODE* node) {
    node->previous = nullptr;
    node->next = list->head;
    if (list->head != nullptr) list->head->previous = node;
    else list->tail = node;
    list->head = node;
    ++list->count;
}

void SNDLINKI_pushtail(SNDLINKLIST* list, SNDLINKNODE* node) {
    node->next = nullptr;
    node->previous = list->tail;
    if (list->tail != nullptr) list->tail->next = node;
    else list->head = node;
    list->tail = node;
    ++list->count;
}

SNDLINKNODE* SNDLINKI_pop(SNDLINKLIST* list) {
    SNDLINKNODE* node = list->head;
    if (node != nullptr) SNDLINKI_remove(list, node);
    return node;
}

// The node must be on this list, since nothing here checks it. A missing neighbour means the node
// is at an end, so head or tail moves instead.
void SNDLINKI_remove(SNDLINKLIST* list, SNDLINKNODE* node) {
    if (node->previous != nullptr) node->previous->next = node->next;
    else list->head = node->next;
    if (node->next != nullptr) node->next->previous = node->previous;
    else list->tail = node->previous;
    node->next = node->previous = nullptr;
    --list->count;
}
