/*
 * Turns a big-endian effect block into one allocation of linked native records. Decode checks size
 * and version, then sends a cDecoder over the block twice: the first walk follows the offsets,
 * refuses damage and adds up the native size, the second fills an allocation of that size. A mark
 * table with one entry per four block bytes shows what a walk has reached. Names stay in the
 * block, so the block must outlive the definition. Build and UnBuild work on the finished records,
 * and UnBuild has to come before Free, which drops them all at once.
 */
#include "BrisaEffectFile.h"

#include <cstring>

#include "Allocator/ITaggedAllocator.h"
#include "BrisaPlugins.h"
#include "BrisaTaggedAlloc.h"
#include "Common/PlatformTrace.h"

namespace BrisaEffectFile {
namespace {

constexpr u32 kNone = 0;          // a target of 0 would be the head record, which nothing else may be
// Marks a word that belongs to a record but gives no native place. Other non-zero marks are a
// native offset plus one; those offsets are multiples of 16, so they never collide with this
// value.
constexpr u32 kClaimed = 0xFFFFFFFFu;
constexpr u32 kRecordAlign = 16;

void* TaggedAlloc(Zeph::Allocator::ITaggedAllocator* allocator, u32 size, const char* name, s32 line) {
    return BrisaTaggedAlloc(allocator, size, __FILE__, line, name);
}

// One walk over the block. The first walk (mpOut null) checks everything and measures the native
// records; the second, over the same path, builds them into mpOut.
class cDecoder {
public:
    cDecoder(const u8* block, u32 size, u32* marks) : mpBlock(block), mSize(size), mpMarks(marks) {}

    // Runs one complete pass and tells whether it met no damage. Marks, use count and failure flag
    // start afresh, so a second call on the same bytes takes the same turns and puts each record
    // at the offset measured before.
    bool Walk(u8* out) {
        mpOut = out;
        mUsed = 0;
        mFailed = false;
        std::memset(mpMarks, 0, MarkWords() * sizeof(u32));
        Head();
        return !mFailed;
    }
    u32 Used() const { return mUsed; }
    u32 MarkWords() const { return (mSize + 3) / 4; }
    const char* Reason() const { return mpReason; }
    u32 Where() const { return mWhere; }

private:
    // [SECTION] Checks

    bool Fail(const char* reason, u32 at) {
        // Only the first failure is kept: later checks may fail as a result of it, and the trace
        // should name the cause.
        if (!mFailed) {
            mFailed = true;
            mpReason = reason;
            mWhere = at;
        }
        return false;
    }

    // Subtracting keeps the test from wrapping, which at + bytes could do. In a block of 100
    // bytes, 8 bytes at 96 compare 8 with 4 and fail; an at above 100 stops before the
    // subtraction.
    bool Fits(u32 at, u32 bytes) const { return at <= mSize && bytes <= mSize - at; }

    // Reads big-endian on any host, byte by byte, so the block needs no alignment: bytes 00 00 01
    // 20 give 0x120. There is no range check; the caller must know that all four bytes lie in the
    // block.
    u32 Word(u32 at) const {
        const u8* p = mpBlock + at;
        return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
    }

    // The record an offset word points at, counted from base; kNone for 0. The whole target record must
    // lie in the block, on a 4-byte boundary.
    u32 Target(u32 base, u32 wordAt, u32 recordSize) {
        // Offsets are signed, so a record may point backwards: from base 64, the word 0xFFFFFFF0
        // is -16 and leads to 48.
        const s32 relative = static_cast<s32>(Word(wordAt));
        // After a failure every target reads as absent, which ends lists and recursion without a
        // test in each caller.
        if (relative == 0 || mFailed) {
            return kNone;
        }
        const s64 target = s64{base} + relative;
        if (target <= 0 || target >= mSize || (target & 3) != 0 || !Fits(static_cast<u32>(target), recordSize)) {
            Fail("offset outside the block", wordAt);
            return kNone;
        }
        return static_cast<u32>(target);
    }

    // A string an offset word points at: it must end inside the block.
    const char* String(u32 base, u32 wordAt) {
        // Follows the same rule as Target but without the alignment, as text may start at any
        // byte. Strings are not marked, so several records may name the same one.
        const s32 relative = static_cast<s32>(Word(wordAt));
        if (relative == 0 || mFailed) {
            return nullptr;
        }
        const s64 target = s64{base} + relative;
        if (target <= 0 || target >= mSize) {
            Fail("string outside the block", wordAt);
            return nullptr;
        }
        const void* end = std::memchr(mpBlock + target, 0, mSize - static_cast<u32>(target));
        if (end == nullptr) {
            Fail("string without an end inside the block", wordAt);
            return nullptr;
        }
        return reinterpret_cast<const char*>(mpBlock + target);
    }

