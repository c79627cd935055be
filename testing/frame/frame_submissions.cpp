/*
 * Reads back the primitives queued in the open scene, without changing the queues.
 * FrameSubmissions walks the layers in remap order and, within each, takes the sorted lists by
 * material and region before the unsorted list. Read copies each queued record into a Submission,
 * and DecodePrimitive runs the record's primitive data through a decoder whose Collect callback
 * gathers the vertices of each draw.
 */
#include "testing/frame_submissions.h"

#include "Common/Endian.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "platform/console_memory.h"

namespace Testing {

namespace {

using Zeph::Endian::big_get;

// The context is the vector DecodePrimitive passes to Walk. Vertices are copied out, so the result
// does not depend on the event's own storage.
bool Collect(const Platform::GxEvent& event, void* context) {
    if (event.kind == GxEventKind::Primitive) {
        static_cast<std::vector<DecodedDraw>*>(context)->push_back(
            DecodedDraw{event.primitive, std::vector<GxVertex>(event.vertices, event.vertices + event.vertexCount)});
    }
    return true;
}

u32 RecordBytes(const Scene::PrimitiveParameters& r, bool sorted) {
    if (!sorted) return Scene::kUnsortedRecordBytes;
    // A sorted record is short when no flag other than PRIMFLAG_SHORT_FORM is set, so flags of 0
    // also mean short.
    return (r.flags & ~PRIMFLAG_SHORT_FORM) != 0 ? Scene::kLongRecordBytes : Scene::kShortRecordBytes;
}

Submission Read(const Scene::PrimitiveParameters* p, s16 material, s32 region, u32 layer, bool sorted) {
    Submission s{};
    s.material = material;
    s.region = region;
    s.layer = layer;
    s.sorted = sorted;
    s.bytes = RecordBytes(*p, sorted);
    // A short record has storage for these four fields only. Copying the whole structure would
    // read past its end, so the remaining fields keep their initial values.
    if (s.bytes == Scene::kShortRecordBytes) {
        s.record.matref1 = p->matref1;
        s.record.flags = p->flags;
        s.record.prim = p->prim;
        s.record.next = p->next;
    } else {
        s.record = *p;
    }
    s.hasHeader = ReadPrimitiveHeader(p->prim, s.header);
    s.draws = DecodePrimitive(p->prim);
    return s;
}

}  // namespace

const u32* FrameQuad(f32 size, u32 rgba) {
    PRIM_VERTEX v[4] = {};
    const f32 xs[4] = {0, 0, size, size};
    const f32 ys[4] = {0, size, size, 0};
    for (u32 i = 0; i < 4; ++i) {
        v[i].pos.xyz32[0] = xs[i];
        v[i].pos.xyz32[1] = ys[i];
        v[i].colour.rgba32 = rgba;
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(PRIM_FORMAT_POS32 | PRIM_FORMAT_COL32, 0, PBT_DYNAMIC);
    builder.AddQuad(v);
    return builder.End();
}

std::vector<DecodedDraw> DecodePrimitive(const u32* prim) {
    std::vector<DecodedDraw> draws;
    if (prim == nullptr) return draws;
    const auto* bytes = reinterpret_cast<const u8*>(prim);
    // Accepts only data starting with "PH" or "IH"; anything else, like a null pointer, gives an
    // empty list.
    if (bytes[1] != 'H' || (bytes[0] != 'P' && bytes[0] != 'I')) return draws;
    const u32 format = big_get(bytes + PRIMITIVE_HEADER::kFormat, 4);
    const u32 size = big_get(bytes + PRIMITIVE_HEADER::kDataSize, 4);
    // After a "PH" header the stream follows directly. After an "IH" header comes a big-endian
    // console address that has to be translated to reach the stream.
    const u8* stream = bytes[0] == 'P' ? bytes + PRIMITIVE_HEADER::kSize
                                       : static_cast<const u8*>(Platform::FromConsoleAddress(big_get(bytes + PRIMITIVE_HEADER::kSize, 4)));
    GxDecoder decoder;
    const PrimitiveVertexLayout layout = DescribePrimitiveVertices(format, prim);
    // The decoder starts with no knowledge of the vertices, so their layout must be loaded before
    // Walk. Attribute formats go into slot 0 alone.
    for (u32 i = 0; i < layout.attributeCount; ++i) {
        const auto& a = layout.attributes[i];
        decoder.state.vtxDesc[a.attr] = static_cast<u8>(a.type);
        decoder.state.attrFmt[0][a.attr] = GxAttrFormat{static_cast<u8>(a.count), static_cast<u8>(a.compType), static_cast<u8>(a.frac)};
    }
    for (u32 i = 0; i < layout.arrayCount; ++i) {
        decoder.state.arrayBase[layout.arrays[i].attr] = layout.arrays[i].phys;
        decoder.state.arrayStride[layout.arrays[i].attr] = layout.arrays[i].stride;
    }
    decoder.Walk(stream, size, false, &Collect, &draws);
    return draws;
}

std::vector<Submission> FrameSubmissions() {
    std::vector<Submission> out;
    // The lists are read only while a scene is open, so a test has to call this between Begin and
    // End, for instance from the Frame callback.
    if (!Scene::in_scene) return out;
    for (u32 position = 0; position < Scene::LayerRemapSize; ++position) {
        const u32 layer = Scene::LayerRemap[position];
        if (layer >= EngineMaterialManager::kLayers) continue;
        // A negative id ends the layer's chain of materials.
        for (s16 id = EngineMaterialManager::LayerHead[layer]; id >= 0; id = EngineMaterialManager::MaterialList_NextInLayer[id]) {
            const EngineMaterial* m = EngineMaterialManager::MaterialList[id];
            const u8 mask = RenderRegionManager::RenderRegionList_MaterialMask[id];
            if (m == nullptr || m->sort_type() == 1 || mask == 0) continue;
            for (s32 r = 0; r < static_cast<s32>(RenderRegionManager::kMaxRegions); ++r) {
                // The mask has one bit per region: a mask of 5 visits regions 0 and 2.
                if ((mask & (1u << r)) == 0) continue;
                for (auto* p = static_cast<const Scene::PrimitiveParameters*>(RenderRegionManager::PrimitiveList_list[r].start[id]); p != nullptr;
                     p = p->next) {
                    out.push_back(Read(p, id, r, layer, true));
                }
            }
        }
        // Unsorted records hang on the layer, not on a material, so each one supplies its own
        // material and region.
        for (auto* p = static_cast<const Scene::UnsortedPrimitiveParameters*>(Scene::m_UnsortedPrim_Start[layer]); p != nullptr;
             p = static_cast<const Scene::UnsortedPrimitiveParameters*>(p->next)) {
            out.push_back(Read(p, p->material, p->region, layer, false));
        }
    }
    return out;
}

}  // namespace Testing
