// The hanging cloth's furl step over 256 cloths part-way through furling, against a plain loop over
// float arrays doing the same corner transforms into each entity's frame, S-curves, lerps and weights.
// Each cloth's verlet is a fake that answers its two corner positions and stores the overrides it is
// given. Cloths stand turned about y at spread-out places, their furling started between 0 and 5.9 s
// before the step, so both the fade-in and the height delay are crossed. After every sample the
// overrides of both sides must match a reference computed here in double precision.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_times.h"
#include "hybrids/HybridHangingCloth.h"
#include "qd_maths/maths_extension.h"

namespace {

constexpr int kCloths = 256;
// Times are divided by 3000 to get seconds, so this is 20 s. It is larger than the oldest start
// offset, which keeps the start times positive.
constexpr s32 kNowTicks = 60000;

// Stands in for the verlet plugin: two corner particles, two stored overrides.
struct FakeVerlet {
    // Indexed by bone - 2, so only bones 2 and 3 are valid; main gives the cloths exactly these as
    // corners A and B. Nothing checks the range.
    cVector positions[2];
    cMatrix pins[2];
    f32 weights[2] = {};

    // The verlet has no base class, so UpdateFurlWith finds this method and SetParticleOverride by
    // name; their names and parameters have to suit its calls.
    const cVector& GetCurrentPositionWS(s32 bone) const { return positions[bone - 2]; }
    void SetParticleOverride(s32 bone, const cMatrix& m, f32 weight) {
        pins[bone - 2] = m;
        weights[bone - 2] = weight;
    }
};

// The one description of a cloth from which the real cloth, the flat arrays and the reference are
// all built.
struct Setup {
    f32 angle;
    f32 place[3];
    f32 corners[2][3];  // world positions of the corner particles
    s32 startTicks;
};

std::vector<Setup> Setups() {
    std::vector<Setup> setups;
    for (int i = 0; i < kCloths; ++i) {
        Setup s{};
        s.angle = 0.37f * static_cast<f32>(i);
        // A grid of 16 by 16 places with five heights. Cloth 37 stands at column 5, row 2: x = 15,
        // y = 1 + 2 * 0.5 = 2, z = -4.
        s.place[0] = static_cast<f32>(i % 16) * 3.0f;
        s.place[1] = 1.0f + static_cast<f32>(i % 5) * 0.5f;
        s.place[2] = static_cast<f32>(i / 16) * -2.0f;
        for (int c = 0; c < 2; ++c) {
            // The corners lie about two units apart along world x whatever the cloth's angle, so
            // their positions in the turned frames differ from cloth to cloth. For cloth 37 the
            // first corner's x is 15 - 1 + 0.02 = 14.02.
            s.corners[c][0] = s.place[0] + (c == 0 ? -1.0f : 1.0f) + 0.01f * static_cast<f32>(i % 7);
            s.corners[c][1] = s.place[1] + 0.3f + 0.02f * static_cast<f32>(i % 3);
            s.corners[c][2] = s.place[2] + 0.05f * static_cast<f32>(c);
        }
        // Integer division: cloth 1 started 69 ticks ago, cloth 255 17630 ticks (5.88 s). Cloths 0
        // to 8 are still inside the 0.2 s fade-in and cloths 0 to 32 inside the 0.75 s height
        // delay. None has reached the end at 6 s.
        s.startTicks = kNowTicks - (i * 17700 / kCloths);  // 0 to 5.9 s ago
        setups.push_back(s);
    }
    return setups;
}

// The axes go in xa, ya and za and the position in wa; the reference and the plain loop rely on
// that layout.
cMatrix Frame(const Setup& s) {
    cMatrix m;
    m.BuildRotateY(s.angle);
    m.wa = cVector(s.place[0], s.place[1], s.place[2], 1.0f);
    return m;
}

// The corner targets and weight of one cloth in double precision.
struct Expected {
    double targets[2][3];
    double weight;
};

// Works out what both sides should produce. The frame itself comes from the same float matrix they
// use, so only the maths after it is in double precision.
Expected Reference(const Setup& s) {
    const cMatrix m = Frame(s);
    // Cloth 100 started 6914 ticks ago: e = 2.305, which gives a = 0.329 and b = 0.211, the height
    // lagging behind the sideways movement.
    const double e = (kNowTicks - s.startTicks) / 3000.0;
    const auto sCurve = [](double t) { return (3.0 - 2.0 * t) * t * t; };
    const double a = sCurve(std::fmin(std::fmax(e / 6.0, 0.0), 1.0));
    // The height starts 0.75 s late and runs for 5.25 s, so it arrives together with x and z at 6
    // s. The clamp holds it at its starting value during the delay.
    const double b = sCurve(std::fmin(std::fmax((e - 0.75) / 5.25, 0.0), 1.0));
    const float* furled[2] = {cHybridHangingCloth::kFurledA, cHybridHangingCloth::kFurledB};
    Expected out{};
    // The weight rises linearly over the first 0.2 s and then stays at 1; e = 0.1 gives 0.5. Cloth
    // 0 starts at this very moment and gets 0.
    out.weight = e <= 0.0 ? 0.0 : e < 0.2 ? e / 0.2 : 1.0;
    for (int c = 0; c < 2; ++c) {
        // World to cloth space: take off the position, then take the dot product with each axis.
        // This inverts the frame without a matrix inverse because the axes of a rotation are
        // perpendicular and of unit length.
        const double p[3] = {s.corners[c][0] - double(m.wa.x), s.corners[c][1] - double(m.wa.y), s.corners[c][2] - double(m.wa.z)};
        const double x = p[0] * m.xa.x + p[1] * m.xa.y + p[2] * m.xa.z;
        const double y = p[0] * m.ya.x + p[1] * m.ya.y + p[2] * m.ya.z;
        const double z = p[0] * m.za.x + p[1] * m.za.y + p[2] * m.za.z;
        out.targets[c][0] = x + (furled[c][0] - x) * a;
        // Height uses the delayed curve b, while x and z use a.
        out.targets[c][1] = y + (furled[c][1] - y) * b;
        out.targets[c][2] = z + (furled[c][2] - z) * a;
    }
    return out;
}

// Returns an empty string on a match, otherwise the first difference found. The tolerances leave
// room for float rounding against the double reference.
std::string Check(const std::vector<Expected>& expected, int cloth, const f32 targets[2][3], f32 weight) {
    const Expected& want = expected[static_cast<std::size_t>(cloth)];
    if (std::fabs(weight - want.weight) > 1e-5) {
        return "cloth " + std::to_string(cloth) + ": weight " + std::to_string(weight);
    }
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(targets[c][k] - want.targets[c][k]) > 1e-4) {
                return "cloth " + std::to_string(cloth) + " corner " + std::to_string(c) + ": " + std::to_string(targets[c][k]) +
                       " for " + std::to_string(want.targets[c][k]);
            }
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    const std::vector<Setup> setups = Setups();
    std::vector<Expected> expected;
    for (const Setup& s : setups) {
        expected.push_back(Reference(s));
    }
    const cTime now(kNowTicks);