    // A record reached for the first time: its words are marked, so a record reached twice (a cycle, or
    // two owners) and records that overlap are refused.
    bool Claim(u32 at, u32 bytes) {
        // The whole range is tested before a word is marked, so a refused record leaves the table
        // unchanged. Callers have checked that it lies in the block. 20 bytes at 16 cover words 4
        // to 8; zero bytes at an aligned place cover none.
        for (u32 word = at / 4; word < (at + bytes + 3) / 4; ++word) {
            if (mpMarks[word] != 0) {
                return Fail("record reached twice or overlapping another", at);
            }
        }
        for (u32 word = at / 4; word < (at + bytes + 3) / 4; ++word) {
            mpMarks[word] = kClaimed;
        }
        return true;
    }

    // Room for a native record; null while measuring.
    template <typename T>
    T* Place(u32 bytes = sizeof(T)) {
        // Space is counted in both walks, which makes the first one a measurement. Sizes round up
        // to 16: a record of 20 bytes moves mUsed on by 32. The null given while measuring is no
        // error; callers still follow offsets and skip just the writes.
        const u32 at = mUsed;
        mUsed += (bytes + kRecordAlign - 1) & ~(kRecordAlign - 1);
        return mpOut != nullptr ? reinterpret_cast<T*>(mpOut + at) : nullptr;
    }

    // mpDef and mpEffect words: 0, or the head record.
    cBrisaEffectDefinition* Owner(u32 record, u32 wordAt) {
        // Record plus offset must come to 0, so a record at 64 has to hold -64. mpDef is null in
        // the measuring walk, so a pointer comes back only while building.
        const s32 relative = static_cast<s32>(Word(wordAt));
        if (relative != 0 && s64{record} + relative != 0) {
            Fail("owner word not pointing at the head record", wordAt);
        }
        return relative != 0 ? mpDef : nullptr;
    }

    // [SECTION] Records

    void Head() {
        // Placed first and therefore at native offset 0, which lets Decode return the start of the
        // allocation as the definition.
        mpDef = Place<cBrisaEffectDefinition>();
        // Decode has made sure that the block holds a whole head. Marking it now makes any later
        // record that overlaps it fail.
        Claim(0, cBrisaEffectDefinition::kFileSize);
        if (mpDef != nullptr) {
            mpDef->mVersion = Word(0);
            mpDef->mNameHash = Word(4);
            mpDef->mpBlock = mpBlock;
            mpDef->mBlockSize = mSize;
        }
        // The groups are decoded whether or not mpDef is set, because the measuring walk has to
        // follow the same offsets. Once one group fails, the targets of the rest read as kNone and
        // they come back null.
        auto* particles = ParticleGroup(Target(0, 8, cBrisaParticleEffect::kFileSize));
        auto* postPro = PostProGroup(Target(0, 12, cBrisaPostProEffect::kFileSize));
        auto* geom = GeomGroup(Target(0, 16, cBrisaGeomEffect::kFileSize));
        auto* forces = ForceGroup(Target(0, 20, cBrisaForceEffect::kFileSize));
        auto* lights = LightGroup(Target(0, 24, cBrisaLightEffect::kFileSize));
        if (mpDef != nullptr) {
            mpDef->mpParticles = particles;
            mpDef->mpPostPro = postPro;
            mpDef->mpGeom = geom;
            mpDef->mpForces = forces;
            mpDef->mpLights = lights;
        }
    }

    // A list linked in the file: each record reached is decoded and counted, those decoded are joined
    // through mpNext, and next gives the place of the record after.
    template <typename Record, typename Decode, typename Next>
    Record* List(u32 at, Decode decode, Next next, u32* listed = nullptr) {
        // link is the address of the pointer to fill next, at first that of first itself, so the
        // first record needs no special case.
        Record* first = nullptr;
        Record** link = &first;
        // A chain that loops ends here: decode claims each record, the second visit fails and
        // mFailed stops the loop.
        for (; at != kNone && !mFailed; at = next(at)) {
            Record* record = decode(at);
            // Counted even when decode gives null, as it does throughout the measuring walk, so
            // the count can be compared with the stored one in both walks.
            if (listed != nullptr) {
                ++*listed;
            }
            if (record != nullptr) {
                *link = record;
                link = &record->mpNext;
            }
        }
        return first;
    }

