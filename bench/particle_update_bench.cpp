// One frame of the particle system against a plain structure-of-arrays loop doing the same work. Ours:
// 30 emitters fill all 300 buckets of the pool (about 9,600 particles, about 1,000 born a frame at 60
// frames a second), stepped with Update and every bucket gathered (each particle rebuilt from its bucket
// seed, slot and birth time). Theirs: the same count of particles in flat arrays of birth times and
// seeds, the same number born a frame into the oldest entries, every one rebuilt with the same draws
// and formulas. After every sample each side's particles must equal the other's build of them, bit for
// bit.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "ParticleRender.h"
#include "ParticleSystem.h"
#include "bench_times.h"
#include "testing/budget_allocator.h"

namespace {

constexpr u32 kEmitters = 30;
// Ten buckets, or 320 slots, fall to each emitter. At 2,000 a second and 0.14 s of life it has 280
// alive plus about 33 births a frame, 313 in all, so the pool nearly fills without running out.
constexpr u32 kBuckets = 300;
constexpr u32 kParticles = kBuckets * 32;
constexpr float kRate = 2000.0f;  // a second, per emitter: 30 x 2000 / 60 = 1000 a frame
constexpr float kLife = 0.14f;    // 8,400 alive after a frame's deaths, 9,400 with its births
constexpr s32 kFrameTicks = 50;   // 1/60 s

// The behaviour both sides build: varied start and velocity, gravity, a size that grows, fading out.
void SetUpBehaviour(cParticleBehaviour& b) {
    // Fields not set here keep the values the descriptor set-up gave them. The flat side reads the
    // same behaviour object, so both sides take the same value for those too.
    b.mLifeBase = kLife;
    b.mEmissionRateBase = kRate;
    b.mPosBase = cVector(-1.0f, 0.0f, -1.0f);
    b.mPosVariance = cVector(2.0f, 0.5f, 2.0f);
    b.mVelBase = cVector(-0.5f, 3.0f, -0.5f);
    b.mVelVariance = cVector(1.0f, 1.0f, 1.0f);
    // The build adds acceleration times age squared with no factor of one half, so -4.9 here moves
    // a particle as a constant -9.8 would.
    b.mAccBase = cVector(0.0f, -4.9f, 0.0f);
    b.mSizeXYZBase = cVector(0.1f, 0.0f, 0.0f);
    b.mSizeXYZVariance = cVector(0.05f, 0.0f, 0.0f);
    b.mSizeXYZVelBase = cVector(0.2f, 0.0f, 0.0f);
    b.mAlphaFadeIn = 0.0f;
    b.mAlphaFadeOut = 0.5f;
    b.mRGBA0 = cColour8(0xC0FFA040u);
}

struct Built {
    float x, y, z, size;
    u32 rgba;
    bool operator==(const Built&) const = default;
};

// The flat rebuild: the draws of the particle's seed in the build's order, and its formulas.
struct Flat {
    // Borrowed from the engine's first descriptor, so the engine must outlive the flat side.
    const cParticleBehaviour* b;
    // Steps the generator in place, wrapping at 32 bits, and scales the low 23 bits to [0, 1). A
    // state of 1 becomes 69110, which gives about 0.0082. The 23 bits fit a float exactly, so the
    // conversion does not round.
    static float Draw(u32& s) {
        s = s * 69069u + 41u;
        return static_cast<float>(s & 0x7FFFFF) / 8388608.0f;
    }
    // Takes the seed by value and advances its own copy, so the stored seed can be used again next
    // frame. A draw is made even where its variance is zero: leaving one out or swapping two would
    // shift all the values after it.
    Built Build(u32 seed, s32 birthTicks, s32 nowTicks) const {
        const cParticleBehaviour& be = *b;
        const float age0 = cTime(nowTicks - birthTicks).Seconds();
        const float life = be.mLifeBase + Draw(seed) * be.mLifeVariance;
        // A particle past its life, or not yet born, comes back with size -1, the mark that
        // Arrays::Check reads as dead. The test uses the unscaled age, before the time scale is
        // applied.
        if (age0 > life || age0 < 0.0f) {
            return {0, 0, 0, -1.0f, 0};
        }
        const float age = age0 * (be.mTimeScale + Draw(seed) * be.mTimeScaleVariance);
        // These two results are unused, but the draws keep the position ones at their place in the
        // stream.
        Draw(seed);
        Draw(seed);
        float p[3], v[3], a[3];
        const cVector* pairs[3][2] = {{&be.mPosBase, &be.mPosVariance}, {&be.mVelBase, &be.mVelVariance}, {&be.mAccBase, &be.mAccVariance}};
        float* outs[3] = {p, v, a};
        for (int k = 0; k < 3; ++k) {
            const float* base = &pairs[k][0]->x;
            const float* var = &pairs[k][1]->x;
            // The axes are drawn z, then y, then x. Drawing x first would hand each axis another
            // axis's random number.
            for (int axis = 2; axis >= 0; --axis) {
                outs[k][axis] = base[axis] + Draw(seed) * var[axis];
            }
        }
        const float t2 = age * age;
        float pos[3];
        for (int axis = 0; axis < 3; ++axis) {
            // Float addition is not associative, so the grouping matters: adding the terms from
            // left to right could round differently and fail the exact comparison.
            const float moved = p[axis] + (v[axis] * age + a[axis] * t2);
            pos[axis] = moved * be.mScale + 0.0f * t2;
        }
        const float s0 = be.mSizeXYZBase.x + Draw(seed) * be.mSizeXYZVariance.x;
        const float sv = be.mSizeXYZVelBase.x + Draw(seed) * be.mSizeXYZVelVariance.x;
        const float sa = be.mSizeXYZAccBase.x + Draw(seed) * be.mSizeXYZAccVariance.x;
        const float size = (s0 + sv * age + sa * t2) * be.mScale;
        // Uses the scaled age over the unscaled life, so a time scale above 1 can take it past 1
        // before the particle dies.
        const float ageNorm = age / life;
        u32 alpha = be.mRGBA0.m_RGBA >> 24;
        if (ageNorm < be.mAlphaFadeIn) {
            alpha = static_cast<u32>(static_cast<s64>(ageNorm / be.mAlphaFadeIn * static_cast<float>(alpha))) & 0xFFu;
        } else if (ageNorm > be.mAlphaFadeOut) {
            // Fades linearly from full alpha at mAlphaFadeOut to none at the end of life: with 0.5
            // and a base alpha of 192, an ageNorm of 0.75 gives 96. Past 1 the product is
            // negative, which converts to s64 with a defined result where a direct cast to u32
            // would not; the mask then keeps the low byte.
            alpha = static_cast<u32>(static_cast<s64>((1.0f - (ageNorm - be.mAlphaFadeOut) / (1.0f - be.mAlphaFadeOut)) *
                                                      static_cast<float>(alpha))) & 0xFFu;
        }
        return {pos[0], pos[1], pos[2], size, (be.mRGBA0.m_RGBA & 0x00FFFFFFu) | (alpha << 24)};
    }
};

// Keeps just the fields the flat build produces; of the particle's size, x alone is compared.
Built FromParticle(const sParticle& p) { return {p.mPos.x, p.mPos.y, p.mPos.z, p.mSizeX, p.mRGBA}; }

// Stands in for a real renderer at set-up, so that no drawing enters the measured time.
class NullRender final : public iParticleRender {
public:
    void Render(sParticle*, cMatrix**, u32, u32, cParticleEmitter*) override {}
    void TextureRegister(cParticleMaterial*, char*) override {}
    void TextureUnRegister(cParticleMaterial*) override {}
};

// Drives process-wide singletons and hands them the addresses of its own heap, renderer and
// bindings, so it has to stay in place while they are in use. The constructor leaves it warmed up;
// Frame then moves the clock and gathers, and Check gathers again at the same tick.
struct Engine {
    Testing::BudgetAllocator heap;
    NullRender render;
    std::vector<cParticleDescriptor*> descriptors;
    // Sized once and never grown, so the addresses passed to Register stay valid.
    std::vector<cBrisaBindings> bindings = std::vector<cBrisaBindings>(kEmitters);
    std::vector<cParticleEmitter*> emitters;
    s32 now = 3000;
    // Reset and counted again by each Frame; main reads the count left by the last warm-up frame.
    u32 gathered = 0;
    u32 lost = 0;
    sParticle out[32];

