/*
 * Holds post-processing effects as lists of descriptors, each with a plugin and a chain of
 * keyframe behaviours, and turns the running ones into plugin draw calls. AppInit hands one
 * allocator to the system, the effect manager and the plugin manager, so it comes before any
 * creation. DefinitionAttach and BindingsAttach then make an effect reachable for Render, which
 * works out time, fade and camera distance per binding and queues an entry in the render stack.
 * Mix goes through those entries plugin by plugin, drawing them singly or merging them by priority
 * and weight in the plugin's scratch behaviours.
 */
#include "BrisaPostPro.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "BrisaList.h"
#include "BrisaPlugins.h"
#include "BrisaSmallAlloc.h"
#include "BrisaTaggedAlloc.h"
#include "BrisaTokens.h"
#include "Common/ELFHASH.h"
#include "ParticleRender.h"
#include "ParticleSystem.h"

cBrisaPostProEffectManager cBrisaPostProEffectManager::mSingleton;
cBrisaPostProSystem cBrisaPostProSystem::mSingleton;

namespace {

// A null allocator yields null, so the creating methods below report failure by returning null or
// by adding nothing.
void* PostProAlloc(Zeph::Allocator::ITaggedAllocator* allocator, u32 size, s32 line, const char* name) {
    return allocator != nullptr ? BrisaTaggedAlloc(allocator, size, "BrisaPostPro", line, name) : nullptr;
}

// Scales a behaviour in place, member by member, as the plugin's token table lists them. The table
// ends at a BRISA_MEMBER_NONE entry; a member without a token keeps its value.
void MulMembers(const cBrisaPostProPlugin* plugin, cBrisaPostProBehaviour* behaviour, float factor) {
    for (const sBrisaMemberToken* t = plugin->GetpTokenTable()->mpTokens; t != nullptr && t->mType != BRISA_MEMBER_NONE; ++t) {
        t->Mul(behaviour, behaviour, factor);
    }
}

// Adds into the second behaviour, which is both source and destination, so a token's Add has to
// work when its output is one of its inputs. Together with MulMembers this forms the weighted sums
// in Mix.
void AddMembers(const cBrisaPostProPlugin* plugin, const cBrisaPostProBehaviour* add, cBrisaPostProBehaviour* into) {
    for (const sBrisaMemberToken* t = plugin->GetpTokenTable()->mpTokens; t != nullptr && t->mType != BRISA_MEMBER_NONE; ++t) {
        t->Add(into, add, into);
    }
}

}  // namespace

// [SECTION] System and plugins

void cBrisaPostProSystem::AppInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    // The list heads are overwritten without freeing anything, so this has to run before effects
    // or emitters are attached.
    mpAllocator = allocator;
    cBrisaPostProEffectManager& manager = cBrisaPostProEffectManager::mSingleton;
    manager.mpAllocator = allocator;
    manager.mpEffects = nullptr;
    manager.mpEmitters = nullptr;
    manager.mRenderStack.Init();
    cBrisaPostProPluginManager::mSingleton.AppInit(allocator);
}

void cBrisaPostProSystem::AppDeInit() {
    cBrisaPostProPluginManager::mSingleton.AppDeInit();
    cBrisaPostProEffectManager& manager = cBrisaPostProEffectManager::mSingleton;
    while (manager.mpEmitters != nullptr) {
        // The link is read before the emitter is freed, because it lives inside that block.
        cBrisaPostProEmitter* next = manager.mpEmitters->mpNext;
        if (manager.mpAllocator != nullptr) {
            manager.mpAllocator->Free(manager.mpEmitters, 0);
        }
        manager.mpEmitters = next;
    }
    // Emitters are owned by the manager and freed above, but effects are only forgotten here:
    // whoever called EffectCreate still has to pass them to EffectDestroy.
    manager.mpEffects = nullptr;
}

// [SECTION] Descriptors and effects