    cBrisaParticleEffect* ParticleGroup(u32 at) {
        if (at == kNone || !Claim(at, cBrisaParticleEffect::kFileSize)) {
            return nullptr;
        }
        auto* group = Place<cBrisaParticleEffect>();
        cParticleDescriptor* first = Descriptors(Target(at, at + 4, cParticleDescriptor::kFileSize), nullptr, 0);
        if (group != nullptr) {
            group->mHash = Word(at);
            group->mpDescriptors = first;
        }
        return group;
    }

    // A list of sibling descriptors through mpNext, each with its children.
    cParticleDescriptor* Descriptors(u32 at, cParticleDescriptor* parent, u32 depth) {
        // Children are decoded by recursion, so the depth is limited to protect the stack.
        // Siblings are handled by the loop below and add no depth.
        if (at != kNone && depth >= kMaxDescriptorDepth) {
            Fail("descriptor tree too deep", at);
            return nullptr;
        }
        cParticleDescriptor* first = nullptr;
        cParticleDescriptor** link = &first;
        while (at != kNone && !mFailed && Claim(at, cParticleDescriptor::kFileSize)) {
            auto* descriptor = Place<cParticleDescriptor>();
            if (descriptor != nullptr) {
                // Decoded values come first and the fields below after them, so the assignments
                // have the last word whatever the spans cover.
                BrisaDecodeSpans(BrisaLayouts::kParticleDescriptor, mpBlock + at, descriptor);
                descriptor->mCycles = 0;
                descriptor->mBlendLast = 0.0f;
                descriptor->mpParent = parent;
                descriptor->mpDef = nullptr;
                *link = descriptor;
                link = &descriptor->mpNext;
            }
            u32 count = 0;
            cParticleBehaviour* behaviours = Behaviours(Target(at, at + 56, cParticleBehaviour::kFileSize), &count);
            // count is raised in both walks, so a mismatch shows up before native memory is
            // allocated. After an earlier failure the list may be cut short, but Fail then keeps
            // the first reason.
            if (static_cast<s32>(Word(at + 52)) != static_cast<s32>(count)) {
                Fail("behaviour count differs from the behaviour list", at + 52);
            }
            // This record stands apart from the list: an offset to a behaviour already listed
            // would fail in Claim.
            cParticleBehaviour* temp = Behaviour(Target(at, at + 60, cParticleBehaviour::kFileSize));
            cParticleMaterial* material = Material(Target(at, at + 68, cParticleMaterial::kFileSize));
            const char* name = String(at, at + 72);
            cParticleDescriptor* children = Descriptors(Target(at, at + 84, cParticleDescriptor::kFileSize), descriptor, depth + 1);
            if (descriptor != nullptr) {
                descriptor->mpBehaviours = behaviours;
                descriptor->mpBehaviour = behaviours;
                descriptor->mpBehaviourTemp = temp;
                descriptor->mpMaterial = material;
                descriptor->mpName = name;
                descriptor->mpChild = children;
            }
            at = Target(at, at + 88, cParticleDescriptor::kFileSize);
        }
        return first;
    }

    cParticleBehaviour* Behaviours(u32 at, u32* count) {
        // The link at byte 732 counts from the behaviour that holds it: one at 1000 with 800 there
        // leads to 1800.
        return List<cParticleBehaviour>(
            at, [this](u32 b) { return Behaviour(b); },
            [this](u32 b) { return Target(b, b + 732, cParticleBehaviour::kFileSize); }, count);
    }

    // One behaviour; its mpNext is the caller's.
    cParticleBehaviour* Behaviour(u32 at) {
        if (at == kNone || !Claim(at, cParticleBehaviour::kFileSize)) {
            return nullptr;
        }
        auto* behaviour = Place<cParticleBehaviour>();
        cParticleWaveForm* waves[5];
        for (u32 k = 0; k < 5; ++k) {
            // Five offset words lie in a row from byte 712, so k = 3 reads byte 724 and ends up in
            // mpWaveFormAlpha.
            waves[k] = Wave(Target(at, at + 712 + 4 * k, cParticleWaveForm::kFileSize));
        }
        if (behaviour != nullptr) {
            BrisaDecodeSpans(BrisaLayouts::kParticleBehaviour, mpBlock + at, behaviour);
            behaviour->mpWaveFormX = waves[0];
            behaviour->mpWaveFormY = waves[1];
            behaviour->mpWaveFormZ = waves[2];
            behaviour->mpWaveFormAlpha = waves[3];
            behaviour->mpWaveFormRGB = waves[4];
            behaviour->mpNext = nullptr;
        }
        return behaviour;
    }

