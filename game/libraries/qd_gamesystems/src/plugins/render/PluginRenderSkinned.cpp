/*
 * Draws an entity's animated skin and hangs further meshes on it. Init reads the big-endian seed,
 * builds the skin and pushes settings into mSkinnedMesh; after that SimUpdate copies the entity's
 * matrix to the skin each step and, for the quick blob shadow, casts a ray to the ground. The
 * subordinate plugins find the skin through the hybrid manager at the moment they bind, and keep a
 * file hash so that the skinned plugin can make them bind again whenever its mesh is set. Hidden
 * requests are stored in the plugins' own flags and reach the meshes only while the entity is on.
 */
#include "plugins/render/PluginRenderSkinned.h"

#include <cstring>

#include "Vodez/Vodez.h"
#include "cLights.h"
#include "hybrid_system/HybridManager.h"
#include "physics/PhysicsHelper.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/shared/HybridNodeName.h"
#include "plugins/shared/ShadowTypes.h"

namespace {

using Seed = PluginSeedRenderSkinned;
using SubordinateSeed = PluginSeedRenderSkinnedSubordinate;

// The fourth number of a row is the attribute number that PluginRenderSkinned::Tweak switches on,
// so the two must change together. The rows with a 1 in second place are the two seed fields held
// as text pointers. The empty row closes the list.
constexpr HybridAttributeEntry kPluginRenderSkinnedMetaTags[] = {
    {16, 0, offsetof(Seed, mMeshName), 0, "MeshName"},
    {4, 0, offsetof(Seed, mRigidFlag), 1, "RigidFlag"},
    {4, 1, offsetof(Seed, mClipNode), 2, "ClipNode"},
    {4, 1, offsetof(Seed, mLightNode), 3, "LightNode"},
    {4, 0, offsetof(Seed, mLightType), 4, "LightType"},
    {4, 0, offsetof(Seed, mRGBA), 5, "Colour"},
    {4, 0, offsetof(Seed, mHidden), 6, "Hidden"},
    {4, 0, offsetof(Seed, mShadow), 7, "Shadow"},
    {4, 0, offsetof(Seed, mWorldIndex), 8, "WorldIndex"},
    {4, 0, offsetof(Seed, mCustomLightSet), 9, "CustomLightSet"},
    {},
};
constexpr HybridAttributeTable kPluginRenderSkinnedAttributeTable(kPluginRenderSkinnedMetaTags);

// Both subordinate kinds use this table, which works because their seeds are one and the same
// type. Tweak of either kind answers only to attribute 0, the mesh; Hidden is read from the seed
// in Init alone.
constexpr HybridAttributeEntry kPluginRenderSkinnedSubordinateMetaTags[] = {
    {16, 0, offsetof(SubordinateSeed, mMeshName), 0, "MeshName"},
    {4, 0, offsetof(SubordinateSeed, mHidden), 1, "Hidden"},
    {},
};
constexpr HybridAttributeTable kPluginRenderSkinnedSubordinateAttributeTable(kPluginRenderSkinnedSubordinateMetaTags);

// Every field of the subordinates' seeds defaults to 0.
void SubordinateSeedDefaults(HybridPluginSeed*) {}

constexpr const char* kShadowVariable = "shadowLoc";

// Tweak values arrive as untyped pointers, so the word is copied out bytewise, which needs no
// alignment. It is taken in the machine's own byte order, unlike the seed fields, which are
// declared big-endian.
u32 Word(const void* value) {
    u32 word = 0;
    std::memcpy(&word, value, sizeof word);
    return word;
}

ResourceIdentifier Identifier(const void* value) {
    ResourceIdentifier id;
    std::memcpy(&id, value, sizeof id);
    return id;
}

// The identifier of a mesh known only by its file hash.
ResourceIdentifier FromHash(u32 hash) { return ResourceIdentifier{{hash, 0, 0, 0}}; }

// The skin subordinates bind to: their entity's skinned render plugin's, or null.
cModelSkin* SkinOf(const Hybrid* entity) {
    // Looked up afresh at each bind instead of being cached, because SetMeshResource and
    // ReplaceMeshResource of the skinned plugin can change the skin at any time.
    const auto* skinned = static_cast<const PluginRenderSkinned*>(gHybridManager.GetpPlugin(entity, ePLUGIN_RENDER_SKINNED));
    return skinned != nullptr ? skinned->GetModelSkin() : nullptr;
}

const char* EntityName(const Hybrid* entity) { return entity != nullptr ? entity->mpEntityName : nullptr; }

// Binds `mesh` to the entity's skin when there is one; nothing for a null mesh.
void Bind(SkinnedMeshSubordinate& handle, const Hybrid* entity, const ResourceIdentifier* mesh) {
    // Without a skin this quietly does nothing; the callers still keep the hash, so a later
    // refresh can finish the job.
    cModelSkin* skin = SkinOf(entity);
    if (mesh != nullptr && skin != nullptr) {
        handle.SetResource(*skin, *mesh, EntityName(entity));
    }
}

// Binds `mesh` and answers the file hash to keep for it (0 for none).
u32 BindKeepingHash(SkinnedMeshSubordinate& handle, const Hybrid* entity, const ResourceIdentifier* mesh) {
    // The hash is answered whether or not the bind took place. A subordinate initialised before
    // its entity has a skin therefore still knows its mesh, and the skinned plugin's
    // SetMeshResource binds it later through Rebind.
    Bind(handle, entity, mesh);
    return mesh != nullptr ? mesh->m_Data[0] : 0;
}

// Lets the handle's mesh go and binds the one of `hash` again; answers whether there was one.
bool Rebind(SkinnedMeshSubordinate& handle, const Hybrid* entity, u32 hash) {
    // The old binding goes even when the hash is 0, so a refresh never leaves a mesh tied to the
    // previous skin. A true answer means only that a hash was kept: with no skin on the entity,
    // nothing is bound and the answer is still true.
    handle.RemoveResource();
    if (hash == 0) return false;
    const ResourceIdentifier mesh = FromHash(hash);
    Bind(handle, entity, &mesh);
    return true;
}

}  // namespace

