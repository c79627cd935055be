/*
 * Exercises the material registry through its static functions and tables: registration, packed
 * render state, per-layer and per-texture lists, reduction of duplicates, two-step release, and
 * limits. A test registers materials against one shared texture that the fixture sets up, then
 * reads the records and the id-linked lists directly. State lives in the registry's statics, so
 * the exact counts expected here rely on the fixture starting from a known state. Releasing only
 * marks a record; its id and list links come free at GarbageCollect, so the order of those calls
 * matters.
 */
#include <gtest/gtest.h>

#include "Common/PlatformTraceCapture.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "testing/frame_harness.h"
#include "managers_fixture.h"

namespace {

using M = EngineMaterialManager;

class MaterialTest : public ManagersTest {
protected:
    void SetUp() override {
        ManagersTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the texture would be registered on a half-built fixture.
        if (HasFatalFailure()) return;
        wood = EngineTextureManager::Register_TextureUnBound("wood", 1);
    }
    void TearDown() override {
        ManagersTest::TearDown();
    }
    EngineTexture& Wood() { return *EngineTextureManager::TextureGetFromId(wood); }

    s32 wood = 0;
};

// Follows a list threaded through an id-indexed array: head is the first id, next[i] its
// successor, and a negative id ends the walk. An empty list gives false.
bool InList(s16 head, const s16* next, s16 id) {
    for (s16 i = head; i >= 0; i = next[i]) {
        if (i == id) return true;
    }
    return false;
}

// Packed words keep the fields from the top bit down; the defaults and the built-ins.
TEST_F(MaterialTest, PackedWordsAndBuiltIns) {
    const EngineMaterial* invalid = M::MaterialGetFromId(M::INVALID_MATERIAL_HANDLE);
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->EngineMaterialSentinel, 0x454D4154u);
    EXPECT_EQ(invalid->layer(), 143u);
    // The reference count starts at bit 22 and the layer at bit 14, so one reference on layer 143
    // gives the first two terms.
    EXPECT_EQ(invalid->word[0], (1u << 22) | (143u << 14) | (1u << 3) | 2u);
    // gouraud, texturing, alpha blend, alpha mode 2 in word 0; the test fields of word 1.
    EXPECT_EQ(invalid->rstate.word[0], 0x1A020000u);
    EXPECT_EQ(invalid->rstate.word[1], 0x5601AC10u);
    // prmode is the top 11 bits, here 0xD0; the set bit 17 falls below the shift.
    EXPECT_EQ(invalid->rstate.prmode(), 0x1A020000u >> 21);
    EXPECT_EQ(invalid->texture_list[0].tex_handle, EngineTextureManager::INVALIDTEXTURE_HANDLE);
    EXPECT_EQ(invalid->texture_list[1].tex_handle, EngineTextureManager::NONETEXTURE_HANDLE);
    EXPECT_EQ(invalid->texture_list[0].word[0] >> 16, 0x1503u);  // 1 level, mode 5, both clamps
    EXPECT_EQ(M::GetIsWrapping(M::INVALID_MATERIAL_HANDLE, 0), 0u);
    const EngineMaterial* blit = M::MaterialGetFromId(M::COPYBLIT_MATERIAL_HANDLE);
    EXPECT_EQ(blit->rstate.alpha_mode(), 1u);
    EXPECT_EQ(blit->rstate.zdepthtest_enable(), 0u);
    EXPECT_EQ(blit->rstate.zwrite_enable(), 0u);
    EXPECT_EQ(blit->rstate.tcc(), 0u);
    EXPECT_EQ(blit->texture_list[0].tex_handle, EngineTextureManager::NOTEXTURE_HANDLE);
    EXPECT_EQ(alphamode_framemask_default[23], 0xFFFFFFFFu);
    EXPECT_EQ(alphamode_framemask_default[4], 0x00FFFFFFu);
}