    // Wave forms hold no offsets, so behaviours may share one: it is decoded once.
    cParticleWaveForm* Wave(u32 at) {
        if (at == kNone) {
            return nullptr;
        }
        // All 14 words of a decoded wave form hold the same mark, so equal marks in the first and
        // fourteenth word mean that at is exactly its start. An offset one word further in finds
        // another mark at the end and goes on to Claim, which refuses it.
        const u32 mark = mpMarks[at / 4];
        if (mark != 0 && mark != kClaimed && mpMarks[at / 4 + 13] == mark) {
            return mpOut != nullptr ? reinterpret_cast<cParticleWaveForm*>(mpOut + mark - 1) : nullptr;
        }
        if (!Claim(at, cParticleWaveForm::kFileSize)) {
            return nullptr;
        }
        const u32 native = mUsed;
        auto* wave = Place<cParticleWaveForm>();
        // Replaces kClaimed with the native place, from which the branch above takes the one off
        // again: a record at 160 is marked 161. Adding one keeps offset 0 from looking like a free
        // word. The 13 above and the 14 here rest on a file record of 56 bytes.
        for (u32 word = at / 4; word < at / 4 + 14; ++word) {
            mpMarks[word] = native + 1;
        }
        if (wave != nullptr) {
            BrisaDecodeSpans(BrisaLayouts::kWaveForm, mpBlock + at, wave);
        }
        return wave;
    }

    cParticleMaterial* Material(u32 at) {
        // Unlike a wave form, a material has a single owner: a second descriptor pointing at it
        // fails in Claim.
        if (at == kNone || !Claim(at, cParticleMaterial::kFileSize)) {
            return nullptr;
        }
        auto* material = Place<cParticleMaterial>();
        // Strings are resolved outside the null test below so that the measuring walk checks them
        // too. An offset word of 0 gives a null name.
        const char* texture = String(at, at + 16);
        const char* mesh = String(at, at + 20);
        const char* layerGroup = String(at, at + 24);
        const char* normalMap = String(at, at + 72);
        const char* meshes[cParticleMaterial::kMeshes];
        for (u32 k = 0; k < cParticleMaterial::kMeshes; ++k) {
            meshes[k] = String(at, at + 96 + 4 * k);
        }
        if (material != nullptr) {
            BrisaDecodeSpans(BrisaLayouts::kParticleMaterial, mpBlock + at, material);
            material->mpTextureName = texture;
            material->mpMeshName = mesh;
            material->mpLayerGroupName = layerGroup;
            material->mpNormalMapName = normalMap;
            for (u32 k = 0; k < cParticleMaterial::kMeshes; ++k) {
                material->mpMeshNames[k] = meshes[k];
            }
        }
        return material;
    }

    cBrisaForceEffect* ForceGroup(u32 at) {
        if (at == kNone || !Claim(at, cBrisaForceEffect::kFileSize)) {
            return nullptr;
        }
        auto* group = Place<cBrisaForceEffect>();
        const u32 count = Word(at + 4);
        cParticleForce* forces = nullptr;
        // Forces form one array, not a linked list. A record size of 0 tests just the start, since
        // the length depends on count and is tested below.
        const u32 first = Target(at, at + 8, 0);
        if (count != 0 && first == kNone && !mFailed) {
            Fail("forces counted but none given", at + 4);
        } else if (first != kNone) {
            // Dividing the room that is left avoids a product that could wrap: with room for three
            // records, a count of 4 is refused before it is multiplied.
            if (count > (mSize - first) / cParticleForce::kFileSize) {
                Fail("force count runs past the block", at + 4);
            } else if (Claim(first, count * cParticleForce::kFileSize)) {
                // A single Place for the array keeps the forces adjacent, as forces + k needs;
                // separate calls would round each one up to 16.
                forces = Place<cParticleForce>(count * static_cast<u32>(sizeof(cParticleForce)));
                for (u32 k = 0; forces != nullptr && k < count; ++k) {
                    BrisaDecodeSpans(BrisaLayouts::kForce, mpBlock + first + k * cParticleForce::kFileSize, forces + k);
                }
            }
        }
        cBrisaEffectDefinition* owner = Owner(at, at + 12);
        if (group != nullptr) {
            group->mID = Word(at);
            group->mForceCount = forces != nullptr || count == 0 ? count : 0;
            group->mpForces = forces;
            group->mpDef = owner;
            group->mpNext = nullptr;
        }
        return group;
    }