void BrisaPostPro::BlendFadeBuild(cBrisaPostProDescriptor* descriptor, cBrisaPostProBehaviour* apDst, float position, float fade) {
    // Builds the behaviour for a keyframe position: the whole part picks the key, the fraction
    // blends towards the next one, then the fade is applied. Position 2.25 takes the third key and
    // goes a quarter of the way to the fourth.
    cBrisaPostProPlugin* plugin = descriptor != nullptr ? descriptor->mpPlugin : nullptr;
    if (plugin == nullptr || apDst == nullptr) {
        return;
    }
    const float whole = std::trunc(position);
    const float frac = position - whole;
    // Positions far out of range reach no keyframe either way.
    s64 count = whole > -1.0e9f && whole < 1.0e9f ? static_cast<s64>(whole) : -1;
    cBrisaPostProBehaviour* key = descriptor->mpBehaviours;
    while (key != nullptr && count > 0) {
        key = key->mpNext;
        --count;
    }
    // Negative whole parts and positions at or past the number of keys end here with the plugin's
    // defaults, and the fade is not applied. With three keys, position 3.0 runs off the list while
    // 2.5 still finds the last key.
    if (key == nullptr || count != 0) {
        plugin->BehaviourInit(apDst);
        return;
    }
    // The last key has no successor to blend with, so a fraction beyond it is ignored and the key
    // is used as it stands.
    if (frac != 0.0f && key->mpNext != nullptr) {
        plugin->Lerp(apDst, *key, *key->mpNext, frac);
        // Source and destination are the same behaviour here, so a plugin's FadeOut must tolerate
        // that.
        plugin->FadeOut(apDst, *apDst, fade);
    } else {
        plugin->FadeOut(apDst, *key, fade);
    }
}

// Returns -1 as soon as one descriptor is infinite, otherwise the longest sum of fade-in, duration
// and fade-out. Times of 1, 2 and 0.5 give 3.5; mPauseTime, the delay Render subtracts first, is
// not counted. A null or empty effect gives 0.
float BrisaPostPro::GetDurationMax(const cBrisaPostProEffect* effect) {
    float longest = 0.0f;
    for (const cBrisaPostProDescriptor* d = effect != nullptr ? effect->mpDescriptors : nullptr; d != nullptr; d = d->mpNext) {
        if ((d->mFlags & POSTPRO_DO_INFINITE) != 0) {
            return -1.0f;
        }
        const float total = d->mFadeInTime + d->mDuration + d->mFadeOutTime;
        longest = total > longest ? total : longest;
    }
    return longest;
}

float BrisaPostPro::GetElementDurationMax(const cBrisaPostProEffect* effect) {
    float longest = 0.0f;
    for (const cBrisaPostProDescriptor* d = effect != nullptr ? effect->mpDescriptors : nullptr; d != nullptr; d = d->mpNext) {
        // A negative fade-out time ends the search and is returned unchanged, so callers must be
        // ready for a negative result as well as a length.
        if (d->mFadeOutTime < 0.0f) {
            return d->mFadeOutTime;
        }
        longest = d->mFadeOutTime > longest ? d->mFadeOutTime : longest;
    }
    return longest;
}

namespace {

// Visits the scratch behaviour first and then the keyframes of each descriptor that has a plugin.
// The next link is read after the call, so the callback must not free the behaviour it is given.
template <typename Call>
void EachRenderRecord(cBrisaPostProEffect* effect, Call call) {
    for (cBrisaPostProDescriptor* d = effect != nullptr ? effect->mpDescriptors : nullptr; d != nullptr; d = d->mpNext) {
        if (d->mpPlugin == nullptr) {
            continue;
        }
        if (d->mpBehaviourTemp != nullptr) {
            call(d->mpPlugin, d->mpBehaviourTemp, d);
        }
        for (cBrisaPostProBehaviour* k = d->mpBehaviours; k != nullptr; k = k->mpNext) {
            call(d->mpPlugin, k, d);
        }
    }
}

}  // namespace

// Runs RenderInit over an effect's existing behaviours. Init and BehaviourAdd already do this for
// the ones they create. UnBuild is the counterpart and leaves the behaviours themselves allocated.
void BrisaPostPro::Build(cBrisaPostProEffect* effect) {
    EachRenderRecord(effect, [](cBrisaPostProPlugin* p, cBrisaPostProBehaviour* b, cBrisaPostProDescriptor* d) { p->RenderInit(b, d); });
}

void BrisaPostPro::UnBuild(cBrisaPostProEffect* effect) {
    EachRenderRecord(effect, [](cBrisaPostProPlugin* p, cBrisaPostProBehaviour* b, cBrisaPostProDescriptor* d) { p->RenderDeInit(b, d); });
}