    std::vector<std::unique_ptr<cHybridHangingCloth>> cloths;
    // Sized once up front, so the verlets stay where they are while the steps write into them.
    std::vector<FakeVerlet> verlets(kCloths);
    for (int i = 0; i < kCloths; ++i) {
        const Setup& s = setups[static_cast<std::size_t>(i)];
        auto cloth = std::make_unique<cHybridHangingCloth>();
        cloth->mPosition = Frame(s);
        cloth->m_BoneIndexCornerA = 2;
        cloth->m_BoneIndexCornerB = 3;
        cloth->m_FurlStartTime = cTime(s.startTicks);
        for (int c = 0; c < 2; ++c) {
            verlets[static_cast<std::size_t>(i)].positions[c] = cVector(s.corners[c][0], s.corners[c][1], s.corners[c][2], 0.0f);
        }
        cloths.push_back(std::move(cloth));
    }
    const Bench::Side ours{"UpdateFurl",
                           [&] {
                               for (int i = 0; i < kCloths; ++i) {
                                   // Set again before each step so that every pass starts from the
                                   // same state, whatever the previous step left there. With the
                                   // time fixed too, all passes do the same work.
                                   cloths[static_cast<std::size_t>(i)]->m_FurlState = cHybridHangingCloth::FURLING;
                                   cloths[static_cast<std::size_t>(i)]->UpdateFurlWith(verlets[static_cast<std::size_t>(i)], now);
                               }
                               Bench::KeepAlive(verlets.data());
                           },
                           [&] {
                               for (FakeVerlet& v : verlets) {
                                   // -1 lies outside the valid range of 0 to 1, so a cloth whose
                                   // override was not set fails the check. This holds for cloth 0
                                   // as well: it must be given its weight of 0.
                                   v.weights[0] = v.weights[1] = -1.0f;
                               }
                           },
                           [&](std::uint64_t) {
                               for (int i = 0; i < kCloths; ++i) {
                                   const FakeVerlet& v = verlets[static_cast<std::size_t>(i)];
                                   // Only the translation of the pinned matrix is compared; its
                                   // axes are not looked at.
                                   const f32 targets[2][3] = {{v.pins[0].wa.x, v.pins[0].wa.y, v.pins[0].wa.z},
                                                              {v.pins[1].wa.x, v.pins[1].wa.y, v.pins[1].wa.z}};
                                   // Both corners share one weight, so they must be exactly equal;
                                   // after that, checking the first against the reference covers
                                   // both.
                                   if (v.weights[0] != v.weights[1]) {
                                       return std::string("corner weights differ");
                                   }
                                   std::string wrong = Check(expected, i, targets, v.weights[0]);
                                   if (!wrong.empty()) {
                                       return wrong;
                                   }
                               }
                               return std::string();
                           }};

