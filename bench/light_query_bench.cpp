// The lights module's per-object query against a brute-force reference. The scene: 64 world and 32 effect
// lights of mixed types (ambient, directional, radius-limited directional, point, rim), mix groups, light
// sets and cell masks, and two light modulators; 1,000 objects spread through it, each asking for its
// dynamic lighting in world space. Ours walks the tables' in-use lists; the reference keeps the same
// lights in plain arrays with an in-use flag, scans every one of the 128 records of each table (and every
// modulator record) and runs the same per-light maths and mixing. After every sample each side's last
// pass must equal the other side's, bit for bit.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_times.h"
#include "cLightMixer.h"
#include "cLights.h"
#include "cRenderFrameWork.h"

namespace {

constexpr u32 kWorldLights = 64;
// Both counts must stay within cLightSettings::kMaxLights, as Fill uses the lights it creates
// without testing for a full table.
constexpr u32 kEffectLights = 32;
constexpr u32 kObjects = 1000;
constexpr u32 kCells = 16;

// The bound is in the object's own space and xform takes it to the world. Objects get one cell and
// one light set, so lights with other masks or sets are there to be rejected.
struct Object {
    cBound bound;
    cMatrix xform;
    Visibility::CellMask cells;
    cLight::LightSet set;
};

// What one query returns; Differ compares all four fields.
struct Output {
    cSceneLights lights;
    cVector shadowDir;
    float shadowLevel;
    bool effect;
};

// A small deterministic generator.
struct Lcg {
    u32 state = 12345;
    u32 Next() {
        // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus. The seed is
        // fixed and the draws are shared by the whole scene, so adding or removing one changes
        // everything generated after it.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, and callers take small
        // remainders of the result, so the lowest eight are dropped.
        return state >> 8;
    }
    // Both ends can occur: 0 gives 0 and 0xFFFF gives exactly 1.
    float Unit() { return static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
};

cVector Direction(Lcg& rng) {
    cVector d(rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f), 0.0f);
    // A vector shorter than 0.1 is replaced by straight up, which keeps Normalise away from a
    // length near zero.
    if (d.SquaredLength() < 0.01f) {
        d = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    }
    d.Normalise();
    return d;
}

// The kind of light follows n % 8, so 64 lights give 8 ambient, 16 directional, 8 directional with
// a radius, 24 point and 8 rim lights; 32 give half of each.
void Fill(cLightSettings& table, u32 count, Lcg& rng, bool effect) {
    for (u32 n = 0; n < count; ++n) {
        const u32 h = table.CreateLight();
        cLight* light = table.GetLight(h);
        const cVector colour(rng.Range(0.1f, 1.5f), rng.Range(0.1f, 1.5f), rng.Range(0.1f, 1.5f), 0.0f);
        const cVector where(rng.Range(-60.0f, 60.0f), rng.Range(-5.0f, 15.0f), rng.Range(-60.0f, 60.0f), 1.0f);
        switch (n % 8) {
        case 0:
            table.SetAmbientLight(h, colour * 0.3f);
            break;
        case 1:
        case 5:
            table.SetDirectionalLight(h, colour, Direction(rng), (n & 2) != 0 ? cLight::eFLAG_SHADOW : 0u);
            break;
        case 2:
            table.SetDirectionalLight(h, colour, Direction(rng), cLight::eFLAG_SHADOW);
            // Position, size and falloff make this directional light radius-limited. They are
            // written after the setter so that it cannot overwrite them. Falloff begins at 40% of
            // the size: 20 gives 8.
            light->position = where;
            light->size = rng.Range(10.0f, 40.0f);
            light->falloff_start = light->size * 0.4f;
            break;
        case 7:
            table.SetRimLight(h, colour, Direction(rng), rng.Range(-30.0f, 30.0f), rng.Range(-20.0f, 20.0f), 0);
            break;
        default:
            // Cases 3, 4 and 6 end up here: the odd one is modulated, the even ones cast shadows.
            table.SetPointLight(h, colour, where, rng.Range(8.0f, 30.0f), rng.Range(1.0f, 6.0f),
                                (n & 1) != 0 ? cLight::eFLAG_MODULATE : cLight::eFLAG_SHADOW);
            break;
        }
        // The fields shared by all kinds come after the switch, so they hold whatever the setters
        // wrote before.
        light->modulation = rng.Unit();
        light->shadow_level = rng.Unit();
        light->mix_group = static_cast<MixGroup>(rng.Next() % 4);
        // Every fifth light is global; the others get one of the five bits 2, 4, 8, 16 and 32.
        // Objects draw from the same five, so a light that is not global matches about a fifth of
        // them.
        light->lightset = (n % 5 == 0) ? cLight::LIGHTSET_GLOBAL : static_cast<cLight::LightSet>(2u << (rng.Next() % 5));
        if (effect || n % 3 == 0) {
            light->localmask_type = LOCALMASK_OFF;
        } else {
            // World lights with n % 3 == 0 and all effect lights ignore cells. Of the rest, the
            // radius-limited ones get the mask type that goes with a radius.
            light->localmask_type = n % 8 == 2 ? LOCALMASK_WITH_RADIUS : LOCALMASK_ON;
            light->localmask = Visibility::CellMask{};
            // The four draws may repeat a cell, so a mask holds one to four cells.
            for (u32 c = 0; c < 4; ++c) {
                light->localmask.Set(rng.Next() % kCells);
            }
        }
    }
}

// The reference: the same lights in plain arrays, every record scanned.
struct Flat {
    cLight world[cLightSettings::kMaxLights];
    bool worldInUse[cLightSettings::kMaxLights] = {};
    cLight effect[cLightSettings::kMaxLights];
    bool effectInUse[cLightSettings::kMaxLights] = {};
    cLightModulator modulators[cLights::kMaxModulators];
    bool modulatorInUse[cLights::kMaxModulators] = {};