    // The descriptor count of a group must match its list: emitters size their tables by it.
    void CheckCount(u32 countAt, u32 listed) {
        if (Word(countAt) != listed) {
            Fail("descriptor count differs from the descriptor list", countAt);
        }
    }

    cBrisaPostProEffect* PostProGroup(u32 at) {
        if (at == kNone || !Claim(at, cBrisaPostProEffect::kFileSize)) {
            return nullptr;
        }
        auto* group = Place<cBrisaPostProEffect>();
        u32 listed = 0;
        cBrisaPostProDescriptor* first = List<cBrisaPostProDescriptor>(
            Target(at, at + 16, cBrisaPostProDescriptor::kFileSize), [this](u32 d) { return PostProDescriptor(d); },
            [this](u32 d) { return Target(d, d + 68, cBrisaPostProDescriptor::kFileSize); }, &listed);
        CheckCount(at + 8, listed);
        if (group != nullptr) {
            group->mHash = Word(at);
            group->mFlags = Word(at + 4);
            group->mDescriptorCount = Word(at + 8);
            group->mRenderGroup = Word(at + 12);
            group->mpDescriptors = first;
            group->mpNext = nullptr;
        }
        return group;
    }

    template <typename Behaviour, typename Plugin>
    Behaviour* PluginRecord(u32 at, Plugin* plugin) {
        // The plugin supplies both sizes and the spans, so one routine serves records of different
        // plugins. Behaviour stands for their common head, of which only mpNext is touched
        // directly.
        const sBrisaRecordLayout& layout = plugin->GetFileLayout();
        if (at == kNone || !Fits(at, layout.mFileSize) || !Claim(at, layout.mFileSize)) {
            if (at != kNone && !mFailed) {
                Fail("behaviour record runs past the block", at);
            }
            return nullptr;
        }
        auto* record = Place<Behaviour>(layout.mNativeSize);
        if (record != nullptr) {
            BrisaDecodeSpans(layout, mpBlock + at, record);
            record->mpNext = nullptr;
        }
        return record;
    }

    // Decodes one descriptor along with the behaviours whose size only its plugin knows. The
    // lookup runs in both walks and must find the same plugin each time, because the second walk
    // builds into the space measured by the first.
    cBrisaPostProDescriptor* PostProDescriptor(u32 at) {
        if (!Claim(at, cBrisaPostProDescriptor::kFileSize)) {
            return nullptr;
        }
        auto* descriptor = Place<cBrisaPostProDescriptor>();
        const char* texture = String(at, at + 36);
        const char* layerGroup = String(at, at + 40);
        const char* pluginName = String(at, at + 64);
        // A descriptor without a plugin name looks nothing up; without a plugin its records have no
        // known size, so they stay undecoded.
        cBrisaPostProPlugin* plugin =
            pluginName != nullptr ? cBrisaPostProPluginManager::mSingleton.GetpPlugin(pluginName) : nullptr;
        cBrisaPostProBehaviour* behaviours = nullptr;
        cBrisaPostProBehaviour* temp = nullptr;
        if (plugin != nullptr) {
            // The first word of each behaviour is its link: with the descriptor at 400, a
            // behaviour that starts with 200 leads on to 600.
            const u32 size = plugin->GetFileLayout().mFileSize;
            // The links between these behaviours count from the descriptor.
            behaviours = List<cBrisaPostProBehaviour>(
                Target(at, at + 48, size), [this, plugin](u32 b) { return PluginRecord<cBrisaPostProBehaviour>(b, plugin); },
                [this, at, size](u32 b) { return Target(at, b, size); });
            temp = PluginRecord<cBrisaPostProBehaviour>(Target(at, at + 52, size), plugin);
        }
        cBrisaEffectDefinition* owner = Owner(at, at + 56);
        if (descriptor != nullptr) {
            BrisaDecodeSpans(BrisaLayouts::kPostProDescriptor, mpBlock + at, descriptor);
            descriptor->mpTextureName = texture;
            descriptor->mpLayerGroupName = layerGroup;
            descriptor->mpBehaviours = behaviours;
            descriptor->mpBehaviour = behaviours;
            descriptor->mpBehaviourTemp = temp;
            descriptor->mpDef = owner;
            descriptor->mpPlugin = plugin;
            descriptor->mpPluginName = pluginName;
            descriptor->mpNext = nullptr;
            descriptor->mpRenderGroupNext = nullptr;
        }
        return descriptor;
    }