    Engine() {
        cParticleSystem::AppInit(&heap, kEmitters, kBuckets, 4);
        cParticleRender::mSingleton.AppInit(&heap, &render);
        for (u32 e = 0; e < kEmitters; ++e) {
            // This is raw memory with no constructor run, so Init has to come before any other use
            // of the descriptor.
            auto* d = static_cast<cParticleDescriptor*>(heap.Alloc(sizeof(cParticleDescriptor), nullptr, 0));
            d->Init();
            d->BehaviourAdd();
            d->MaterialAdd();
            d->mFlags |= PARTICLE_DES_DO_SIMULATE_ALWAYS;
            SetUpBehaviour(*d->mpBehaviours);
            d->mpBehaviours->Build();
            d->Build();
            d->mpBehaviour = d->mpBehaviours;
            cBrisaBindings& b = bindings[e];
            b = cBrisaBindings{};
            b.mpLocator = cParticleLocatorManager::mSingleton.RegisterLocator(nullptr);
            b.mpScaler = cParticleScalerManager::mSingleton.RegisterScaler(nullptr);
            b.mpTrigger = cParticleTriggerManager::mSingleton.RegisterTrigger(nullptr);
            b.mpTrigger->mFlag = 1;
            b.mpTrigger->mTime = b.mpTrigger->mTimeStart = cTime(now);
            b.mParticleTint = cColour8(0xFFFFFFFFu);
            descriptors.push_back(d);
            emitters.push_back(cParticleEmitterManager::mSingleton.Register(d, &b));
        }
        // Thirty frames are half a second, over three lifetimes of 0.14 s, so births and deaths
        // have evened out before the first sample.
        for (int warm = 0; warm < 30; ++warm) {
            Frame();
        }
    }
    // All the descriptors get the same behaviour values, so the first one's serves for every
    // emitter.
    const cParticleBehaviour* Behaviour() const { return descriptors[0]->mpBehaviours; }
    void Frame() {
        now += kFrameTicks;
        cParticleLocatorManager::mSingleton.mTime = cTime(now);
        gathered = 0;
        for (cParticleEmitter* e : emitters) {
            e->Update(cTime(now));
            for (cParticleBucket* b = e->mpBucket; b != nullptr; b = b->mpEmitterNext) {
                // Each call writes its particle to out[0], over the one before: the loop measures
                // the rebuilding, not the storing of a full list.
                for (u32 r = b->GetFirst(&out[0], cTime(now)); r != 0; r = b->GetNext(&out[0])) {
                    ++gathered;
                }
            }
        }
        Bench::KeepAlive(out);
    }
    // Every live particle of ours against the flat build of its seed and birth time.
    std::string Check() {
        const Flat flat{Behaviour()};
        u32 compared = 0;
        for (cParticleEmitter* e : emitters) {
            for (cParticleBucket* b = e->mpBucket; b != nullptr; b = b->mpEmitterNext) {
                u32 seeds[32];
                // Slot i's seed is the bucket's seed stepped i + 1 times, with the same step as
                // Flat::Draw. The particle's birth tick is added to it below, so a slot used again
                // gets new draws.
                u32 s = b->mRandomSeed.mSeed;
                for (u32 i = 0; i < 32; ++i) {
                    s = s * 69069u + 41u;
                    seeds[i] = s;
                }
                // Copied before the gather, which clears the bits of particles it finds dead. The
                // gather does not tell which slot it returned, so the slot is found by walking
                // this copy upwards: with slots 0, 1 and 3 set and 1 retired on the way, the two
                // results belong to slots 0 and 3.
                const u32 active = b->mActiveBits;
                u32 bits = active;
                for (u32 r = b->GetFirst(&out[0], cTime(now)); r != 0; r = b->GetNext(&out[0])) {
                    while (bits != 0 && (b->mActiveBits & (1u << std::countr_zero(bits))) == 0) {
                        bits &= bits - 1;  // retired by this gather
                    }
                    const u32 slot = static_cast<u32>(std::countr_zero(bits));
                    bits &= bits - 1;
                    const s32 birth = b->mpParticles[slot].mTime.mTicks;
                    if (!(FromParticle(out[0]) == flat.Build(seeds[slot] + static_cast<u32>(birth), birth, now))) {
                        return "particle of slot " + std::to_string(slot) + " differs from its flat build";
                    }
                    ++compared;
                }
            }
        }
        // Without this floor of 7,680 an empty pool would pass, having nothing to compare. The
        // steady count lies well above it.
        if (compared < kParticles * 8 / 10) {
            return "only " + std::to_string(compared) + " live particles";
        }
        return {};
    }
};

// The arrays form a ring: births overwrite entries in order from next, and every entry is rebuilt
// each frame, dead or alive. Its clock starts at the same tick as the engine's but moves only with
// its own frames.
struct Arrays {
    std::vector<s32> birth = std::vector<s32>(kParticles);
    std::vector<u32> seed = std::vector<u32>(kParticles);
    std::vector<Built> out = std::vector<Built>(kParticles);
    Flat flat;
    s32 now = 3000;
    u32 next = 0;    // the oldest entry, the next to be reborn
    // Fraction of a birth carried over to the next frame. At the present rates a frame has exactly
    // 1,000 births and this stays at 0.
    float carry = 0;

