#pragma once
// The fog-map module ("FogMapRender"). Fog is a texture projected onto geometry: its u grows with depth
// from the camera between a near and a far distance and, for one projection kind, its v runs down a band
// between a top and a bottom height. Fog maps are spheres of influence placed by the level; once per full
// view the ones around the camera are mixed by weight into the view's fog, which then decides per object
// whether it is fogged (InFog) and with which fog material each of its materials is overdrawn
// (Fogmap::GetFogImageType). The view's fog also drives the effects runtime's depth-fog table.
// - At most 8 fog maps, in a slot pool; a ninth is refused (null).
// - Colours: 1.0 is about half intensity, 2.0 full; packed as value x 127.5 (alpha x 127.5, at most 128).
// - Main thread only.
#include "Maths/cBound.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "Memory/cSlotAllocator.h"
#include "ModuleSystem/iModule.h"
#include "Visibility/Visibility.h"
#include "platform/types.h"

class cCamera;
struct FogMap_Image;
struct FogMapInstance;
struct Fogmap;

enum FogImageType : s32 {
    FOG_IMAGE_OPAQUE = 0,
    FOG_IMAGE_ALPHATEST = 1,
    FOG_IMAGE_TRANSPARENT = 2,
    FOG_IMAGE_INVALID = 3,  // no fog pass: the invalid material
    FOG_IMAGE_LIMIT = 4,
};

class cFogMapRender : public iModule {
public:
    enum ProjectionType : s32 {
        FOGMAP_PROJ_CAMERA_Z = 0,          // u by depth; v is 1 everywhere
        FOGMAP_PROJ_CAMERA_Z_WORLD_Y = 1,  // u by depth, v down the band from top to bottom
        FOGMAP_PROJ_LIMIT = 2,
    };

    static constexpr u32 kMaxFogMaps = 8;
    static constexpr s32 kMaxFogGroups = 32;

    const char* GetpModuleName() const override { return "FogMapRender"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int Init() override;
    int SimUpdate(const cTime&) override { return MODULE_DONE; }
    // Full views only: the view's fog, every fog map's own projection, and the effects' fog table.
    int Render(sRenderView& view, const cTime& time) override;

    // A fog map appended to the list, its texture and materials not yet registered; null when 8 exist.
    FogMapInstance* CreateFogMap();
    // Releases its materials and texture and frees it; null, or one already destroyed, is ignored.
    void DestroyFogMap(FogMapInstance* fogmap);

    // The setters ignore a null fog map.
    static void SetPosition(FogMapInstance* fogmap, const cVector& position);
    static void SetRadius(FogMapInstance* fogmap, float radius);
    static void SetFalloffStart(FogMapInstance* fogmap, float fraction);  // 0 to 1 of the radius
    static void SetProjectionType(FogMapInstance* fogmap, ProjectionType type);
    static void SetNear(FogMapInstance* fogmap, float z);
    static void SetFar(FogMapInstance* fogmap, float z);
    static void SetTop(FogMapInstance* fogmap, float y);
    static void SetBottom(FogMapInstance* fogmap, float y);
    // The colour and its packed form.
    static void SetColour(FogMapInstance* fogmap, const cVector& colour);
    // Registers the fog texture (by name, else the handle) and its materials; the name is kept, not copied.
    // A new name releases what the old one registered first.
    static void SetTextureName(FogMapInstance* fogmap, const char* name, s32 handle);

    // Whether the object is fogged in the current view; fills `fogmap` unless fog is off. `name` is not used.
    bool InFog(const cCamera& aCam, const cMatrix& obj_xform, const cBound& obj_bounds, const char* name, Fogmap& fogmap,
               bool apply_obj_xform) const;
    // The fog maps around the camera mixed by weight into `mixed`; `image` is the heaviest one's (the
    // nearest of equals). False when none reaches the camera.
    bool MixFog(const cCamera& camera, FogMapInstance& mixed, FogMap_Image*& image) const;

    // Fog maps in use.
    u32 FogMapCount() const;

    // Tests only: forgets the pool, the fog maps and the current fog (all in a heap that has gone) and
    // lets start-up run again, so that a boot that never starts the module has no fog maps at all.
    void ResetForTests();

    cSlotAllocator mAllocator;
    Zeph::Allocator::ITaggedAllocator* mpBaseAllocator = nullptr;
    s32 mFogGroups = 0;              // layer groups handled, at most 32
    bool mGroupFog[kMaxFogGroups] = {};  // whether a layer group receives fog
    FogMapInstance* mpFogMapHead = nullptr;   // in creation order
    FogMapInstance* mpDirectFogMap = nullptr;  // replaces mixing when set (nothing sets it)
    bool mFogActive = false;
    FogMapInstance* mpMixedFogMap = nullptr;  // the current view's fog
    FogMap_Image* mpFogMap_Image = nullptr;   // the current view's fog texture and materials

    // 1 until Init; while 0 the effects runtime's fog stays off.
    static inline s32 mParticleFogFlag = 1;
    // Applied to each fog map's opacity while mixing.
    static inline float FogAlphaScale = 1.0f;
    static inline float FogAlphaOffset = 0.0f;
    // Debug switch: every object counts as fogged.
    static inline bool fog_override = false;

    static cFogMapRender mSingleton;
};

// The fog texture and its materials: per layer group, one material per fog image type.
struct FogMap_Image {
    // Every handle at the invalid material, the texture none.
    void Clear();
    void RegisterFogmap(const char* name, s32 handle);
    // Gives back what RegisterFogmap took, then Clear.
    void Release();

    s16 image[cFogMapRender::kMaxFogGroups][FOG_IMAGE_LIMIT];
    s32 fog_tex;
};

// One fog map.
struct FogMapInstance {
    // The fog projection for a camera: row vectors map a point to (u, v); u = (z - near) / (far - near),
    // v by type. Ranges below 0.00001 count as 1.
    cMatrix CalcFogProjection(const cCamera& aCam, cFogMapRender::ProjectionType type, float fog_near, float fog_far,
                              float fog_top, float fog_bottom) const;

    Visibility::CellMask cellmask;  // cleared at creation, not otherwise used
    cMatrix projection;             // for the current view
    cVector colour;                 // w is the opacity
    cVector position;               // centre of influence
    float radius;
    float falloff_start;  // fraction of the radius with full weight
    u32 rgba;             // alpha << 24 | blue << 16 | green << 8 | red
    const char* texture_name;
    FogMap_Image fogmap_image;
    cFogMapRender::ProjectionType projection_type;
    float z_near;
    float z_far;
    float y_bottom;
    float y_top;
    FogMapInstance* next;
};

// The fog of one object, as InFog gives it.
struct Fogmap {
    // The fog pass for one of the object's materials and, through `fog_material`, the material to draw it
    // with. FOG_IMAGE_INVALID (with the invalid material) when the material's group takes no fog, the fog
    // would not draw after it, or a layer is not registered.
    FogImageType GetFogImageType(s16 material, s16& fog_material) const;
    // Whether any corner of the bound lies beyond the near distance (and, banded, above the bottom).
    bool Affects(const cMatrix& obj_to_fog, const cBound& obj_bounds) const;

    cMatrix projection;
    u32 rgba;
    cFogMapRender::ProjectionType projection_type;
    const FogMap_Image* fogmap_image;
};

// rgba of a fog colour: channels x 127.5 truncated, capped at 255; alpha capped at 128.
u32 PackFogColour(const cVector& colour);