    cBrisaGeomEffect* GeomGroup(u32 at) {
        if (at == kNone || !Claim(at, cBrisaGeomEffect::kFileSize)) {
            return nullptr;
        }
        auto* group = Place<cBrisaGeomEffect>();
        u32 listed = 0;
        cBrisaGeomDescriptor* first = List<cBrisaGeomDescriptor>(
            Target(at, at + 16, cBrisaGeomDescriptor::kFileSize), [this](u32 d) { return GeomDescriptor(d); },
            [this](u32 d) { return Target(d, d + 940, cBrisaGeomDescriptor::kFileSize); }, &listed);
        CheckCount(at + 8, listed);
        if (group != nullptr) {
            group->mHash = Word(at);
            group->mFlags = Word(at + 4);
            group->mDescriptorCount = Word(at + 8);
            group->mRenderGroup = Word(at + 12);
            group->mpDescriptors = first;
            group->mpNext = nullptr;
        }
        return group;
    }

    // Works like PostProDescriptor but also decodes a material, and its behaviour links have
    // another base. Without a plugin both behaviour pointers stay null and their offsets are not
    // followed.
    cBrisaGeomDescriptor* GeomDescriptor(u32 at) {
        if (!Claim(at, cBrisaGeomDescriptor::kFileSize)) {
            return nullptr;
        }
        auto* descriptor = Place<cBrisaGeomDescriptor>();
        cParticleMaterial* material = Material(Target(at, at + 912, cParticleMaterial::kFileSize));
        const char* pluginName = String(at, at + 932);
        cBrisaGeomPlugin* plugin =
            pluginName != nullptr ? cBrisaGeomPluginManager::mSingleton.GetpPlugin(pluginName) : nullptr;
        cBrisaGeomBehaviour* behaviours = nullptr;
        cBrisaGeomBehaviour* temp = nullptr;
        if (plugin != nullptr) {
            const u32 size = plugin->GetFileLayout().mFileSize;
            // Files carry one behaviour; further links count from the behaviour that holds them.
            behaviours = List<cBrisaGeomBehaviour>(
                Target(at, at + 920, size), [this, plugin](u32 b) { return PluginRecord<cBrisaGeomBehaviour>(b, plugin); },
                [this, size](u32 b) { return Target(b, b, size); });
            temp = PluginRecord<cBrisaGeomBehaviour>(Target(at, at + 924, size), plugin);
        }
        cBrisaEffectDefinition* owner = Owner(at, at + 936);
        if (descriptor != nullptr) {
            BrisaDecodeSpans(BrisaLayouts::kGeomDescriptor, mpBlock + at, descriptor);
            descriptor->mpMaterial = material;
            descriptor->mpBehaviours = behaviours;
            descriptor->mpBehaviour = behaviours;
            descriptor->mpBehaviourTemp = temp;
            descriptor->mpPlugin = plugin;
            descriptor->mpPluginName = pluginName;
            descriptor->mpDef = owner;
            descriptor->mpNext = nullptr;
            descriptor->mpRenderGroupNext = nullptr;
        }
        return descriptor;
    }

    cBrisaLightEffect* LightGroup(u32 at) {
        if (at == kNone || !Claim(at, cBrisaLightEffect::kFileSize)) {
            return nullptr;
        }
        auto* group = Place<cBrisaLightEffect>();
        u32 listed = 0;
        cBrisaLightDescriptor* first = List<cBrisaLightDescriptor>(
            Target(at, at + 12, cBrisaLightDescriptor::kFileSize), [this](u32 d) { return LightDescriptor(d); },
            [this](u32 d) { return Target(d, d + 164, cBrisaLightDescriptor::kFileSize); }, &listed);
        CheckCount(at + 8, listed);
        cBrisaEffectDefinition* owner = Owner(at, at + 16);
        if (group != nullptr) {
            group->mHash = Word(at);
            group->mFlags = Word(at + 4);
            group->mDescriptorCount = Word(at + 8);
            group->mpDescriptors = first;
            group->mpEffect = owner;
            group->mpNext = nullptr;
        }
        return group;
    }