    // Takes a snapshot: lights or modulators changed afterwards are not seen here, so main builds
    // this once the scene is complete.
    explicit Flat(const cLights& lights) {
        for (u32 i = 0; i < cLightSettings::kMaxLights; ++i) {
            world[i] = lights.world_lights.light[i];
            effect[i] = lights.fx_lights.light[i];
        }
        // The in-use list is linked by index, and an index of kMaxLights or more ends it. Records
        // that are not on it keep their false flag.
        for (u32 i = lights.world_lights.first_light; i < cLightSettings::kMaxLights; i = lights.world_lights.light[i].next) {
            worldInUse[i] = true;
        }
        for (u32 i = lights.fx_lights.first_light; i < cLightSettings::kMaxLights; i = lights.fx_lights.light[i].next) {
            effectInUse[i] = true;
        }
        for (const cLightModulator* m = lights.first_light_modulator; m != nullptr; m = m->next) {
            // Modulators are linked by pointer, so the record number comes from the distance to
            // the start of their array. The copied next pointer still leads into the original
            // list; the reference does not follow it.
            const u32 index = static_cast<u32>(m - lights.light_modulator);
            modulators[index] = *m;
            modulatorInUse[index] = true;
        }
    }

    // Gathers the modulators on either side of the point separately, blends each group, then
    // blends the two results by their depths.
    cVector Modulation(const Object& o, const cVector& point) const {
        ModulationLevel front;
        ModulationLevel back;
        for (u32 i = 0; i < cLights::kMaxModulators; ++i) {
            if (!modulatorInUse[i]) {
                continue;
            }
            float depth = 0.0f;
            float nearEdge = 0.0f;
            const cVector c = modulators[i].GetModulationFactor(depth, nearEdge, o.bound, o.xform, &point);
            // A negative w means this modulator has no say for the object, so it must not enter
            // either group.
            if (c.w < 0.0f) {
                continue;
            }
            if (depth >= 0.0f) {
                front.Add(c, depth, nearEdge);
            } else {
                // The sign of the depth chose the group; the depth is passed on as a positive
                // distance. A depth of exactly 0 counts as front.
                back.Add(c, -depth, nearEdge);
            }
        }
        float da = 0.0f;
        float db = 0.0f;
        float ne = 0.0f;
        const cVector a = front.BlendModulationLevel(da, ne);
        const cVector b = back.BlendModulationLevel(db, ne);
        if (front.count != 0 && back.count != 0) {
            // With one group empty the other's result is used as it is, and with both empty the
            // answer is all ones, which leaves the lights unchanged.
            return BlendModulation(a, da, b, db);
        }
        return front.count != 0 ? a : (back.count != 0 ? b : cVector(1.0f, 1.0f, 1.0f, 1.0f));
    }

