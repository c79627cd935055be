#pragma once
// The placed-model module ("ModelInstanceManager", priority 0): every placed, non-skinned model (level
// geometry, props, front-end 3-D objects, particle meshes) is a cModelInstance (Models/cModelInstance.h), an
// asset client of its model file that builds its cModelRender when the file arrives. Records come from a
// 430-slot pool (then the heap); new instances go to the head of the shown list, hidden ones to the hidden
// list. Every setter ignores a null instance. The enumerations' values are stored in entity data.
// Creation and the settings live with the instances, above the streamed-asset system; the module's own
// broadcasts live here. Main thread only.
#include "Maths/cBound.h"
#include "Maths/cMatrix.h"
#include "Memory/cSlotAllocator.h"
#include "ModuleSystem/iModule.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/types.h"

class cModelInstance;
struct sRenderView;
namespace Visibility {
class Zone;
struct CellMask;
}  // namespace Visibility

enum eAttachType : s32 {
    eUNATTACHED = 0,
    eATTACH_XZ = 1,
    eATTACH_XYZ = 2,
    eATTACH_MATRIX = 3,
    eATTACH_SPRITE = 4,
    eATTACH_ROTATING_SPRITE = 5,
};

enum eLightingType : s32 {
    eNONE = 0,
    eFLAT = 1,
    eLIT = 2,
    eFX_LIT = 3,
};

enum eShadowType : s32 {
    eNOSHADOW = 0,
    eQBLOB = 1,
    eBLOB = 2,
    ePROJECTED = 3,
    eQSQUARE = 4,
    eSQUARE = 5,
    eQPROJECTEDBLOB = 6,
    ePROJECTEDGEOM = 7,
};

// Portal culling of placed and skinned models (on unless switched off for debugging).
extern bool gDoVisibilityCull;

class cModelInstanceManager : public iModule {
public:
    static constexpr u32 kSlots = 430;
    // Bytes of one instance record (the host's; checked against the record where it is defined).
    static constexpr u32 kRecordBytes = 1280;
    static constexpr u32 kPrepassSize = 128;  // the shadow module's silhouette region, 128 x 128

    const char* GetpModuleName() const override { return "ModelInstanceManager"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int Init() override;
    int PostDeInit() override;

    // A new instance of the model whose file name hashes to *pNameHash (the file name without path or
    // extension), or null for a null hash pointer or a failed allocation. It draws once its file has loaded
    // and its model is prepared.
    static cModelInstance* Create(const u32* pNameHash, s32 baseLayer, eAttachType attach, const char* layerGroupName,
                                  bool unsorted);
    // The same by file name (kept in the instance; at most 64 characters).
    static cModelInstance* CreateFromFileName(const char* fileName, s32 baseLayer, eAttachType attach,
                                              const char* layerGroupName, bool unsorted);
    // Null is ignored.
    static void Destroy(cModelInstance* instance);

    static void SetTimeline(cModelInstance* instance, Morwel::Clocks::Timeline timeline);
    static void SetLocator(cModelInstance* instance, const cMatrix& locator);
    static void SetHiddenFlag(cModelInstance* instance, u32 flag);
    static void SetRGBA(cModelInstance* instance, u32 rgba);
    // Only eFLAT is stored; the lighting is otherwise the model file's.
    static void SetLightingType(cModelInstance* instance, eLightingType type);
    static void SetInstanceID(cModelInstance* instance, void* id);
    static void SetBaseLayer(cModelInstance* instance, const char* groupName, s32 offset);
    static void SetAttachMode(cModelInstance* instance, eAttachType attach);
    static void SetShadowReceive(cModelInstance* instance, bool receive);
    static void SetFadeEnable(cModelInstance* instance, bool enable);
    static void SetFadeLevel(cModelInstance* instance, float level);
    static void SetRimLight(cModelInstance* instance, bool on);
    static Visibility::Zone* ContainingZone(const cModelInstance* instance);
    static void SetCellMask(cModelInstance* instance, const Visibility::CellMask& mask);
    static void SetWorldIndex(cModelInstance* instance, u32 index);
    static void SetShadowType(cModelInstance* instance, eShadowType type);
    static void OnAssetLoad(cModelInstance* instance);

    // The shown and hidden lists (newest at the head); ListOf is the list the instance's hidden flag puts it in.
    static void LinkHead(cModelInstance*& head, cModelInstance* instance);
    static void Unlink(cModelInstance*& head, cModelInstance* instance);
    static cModelInstance*& ListOf(cModelInstance* instance);

    // Draws every shown instance for the view; 3 until the fog maps have rendered in this broadcast.
    int Render(sRenderView& view, const cTime& time) override;
    // A projected shadow onto every receiving instance but the caster.
    static void RenderShadow(const sRenderView& view, const cMatrix& shadowMatrix, s16 image, s32 cellIndex, const cBound& box,
                             u32 colour);
    // A ground shadow or light pool onto every receiving instance but the caster.
    static void RenderVerticalShadow(const sRenderView& view, const cMatrix& world, const cVector& extent, const cMatrix& M,
                                     s16 image, u32 colour);

    // Instances created and not yet destroyed.
    static u32 LiveInstances() { return sLive; }

    cModelInstance* mpInstances = nullptr;        // shown, newest first
    cModelInstance* mpHiddenInstances = nullptr;  // hidden, newest first
    cSlotAllocator mInstanceAllocator;
    Zeph::Allocator::ITaggedAllocator* mpBaseAllocator = nullptr;
    u32 mBlobColour = 0x80808080u;
    u32 mSilhouetteColour = 0x40000000u;
    float mMipmapBias = 0.0f;
    s16 mFXLightImage = -1;
    cModelInstance* mpDebugTarget = nullptr;
    s32 mFXLightTexture = 0;

    static cModelInstanceManager mSingleton;
    static inline u32 sLive = 0;
};

// The projection of a ground shadow (also the skins'): a world point slid along (0, -1, 0) onto the floor
// of a box of `size` placed by `world` and moved by `half`, in the box's unit square.
cMatrix GroundProjection(const cMatrix& world, const cVector& half, const cVector& size);
// What a projected shadow may land on: the caster's bound in the world, stretched along the shadow's reach
// against `dir`.
cBound ShadowReceiverBox(const cBound& bound, const cMatrix& W, const cVector& dir);
