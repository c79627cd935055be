#pragma once
// The legacy 2D layer's retained widgets: a component base (transform relative to the parent, a
// width and height in pixels, an enabled flag), a group holding children in a list, a text drawn with a
// font of the font data manager and a bitmap drawn as one textured quad.
//  - Positions are screen pixels of the active render region; Render and Process take the parent's
//    world matrix, and a component's world matrix is its own transform times the parent's.
//  - Colours given to components are 0xAABBGGRR with 0x80 meaning opaque; vertices take 0xRRGGBBAA.
//  - A group's list header comes from the UI components manager's 4 KB heap, its nodes from the main
//    heap; a group that got no list (heap full, or no manager) holds no children and draws nothing.
// Main thread only.
#include "Maths/cMatrix.h"
#include "NGC/Primitive.h"
#include "platform/types.h"

namespace Morwel::RFW {
struct RenderInfo;
}

namespace FE {

struct ScrRect {
    f32 w = 0.0f;
    f32 h = 0.0f;
};

struct ClipRect {
    f32 left = 0.0f;
    f32 top = 0.0f;
    f32 right = 0.0f;
    f32 bottom = 0.0f;
};

// 0xAABBGGRR (0x80 opaque) to a vertex colour 0xRRGGBBAA, the alpha doubled and capped at 0xFF.
constexpr u32 VertexColourFromABGR(u32 abgr) {
    const u32 alpha = (abgr >> 24) * 2u;
    return ((abgr & 0xFFu) << 24) | (((abgr >> 8) & 0xFFu) << 16) | (((abgr >> 16) & 0xFFu) << 8) |
           (alpha > 0xFFu ? 0xFFu : alpha);
}

// The factor every text scale is stored with (1.0 on this platform).
f32 GetPlatformFontScaler();

class UIComponent;

struct UIComponentListNode {
    UIComponent* m_pComponent = nullptr;
    UIComponentListNode* m_pNext = nullptr;
    UIComponentListNode* m_pPrev = nullptr;
};

struct UIComponentList {
    UIComponentListNode* m_pFirst = nullptr;
    UIComponentListNode* m_pLast = nullptr;
    u32 m_Count = 0;
    const char* m_pTag = nullptr;
};

class UIComponent {
public:
    struct IRegisterInfo {
        IRegisterInfo() { m_Transform.BuildIdentity(); }
        cMatrix m_Transform;
        const char16_t* pName = nullptr;
    };

    UIComponent();
    virtual void Register(IRegisterInfo* info);
    virtual void UnRegister();
    virtual void Render(const cMatrix& parent);
    virtual void Process(const cMatrix& parent);
    virtual void SetColour(u32, bool) {}
    virtual void SetDropShadow(bool) {}
    // -1: not text.
    virtual s32 GetNumLinesWritten(ScrRect, f32, f32, const char16_t*, s32) { return -1; }
    // -1.0: not text.
    virtual f32 GetScale() { return -1.0f; }
    virtual f32 GetStringHeight(f32, const char16_t*) { return -1.0f; }
    virtual f32 GetStringLength(const char16_t*) { return -1.0f; }
    virtual bool IsText() const { return false; }
    virtual bool IsButton() const { return false; }
    virtual bool IsBitmap() const { return false; }
    virtual bool IsGroup() const { return false; }
    virtual bool IsMenu() const { return false; }
    virtual ClipRect GetClipRect(const cMatrix& parent) const;
    virtual ~UIComponent() = default;

    void SetTransform(const cMatrix& transform) { m_Transform = transform; }
    const cMatrix& GetTransform() const { return m_Transform; }
    void SetParent(UIComponent* parent) { m_pParent = parent; }
    UIComponent* GetParent() const { return m_pParent; }
    void Enable(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

    cMatrix m_Transform;
    UIComponentList* m_pUIComponentList = nullptr;
    UIComponent* m_pParent = nullptr;
    ScrRect m_Screen;
    const char16_t* m_pName = nullptr;
    bool m_Enabled = false;
};

class UIComponentGroup : public UIComponent {
public:
    static constexpr const char* kListTag = "FE::UIComponentGroup::LinkedList";

    void Register(IRegisterInfo* info) override;
    void UnRegister() override;
    void Render(const cMatrix& parent) override;
    void Process(const cMatrix& parent) override;
    void SetColour(u32 colour, bool apply) override;
    void SetDropShadow(bool on) override;
    s32 GetNumLinesWritten(ScrRect rect, f32 sx, f32 sy, const char16_t* text, s32 id) override;
    f32 GetScale() override;
    f32 GetStringHeight(f32 scale, const char16_t* text) override;
    f32 GetStringLength(const char16_t* text) override;
    bool IsGroup() const override { return true; }