    explicit Arrays(const cParticleBehaviour* b) : flat{b} {
        for (u32 i = 0; i < kParticles; ++i) {
            // Over 300 seconds before the start, so an entry counts as dead until its first birth.
            birth[i] = -1000000;
            // Follows the engine's seed chain as if each 32 entries were a bucket: entry 33 starts
            // from the second bucket's seed and takes two steps. The seed stays with the entry;
            // the birth tick added in Frame varies it from one life to the next.
            seed[i] = 0x12345678u + 42u * (i / 32 + 1);
            for (u32 k = 0; k <= i % 32; ++k) {
                seed[i] = seed[i] * 69069u + 41u;
            }
        }
    }
    void Frame() {
        now += kFrameTicks;
        // About 1,000 born a frame, their birth times spread over the frame.
        carry += static_cast<float>(kEmitters) * kRate / 60.0f;
        const u32 born = static_cast<u32>(carry);
        carry -= static_cast<float>(born);
        for (u32 k = 0; k < born; ++k) {
            // With 1,000 births the offsets run from 0 to 49 ticks, so each birth falls inside the
            // frame just passed. With no births the loop is skipped and nothing is divided by
            // zero.
            birth[next] = now - kFrameTicks + static_cast<s32>(k * kFrameTicks / born);
            // Coming round the ring takes 9.6 frames at 1,000 births each and a life lasts 8.4, so
            // the entry being overwritten has already died.
            next = next + 1 == kParticles ? 0 : next + 1;
        }
        for (u32 i = 0; i < kParticles; ++i) {
            out[i] = flat.Build(seed[i] + static_cast<u32>(birth[i]), birth[i], now);
        }
        Bench::KeepAlive(out.data());
    }
    // Our build of every 37th particle against the flat one.
    std::string Check(Engine& engine) {
        cParticleEmitter* e = engine.emitters[0];
        // ParticleBuild is given no current time, and msNow is shared by all emitters, so it is
        // set to this side's clock, which can differ from the engine's.
        cParticleEmitter::msNow = cTime(now);
        cMatrix identity;
        identity.BuildIdentity();
        // The stride shares no factor with 32, so the 260 entries checked cover every slot
        // position in a bucket.
        for (u32 i = 0; i < kParticles; i += 37) {
            sParticle p{};
            cParticleRandomSeedHW s;
            s.mSeed = seed[i] + static_cast<u32>(birth[i]);
            const u32 alive = e->ParticleBuild(&p, &identity, s, cTime(birth[i]), engine.descriptors[0], 0);
            // Both builds must first agree on whether the particle is alive; the fields are
            // compared only when it is, since a dead one has no meaningful values.
            if ((alive != 0) != (out[i].size >= 0.0f) || (alive != 0 && !(FromParticle(p) == out[i]))) {
                return "entry " + std::to_string(i) + " differs from the engine's build";
            }
        }
        return {};
    }
};

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    Engine engine;
    // This only prints, and the run goes on; Engine::Check applies the same bound after the
    // samples and decides the result.
    if (engine.lost != 0 || engine.gathered < kParticles * 8 / 10) {
        std::printf("the pool is not full: %u gathered\n", engine.gathered);
    }
    Arrays arrays(engine.Behaviour());
    // Nothing is reset before a sample: both sides carry their particles on from one sample to the
    // next.
    const Bench::Side ours{"particle system update and gather", [&] { engine.Frame(); }, [] {},
                           [&](u64) { return engine.Check(); }};
    const Bench::Side theirs{"flat rebuild", [&] { arrays.Frame(); }, [] {}, [&](u64) { return arrays.Check(engine); }};
    const std::string title = std::to_string(kBuckets) + " buckets (" + std::to_string(engine.gathered) +
                              " particles gathered), about 1,000 born a frame";
    return Bench::Compare(title, ours, theirs, Bench::Ratio::kOurTime, options).ok ? 0 : 1;
}