// Flags 0, 1, 3 and 4: which lists a material joins, and irreducibility.
TEST_F(MaterialTest, SortTypesPickTheirLists) {
    struct Case { u32 flags; u32 sort; bool layerList; bool useList; u32 irreducible; };
    const Case cases[] = {{0, 2, true, true, 0}, {1, 1, false, false, 0}, {3, 3, true, false, 0}, {4, 2, true, true, 1}};
    for (const Case& c : cases) {
        const s16 id = M::_Register_Material(wood, 7, 0, c.flags, "m");
        const EngineMaterial* m = M::MaterialGetFromId(id);
        ASSERT_NE(m, nullptr) << c.flags;
        EXPECT_EQ(m->sort_type(), c.sort) << c.flags;
        EXPECT_EQ(m->irreducible(), c.irreducible) << c.flags;
        EXPECT_EQ(InList(M::LayerHead[7], M::MaterialList_NextInLayer, id), c.layerList) << c.flags;
        EXPECT_EQ(InList(Wood().FirstMatUsesTexture, M::MaterialList_NextUseOfTex, id), c.useList) << c.flags;
    }
    // The count includes the flags 1 material although it is in neither list, so it can exceed the
    // length of the layer's list.
    EXPECT_EQ(M::LayerMaterialCount[7], 4);
}

// Reduction shares an identical material on the same layer; another layer, a z bias or irreducibility
// keeps them apart. Release is two-step: the record stays readable until collection.
TEST_F(MaterialTest, ReduceReleaseAndCollect) {
    const s16 fixed = M::_Register_Material(wood, 5, 0, 4, "e");
    const s16 biased = M::_Register_Material(wood, 5, 0, 0, "d");
    const s16 otherLayer = M::_Register_Material(wood, 6, 0, 0, "c");
    const s16 first = M::_Register_Material(wood, 5, 0, 0, "a");
    s16 second = M::_Register_Material(wood, 5, 0, 0, "b");
    // Set before any reduction, because the comparison reads the records as they stand; otherwise
    // this one would match the plain pair on layer 5.
    M::MaterialGetFromId(biased)->zbias = 3;
    EXPECT_EQ(M::Reduce_Material(otherLayer), otherLayer);
    EXPECT_EQ(M::Reduce_Material(biased), biased);
    EXPECT_GE(M::mismatch_zbias, 1);
    EXPECT_EQ(M::Reduce_Material(fixed), fixed);

    const s32 layerCount = M::LayerMaterialCount[5];
    const s16 reduced = M::Reduce_Material(second);
    EXPECT_EQ(reduced, first);
    EXPECT_EQ(M::MaterialGetFromId(first)->refcount(), 2u);
    EXPECT_EQ(M::gMaterialsReduced, 1);
    // The count falls at release, while the list link checked below survives until collection.
    EXPECT_EQ(M::LayerMaterialCount[5], layerCount - 1);
    EXPECT_NE(M::MaterialGetFromId(second), nullptr);  // released, not yet collected
    EXPECT_TRUE(InList(M::LayerHead[5], M::MaterialList_NextInLayer, second));
    M::GarbageCollect();
    EXPECT_EQ(M::MaterialGetFromId(second), nullptr);
    EXPECT_FALSE(InList(M::LayerHead[5], M::MaterialList_NextInLayer, second));
    EXPECT_FALSE(InList(Wood().FirstMatUsesTexture, M::MaterialList_NextUseOfTex, second));

    // _UnRegister_Material takes its handle by reference and overwrites it when the last reference
    // goes, so copies keep the id in first usable. The count runs 2, 1, 0, and only the last step
    // returns 1.
    s16 handle = first;
    EXPECT_EQ(M::_UnRegister_Material(handle), 0);
    EXPECT_EQ(handle, first);
    EXPECT_EQ(M::_UnRegister_Material(handle), 1);
    EXPECT_EQ(handle, M::INVALID_MATERIAL_HANDLE);
    s16 again = first;
    EXPECT_EQ(M::_UnRegister_Material(again), 0);  // already released: nothing changes
}