void cBrisaPostProDescriptor::Init(cBrisaPostProPlugin* plugin) {
    // Everything starts at zero, including mpDef, so Render skips the descriptor until
    // DefinitionAttach fills that in.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    mFlags = POSTPRO_DO_INFINITE;
    if (plugin == nullptr) {
        return;
    }
    // Set before RenderInit, which receives this descriptor.
    mpPlugin = plugin;
    mpBehaviourTemp = plugin->BehaviourCreate();
    if (mpBehaviourTemp != nullptr) {
        plugin->BehaviourInit(mpBehaviourTemp);
        plugin->RenderInit(mpBehaviourTemp, this);
    }
}

// Undoes Init and BehaviourAdd: render data goes before the behaviour that holds it. The
// descriptor's own memory stays with the caller, which frees it afterwards.
void cBrisaPostProDescriptor::DeInit() {
    if (mpBehaviourTemp != nullptr) {
        if (mpPlugin != nullptr) {
            mpPlugin->RenderDeInit(mpBehaviourTemp, this);
            mpPlugin->BehaviourDestroy(mpBehaviourTemp);
        }
        mpBehaviourTemp = nullptr;
    }
    if (mpPlugin != nullptr) {
        for (cBrisaPostProBehaviour* k = mpBehaviours; k != nullptr;) {
            cBrisaPostProBehaviour* next = k->mpNext;
            mpPlugin->RenderDeInit(k, this);
            mpPlugin->BehaviourDestroy(k);
            k = next;
        }
        mpBehaviours = nullptr;
        // This pointer may refer to a key just destroyed or to the scratch behaviour, so it is
        // cleared along with the list.
        mpBehaviour = nullptr;
    }
    for (const char** name : {&mpTextureName, &mpLayerGroupName}) {
        // Names of a loaded file point into its block and are not the small allocator's.
        if (*name != nullptr && BrisaSmallAlloc::Owns(*name)) {
            BrisaSmallAlloc::DeAlloc(const_cast<char*>(*name));
        }
        *name = nullptr;
    }
}

cBrisaPostProBehaviour* cBrisaPostProDescriptor::BehaviourAdd() {
    if (mpPlugin == nullptr) {
        return nullptr;
    }
    cBrisaPostProBehaviour* key = mpPlugin->BehaviourCreate();
    if (key == nullptr) {
        return nullptr;
    }
    mpPlugin->RenderInit(key, this);
    BrisaListAppend(mpBehaviours, key);
    return key;
}

void cBrisaPostProDescriptor::BehaviourRemove(cBrisaPostProBehaviour* behaviour) {
    if (mpPlugin == nullptr || behaviour == nullptr) {
        return;
    }
    // Unlinking comes first so that the new head, chosen below when the current behaviour is the
    // one removed, cannot be the key about to be destroyed. The key must belong to this
    // descriptor.
    BrisaListUnlink(mpBehaviours, behaviour);
    if (mpBehaviour == behaviour) {
        mpBehaviour = mpBehaviours;
    }
    mpPlugin->RenderDeInit(behaviour, this);
    mpPlugin->BehaviourDestroy(behaviour);
}

// Should the plugin lookup give null, the descriptor is still linked and counted, but has no
// behaviours and is refused by the render stack. One added after DefinitionAttach needs another
// attach to receive its mpDef.
cBrisaPostProDescriptor* cBrisaPostProEffect::DescriptorAdd(const char* pluginName) {
    auto* d = static_cast<cBrisaPostProDescriptor*>(PostProAlloc(cBrisaPostProEffectManager::mSingleton.mpAllocator,
                                                                 sizeof(cBrisaPostProDescriptor), __LINE__,
                                                                 "Brisa::BrisaPostProEffect::Descriptor::"));
    if (d == nullptr) {
        return nullptr;
    }
    d->Init(cBrisaPostProPluginManager::mSingleton.GetpPlugin(pluginName));
    BrisaListAppend(mpDescriptors, d);
    ++mDescriptorCount;
    return d;
}

// The descriptor must be in this effect's list and is gone afterwards. Without an allocator
// nothing changes, not even the list.
void cBrisaPostProEffect::DescriptorRemove(cBrisaPostProDescriptor* descriptor) {
    Zeph::Allocator::ITaggedAllocator* allocator = cBrisaPostProEffectManager::mSingleton.mpAllocator;
    if (descriptor == nullptr || allocator == nullptr) {
        return;
    }
    BrisaListUnlink(mpDescriptors, descriptor);
    descriptor->DeInit();
    allocator->Free(descriptor, 0);
    if (mDescriptorCount != 0) {
        --mDescriptorCount;
    }
}