    // A light behaviour decoded already: its first word holds its native place, the rest are claimed
    // (a wave form's words all hold its place).
    bool IsLightBehaviour(s64 at) const {
        // at is a raw sum that may be negative or past the end, so the marks can be indexed only
        // after these tests.
        if (at <= 0 || (at & 3) != 0 || !Fits(static_cast<u32>(at), cBrisaLightBehaviour::kFileSize)) {
            return false;
        }
        const u32 mark = mpMarks[at / 4];
        return mark != 0 && mark != kClaimed && mpMarks[at / 4 + 1] == kClaimed;
    }

    // Decodes one behaviour and leaves mpNext for List to fill. Only the first mark becomes a
    // native place; the second stays kClaimed, and IsLightBehaviour looks for exactly that pair.
    cBrisaLightBehaviour* LightBehaviour(u32 at) {
        if (at == kNone || !Claim(at, cBrisaLightBehaviour::kFileSize)) {
            return nullptr;
        }
        const u32 native = mUsed;
        auto* behaviour = Place<cBrisaLightBehaviour>();
        mpMarks[at / 4] = native + 1;  // found again by the embedded behaviour's link
        if (behaviour != nullptr) {
            BrisaDecodeSpans(BrisaLayouts::kLightBehaviour, mpBlock + at, behaviour);
            behaviour->mpNext = nullptr;
        }
        return behaviour;
    }

    // The list is decoded before the embedded behaviour's link is followed, because a decoded
    // behaviour is recognised by its marks. The other way round, a link into the list would claim
    // its target first and the list would then fail on it.
    cBrisaLightDescriptor* LightDescriptor(u32 at) {
        if (!Claim(at, cBrisaLightDescriptor::kFileSize)) {
            return nullptr;
        }
        auto* descriptor = Place<cBrisaLightDescriptor>();
        cBrisaLightBehaviour* behaviours = List<cBrisaLightBehaviour>(
            Target(at, at + 32, cBrisaLightBehaviour::kFileSize), [this](u32 b) { return LightBehaviour(b); },
            [this](u32 b) { return Target(b, b + 108, cBrisaLightBehaviour::kFileSize); });
        cBrisaEffectDefinition* owner = Owner(at, at + 160);
        // The embedded behaviour's link counts from its own place: into itself, to a behaviour of the
        // list, or to a behaviour of its own.
        cBrisaLightBehaviour* embeddedNext = nullptr;
        const u32 embedded = at + cBrisaLightDescriptor::kFileBehaviourTemp;
        const s32 relative = static_cast<s32>(Word(at + 156));
        if (relative != 0 && !mFailed) {
            const s64 target = s64{embedded} + relative;
            // A link into the embedded record becomes the same distance into the native one: 16
            // bytes in the file are 16 bytes from the start of mBehaviourTemp. Its words were
            // claimed with the descriptor, so LightBehaviour would refuse them.
            if (target >= embedded && target < embedded + cBrisaLightBehaviour::kFileSize - 4) {
                embeddedNext = descriptor != nullptr
                                   ? reinterpret_cast<cBrisaLightBehaviour*>(
                                         reinterpret_cast<u8*>(&descriptor->mBehaviourTemp) + (target - embedded))
                                   : nullptr;
            } else if (IsLightBehaviour(target)) {
                embeddedNext = mpOut != nullptr ? reinterpret_cast<cBrisaLightBehaviour*>(mpOut + mpMarks[target / 4] - 1)
                                                : nullptr;
            } else {
                // A target not seen before is decoded here; its own link is not followed, so the
                // chain ends with it.
                embeddedNext = LightBehaviour(Target(embedded, at + 156, cBrisaLightBehaviour::kFileSize));
            }
        }
        if (descriptor != nullptr) {
            BrisaDecodeSpans(BrisaLayouts::kLightDescriptor, mpBlock + at, descriptor);
            descriptor->mpBehaviours = behaviours;
            descriptor->mpBehaviour = behaviours;
            descriptor->mBehaviourTemp.mpNext = embeddedNext;
            descriptor->mpDef = owner;
            descriptor->mpNext = nullptr;
        }
        return descriptor;
    }