// The sizes, the attribute table and the defaults function in each of these records must describe
// the same class and seed. The address of mBaseID is handed over as well, the variable that
// GetTypeID answers with.
constinit HybridPluginInfo gPluginRenderSkinnedInfo("PluginRenderSkinned", &PluginRenderSkinned::mBaseID,
                                                    PluginRenderSkinned::kKind, sizeof(PluginRenderSkinned),
                                                    sizeof(PluginSeedRenderSkinned), &kPluginRenderSkinnedAttributeTable,
                                                    &PluginRenderSkinned::SeedDefaults);
constinit HybridPluginInfo gPluginRenderSkinnedSubordinateInfo(
    "PluginRenderSkinnedSubordinate", &PluginRenderSkinnedSubordinate::mBaseID, PluginRenderSkinnedSubordinate::kKind,
    sizeof(PluginRenderSkinnedSubordinate), sizeof(PluginSeedRenderSkinnedSubordinate),
    &kPluginRenderSkinnedSubordinateAttributeTable, &SubordinateSeedDefaults);
constinit HybridPluginInfo gPluginRenderSkinnedSubordinateSimpleInfo(
    "PluginRenderSkinnedSubordinateSimple", &PluginRenderSkinnedSubordinateSimple::mBaseID,
    PluginRenderSkinnedSubordinateSimple::kKind, sizeof(PluginRenderSkinnedSubordinateSimple),
    sizeof(PluginSeedRenderSkinnedSubordinateSimple), &kPluginRenderSkinnedSubordinateAttributeTable,
    &SubordinateSeedDefaults);

// [SECTION] Skinned render plugin

void PluginRenderSkinned::SeedDefaults(HybridPluginSeed* seed) { static_cast<Seed*>(seed)->mRGBA = 0x80808080u; }

PluginRenderSkinned::~PluginRenderSkinned() { DestroyShadowWriter(); }

// Clearing the pointer makes a repeated call harmless: DeInit followed by the destructor destroys
// the writer once. SetShadow also relies on it to drop the old writer before making another.
void PluginRenderSkinned::DestroyShadowWriter() {
    if (mpVodezWriter != nullptr) {
        VODEZ::WriterDestroy(mpVodezWriter, VodezWriterTime());
        mpVodezWriter = nullptr;
    }
}