// [SECTION] Effect manager

cBrisaPostProEffect* cBrisaPostProEffectManager::EffectCreate(const char* name) {
    // The new effect is in no list yet; DefinitionAttach links it. A null name is hashed as an
    // empty string.
    auto* effect = static_cast<cBrisaPostProEffect*>(PostProAlloc(mpAllocator, sizeof(cBrisaPostProEffect), __LINE__,
                                                                  "Brisa::PostProEffectManage::Effect::"));
    if (effect != nullptr) {
        *effect = cBrisaPostProEffect{};
        effect->mHash = ELFHASH::BuildHash(name != nullptr ? name : "", 0);
    }
    return effect;
}

// Frees the effect with its descriptors but touches neither mpEffects nor mpEmitters. Call
// DefinitionRemove and BindingsRemove first, since Render follows the emitters' effect pointers.
void cBrisaPostProEffectManager::EffectDestroy(cBrisaPostProEffect* effect) {
    if (effect == nullptr || mpAllocator == nullptr) {
        return;
    }
    for (cBrisaPostProDescriptor* d = effect->mpDescriptors; d != nullptr;) {
        cBrisaPostProDescriptor* next = d->mpNext;
        d->DeInit();
        mpAllocator->Free(d, 0);
        d = next;
    }
    effect->mpDescriptors = nullptr;
    mpAllocator->Free(effect, 0);
}

void cBrisaPostProEffectManager::DefinitionAttach(cBrisaEffectDefinition* definition) {
    if (definition == nullptr || definition->mpPostPro == nullptr) {
        return;
    }
    cBrisaPostProEffect* effect = definition->mpPostPro;
    // Done before the duplicate check, so attaching again still reaches descriptors added since
    // the last time.
    for (cBrisaPostProDescriptor* d = effect->mpDescriptors; d != nullptr; d = d->mpNext) {
        d->mpDef = definition;
    }
    for (cBrisaPostProEffect* e = mpEffects; e != nullptr; e = e->mpNext) {
        // Linking an effect twice would turn the list into a loop that never ends.
        if (e == effect) {
            return;
        }
    }
    effect->mpNext = mpEffects;
    mpEffects = effect;
}

void cBrisaPostProEffectManager::DefinitionRemove(cBrisaEffectDefinition* definition) {
    if (definition == nullptr || definition->mpPostPro == nullptr) {
        return;
    }
    BrisaListUnlink(mpEffects, definition->mpPostPro);
}

// Each call adds one emitter at the head, even for a pair attached before. Effects without
// descriptors get none, so descriptors have to be added first.
void cBrisaPostProEffectManager::BindingsAttach(cBrisaPostProEffect* effect, cBrisaBindings* bindings) {
    if (effect == nullptr || bindings == nullptr || effect->mpDescriptors == nullptr) {
        return;
    }
    auto* emitter = static_cast<cBrisaPostProEmitter*>(
        PostProAlloc(mpAllocator, sizeof(cBrisaPostProEmitter), __LINE__, "Brisa::PostProEffectManager::Emitter::"));
    if (emitter == nullptr) {
        return;
    }
    emitter->mpEffect = effect;
    emitter->mpBindings = bindings;
    emitter->mpNext = mpEmitters;
    mpEmitters = emitter;
}

void cBrisaPostProEffectManager::BindingsRemove(cBrisaPostProEffect* effect, cBrisaBindings* bindings) {
    if (effect == nullptr || bindings == nullptr) {
        return;
    }
    // Walks by the address of the link, so removing the head needs no special case. After a
    // removal the link already names the following emitter and must not advance. Every matching
    // pair is dropped, not just the first.
    for (cBrisaPostProEmitter** link = &mpEmitters; *link != nullptr;) {
        cBrisaPostProEmitter* e = *link;
        if (e->mpEffect == effect && e->mpBindings == bindings) {
            *link = e->mpNext;
            mpAllocator->Free(e, 0);
        } else {
            link = &e->mpNext;
        }
    }
}