    const u8* mpBlock;
    u32 mSize;
    // One entry per four block bytes: 0 is free, kClaimed is taken, and other values are a native
    // offset plus one.
    u32* mpMarks;
    u8* mpOut = nullptr;
    u32 mUsed = 0;
    bool mFailed = false;
    const char* mpReason = "";
    u32 mWhere = 0;
    cBrisaEffectDefinition* mpDef = nullptr;
};

}  // namespace

// Returns null for missing arguments, a short block, another version, damage or lack of memory.
// Otherwise the caller owns the definition and gives it back through Free with the same allocator.
cBrisaEffectDefinition* Decode(const void* block, u32 size, Zeph::Allocator::ITaggedAllocator* allocator) {
    if (block == nullptr || allocator == nullptr) {
        return nullptr;
    }
    const auto* bytes = static_cast<const u8*>(block);
    if (size < cBrisaEffectDefinition::kFileSize) {
        PlatformTrace("BrisaEffectFile::Decode - WARNING effect block of %u bytes is shorter than its head record\n", size);
        return nullptr;
    }
    const u32 version = (u32(bytes[0]) << 24) | (u32(bytes[1]) << 16) | (u32(bytes[2]) << 8) | bytes[3];
    if (version != cBrisaEffectDefinition::kVersion) {
        PlatformTrace("BrisaEffectFile::Decode - WARNING effect block version 0x%08x is not 0x%08x\n", version,
                      cBrisaEffectDefinition::kVersion);
        return nullptr;
    }
    auto* marks = static_cast<u32*>(TaggedAlloc(allocator, ((size + 3) / 4) * 4, "Brisa::EffectFile::Marks::", __LINE__));
    if (marks == nullptr) {
        PlatformTrace("BrisaEffectFile::Decode - WARNING no memory to check an effect block of %u bytes\n", size);
        return nullptr;
    }
    cDecoder decoder(bytes, size, marks);
    cBrisaEffectDefinition* definition = nullptr;
    // Native memory is allocated only after the entire block has passed, so damage leaves no
    // half-built definition to undo.
    if (!decoder.Walk(nullptr)) {
        PlatformTrace("BrisaEffectFile::Decode - WARNING damaged effect block: %s (byte 0x%x of %u)\n", decoder.Reason(),
                      decoder.Where(), size);
    } else if (auto* records = static_cast<u8*>(TaggedAlloc(allocator, decoder.Used(), "Brisa::EffectDefinition::", __LINE__))) {
        // Fields that neither spans nor assignments write read as zero.
        std::memset(records, 0, decoder.Used());
        // The block and the registered plugins must be the same as in the first walk, or the
        // records would not match the measured size.
        decoder.Walk(records);
        definition = reinterpret_cast<cBrisaEffectDefinition*>(records);
    } else {
        PlatformTrace("BrisaEffectFile::Decode - WARNING no memory for the %u bytes of an effect definition\n", decoder.Used());
    }
    allocator->Free(marks, 0);
    return definition;
}

// Goes through the top-level particle descriptors and the geometry materials, skipping groups and
// materials that are null. It does not step into mpChild itself, and post-processing is built
// separately by BinLoad.
void Build(cBrisaEffectDefinition* definition) {
    if (definition == nullptr) {
        return;
    }
    if (definition->mpParticles != nullptr) {
        for (cParticleDescriptor* d = definition->mpParticles->mpDescriptors; d != nullptr; d = d->mpNext) {
            d->Build();
        }
    }
    if (definition->mpGeom != nullptr) {
        for (cBrisaGeomDescriptor* d = definition->mpGeom->mpDescriptors; d != nullptr; d = d->mpNext) {
            if (d->mpMaterial != nullptr) {
                d->mpMaterial->Build();
            }
        }
    }
}

// Visits the same records as Build and reads them to find its way, so they must still be
// allocated.
void UnBuild(cBrisaEffectDefinition* definition) {
    if (definition == nullptr) {
        return;
    }
    if (definition->mpParticles != nullptr) {
        for (cParticleDescriptor* d = definition->mpParticles->mpDescriptors; d != nullptr; d = d->mpNext) {
            d->UnBuild();
        }
    }
    if (definition->mpGeom != nullptr) {
        for (cBrisaGeomDescriptor* d = definition->mpGeom->mpDescriptors; d != nullptr; d = d->mpNext) {
            if (d->mpMaterial != nullptr) {
                d->mpMaterial->UnBuild();
            }
        }
    }
}

// The records share one allocation that starts with the head, so a single call releases them. The
// source block is left to its owner.
void Free(cBrisaEffectDefinition* definition, Zeph::Allocator::ITaggedAllocator* allocator) {
    if (definition != nullptr && allocator != nullptr) {
        allocator->Free(definition, 0);
    }
}

}  // namespace BrisaEffectFile