void PluginRenderSkinned::Init(HybridPluginSeed* seed) {
    mpVodezWriter = nullptr;
    mFileHash = 0;
    if (seed == nullptr || mpHybrid == nullptr) {
        return;
    }
    // A seed with a null mesh ends Init here, before hidden, shadow or light settings are read.
    // Subordinates on such an entity keep their hashes until someone calls SetMeshResource with a
    // real mesh.
    const auto* own = static_cast<const Seed*>(seed);
    const ResourceIdentifier mesh = own->mMeshName.Get();
    if (mesh.IsNull()) {
        return;
    }
    mOldPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    // Comes before the settings below because SetShadow passes mSkinnedMesh.m_pSkin straight to
    // the skin manager, so the skin has to be set up first.
    SetMeshResource(&mesh);
    mSkinnedMesh.SetTimeline(static_cast<Morwel::Clocks::Timeline>(mpHybrid->mTimeline));
    mSkinnedMesh.SetLightingType(static_cast<s32>(static_cast<u32>(own->mLightType)));
    mSkinnedMesh.SetWorldFrame(mpHybrid->mPosition);
    mSkinnedMesh.SetRigidAnimation(own->mRigidFlag != 0u);
    mHidden = own->mHidden != 0u;
    mHybridOff = mpHybrid->IsOff();
    // The off state is applied when the entity is switched, not here.
    mSkinnedMesh.SetHidden(mHidden);
    mScale = 1.0f;
    // The clip node goes to two places: the skin handle takes the name itself, while the animation
    // plugin, if the entity has one, takes its hash. Both must refer to the same node.
    if (const char* clip = own->mClipNode.Get()) {
        mSkinnedMesh.SetClipNode(clip);
        if (auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_ANIMATE))) {
            animate->SetClipNode(PluginAnimate::HashName(clip));
        }
    }
    if (const char* light = own->mLightNode.Get()) {
        mSkinnedMesh.SetLightNode(light);
    }
    SetShadow(own->mShadow);
    mSkinnedMesh.SetWorldIndex(own->mWorldIndex);
    mSkinnedMesh.SetCustomLightSet(own->mCustomLightSet);
}

void PluginRenderSkinned::DeInit() {
    DestroyShadowWriter();
    mSkinnedMesh.RemoveResource();
}

// The time passed in is not used; the shadow writer takes its time from VodezWriterTime. The
// matrix goes out first, and only the quick blob type pays for a ray each step.
void PluginRenderSkinned::SimUpdate(const cTime&) {
    UpdateWorldFrame();
    if (mShadowType == kSeedShadowQuickBlob) {
        ProcessFastBlobRayCast();
    }
}

void PluginRenderSkinned::UpdateWorldFrame() {
    if (mpHybrid == nullptr) {
        return;
    }
    // Works on a copy, so the entity's own matrix is never scaled. Only the three axes are
    // multiplied and their w set to 0; the position row stays as it is, so the model grows around
    // the entity's origin. With mScale 2, an x axis of (1, 0, 0) becomes (2, 0, 0) and the place
    // does not move.
    cMatrix frame = mpHybrid->mPosition;
    frame.xa = cVector(frame.xa.x * mScale, frame.xa.y * mScale, frame.xa.z * mScale, 0.0f);
    frame.ya = cVector(frame.ya.x * mScale, frame.ya.y * mScale, frame.ya.z * mScale, 0.0f);
    frame.za = cVector(frame.za.x * mScale, frame.za.y * mScale, frame.za.z * mScale, 0.0f);
    mSkinnedMesh.SetWorldFrame(frame);
}

// Restores the last request made through SetHiddenFlag, including one made while the entity was
// off. A model the game wanted hidden thus stays hidden when the entity comes back.
void PluginRenderSkinned::HybridTurnedOn() {
    mHybridOff = false;
    mSkinnedMesh.SetHidden(mHidden);
}

// Hides the skin directly and leaves mHidden alone, since HybridTurnedOn needs the game's own
// request from there.
void PluginRenderSkinned::HybridTurnedOff() {
    mSkinnedMesh.SetHidden(true);
    mHybridOff = true;
}

void PluginRenderSkinned::SetHiddenFlag(bool hidden) {
    mHidden = hidden;
    if (!mHybridOff) {
        mSkinnedMesh.SetHidden(hidden);
    }
}