// All 4224 ids held: a further registration is refused; one released and collected comes back. The
// high-water mark drops by one when the top id is collected.
TEST_F(MaterialTest, FullRegistryAndHighWaterMark) {
    std::vector<s16> ids;
    // Flags 1 keeps these materials out of both lists. The loop ends only because each accepted
    // registration raises the count.
    while (M::NumMaterialsRegistered < static_cast<s32>(M::kMaxMaterials)) {
        ids.push_back(M::_Register_Material(wood, 1, 0, 1, "m"));
    }
    EXPECT_EQ(M::MaterialList_HWM, 4224);
    EXPECT_EQ(M::_Register_Material(wood, 1, 0, 1, "m"), M::INVALID_MATERIAL_HANDLE);
    s16 top = ids.back();
    ASSERT_EQ(top, 4223);
    s16 middle = ids[100];
    // Kept because the release below replaces middle with the invalid handle.
    const s16 middleId = middle;
    M::_UnRegister_Material(top);
    M::_UnRegister_Material(middle);
    EXPECT_EQ(M::_Register_Material(wood, 1, 0, 1, "m"), M::INVALID_MATERIAL_HANDLE);  // not collected yet
    M::GarbageCollect();
    // The mark is one above the highest id in use: freeing 4223 lowers it from 4224 to 4223, while
    // the hole at middleId has no effect.
    EXPECT_EQ(M::MaterialList_HWM, 4223);
    const s16 reused = M::_Register_Material(wood, 1, 0, 1, "m");
    EXPECT_TRUE(reused == middleId || reused == 4223) << reused;
    // The vector still holds both collected ids. One has been reused and is released here; the
    // other names an empty slot, which the call has to tolerate.
    for (s16& id : ids) M::_UnRegister_Material(id);
}

// The reference count stops at 1023 instead of wrapping to a release.
TEST_F(MaterialTest, RefcountSaturates) {
    Morwel::PlatformTraceCapture trace;
    s16 id = M::_Register_Material(wood, 2, 0, 0, "m");
    // Registration already holds one reference, so the 1022nd call reaches 1023 and the other 78
    // leave it there.
    for (int i = 0; i < 1100; ++i) M::AddRef(id);
    EXPECT_EQ(M::MaterialGetFromId(id)->refcount(), 1023u);
    EXPECT_TRUE(trace.Contains("already has 1023 references"));
    EXPECT_EQ(M::_UnRegister_Material(id), 0);
    EXPECT_NE(M::MaterialGetFromId(id), nullptr);
}

TEST_F(MaterialTest, PassesAndTests) {
    const s16 id = M::_Register_Material(wood, 3, 0, 0, "m");
    M::RegisterPassTexture(id, EngineTextureManager::NOTEXTURE_HANDLE, 2);
    M::RegisterPassTexture(id, wood, 8);  // no such pass
    const EngineMaterial* m = M::MaterialGetFromId(id);
    // Bit n stands for pass n: pass 0 from registration and pass 2 give 1 + 4 = 5, and the
    // rejected pass 8 adds nothing.
    EXPECT_EQ(m->texturesUsedMask(), 5u);
    EXPECT_EQ(m->texture_list[2].tex_handle, EngineTextureManager::NOTEXTURE_HANDLE);
    EXPECT_EQ(m->texture_list[2].texture_id(), EngineTextureManager::TextureId(EngineTextureManager::NOTEXTURE_HANDLE));
    // Changes the record in place, so m, fetched earlier, sees the new values.
    M::SetTest(id, 1, 4, 0x40, 2, 0, 0, 0, 3);
    EXPECT_EQ(m->rstate.alphatest_value(), 0x40u);
    EXPECT_EQ(m->rstate.zdepthtest_enable(), 1u);
    EXPECT_EQ(m->rstate.zdepthtest_method(), 1u);
    EXPECT_EQ(M::MaterialGetFromId(-1), nullptr);
    // Valid ids run from 0 to 4223; lookups on either side of that range give null.
    EXPECT_EQ(M::MaterialGetFromId(4225), nullptr);
}

}  // namespace
