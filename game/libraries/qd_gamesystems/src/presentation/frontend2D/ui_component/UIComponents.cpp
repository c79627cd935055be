/*
 * Builds, measures and draws the retained 2D widgets. Register fills a widget from its record;
 * after that Process and Render walk down from the parent, each group multiplying its transform
 * into the matrix it hands its children. A group must be registered before children are added,
 * because Register makes the list header that every child node hangs from. Groups own their nodes
 * but not the children themselves, whose storage must outlast their place in the list. Measuring
 * calls take the same route as drawing: a group asks its children in turn, and -1 means the child
 * has no text to measure.
 */
#include "presentation/frontend2D/ui_component/UIComponents.h"

#include "Allocator/TagValuePair.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "cTarnFont.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "modules/FrontEnd/FontDataManager.h"
#include "modules/FrontEnd/QuilletDataBase.h"
#include "presentation/frontend2D/ui_component/UIComponentsManager.h"

namespace FE {

namespace {

// These three parts must match the vertex fields the bitmap fills: uv32 in Register, rgba32 in
// SetColour and xyz32 in Render.
constexpr u32 kQuadFormat = PRIM_FORMAT_POS32 | PRIM_FORMAT_COL32 | PRIM_FORMAT_UV32;
constexpr u32 k2DFlags = 0x8020;
constexpr s32 kFullTexture = 4096;  // texture coordinates in 1/4096

// Own transform first, then the parent's. With no rotation or scale, a child at (10, 5) under a
// parent at (100, 50) lands at (110, 55).
cMatrix WorldOf(const cMatrix& own, const cMatrix& parent) { return own * parent; }

// An id of -1 stands for no text and gives null without asking the database. A null table leaves
// the choice of table to the database.
const char16_t* LocalisedText(s32 id, const char* table) {
    if (id == -1) {
        return nullptr;
    }
    return table != nullptr ? Morwel::gQuilletDataBase.GetLocalizedString(id, table)
                            : Morwel::gQuilletDataBase.GetLocalizedString(id);
}

// Looked up again on each call and never cached, so a font that finishes loading later is picked
// up without registering the text again. Null covers a missing manager, an unknown index and a
// font not yet loaded.
Morwel::RFW::cTarnFont* FontOf(u32 index) {
    Morwel::FontDataManager* fonts = Morwel::FontDataManager::GetSingletonPtr();
    if (fonts == nullptr) {
        return nullptr;
    }
    Morwel::FontDataManager::SFontResource* resource = fonts->GetResource(static_cast<s32>(index));
    return resource != nullptr && resource->m_TarnFont.IsLoaded() ? &resource->m_TarnFont : nullptr;
}

}  // namespace

f32 GetPlatformFontScaler() { return 1.0f; }

// [SECTION] Component base

UIComponent::UIComponent() { m_Transform.BuildIdentity(); }

// A null record still enables the component and keeps its present transform and name. The parent
// link is cleared, so register a child before giving it to a group, since Push and Add set that
// link.
void UIComponent::Register(IRegisterInfo* info) {
    m_Enabled = true;
    if (info != nullptr) {
        m_Transform = info->m_Transform;
        m_pName = info->pName;
    }
    m_pUIComponentList = nullptr;
    m_pParent = nullptr;
}

void UIComponent::UnRegister() {
    m_Enabled = false;
    m_pName = nullptr;
    m_pUIComponentList = nullptr;
}

void UIComponent::Render(const cMatrix&) {}
void UIComponent::Process(const cMatrix&) {}

// Only the world translation is used, so rotation or scale in the matrix does not alter the box. A
// 200 by 50 component at (110, 55) gives 110, 55, 310, 105.
ClipRect UIComponent::GetClipRect(const cMatrix& parent) const {
    const cMatrix world = WorldOf(m_Transform, parent);
    const cVector& t = world.GetAxisW();
    return {t.x, t.y, t.x + m_Screen.w, t.y + m_Screen.h};
}

// [SECTION] Group

void UIComponentGroup::Register(IRegisterInfo* info) {
    UIComponent::Register(info);
    m_pUIComponentList = nullptr;
    UIComponentsManager* manager = UIComponentsManager::GetInstance();
    Morwel::LocalAllocator* heap = manager != nullptr ? manager->Allocator() : nullptr;
    // A missing manager, a missing heap and a failed allocation all end in a null list, which the
    // other group methods test for before walking it.
    void* block = heap != nullptr ? heap->Alloc(sizeof(UIComponentList), kListTag, 0) : nullptr;
    if (block != nullptr) {
        m_pUIComponentList = new (block) UIComponentList{nullptr, nullptr, 0, kListTag};
    }
    ResetCursor();
}

// Unregisters the children as well, so nested groups release their own lists on the way down. The
// child objects are not deleted.
void UIComponentGroup::UnRegister() {
    if (m_pUIComponentList != nullptr) {
        for (UIComponentListNode* node = m_pUIComponentList->m_pFirst; node != nullptr;) {
            // Read before the node is freed, as the link lives inside the node.
            UIComponentListNode* next = node->m_pNext;
            if (node->m_pComponent != nullptr) {
                node->m_pComponent->UnRegister();
            }
            Morwel::GlobalAllocator::GetSingleton()->Free(node, 0);
            node = next;
        }
        // The header goes back to the heap it came from, not to the global allocator that holds
        // the nodes. With no manager or heap there is nothing to return it to.
        if (UIComponentsManager* manager = UIComponentsManager::GetInstance(); manager != nullptr && manager->Allocator() != nullptr) {
            manager->Allocator()->Free(m_pUIComponentList, 0);
        }
    }
    m_pUIComponentList = nullptr;
    m_SceneGraphCurrentEntryItr = nullptr;
    UIComponent::UnRegister();
}

// Gives null for a group without a list, a null child or a failed allocation. Push and Add test
// the result before they touch any link, so a failure leaves the list as it was.
UIComponentListNode* UIComponentGroup::NewNode(UIComponent* child) {
    if (m_pUIComponentList == nullptr || child == nullptr) {
        return nullptr;
    }
    const Zeph::TagValuePair options(Zeph::kTagAllocationName, kListTag);
    void* block = Morwel::GlobalAllocator::GetSingleton()->Alloc(sizeof(UIComponentListNode), options);
    return block != nullptr ? new (block) UIComponentListNode{child, nullptr, nullptr} : nullptr;
}

// The new child is drawn before the others: pushing C onto A, B gives C, A, B. Duplicates are not
// refused; a child pushed twice has two nodes, counts twice and is drawn twice.
bool UIComponentGroup::Push(UIComponent* child) {
    UIComponentListNode* node = NewNode(child);
    if (node == nullptr) {
        return false;
    }
    UIComponentList& list = *m_pUIComponentList;
    node->m_pNext = list.m_pFirst;
    if (list.m_pFirst != nullptr) {
        list.m_pFirst->m_pPrev = node;
    } else {
        // In an empty list the one node is both first and last.
        list.m_pLast = node;
    }
    list.m_pFirst = node;
    ++list.m_Count;
    child->SetParent(this);
    // Every change to the list puts the cursor back on the first node, so it cannot keep pointing
    // at a node that Remove has freed.
    ResetCursor();
    return true;
}

// The new child is drawn after the others: adding C to A, B gives A, B, C.
bool UIComponentGroup::Add(UIComponent* child) {
    UIComponentListNode* node = NewNode(child);
    if (node == nullptr) {
        return false;
    }
    UIComponentList& list = *m_pUIComponentList;
    node->m_pPrev = list.m_pLast;
    if (list.m_pLast != nullptr) {
        list.m_pLast->m_pNext = node;
    } else {
        list.m_pFirst = node;
    }
    list.m_pLast = node;
    ++list.m_Count;
    child->SetParent(this);
    ResetCursor();
    return true;
}

// Walks the whole list without stopping at the first match, so a child added more than once loses
// all its nodes. The child is neither unregistered nor deleted.
void UIComponentGroup::Remove(UIComponent* child) {
    if (m_pUIComponentList == nullptr) {
        return;
    }
    UIComponentList& list = *m_pUIComponentList;
    for (UIComponentListNode* node = list.m_pFirst; node != nullptr;) {
        UIComponentListNode* next = node->m_pNext;
        // Where a neighbour is missing, the list's own end pointer is patched instead. Removing
        // the only node therefore leaves both first and last null.
        if (node->m_pComponent == child) {
            (node->m_pPrev != nullptr ? node->m_pPrev->m_pNext : list.m_pFirst) = node->m_pNext;
            (node->m_pNext != nullptr ? node->m_pNext->m_pPrev : list.m_pLast) = node->m_pPrev;
            --list.m_Count;
            Morwel::GlobalAllocator::GetSingleton()->Free(node, 0);
        }
        node = next;
    }
    ResetCursor();
}

bool UIComponentGroup::Contains(const UIComponent* child) const {
    for (UIComponentListNode* node = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pFirst : nullptr; node != nullptr;
         node = node->m_pNext) {
        if (node->m_pComponent == child) {
            return true;
        }
    }
    return false;
}

// Counts from the front, so a Push shifts every index up by one. A negative index, or one past the
// end, never matches and gives null.
UIComponent* UIComponentGroup::GetChild(s32 index) const {
    s32 i = 0;
    for (UIComponentListNode* node = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pFirst : nullptr; node != nullptr;
         node = node->m_pNext, ++i) {
        if (i == index) {
            return node->m_pComponent;
        }
    }
    return nullptr;
}

// True when the child is in the list and no enabled child follows it; its own enabled flag is not
// looked at. With A on and B and C off, the answer is true for all three; once C is on, only for
// C.
bool UIComponentGroup::IsLastEnabled(const UIComponent* child) const {
    bool found = false;
    for (UIComponentListNode* node = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pFirst : nullptr; node != nullptr;
         node = node->m_pNext) {
        // Tested before found is updated, so the child's own node does not count as a follower.
        if (found && node->m_pComponent->IsEnabled()) {
            return false;
        }
        found = found || node->m_pComponent == child;
    }
    return found;
}

UIComponent* UIComponentGroup::GetLastEnabled() const {
    for (UIComponentListNode* node = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pLast : nullptr; node != nullptr;
         node = node->m_pPrev) {
        if (node->m_pComponent->IsEnabled()) {
            return node->m_pComponent;
        }
    }
    return nullptr;
}

// Disabled children are coloured too, and nested groups pass the call on to theirs.
void UIComponentGroup::SetColour(u32 colour, bool apply) {
    for (UIComponentListNode* node = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pFirst : nullptr; node != nullptr;
         node = node->m_pNext) {
        node->m_pComponent->SetColour(colour, apply);
    }
}

void UIComponentGroup::SetDropShadow(bool on) {
    for (UIComponentListNode* node = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pFirst : nullptr; node != nullptr;
         node = node->m_pNext) {
        node->m_pComponent->SetDropShadow(on);
    }
}

// The first child that answers anything but -1 speaks for the group; lines are not summed. A text
// that cannot be laid out answers 0, which also ends the search.
s32 UIComponentGroup::GetNumLinesWritten(ScrRect rect, f32 sx, f32 sy, const char16_t* text, s32 id) {
    for (UIComponentListNode* node = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pFirst : nullptr; node != nullptr;
         node = node->m_pNext) {
        const s32 lines = node->m_pComponent->GetNumLinesWritten(rect, sx, sy, text, id);
        if (lines != -1) {
            return lines;
        }
    }
    return -1;
}

f32 UIComponentGroup::GetScale() {
    for (UIComponentListNode* node = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pFirst : nullptr; node != nullptr;
         node = node->m_pNext) {
        const f32 scale = node->m_pComponent->GetScale();
        if (scale != -1.0f) {
            return scale;
        }
    }
    return -1.0f;
}

f32 UIComponentGroup::GetStringHeight(f32 scale, const char16_t* text) {
    for (UIComponentListNode* node = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pFirst : nullptr; node != nullptr;
         node = node->m_pNext) {
        const f32 height = node->m_pComponent->GetStringHeight(scale, text);
        if (height != -1.0f) {
            return height;
        }
    }
    return -1.0f;
}

f32 UIComponentGroup::GetStringLength(const char16_t* text) {
    for (UIComponentListNode* node = m_pUIComponentList != nullptr ? m_pUIComponentList->m_pFirst : nullptr; node != nullptr;
         node = node->m_pNext) {
        const f32 length = node->m_pComponent->GetStringLength(text);
        if (length != -1.0f) {
            return length;
        }
    }
    return -1.0f;
}

// Each child keeps its transform but for its vertical place, which follows the lines of the children
// above it; a child whose bottom passes the cut-off line is hidden.
bool UIComponentGroup::Reorganize() {
    if (m_pUIComponentList == nullptr || m_pUIComponentList->m_pFirst == nullptr) {
        return false;
    }
    bool hidden = false;
    // The first child's height on screen is the starting line, so that child keeps its place and
    // the rest follow from it.
    f32 line = m_pUIComponentList->m_pFirst->m_pComponent->GetTransform().GetAxisW().y;
    for (UIComponentListNode* node = m_pUIComponentList->m_pFirst; node != nullptr; node = node->m_pNext) {
        UIComponent* child = node->m_pComponent;
        cMatrix transform = child->GetTransform();
        transform.SetWaxisY(line);
        child->SetTransform(transform);
        // The cut-off is in the group's own space, like the child transforms. It starts at 0, so
        // set it before turning on consistent line spacing, or children reaching below 0 are
        // hidden.
        const bool beyond = line + child->m_Screen.h > m_CutOffLine;
        // Overwrites the flag in both directions: a child disabled by hand comes back on if it
        // fits.
        child->Enable(!beyond);
        hidden = hidden || beyond;
        const f32 scale = child->GetScale();
        // Null text and id -1 make a text measure what it currently shows, wrapped to its own box.
        const s32 lines = child->GetNumLinesWritten(child->m_Screen, scale == -1.0f ? 1.0f : scale, scale == -1.0f ? 1.0f : scale,
                                                    nullptr, -1);
        const f32 height = child->GetStringHeight(1.0f, nullptr);
        if (lines != -1 && height != -1.0f) {
            line += height * static_cast<f32>(lines + 1);
        }
    }
    return hidden;
}

void UIComponentGroup::Render(const cMatrix& parent) {
    // A disabled group hides its whole subtree while the children keep their own flags.
    if (!m_Enabled || m_pUIComponentList == nullptr) {
        return;
    }
    // Must come before the loop, because it sets the vertical place and the enabled flag that each
    // child's Render goes by.
    if (m_ConsistentLineSpacing) {
        Reorganize();
    }
    const cMatrix world = WorldOf(m_Transform, parent);
    for (UIComponentListNode* node = m_pUIComponentList->m_pFirst; node != nullptr; node = node->m_pNext) {
        node->m_pComponent->Render(world);
    }
}

// Does not restack the children, so with consistent line spacing they are processed at the places
// the last Render or Reorganize gave them.
void UIComponentGroup::Process(const cMatrix& parent) {
    if (!m_Enabled || m_pUIComponentList == nullptr) {
        return;
    }
    const cMatrix world = WorldOf(m_Transform, parent);
    for (UIComponentListNode* node = m_pUIComponentList->m_pFirst; node != nullptr; node = node->m_pNext) {
        node->m_pComponent->Process(world);
    }
}

// [SECTION] Text

void UIComponentText::Register(IRegisterInfo* info) {
    UIComponent::Register(info);
    // The cast is unchecked: a record passed here must be a text's SRegisterInfo, not the base
    // record.
    const auto* record = static_cast<SRegisterInfo*>(info);
    if (record == nullptr) {
        return;
    }
    // Only the pointer is kept, so the characters must stay alive while this text can show them.
    m_pText = record->pText;
    m_StringId = record->StringId;
    m_pDatabase = record->pDatabase;
    m_Screen = record->Screen;
    m_Colour = record->Colour;
    m_FontIndex = record->FontIndex;
    m_Justification = record->Justification;
    m_DropShadow = record->DropShadow;
    m_DropShadowColour = record->DropShadowColour;
    // Stored with the platform factor multiplied in; GetScale divides it out again, so callers see
    // the scale they gave.
    m_Scale = record->Scale * GetPlatformFontScaler();
}

void UIComponentText::UnRegister() {
    m_pText = nullptr;
    UIComponent::UnRegister();
}

void UIComponentText::SetText(const char* name, const char* table) {
    if (name == nullptr) {
        return;
    }
    // Resolved once, here, and held as direct text. If the lookup gives null, GetText falls back
    // to the string id already set, now read from this table.
    m_pText = table != nullptr ? Morwel::gQuilletDataBase.GetLocalizedString(name, table)
                               : Morwel::gQuilletDataBase.GetLocalizedString(name);
    m_pDatabase = table;
}

void UIComponentText::SetText(s32 stringId, const char* table) {
    // Direct text wins in GetText, so it has to be cleared for the id to show. The id is then
    // looked up afresh on every GetText.
    m_pText = nullptr;
    m_StringId = stringId;
    m_pDatabase = table;
}

const char16_t* UIComponentText::GetText() const {
    return m_pText != nullptr ? m_pText : LocalisedText(m_StringId, m_pDatabase);
}

bool UIComponentText::FakeRender(Morwel::RFW::RenderInfo& info, ScrRect rect, f32 sx, f32 sy, const char16_t* text,
                                 s32 stringId) const {
    info.str = text != nullptr ? text : LocalisedText(stringId, nullptr);
    // Placed at the origin because callers read line counts and sizes from the result, not
    // positions.
    info.cliprect = {0.0f, 0.0f, rect.w, rect.h};
    info.xScale = sx;
    info.yScale = sy;
    info.justification = static_cast<s32>(m_Justification);
    // Measuring always wraps, whereas Render wraps only a text that has a box.
    info.bWrap = true;
    Morwel::RFW::cTarnFont* font = FontOf(m_FontIndex);
    if (font == nullptr || info.str == nullptr) {
        return false;
    }
    font->GetFormatInfo(&info);
    return true;
}

s32 UIComponentText::GetNumLinesWritten(ScrRect rect, f32 sx, f32 sy, const char16_t* text, s32 id) {
    Morwel::RFW::RenderInfo info;
    // Given text comes first, then the given id, then the component's own text. The choice is
    // final here, hence the -1 passed on below.
    const char16_t* shown = text != nullptr ? text : (id != -1 ? LocalisedText(id, nullptr) : GetText());
    if (!FakeRender(info, rect, sx, sy, shown, -1)) {
        return 0;
    }
    return static_cast<s32>(info.LineCount) + 1;
}

f32 UIComponentText::GetStringLength(const char16_t* text) {
    Morwel::RFW::RenderInfo info;
    if (!FakeRender(info, {0.0f, 0.0f}, m_Scale, m_Scale, text != nullptr ? text : GetText(), -1)) {
        return 0.0f;
    }
    return info.stringLength;
}

// The scale is taken as given, without the platform factor or the component's own scale;
// GetStringLength uses the stored scale instead.
f32 UIComponentText::GetStringHeight(f32 scale, const char16_t* text) {
    Morwel::RFW::RenderInfo info;
    if (!FakeRender(info, {0.0f, 0.0f}, scale, scale, text != nullptr ? text : GetText(), -1)) {
        return 0.0f;
    }
    return info.stringHeight;
}

// The length plus the last character's width once more, which leaves room for one further
// character. If "AB" measures 30 and "B" 14, the result is 44.
f32 UIComponentText::GetStringLengthWithBufferChar(const char16_t* text) {
    const char16_t* shown = text != nullptr ? text : GetText();
    if (shown == nullptr || shown[0] == u'\0') {
        return GetStringLength(shown);
    }
    u32 last = 0;
    // Looking one ahead is valid from the start, because an empty string has already returned
    // above.
    while (shown[last + 1] != u'\0') {
        ++last;
    }
    const char16_t tail[2] = {shown[last], u'\0'};
    return GetStringLength(shown) + GetStringLength(tail);
}

void UIComponentText::Render(const cMatrix& parent) {
    if (!m_Enabled || (m_pText == nullptr && m_StringId == -1)) {
        return;
    }
    const cMatrix world = WorldOf(m_Transform, parent);
    const char16_t* text = GetText();
    Morwel::RFW::cTarnFont* font = FontOf(m_FontIndex);
    if (text == nullptr || font == nullptr) {
        return;
    }
    // Only the translation reaches the font, so a rotated or scaled parent moves a text but does
    // not turn or resize it.
    const cVector& t = world.GetAxisW();
    Morwel::RFW::RenderInfo info;
    info.str = text;
    info.xScale = m_Scale;
    info.yScale = m_Scale;
    info.justification = static_cast<s32>(m_Justification);
    // A text without a box (a button glyph placed at a point) is drawn whole, anchored at the point as
    // its justification says: the font drops glyphs outside its rectangle even unclipped.
    const bool boxed = m_Screen.w > 0.0f && m_Screen.h > 0.0f;
    info.bWrap = boxed;
    info.bClip = boxed;
    info.cliprect = {t.x, t.y, t.x + m_Screen.w, t.y + m_Screen.h};
    if (!boxed) {
        // Justification 0 reaches right of the point, 1 reaches left and any other value both
        // ways. At x = 300 that gives 300 to 4396, -3796 to 300 and -3796 to 4396.
        constexpr f32 kReach = 4096.0f;
        info.cliprect = {m_Justification == 0 ? t.x : t.x - kReach, t.y, m_Justification == 1 ? t.x : t.x + kReach, t.y + kReach};
    }
    // The shadow goes first so the text covers it. At scale 1.0 it is shifted by 2 pixels, at 0.7
    // by 1, and below 0.5 by none.
    if (m_DropShadow) {
        // Whole pixels: 2 x the scale, truncated.
        const f32 offset = static_cast<f32>(static_cast<s32>(2.0f * GetScale()));
        const Morwel::RFW::FP32RECT rect = info.cliprect;
        info.cliprect = {rect.x1 + offset, rect.y1 + offset, rect.x2 + offset, rect.y2 + offset};
        // The shadow takes its alpha from the text colour, so both fade together: text 0x40FFFFFF
        // with shadow 0x80000000 draws the shadow in 0x40000000.
        info.colour = (m_DropShadowColour & 0x00FFFFFFu) | (m_Colour & 0xFF000000u);
        font->drawcolouredtext_clipped(&info);
        // The same info is used for the text itself, which needs the unshifted rectangle back.
        info.cliprect = rect;
    }
    info.colour = m_Colour;
    font->drawcolouredtext_clipped(&info);
}

// [SECTION] Bitmap

UIComponentBitmap::UIComponentBitmap()
    : m_demo_texture_id(EngineTextureManager::INVALIDTEXTURE_HANDLE),
      m_demo_material_id(EngineMaterialManager::INVALID_MATERIAL_HANDLE) {}

// With a file name the bitmap registers its own texture and material and must release them;
// without one it borrows the handles in the record and leaves them alone on UnRegister.
void UIComponentBitmap::Register(IRegisterInfo* info) {
    UIComponent::Register(info);
    const auto* record = static_cast<SRegisterInfo*>(info);
    m_UseCentralOriginOfRotation = record != nullptr && record->UseCentralOriginOfRotation;
    if (record != nullptr && record->pFilename != nullptr) {
        m_InternallyManaged = true;
        m_demo_texture_id = EngineTextureManager::Register_Texture(record->pFilename, 0xC0000);
        // Stays invalid if the texture cannot be found, and Render then draws nothing.
        m_demo_material_id = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
        if (EngineTextureManager::TextureGetFromId(m_demo_texture_id) != nullptr) {
            m_demo_material_id = LayerManager::_Register_Material(m_demo_texture_id, LayerManager::GROUP_DEFAULT_FE, 1, 0, 1,
                                                                  LayerManager::LT_TRANSPARENT, nullptr);
            if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(m_demo_material_id)) {
                material->rstate.set_alpha_mode(2);
                material->rstate.set_zdepthtest_enable(1);
                material->rstate.set_zwrite_enable(0);
            }
        }
    } else {
        m_InternallyManaged = false;
        m_demo_texture_id = record != nullptr ? record->TextureId : EngineTextureManager::INVALIDTEXTURE_HANDLE;
        m_demo_material_id = record != nullptr ? record->MaterialId : EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    }
    // Resets any earlier tint, so call SetColour after Register. The vertices get 0x808080FF.
    SetColour(0x80808080, true);
    if (record != nullptr) {
        m_Screen = record->Screen;
    }
    if (EngineTextureManager::TextureGetFromId(m_demo_texture_id) != nullptr) {
        // Top left, top right, bottom right, bottom left: the order in which Render fills the
        // positions.
        const s32 corners[4][2] = {{0, 0}, {kFullTexture, 0}, {kFullTexture, kFullTexture}, {0, kFullTexture}};
        for (u32 i = 0; i < 4; ++i) {
            pv[i].uv[0].uv32.u = corners[i][0];
            pv[i].uv[0].uv32.v = corners[i][1];
        }
    }
}