// A null pointer and a null identifier mean the same here: the skin is removed and mFileHash
// becomes 0.
void PluginRenderSkinned::SetMeshResource(const ResourceIdentifier* mesh) {
    const ResourceIdentifier id = mesh != nullptr ? *mesh : ResourceIdentifier{};
    char node[kHybridNodeNameSize];
    BuildHybridNodeName(node, sizeof node, mpHybrid);
    if (id.IsNull()) {
        mSkinnedMesh.RemoveResource();
    } else {
        mSkinnedMesh.SetResource(id, node);
    }
    mFileHash = id.m_Data[0];
    // Indices run from 0 until the manager answers null, so the number of subordinates need not be
    // known. This has to follow the skin change above, because each refresh fetches the skin
    // through SkinOf. Within a part the main mesh goes before the alternate, whose refresh asks
    // whether the main one is loaded.
    for (u32 n = 0;; ++n) {
        auto* part = static_cast<PluginRenderSkinnedSubordinate*>(
            gHybridManager.GetpPluginIndexed(mpHybrid, ePLUGIN_RENDER_SKINNED_SUBORDINATE, n));
        if (part == nullptr) {
            break;
        }
        part->RefreshMeshResource();
        part->RefreshAlternateMeshResource();
    }
    for (u32 n = 0;; ++n) {
        auto* part = static_cast<PluginRenderSkinnedSubordinateSimple*>(
            gHybridManager.GetpPluginIndexed(mpHybrid, ePLUGIN_RENDER_SKINNED_SUBORDINATE_SIMPLE, n));
        if (part == nullptr) {
            break;
        }
        part->RefreshMeshResource();
    }
    mLoadedResource = id;
}

// Lets the old mesh go before the new one is asked for, where SetMeshResource alone passes a
// non-null mesh to the handle without removing the old one first.
void PluginRenderSkinned::ReplaceMeshResource(const ResourceIdentifier* mesh) {
    mSkinnedMesh.RemoveResource();
    SetMeshResource(mesh);
}

void PluginRenderSkinned::SetShadow(u32 type) {
    mShadowType = type;
    // Seed shadow types are numbered differently from the skin manager's enum as far as this code
    // is concerned, so the value always goes through the conversion. mShadowType keeps the seed
    // number, which SimUpdate tests and Clone writes back into a seed.
    cModelSkinManager::SetShadowType(mSkinnedMesh.m_pSkin, GetModelManagerShadowType<cModelSkinManager::eShadowType>(type));
    if (type != kSeedShadowQuickBlob) {
        return;
    }
    char node[kHybridNodeNameSize];
    BuildHybridNodeName(node, sizeof node, mpHybrid);
    DestroyShadowWriter();
    // The writer and the shadow locator are linked only by the node name and variable name, so
    // both calls must use the same pair. The 64 is the byte size of the one matrix written, four
    // rows of four floats.
    mpVodezWriter = VODEZ::WriterCreate(nullptr, node, kShadowVariable, "cMatrix", VodezWriterTime(), 64, 1, 0);
    cModelSkinManager::SetShadowLocator(mSkinnedMesh.m_pSkin, node, kShadowVariable, VodezWriterTime());
}

void PluginRenderSkinned::SetAsTargetForLighting(bool target) {
    // Reads the present light set and changes one bit, so the other bits survive.
    u32 set = mSkinnedMesh.GetLightSet();
    set = target ? (set | cLight::LIGHTSET_TARGET) : (set & ~static_cast<u32>(cLight::LIGHTSET_TARGET));
    mSkinnedMesh.SetLightSet(set);
}

void PluginRenderSkinned::Tweak(u32 attribute, const void* value) {
    if (value == nullptr) {
        return;
    }
    // Attribute numbers are those of kPluginRenderSkinnedMetaTags. ClipNode (2), LightNode (3) and
    // Colour (5) fall to the default and are ignored, so the two nodes can be set only through the
    // seed.
    switch (attribute) {
        case 0: {
            const ResourceIdentifier mesh = Identifier(value);
            ReplaceMeshResource(&mesh);
            break;
        }
        case 1: mSkinnedMesh.SetRigidAnimation(Word(value) != 0u); break;
        case 4: mSkinnedMesh.SetLightingType(static_cast<s32>(Word(value))); break;
        case 6: SetHiddenFlag(Word(value) != 0u); break;
        case 7: SetShadow(Word(value)); break;
        case 8: mSkinnedMesh.SetWorldIndex(Word(value)); break;
        case 9: mSkinnedMesh.SetCustomLightSet(Word(value)); break;
        default: break;
    }
}