void cBrisaPostProEffectManager::Render(const cTime& time, u32, u32, u32 filterTag) {
    cMatrix camera;
    // With no renderer the identity matrix stands in, and distances are then measured from the
    // origin.
    camera.BuildIdentity();
    if (iParticleRender* renderer = cParticleRender::mSingleton.mpRenderer) {
        camera = renderer->GetCameraMatrix();
    }
    // Emptied on every call, so entries from an earlier pass are not drawn again.
    mRenderStack.Init();
    enum eState { kOff, kFadingIn, kFull, kFadingOut };
    for (cBrisaPostProEmitter* emitter = mpEmitters; emitter != nullptr; emitter = emitter->mpNext) {
        if (emitter->mpEffect == nullptr) {
            continue;
        }
        for (cBrisaPostProDescriptor* d = emitter->mpEffect->mpDescriptors; d != nullptr; d = d->mpNext) {
            if (d->mpDef == nullptr) {
                continue;
            }
            for (cBrisaBindings* b = d->mpDef->mpBindings; b != nullptr; b = b->mpNext) {
                if (b->mFilterTag != filterTag) {
                    continue;
                }
                eState state = kOff;
                float w = 0.0f;
                float t = 0.0f;
                const cParticleTrigger* trigger = b->mpTrigger;
                if ((d->mFlags & POSTPRO_DO_DISABLED) == 0 && trigger != nullptr) {
                    // Ticks divided by 3000 give the unit of the descriptor's times: 4500 ticks
                    // after the start with a pause of 0.5 gives t = 1.0. A negative t means the
                    // delay is still running and the state stays off.
                    t = static_cast<float>((time - trigger->mTimeStart).mTicks) / 3000.0f - d->mPauseTime;
                    if (t >= 0.0f) {
                        // Wraps t into the current loop: 7.5 with a loop of 3 becomes 1.5. Zero
                        // means no looping and must not reach the division.
                        if (d->mLoopTime != 0.0f) {
                            t -= std::trunc(t / d->mLoopTime) * d->mLoopTime;
                        }
                        // Since t is not negative here, passing this test implies a fade-in time
                        // above zero, so the division below is defined.
                        if (t < d->mFadeInTime) {
                            w = t / d->mFadeInTime;
                            state = kFadingIn;
                        } else if (t - d->mFadeInTime < d->mDuration || (d->mFlags & POSTPRO_DO_INFINITE) != 0) {
                            w = 1.0f;
                            state = kFull;
                        } else if (t - d->mFadeInTime - d->mDuration < d->mFadeOutTime) {
                            // With fade-in 1, duration 2 and fade-out 2, t = 4 is one unit into
                            // the fade-out and gives 0.5. Infinite descriptors never get here;
                            // they fade only through the stop time below.
                            w = 1.0f - (t - d->mFadeInTime - d->mDuration) / d->mFadeOutTime;
                            state = kFadingOut;
                        }
                    }
                    // The stop time counts only while mFlag is zero. From then on the fade-out
                    // runs from the stop moment, whatever the timeline above says, and once it has
                    // passed the binding is off. A fade-out time of zero switches off at once,
                    // without dividing.
                    if (trigger->mFlag == 0) {
                        const float s = static_cast<float>((time - trigger->mTimeStop).mTicks) / 3000.0f;
                        if (s >= 0.0f) {
                            if (s < d->mFadeOutTime) {
                                if (state != kOff) {
                                    state = kFadingOut;
                                    const float out = 1.0f - s / d->mFadeOutTime;
                                    // Taking the smaller value prevents a jump upwards when
                                    // stopped during a fade-in: at 0.4, with 0.75 from the stop
                                    // fade, the weight stays 0.4.
                                    w = w < out ? w : out;
                                }
                            } else {
                                w = 0.0f;
                                state = kOff;
                            }
                        }
                    }
                }
                // Written even when the binding turns out to be off. The descriptor is shared by
                // its bindings, so the last matching one processed decides what remains here.
                d->mpBehaviour = d->mpBehaviourTemp;
                if (state == kFull) {
                    d->mpBehaviour = d->mpBehaviours;
                    w = 1.0f;
                } else {
                    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
                }
                if (state == kOff) {
                    continue;
                }
                float dist = 0.0f;
                if (cParticleLocator* locator = b->mpLocator) {
                    // The locator is brought to the manager's time before its matrix is read for
                    // the distance.
                    locator->BridgeUpdate(cParticleLocatorManager::mSingleton.mTime);
                    const float dx = locator->mMat.wa.x - camera.wa.x;
                    const float dy = locator->mMat.wa.y - camera.wa.y;
                    const float dz = locator->mMat.wa.z - camera.wa.z;
                    const float d2 = dx * dx + dy * dy + dz * dz;
                    dist = d2 > 0.0f ? std::sqrt(d2) : 0.0f;
                }
                // The scaler's value becomes the keyframe position for BlendFadeBuild, so 1.5 lies
                // halfway between the second and third key. Without a scaler the first key is
                // used. A missing locator counts as distance 0.
                mRenderStack.Add(d, b, t, dist, w, b->mpScaler != nullptr ? b->mpScaler->mScale : 0.0f);
            }
        }
    }
    mRenderStack.Render();
}