    // Lights one object the long way round: set up the mixer, map the world lights and then the
    // effect lights, add the rim light, partition and mix.
    void Query(const sRenderView& view, const Object& o, Output& out) const {
        const cVector point = o.xform.Apply(o.bound.center());
        cLightMixer& mixer = cLightMixer::mixer;
        // The mixer is one static object reused for every query, so it has to be initialised for
        // each object, and queries cannot run side by side. The global bit is added to the
        // object's set so that global lights match too.
        mixer.Init(&view, o.bound, o.xform, point, o.cells, static_cast<cLight::LightSet>(o.set | cLight::LIGHTSET_GLOBAL),
                   false);
        const cVector modulation = Modulation(o, point);
        // Must be in place before the first light is mapped. The whole vector serves the ambient
        // light and its w is the single factor for the rest.
        mixer.ambientModulation = modulation;
        mixer.modulation = modulation.w;
        // Sums of floats can change with the order of their terms and Differ compares bits, so
        // keep the order: world records ascending, then effect records.
        for (u32 i = 0; i < cLightSettings::kMaxLights; ++i) {
            if (worldInUse[i]) {
                world[i].MapMixerLight(mixer, cLight::eMASK_ALL);
            }
        }
        out.effect = false;
        for (u32 i = 0; i < cLightSettings::kMaxLights; ++i) {
            if (effectInUse[i]) {
                // The |= calls MapMixerLight for every light in use. A short-circuiting || would
                // stop mapping lights after the first that returned true.
                out.effect |= effect[i].MapMixerLight(mixer, cLight::eMASK_ALL);
            }
        }
        // A rim light is added only when the mixer holds both ordinary lights and rim lights.
        if (mixer.lights != 0 && mixer.rim_lights != 0) {
            mixer.AddRimLight();
        }
        mixer.PartitionLights();
        mixer.MixLights(out.lights, out.shadowDir, out.shadowLevel, cSceneLights::kMaxDirectionalLights);
    }
};

// Compares bytes, which is stricter than ==: 0 and -0 count as different. The whole cSceneLights
// takes part, not just the lights it reports as used. Both vectors must be of the same length.
std::string Differ(const std::vector<Output>& a, const std::vector<Output>& b) {
    for (u32 i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i].lights, &b[i].lights, sizeof(cSceneLights)) != 0 ||
            std::memcmp(&a[i].shadowDir, &b[i].shadowDir, sizeof(cVector)) != 0 ||
            std::memcmp(&a[i].shadowLevel, &b[i].shadowLevel, sizeof(float)) != 0 || a[i].effect != b[i].effect) {
            return "object " + std::to_string(i) + " is lit differently";
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    cLights& lights = cLights::Singleton;
    lights.PreInit(nullptr);
    Lcg rng;
    // Both tables draw from one generator, so changing kWorldLights also changes the effect lights
    // and all that follows.
    Fill(lights.world_lights, kWorldLights, rng, false);
    Fill(lights.fx_lights, kEffectLights, rng, true);
    // Two modulators over parts of the floor, one above and one below it.
    static u8 texels[2][8 * 8 * 4];
    for (u32 k = 0; k < sizeof texels[0]; ++k) {
        texels[0][k] = static_cast<u8>(rng.Next());
        texels[1][k] = static_cast<u8>(rng.Next());
    }
    for (u32 m = 0; m < 2; ++m) {
        const float y = m == 0 ? 3.0f : -3.0f;
        // The patch covers -40 to 20 in x and z while objects lie between -60 and 60, so some fall
        // outside it. The texels are static and so outlive any use by the lights singleton.
        cLightModulator* modulator = lights.CreateLightModulator(cVector(-40.0f, y, -40.0f, 1.0f), cVector(60.0f, 0.0f, 0.0f),
                                                                 cVector(0.0f, 0.0f, 60.0f), 8, 8, 32, texels[m]);
        modulator->SetRange(0.0f, 2.0f);
    }

    std::vector<Object> objects(kObjects);
    for (Object& o : objects) {
        const float half = rng.Range(0.3f, 3.0f);
        // The box is symmetric about the origin, so its centre lands on the object's translation.
        o.bound.min = cVector(-half, -half, -half, 0.0f);
        o.bound.max = cVector(half, half, half, 0.0f);
        o.xform.BuildRotate(cVector(0.0f, rng.Range(0.0f, 6.0f), 0.0f));
        o.xform.SetTrans(cVector(rng.Range(-60.0f, 60.0f), rng.Range(-2.0f, 8.0f), rng.Range(-60.0f, 60.0f)));
        o.cells = Visibility::CellMask{};
        o.cells.Set(rng.Next() % kCells);
        o.set = static_cast<cLight::LightSet>(2u << (rng.Next() % 5));
    }
    sRenderView view;
    view.mCam.mPos = cVector(0.0f, 10.0f, -80.0f, 1.0f);
    view.mCam.mUp = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    view.mViewType = RENDERVIEW_FULL;

    const Flat flat(lights);
    std::vector<Output> ours(kObjects);
    std::vector<Output> theirs(kObjects);
    std::vector<Output> reference(kObjects);
    // Takes the output as a parameter because it serves both as the timed work and as the
    // reference for the other side.
    const auto runOurs = [&](std::vector<Output>& out) {
        for (u32 i = 0; i < kObjects; ++i) {
            const Object& o = objects[i];
            // World space, dynamic lights and the full mask have to match what Flat::Query does,
            // or the results could not be equal.
            out[i].effect = lights.FindLocalLights(view, out[i].lights, out[i].shadowDir, out[i].shadowLevel, o.bound, o.xform,
                                                   cLights::eLIGHTSPACE_WORLD, &o.cells, nullptr, o.set,
                                                   cLights::LOCALLIGHT_DYNAMIC, cLight::eMASK_ALL, nullptr, false);
        }
    };
    const auto runTheirs = [&](std::vector<Output>& out) {
        for (u32 i = 0; i < kObjects; ++i) {
            flat.Query(view, objects[i], out[i]);
        }
    };
    // The scene must light something, or the comparison measures nothing.
    runOurs(reference);
    u32 directional = 0;
    for (const Output& out : reference) {
        directional += out.lights.m_NumDirectionalLights;
    }
    std::printf("%u objects get %u directional lights\n", kObjects, directional);
    // Requires at least one directional light per object on average, and gives up before any
    // timing otherwise.
    if (directional < kObjects) {
        std::printf("the scene lights too little\n");
        return 1;
    }

    const Bench::Side ourSide{"in-use lists",
                              [&] {
                                  runOurs(ours);
                                  Bench::KeepAlive(ours.data());
                              },
                              [] {},
                              [&](std::uint64_t) {
                                  // The other side's query is run afresh for the comparison. Both
                                  // checks overwrite the same reference vector, so its contents
                                  // hold for one check only.
                                  runTheirs(reference);
                                  return Differ(ours, reference);
                              }};
    const Bench::Side theirSide{"every record of plain arrays",
                                [&] {
                                    runTheirs(theirs);
                                    Bench::KeepAlive(theirs.data());
                                },
                                [] {},
                                [&](std::uint64_t) {
                                    runOurs(reference);
                                    return Differ(theirs, reference);
                                }};
    const std::string title = std::to_string(kObjects) + " objects, " + std::to_string(kWorldLights) + " world and " +
                              std::to_string(kEffectLights) + " effect lights";
    // Exits with 0 only if the comparison reports ok, so a mismatch shows in the exit code.
    return Bench::Compare(title, ourSide, theirSide, Bench::Ratio::kOurTime, options).ok ? 0 : 1;
}