// Copies by writing the current settings into a temporary seed and running the destination's Init
// on it, so a clone is built the same way as a loaded plugin. The clip node, light node and custom
// light set are not written and keep the seed's zeros.
void PluginRenderSkinned::Clone(PluginRenderSkinned* destination, Hybrid* owner) const {
    if (destination == nullptr) {
        return;
    }
    alignas(16) u8 buffer[HybridSeedRound(sizeof(Seed))] = {};
    auto* seed = reinterpret_cast<Seed*>(buffer);
    SeedDefaults(seed);
    seed->mMeshName.Set(mLoadedResource);
    seed->mRigidFlag = mSkinnedMesh.GetRigidAnimation() ? 1u : 0u;
    seed->mLightType = static_cast<u32>(mSkinnedMesh.GetLightingType());
    seed->mHidden = mHidden ? 1u : 0u;
    seed->mShadow = mShadowType;
    seed->mWorldIndex = mSkinnedMesh.GetWorldIndex();
    // The owner must be in place before Init, which returns at once without an entity and takes
    // the node name, timeline and matrix from it.
    destination->mpHybrid = owner;
    destination->Init(seed);
}

void PluginRenderSkinned::ProcessFastBlobRayCast() {
    if (mpHybrid == nullptr) {
        return;
    }
    // Cast every step, moved or not, from just above the entity's origin.
    cVector start = mpHybrid->mPosition.GetAxisW();
    // The start is lifted by 0.1 so that an origin lying exactly on the ground still has the
    // surface below it. For an origin at height 10 the ray runs from 10.1 to 2.1.
    start.y += 0.1f;
    mOldPosition = start;
    cVector end = start;
    end.y -= 8.0f;
    f32 t = 0.0f;
    cVector normal;
    if (!PhysicsHelper::CastRay(start, end, false, PhysicsHelper::GetCollisionFilter(3, 0, 0, 0), t, normal, nullptr,
                                nullptr)) {
        // A miss puts the blob at the ray's end, where the level below works out as 0.
        t = 1.0f;
    }
    cMatrix shadow;
    // The shadow matrix keeps identity axes, so the blob does not turn with the entity; only its
    // position follows the hit point.
    shadow.BuildIdentity();
    shadow.SetAxisW(cVector(start.x + t * (end.x - start.x), start.y + t * (end.y - start.y),
                            start.z + t * (end.z - start.z), 1.0f));
    VODEZ::WriterUpdate(mpVodezWriter, &shadow, VodezWriterTime());
    // Full strength over the first half of the ray, then a linear fade. A hit 2 units down gives t
    // = 0.25 and 1.5, cut to 1; 6 units down gives t = 0.75 and 0.5; the full 8 units give 0.
    const f32 level = 2.0f * (1.0f - t);
    cModelSkinManager::SetShadowLevel(mSkinnedMesh.m_pSkin, level > 1.0f ? 1.0f : level);
}

// [SECTION] Subordinate

void PluginRenderSkinnedSubordinate::Init(HybridPluginSeed* seed) {
    if (seed == nullptr || mpHybrid == nullptr) {
        return;
    }
    const auto* own = static_cast<const SubordinateSeed*>(seed);
    const ResourceIdentifier mesh = own->mMeshName.Get();
    if (!mesh.IsNull()) {
        SetMeshResource(&mesh);
    }
    // One seed word sets both flags, so the alternate starts with the main mesh's hidden state
    // until one of the alternate methods changes it.
    mMainHidden = mAlternateHidden = own->mHidden != 0u;
    mHybridOff = mpHybrid->IsOff();
    mSkinnedMeshSubordinateMain.SetHidden(mMainHidden);
    mSkinnedMeshSubordinateAlternate.SetHidden(mAlternateHidden);
    // Agrees with what SetMeshResource stored, and also covers a null mesh, for which that call is
    // skipped and the hash must be 0.
    mFileHashMain = mesh.m_Data[0];
    mFileHashAlternate = 0;
}