// [SECTION] Render stack

void cBrisaPostProRenderStack::Init() {
    // The entries need no clearing because Add writes each of their fields. The mix lists point
    // into the entry array, so they have to be reset together with the count.
    mEntryCount = 0;
    for (auto*& list : mpMixLists) {
        list = nullptr;
    }
}

void cBrisaPostProRenderStack::Add(cBrisaPostProDescriptor* descriptor, cBrisaBindings* bindings, float time, float dist, float fade,
                                   float blend) {
    // An entry without a plugin has nothing to draw it with.
    if (mEntryCount >= kEntries || descriptor == nullptr || descriptor->mpPlugin == nullptr) {
        return;
    }
    sBrisaPostProRenderStackEntry& e = mStack[mEntryCount++];
    e.mpDescriptor = descriptor;
    e.mpBindings = bindings;
    e.mBlend = blend;
    e.mDist = dist;
    e.mFade = fade;
    e.mTime = time;
    e.mpNext = nullptr;
    const u32 id = descriptor->mpPlugin->mID;
    // Entries are chained per plugin ID, newest first. One whose ID is outside the table is in no
    // chain, and Mix works only from the chains.
    if (id < kMixLists) {
        e.mpNext = mpMixLists[id];
        mpMixLists[id] = &e;
    }
}

// Replaces mDist of the entries at one priority with a weight, the nearer the larger, and the
// weights add up to 1. Returns the next higher priority in use, or 0 if there is none. Since mDist
// is overwritten, it may run only once per priority for each filled stack.
s32 cBrisaPostProRenderStack::WeightingsAssign(sBrisaPostProRenderStackEntry* head, s32 priority) {
    float smallest = 0.0f;
    float largest = 0.0f;
    u32 n = 0;
    for (sBrisaPostProRenderStackEntry* e = head; e != nullptr; e = e->mpNext) {
        if (e->mpDescriptor->mPriority != priority) {
            continue;
        }
        e->mDist *= e->mDist;
        smallest = n == 0 || e->mDist < smallest ? e->mDist : smallest;
        largest = n == 0 || e->mDist > largest ? e->mDist : largest;
        ++n;
    }
    float sum = 0.0f;
    for (sBrisaPostProRenderStackEntry* e = head; e != nullptr; e = e->mpNext) {
        if (e->mpDescriptor->mPriority == priority) {
            // Mirrors the squared distance between the extremes. Distances 1 and 2 at full fade
            // have squares 1 and 4, which become 4 and 1, so the weights are 0.8 and 0.2.
            e->mDist = e->mFade * (largest + smallest - e->mDist);
            sum += e->mDist;
        }
    }
    for (sBrisaPostProRenderStackEntry* e = head; e != nullptr; e = e->mpNext) {
        if (e->mpDescriptor->mPriority == priority) {
            // The sum is zero when every fade is 0 or every entry lies at distance 0, such as
            // bindings without locators. Equal shares then avoid dividing by zero: two entries get
            // 0.5 each.
            e->mDist = sum != 0.0f ? e->mDist / sum : 1.0f / static_cast<float>(n);
        }
    }
    bool found = false;
    s32 next = 0;
    for (sBrisaPostProRenderStackEntry* e = head; e != nullptr; e = e->mpNext) {
        const s32 p = e->mpDescriptor->mPriority;
        // Finds the smallest priority above the current one. For priorities 0, 5 and 2, successive
        // calls return 2, 5 and then 0. As 0 also marks the end, priorities are meant to be zero
        // or higher.
        if (p > priority && (!found || p < next)) {
            next = p;
            found = true;
        }
    }
    return next;
}