    // The plain loop: the same maths over flat arrays.
    std::vector<f32> frames(kCloths * 12), corners(kCloths * 6), starts(kCloths), outTargets(kCloths * 6), outWeights(kCloths);
    for (int i = 0; i < kCloths; ++i) {
        const cMatrix m = Frame(setups[static_cast<std::size_t>(i)]);
        // The order the plain loop indexes by: 0 to 2 is xa, 3 to 5 ya, 6 to 8 za and 9 to 11 the
        // position.
        const f32 rows[12] = {m.xa.x, m.xa.y, m.xa.z, m.ya.x, m.ya.y, m.ya.z, m.za.x, m.za.y, m.za.z, m.wa.x, m.wa.y, m.wa.z};
        for (int k = 0; k < 12; ++k) frames[static_cast<std::size_t>(i * 12 + k)] = rows[k];
        for (int c = 0; c < 2; ++c) {
            // Six floats to a cloth, three to a corner: the y of cloth 2's second corner is at 2 *
            // 6 + 3 + 1 = 16.
            for (int k = 0; k < 3; ++k) corners[static_cast<std::size_t>(i * 6 + c * 3 + k)] = setups[static_cast<std::size_t>(i)].corners[c][k];
        }
        // Tick counts of this size are whole numbers a float holds exactly, so the subtraction in
        // the loop loses nothing.
        starts[static_cast<std::size_t>(i)] = static_cast<f32>(setups[static_cast<std::size_t>(i)].startTicks);
    }
    // The same formulas as Reference, but in float, so both timed sides work at the same
    // precision. The reset writes -1 into the weights for the same reason as on the other side.
    const Bench::Side theirs{"plain loop",
                             [&] {
                                 for (int i = 0; i < kCloths; ++i) {
                                     const f32* f = &frames[static_cast<std::size_t>(i * 12)];
                                     const f32 e = (static_cast<f32>(kNowTicks) - starts[static_cast<std::size_t>(i)]) / 3000.0f;
                                     outWeights[static_cast<std::size_t>(i)] = e <= 0.0f ? 0.0f : e < 0.2f ? e / 0.2f : 1.0f;
                                     const f32 a = SCurve(std::fmin(std::fmax(e / 6.0f, 0.0f), 1.0f));
                                     const f32 b = SCurve(std::fmin(std::fmax((e - 0.75f) / 5.25f, 0.0f), 1.0f));
                                     for (int c = 0; c < 2; ++c) {
                                         const f32* q = &corners[static_cast<std::size_t>(i * 6 + c * 3)];
                                         const f32 px = q[0] - f[9], py = q[1] - f[10], pz = q[2] - f[11];
                                         const f32 x = px * f[0] + py * f[1] + pz * f[2];
                                         const f32 y = px * f[3] + py * f[4] + pz * f[5];
                                         const f32 z = px * f[6] + py * f[7] + pz * f[8];
                                         const f32* to = c == 0 ? cHybridHangingCloth::kFurledA : cHybridHangingCloth::kFurledB;
                                         f32* out = &outTargets[static_cast<std::size_t>(i * 6 + c * 3)];
                                         out[0] = Lerp(x, to[0], a);
                                         out[1] = Lerp(y, to[1], b);
                                         out[2] = Lerp(z, to[2], a);
                                     }
                                 }
                                 // Both result arrays are handed over, so that the compiler cannot
                                 // drop the work behind either of them.
                                 Bench::KeepAlive(outTargets.data());
                                 Bench::KeepAlive(outWeights.data());
                             },
                             [&] { std::fill(outWeights.begin(), outWeights.end(), -1.0f); },
                             [&](std::uint64_t) {
                                 for (int i = 0; i < kCloths; ++i) {
                                     const f32* t = &outTargets[static_cast<std::size_t>(i * 6)];
                                     const f32 targets[2][3] = {{t[0], t[1], t[2]}, {t[3], t[4], t[5]}};
                                     // The loop stores one weight for a cloth, so there is no pair
                                     // to compare first.
                                     std::string wrong = Check(expected, i, targets, outWeights[static_cast<std::size_t>(i)]);
                                     if (!wrong.empty()) {
                                         return wrong;
                                     }
                                 }
                                 return std::string();
                             }};
    return Bench::Compare("Hanging cloth furl step, 256 cloths", ours, theirs, Bench::Ratio::kOurTime, options).ok ? 0 : 1;
}