void UIComponentBitmap::UnRegister() {
    if (m_InternallyManaged && EngineMaterialManager::MaterialGetFromId(m_demo_material_id) != nullptr) {
        LayerManager::UnRegister_Material(m_demo_material_id);
        EngineTextureManager::UnRegister_Texture(m_demo_texture_id);
        // Cleared so that a second UnRegister does not release the same handles again.
        m_demo_material_id = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
        m_demo_texture_id = EngineTextureManager::INVALIDTEXTURE_HANDLE;
    }
    UIComponent::UnRegister();
}

void UIComponentBitmap::SetColour(u32 colour, bool apply) {
    // Without the apply flag nothing changes, unlike a text, which ignores the flag.
    if (!apply) {
        return;
    }
    m_RGBA = colour;
    for (PRIM_VERTEX& vertex : pv) {
        // m_RGBA keeps the colour as given while the vertices hold the converted one: 0x40FF8000
        // becomes 0x0080FF80.
        vertex.colour.rgba32 = VertexColourFromABGR(colour);
    }
}

void UIComponentBitmap::Render(const cMatrix& parent) {
    if (!m_Enabled || EngineMaterialManager::MaterialGetFromId(m_demo_material_id) == nullptr) {
        return;
    }
    cMatrix world = WorldOf(m_Transform, parent);
    cVector xAxis = world.GetAxisX();
    cVector yAxis = world.GetAxisY();
    // Unit axes keep the rotation and drop the scale, so the size comes from m_Screen alone. The
    // length test avoids dividing by zero.
    if (xAxis.SquaredLength() > 0.0f) xAxis.Normalise();
    if (yAxis.SquaredLength() > 0.0f) yAxis.Normalise();
    const cVector x = xAxis * m_Screen.w;
    const cVector y = yAxis * m_Screen.h;
    const cVector t = world.GetAxisW();
    cVector corners[4];
    // For a 100 by 40 bitmap at (300, 200), the centred form covers 250 to 350 by 180 to 220, the
    // other 300 to 400 by 200 to 240.
    if (m_UseCentralOriginOfRotation) {
        corners[0] = t - x * 0.5f - y * 0.5f;
        corners[1] = t + x * 0.5f - y * 0.5f;
        corners[2] = t + x * 0.5f + y * 0.5f;
        corners[3] = t - x * 0.5f + y * 0.5f;
    } else {
        corners[0] = t;
        corners[1] = t + x;
        corners[2] = t + x + y;
        corners[3] = t + y;
    }
    for (u32 i = 0; i < 4; ++i) {
        pv[i].pos.xyz32[0] = corners[i].x;
        pv[i].pos.xyz32[1] = corners[i].y;
        // Every bitmap gets the same depth; the z of its world matrix is not used.
        pv[i].pos.xyz32[2] = -1.0f;
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(kQuadFormat, 0, PBT_DYNAMIC);
    builder.AddQuad(pv);
    // A null list from the builder means there is nothing to submit, and the quad is skipped for
    // this call.
    if (const u32* list = builder.End()) {
        Scene::Add2DPrimitive(m_demo_material_id, list, k2DFlags);
    }
}

}  // namespace FE