// For a mixable plugin, layers are built from priority 0 upwards: entries of equal priority are
// averaged by weight, then the layer is blended over the result so far. Each such plugin is drawn
// once, however many entries it has.
void cBrisaPostProRenderStack::Mix() {
    for (u32 id = 0; id < kMixLists; ++id) {
        sBrisaPostProRenderStackEntry* head = mpMixLists[id];
        if (head == nullptr) {
            continue;
        }
        cBrisaPostProPlugin* plugin = head->mpDescriptor->mpPlugin;
        // Entries that cannot be mixed are drawn one after another, and the same scratch behaviour
        // is rebuilt for each.
        if (plugin->IsMixable() == 0) {
            for (sBrisaPostProRenderStackEntry* e = head; e != nullptr; e = e->mpNext) {
                BrisaPostPro::BlendFadeBuild(e->mpDescriptor, plugin->mpBehTemp0, e->mBlend, e->mFade);
                plugin->Render(plugin->mpBehTemp0, e->mpDescriptor, e->mpBindings, e->mTime);
            }
            continue;
        }
        if (plugin->mpBehTemp0 == nullptr || plugin->mpBehTemp1 == nullptr || plugin->mpBehTemp2 == nullptr) {
            continue;
        }
        cBrisaPostProBehaviour* group = plugin->mpBehTemp2;
        cBrisaPostProBehaviour* previous = plugin->mpBehTemp0;
        cBrisaPostProBehaviour* result = nullptr;
        u32 lastCount = 0;
        s32 priority = 0;
        for (;;) {
            const s32 next = WeightingsAssign(head, priority);
            u32 count = 0;
            float fadeMax = 0.0f;
            sBrisaPostProRenderStackEntry* first = nullptr;
            for (sBrisaPostProRenderStackEntry* e = head; e != nullptr; e = e->mpNext) {
                if (e->mpDescriptor->mPriority == priority) {
                    first = first == nullptr ? e : first;
                    fadeMax = count == 0 || e->mFade > fadeMax ? e->mFade : fadeMax;
                    ++count;
                }
            }
            if (count > 0) {
                // The lowest layer carries its own fade. A first entry above an existing result is
                // built at fade 1, because the Lerp further down applies the layer's fade.
                BrisaPostPro::BlendFadeBuild(first->mpDescriptor, group, first->mBlend, result == nullptr ? first->mFade : 1.0f);
                // A single entry has weight 1, so scaling is needed only from two on. Members of
                // 10 and 20 with weights 0.8 and 0.2 add up to 12.
                if (count >= 2) {
                    MulMembers(plugin, group, first->mDist);
                    for (sBrisaPostProRenderStackEntry* e = first->mpNext; e != nullptr; e = e->mpNext) {
                        if (e->mpDescriptor->mPriority != priority) {
                            continue;
                        }
                        // mpBehTemp1 holds one entry at a time, while the other two scratch
                        // behaviours hold the layer and the result.
                        BrisaPostPro::BlendFadeBuild(e->mpDescriptor, plugin->mpBehTemp1, e->mBlend, e->mFade);
                        MulMembers(plugin, plugin->mpBehTemp1, e->mDist);
                        AddMembers(plugin, plugin->mpBehTemp1, group);
                    }
                }
                if (result != nullptr) {
                    // The largest fade in the layer decides how far it covers what lies below: at
                    // 0.25 the result moves a quarter of the way. The destination is also the
                    // second input, so a plugin's Lerp must allow that.
                    plugin->Lerp(group, *result, *group, fadeMax);
                }
                result = group;
                lastCount = count;
            }
            if (next == 0) {
                break;
            }
            priority = next;
            // The two buffers take turns, so the next layer is built without overwriting the
            // result it will be blended with.
            std::swap(group, previous);
            if (result == group) {
                // The buffer about to be filled holds the result so far: keep it in the other one.
                std::swap(group, previous);
            }
        }
        if (result != nullptr) {
            // The merged behaviour can take its descriptor, bindings and time from one entry only:
            // the head of the chain, added last, if the final layer had a single entry, otherwise
            // the tail, added first.
            const sBrisaPostProRenderStackEntry* by = head;
            if (lastCount != 1) {
                while (by->mpNext != nullptr) {
                    by = by->mpNext;
                }
            }
            plugin->Render(result, by->mpDescriptor, by->mpBindings, by->mTime);
        }
    }
}