void PluginRenderSkinnedSubordinate::DeInit() {
    mSkinnedMeshSubordinateMain.RemoveResource();
    mSkinnedMeshSubordinateAlternate.RemoveResource();
}

void PluginRenderSkinnedSubordinate::HybridTurnedOn() {
    mHybridOff = false;
    mSkinnedMeshSubordinateMain.SetHidden(mMainHidden);
    mSkinnedMeshSubordinateAlternate.SetHidden(mAlternateHidden);
}

// Neither hidden flag is touched, so HybridTurnedOn can put each mesh back to its own state.
void PluginRenderSkinnedSubordinate::HybridTurnedOff() {
    mSkinnedMeshSubordinateMain.SetHidden(true);
    mSkinnedMeshSubordinateAlternate.SetHidden(true);
    mHybridOff = true;
}

void PluginRenderSkinnedSubordinate::Tweak(u32 attribute, const void* value) {
    if (attribute == 0 && value != nullptr) {
        const ResourceIdentifier mesh = Identifier(value);
        ReplaceMeshResource(&mesh);
    }
}

void PluginRenderSkinnedSubordinate::SetMeshResource(const ResourceIdentifier* mesh) {
    mFileHashMain = BindKeepingHash(mSkinnedMeshSubordinateMain, mpHybrid, mesh);
}

void PluginRenderSkinnedSubordinate::ReplaceMeshResource(const ResourceIdentifier* mesh) {
    mSkinnedMeshSubordinateMain.RemoveResource();
    SetMeshResource(mesh);
}

// Uses the hash alone, as the full identifier is not kept. The hash itself is left unchanged, so
// this can be repeated for every new skin.
void PluginRenderSkinnedSubordinate::RefreshMeshResource() { Rebind(mSkinnedMeshSubordinateMain, mpHybrid, mFileHashMain); }

// The flag changes even while the entity is off, but the mesh is left to HybridTurnedOn then. When
// the main mesh is not loaded nothing happens: this only ever hides the alternate, never shows it.
void PluginRenderSkinnedSubordinate::HideAlternateWhenMainLoaded() {
    if (mSkinnedMeshSubordinateMain.IsLoaded()) {
        mAlternateHidden = true;
        if (!mHybridOff) {
            mSkinnedMeshSubordinateAlternate.SetHidden(true);
        }
    }
}

void PluginRenderSkinnedSubordinate::SetAlternateMeshResource(const ResourceIdentifier* mesh) {
    mFileHashAlternate = BindKeepingHash(mSkinnedMeshSubordinateAlternate, mpHybrid, mesh);
    HideAlternateWhenMainLoaded();
}

void PluginRenderSkinnedSubordinate::ReplaceAlternateMeshResource(const ResourceIdentifier* mesh) {
    mSkinnedMeshSubordinateAlternate.RemoveResource();
    SetAlternateMeshResource(mesh);
}

void PluginRenderSkinnedSubordinate::RefreshAlternateMeshResource() {
    if (Rebind(mSkinnedMeshSubordinateAlternate, mpHybrid, mFileHashAlternate)) {
        HideAlternateWhenMainLoaded();
    }
}

// Zeroing the hash matters as much as removing the mesh, since the next refresh by the skinned
// plugin would otherwise bind it again.
void PluginRenderSkinnedSubordinate::RemoveAlternateMesh() {
    mSkinnedMeshSubordinateAlternate.RemoveResource();
    mFileHashAlternate = 0;
}

// Meant to be polled: it compares the wanted state with mAlternateHidden and acts only on a
// difference. Say the alternate is showing when the main mesh finishes loading: mainLoaded is true
// and mAlternateHidden false, so the alternate is hidden, `changed` is set and the answer is
// false. The next call finds both true and answers false with `changed` clear.
bool PluginRenderSkinnedSubordinate::ShouldWeUseAlternateMesh(bool& changed) {
    changed = false;
    if (!mSkinnedMeshSubordinateAlternate.IsLoaded()) {
        return false;
    }
    const bool mainLoaded = mSkinnedMeshSubordinateMain.IsLoaded();
    if (mainLoaded == mAlternateHidden) {
        return !mainLoaded;
    }
    mAlternateHidden = mainLoaded;
    if (!mHybridOff) {
        mSkinnedMeshSubordinateAlternate.SetHidden(mainLoaded);
    }
    changed = true;
    return !mainLoaded;
}