    // Front and back of the list; false (nothing added) when the group has no list or no node can be had.
    bool Push(UIComponent* child);
    bool Add(UIComponent* child);
    void Remove(UIComponent* child);
    bool Contains(const UIComponent* child) const;
    UIComponent* GetChild(s32 index) const;
    u32 GetChildCount() const { return m_pUIComponentList != nullptr ? m_pUIComponentList->m_Count : 0; }
    bool IsLastEnabled(const UIComponent* child) const;
    UIComponent* GetLastEnabled() const;
    // Restacks the children as lines (see the .cpp); whether any child was hidden by the cut-off line.
    bool Reorganize();

    UIComponentListNode* m_SceneGraphCurrentEntryItr = nullptr;
    bool m_ConsistentLineSpacing = false;
    f32 m_CutOffLine = 0.0f;

private:
    UIComponentListNode* NewNode(UIComponent* child);
    void ResetCursor() { m_SceneGraphCurrentEntryItr = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pFirst : nullptr; }
};

class UIComponentText : public UIComponent {
public:
    struct SRegisterInfo : IRegisterInfo {
        const char16_t* pText = nullptr;
        s32 StringId = -1;
        const char* pDatabase = nullptr;
        ScrRect Screen;
        f32 Scale = 1.0f;
        u32 Colour = 0x80808080;
        u32 FontIndex = 0;
        u32 Justification = 0;
        bool DropShadow = false;
        u32 DropShadowColour = 0x80000000;
    };

    void Register(IRegisterInfo* info) override;
    void UnRegister() override;
    void Render(const cMatrix& parent) override;
    void Process(const cMatrix&) override {}
    void SetColour(u32 colour, bool) override { m_Colour = colour; }
    void SetDropShadow(bool on) override { m_DropShadow = on; }
    s32 GetNumLinesWritten(ScrRect rect, f32 sx, f32 sy, const char16_t* text, s32 id) override;
    f32 GetScale() override { return m_Scale / GetPlatformFontScaler(); }
    f32 GetStringHeight(f32 scale, const char16_t* text) override;
    f32 GetStringLength(const char16_t* text) override;
    bool IsText() const override { return true; }

    void SetText(const char16_t* text) { m_pText = text; }
    // The localised text of the name in the table; a null name changes nothing.
    void SetText(const char* name, const char* table);
    void SetText(s32 stringId, const char* table);
    // The direct text, else the table's text of the id, else null.
    const char16_t* GetText() const;
    void SetScale(f32 scale) { m_Scale = scale * GetPlatformFontScaler(); }
    f32 GetStringLengthWithBufferChar(const char16_t* text);
    // Lays the text out without drawing; true when the font exists and took it.
    bool FakeRender(Morwel::RFW::RenderInfo& info, ScrRect rect, f32 sx, f32 sy, const char16_t* text, s32 stringId) const;

    const char16_t* m_pText = nullptr;
    const char* m_pDatabase = nullptr;
    s32 m_StringId = -1;
    u32 m_Colour = 0x80808080;
    u32 m_DropShadowColour = 0x80000000;
    f32 m_Scale = 1.0f;
    u32 m_FontIndex = 0;
    u32 m_Justification = 0;
    bool m_DropShadow = false;
};

class UIComponentBitmap : public UIComponent {
public:
    struct SRegisterInfo : IRegisterInfo {
        const char* pFilename = nullptr;
        ScrRect Screen;
        s32 TextureId = -1;
        s16 MaterialId = -1;
        bool UseCentralOriginOfRotation = false;
        u32 RenderLayer = 1;
    };

    UIComponentBitmap();
    void Register(IRegisterInfo* info) override;
    void UnRegister() override;
    void Render(const cMatrix& parent) override;
    void Process(const cMatrix&) override {}
    void SetColour(u32 colour, bool apply) override;
    bool IsBitmap() const override { return true; }

    bool m_InternallyManaged = true;
    u32 m_RGBA = 0x80808080;
    s32 m_demo_texture_id = -1;
    s16 m_demo_material_id = -1;
    PRIM_VERTEX pv[4] = {};
    bool m_UseCentralOriginOfRotation = false;
};

}  // namespace FE
