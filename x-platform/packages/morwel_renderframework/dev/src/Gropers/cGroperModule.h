#pragma once
// The animated-material module ("GroperModule", priority 0): PreInit brings the animated-material runtime
// up with the shader-core renderer below, Init registers the "GPR" and "GBS" handlers (through the asset
// link start-up installs, as the asset side lies above the render framework), and the frame's and each
// full view's time and camera reach the renderer and the shower.
//
// cGroperRender_SC is the runtime's renderer: textures and materials of the shader core (registered under
// layer groups), and channel readers for states, locators and texture matrices. Main thread only.
#include "Gropers/Gropers.h"
#include "Maths/cTime.h"
#include "ModuleSystem/iModule.h"
#include "cCamera.h"

struct sRenderScene;
struct sRenderView;

struct sGroperAssetLink {
    void (*AddHandlers)();
    void (*RemoveHandlers)();
};

class cGroperModule : public iModule {
public:
    static void SetAssetLink(const sGroperAssetLink* link) { mpAssetLink = link; }
    static inline const sGroperAssetLink* mpAssetLink = nullptr;

    const char* GetpModuleName() const override { return "GroperModule"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override;
    int Init() override;
    int DeInit() override;
    int RenderUpdate(sRenderScene& scene, const cTime& time) override;
    int Render(sRenderView& view, const cTime& time) override;
    // Tests only: the runtime back as before start-up, without renderer, allocator or loaded gropers (their
    // records went with the heap), and start-up free to run again.
    void ResetForTests();

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
};

extern cGroperModule gGroperModule;

class cGroperRender_SC final : public iGroper {
public:
    u32 MaterialRegister(s32 texture, cGroperMaterialSettings* settings, const char* group, s32 layer, s32 type, u32 flags,
                         f32 mipMapBias, std::uintptr_t user, const char* name) override;
    void MaterialUnRegister(u32 handle) override;
    void MaterialPostRegister(u32& base, u32& handle, u8 shaderType) override;
    bool FogBuild(cVodezReader* locator, u32& colour) override;
    void SetMipMapBias(u32 handle, f32 bias) override;
    void SetAlphaTestValue(u32 handle, u8 value) override;
    s32 TextureRegister(const char* name, cGroperMaterialSettings* settings, bool flag) override;
    void TextureUnRegister(s32 handle) override;
    void TextureBind(s32 handle, cGroperMaterialSettings* settings) override;
    bool IsInstance(cVodezReader* id, cGroperBindGroup* group) override;
    u32 InstanceGetValue(cVodezReader* handle, const cTime& time) override;
    cVodezReader* UVMatrixRegister(cVodezReader* id, cGroperBindGroup* group, cGroperBinding* binding) override;
    void UVMatrixUnRegister(cVodezReader* handle) override;
    void GetUVMatrix(cVodezReader* handle, cMatrix& m) override;
    cVodezReader* LocatorRegister(cVodezReader* id, cGroperBindGroup* group, cGroperBinding* binding) override;
    void LocatorUnRegister(cVodezReader* handle) override;
    cVodezReader* InstanceRegister(cVodezReader* id, cGroperBindGroup* group, cGroperBinding* binding) override;
    void InstanceUnRegister(cVodezReader* handle) override;
    cVodezReader* InstanceTemplateRegister(cGroperBindGroup* group) override;
    void InstanceTemplateUnRegister(cVodezReader* handle) override;

    static void SetTime(const cTime& time);
    static void SetCamera(const cCamera& camera);
};

extern cGroperRender_SC gGroperRender_SC;
// The time at which texture matrices and locators are read, and the camera of fog distances.
extern cTime gGroperSC_Time;
extern cCamera gGroperSC_Camera;

// Sets the time of the animated-material renderer and of its shower; the frame driver calls it per view.
void SetGroperTime(const cTime& time);