// Affects the alternate only; the main mesh keeps its own hidden flag, so both can be visible
// together.
void PluginRenderSkinnedSubordinate::UseAlternateMesh(bool use) {
    mAlternateHidden = !use;
    if (!mHybridOff) {
        mSkinnedMeshSubordinateAlternate.SetHidden(mAlternateHidden);
    }
}

void PluginRenderSkinnedSubordinate::SetHiddenFlag(bool hidden) {
    mMainHidden = hidden;
    if (!mHybridOff) {
        mSkinnedMeshSubordinateMain.SetHidden(hidden);
    }
}

void PluginRenderSkinnedSubordinate::SetHiddenFlagAlternate(bool hidden) {
    mAlternateHidden = hidden;
    if (!mHybridOff) {
        mSkinnedMeshSubordinateAlternate.SetHidden(hidden);
    }
}

// The main mesh decides as soon as its handle is valid, even if it is still loading and the
// alternate is ready. GetMesh makes the same choice, so the two answers concern the same mesh.
bool PluginRenderSkinnedSubordinate::IsLoaded() const {
    return mSkinnedMeshSubordinateMain.IsValid() ? mSkinnedMeshSubordinateMain.IsLoaded()
                                                 : mSkinnedMeshSubordinateAlternate.IsLoaded();
}

const SkinnedMeshSubordinate& PluginRenderSkinnedSubordinate::GetMesh() const {
    return mSkinnedMeshSubordinateMain.IsValid() ? mSkinnedMeshSubordinateMain : mSkinnedMeshSubordinateAlternate;
}

// [SECTION] Simple subordinate

void PluginRenderSkinnedSubordinateSimple::Init(HybridPluginSeed* seed) {
    if (seed == nullptr || mpHybrid == nullptr) {
        return;
    }
    const auto* own = static_cast<const SubordinateSeed*>(seed);
    const ResourceIdentifier mesh = own->mMeshName.Get();
    if (!mesh.IsNull()) {
        SetMeshResource(&mesh);
    }
    // Set after binding, as in the other subordinate; the entity's off state is recorded here but
    // the mesh receives only the seed's hidden word.
    mHidden = own->mHidden != 0u;
    mHybridOff = mpHybrid->IsOff();
    mSkinnedMeshSubordinate.SetHidden(mHidden);
    mFileHash = mesh.m_Data[0];
}

void PluginRenderSkinnedSubordinateSimple::HybridTurnedOn() {
    mHybridOff = false;
    mSkinnedMeshSubordinate.SetHidden(mHidden);
}

void PluginRenderSkinnedSubordinateSimple::HybridTurnedOff() {
    mSkinnedMeshSubordinate.SetHidden(true);
    mHybridOff = true;
}

void PluginRenderSkinnedSubordinateSimple::Tweak(u32 attribute, const void* value) {
    if (attribute == 0 && value != nullptr) {
        const ResourceIdentifier mesh = Identifier(value);
        ReplaceMeshResource(&mesh);
    }
}

void PluginRenderSkinnedSubordinateSimple::SetMeshResource(const ResourceIdentifier* mesh) {
    mFileHash = BindKeepingHash(mSkinnedMeshSubordinate, mpHybrid, mesh);
}

void PluginRenderSkinnedSubordinateSimple::ReplaceMeshResource(const ResourceIdentifier* mesh) {
    mSkinnedMeshSubordinate.RemoveResource();
    SetMeshResource(mesh);
}

// Called by PluginRenderSkinned::SetMeshResource for each part of this kind; the answer of Rebind
// is dropped because there is no alternate to hide.
void PluginRenderSkinnedSubordinateSimple::RefreshMeshResource() { Rebind(mSkinnedMeshSubordinate, mpHybrid, mFileHash); }

void PluginRenderSkinnedSubordinateSimple::SetHiddenFlag(bool hidden) {
    mHidden = hidden;
    if (!mHybridOff) {
        mSkinnedMeshSubordinate.SetHidden(hidden);
    }
}
