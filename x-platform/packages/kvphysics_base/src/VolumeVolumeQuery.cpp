/*
 * Finds where one query volume meets a list of input volumes, widened by a padding. SetUp stores
 * the question; GetPrimitiveIntersections runs GetPrimitiveBBoxOverlaps, which uses two box
 * queries to gather candidate primitive pairs as variable-length records, and hands those records
 * to the batch primitive test. The records point into the box queries' own result buffers, so they
 * last only until those queries run again. The object and its buffers share one block of memory,
 * laid out by Offsets.
 */
#include <new>

#include "kv/collision/GPInstance.h"
#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/collision/VolumeQueries.h"

namespace kv::collision {

namespace {

// A record's header and one of its entries: the pair buffer is budgeted in these host sizes.
constexpr u32 kHeaderBytes = sizeof(VolRef1xN);
constexpr u32 kEntryBytes = sizeof(const VolRef*);
constexpr u32 kPairBytes = 2 * sizeof(const VolRef*);

float BoxVolumeOf(const AABBox& box) {
    const Vector3 size = box.m_max - box.m_min;
    return size.x * size.y * size.z;
}

AABBox Grown(const AABBox& box, const Vector3& padding) { return {box.m_min - padding, box.m_max + padding}; }

struct Parts {
    u32 boxQuery;
    u32 pairs;
    u32 results;
    u32 instances;
};

// Offsets of the parts after the object, each at its own alignment.
Parts Offsets(u32 maxStackDepth, u32 maxResults, u32& total) {
    Parts parts{};
    const u32 boxQuery = VolumeBBoxQuery::GetResourceDescriptor(maxStackDepth, maxResults).GetMemoryResourceDescriptor().GetSize();
    u32 offset = SizeAlign(sizeof(VolumeVolumeQuery), 16);
    parts.boxQuery = offset;
    // Both box queries sit here back to back, each rounded up to 16 bytes. Initialize repeats the
    // same rounding to find the second one, so the two places must change together.
    offset = SizeAlign(offset + 2 * SizeAlign(boxQuery, 16), 16);
    parts.pairs = offset;
    offset = SizeAlign(offset + kPairBytes * maxResults, alignof(PrimitivePairIntersectResult));
    parts.results = offset;
    offset = SizeAlign(offset + sizeof(PrimitivePairIntersectResult) * maxResults, alignof(GPInstance));
    parts.instances = offset;
    total = offset + sizeof(GPInstance) * (maxResults + 1);
    return parts;
}

}  // namespace

ResourceDescriptor VolumeVolumeQuery::GetResourceDescriptor(u32 maxStackDepth, u32 maxResults) {
    u32 total = 0;
    Offsets(maxStackDepth, maxResults, total);
    return ResourceDescriptor(total, 16);
}

// Returns null when there is no memory. The block must be aligned to 16 and have at least the size
// that GetResourceDescriptor gives for the same two limits.
VolumeVolumeQuery* VolumeVolumeQuery::Initialize(const Resource& resource, u32 maxStackDepth, u32 maxResults) {
    u8* memory = static_cast<u8*>(resource.m_baseResources[0]);
    if (memory == nullptr) {
        return nullptr;
    }
    u32 total = 0;
    const Parts parts = Offsets(maxStackDepth, maxResults, total);
    const u32 boxQuery = SizeAlign(
        VolumeBBoxQuery::GetResourceDescriptor(maxStackDepth, maxResults).GetMemoryResourceDescriptor().GetSize(), 16);
    VolumeVolumeQuery* query = new (memory) VolumeVolumeQuery;
    query->m_bBoxQueryAtoB = VolumeBBoxQuery::Initialize(Resource(memory + parts.boxQuery), maxStackDepth, maxResults);
    query->m_bBoxQueryBtoA =
        VolumeBBoxQuery::Initialize(Resource(memory + parts.boxQuery + boxQuery), maxStackDepth, maxResults);
    query->m_volRefPairBuffer = memory + parts.pairs;
    query->m_volRefPairBufferSize = maxResults;
    query->m_intersectionBuffer = new (memory + parts.results) PrimitivePairIntersectResult[maxResults];
    query->m_intersectionBufferMaxSize = static_cast<s32>(maxResults);
    query->m_instancingSPR = new (memory + parts.instances) GPInstance[maxResults + 1];
    query->SetUp(nullptr, nullptr, 0, nullptr, nullptr, 0.0f, nullptr);
    return query;
}

// Only the pointers are kept, so the volumes, matrices and arrays must stay alive until the last
// query on them. Resetting m_currInput makes the next query start at the first input.
void VolumeVolumeQuery::SetUp(const Volume* const* inputs, const Matrix44Affine* const* matrices, u32 count,
                              const Volume* queryVol, const Matrix44Affine* queryMtx, float padding,
                              const BitTable* cullTable) {
    m_inputVols = inputs;
    m_inputMats = matrices;
    m_numInputs = count;
    m_currInput = 0;
    m_volRefPairCount = 0;
    m_volRef1xNCount = 0;
    m_queryVol = queryVol;
    m_queryMtx = queryMtx;
    m_padding = padding;
    m_cullTable = cullTable;
}

// Fills the pair buffer with the candidates of the next input that has some, and returns their
// number. m_currInput is kept between calls, so calling again goes on with the input after that
// one.
u32 VolumeVolumeQuery::GetPrimitiveBBoxOverlaps() {
    const Vector3 P{m_padding, m_padding, m_padding};
    AABBox queryBox;
    m_queryVol->GetBBox(m_queryMtx, 0, queryBox);
    // Measured before the padding is added, like inputVolume below, so the margin does not sway
    // which side counts as larger.
    const float queryVolume = BoxVolumeOf(queryBox);
    queryBox = Grown(queryBox, P);
    m_volRefPairCount = 0;
    m_volRef1xNCount = 0;
    u32 budget = kPairBytes * m_volRefPairBufferSize;
    u8* cursor = static_cast<u8*>(m_volRefPairBuffer);
    const Volume* const queryVolumes[] = {m_queryVol};
    const Matrix44Affine* const queryMatrices[] = {m_queryMtx};
    for (; m_currInput < m_numInputs && budget >= kHeaderBytes + kEntryBytes; ++m_currInput) {
        const Volume* const* input = &m_inputVols[m_currInput];
        const Matrix44Affine* const* inputMatrix = m_inputMats != nullptr ? &m_inputMats[m_currInput] : nullptr;
        AABBox inputBox;
        (*input)->GetBBox(inputMatrix != nullptr ? *inputMatrix : nullptr, 0, inputBox);
        const float inputVolume = BoxVolumeOf(inputBox);
        inputBox = Grown(inputBox, P);
        // The side with the larger box is broken into the primitives that reach the other's box.
        const bool swapped = !(queryVolume >= inputVolume);
        VolumeBBoxQuery& one = *m_bBoxQueryAtoB;
        VolumeBBoxQuery& two = *m_bBoxQueryBtoA;
        one.InitQuery(swapped ? input : queryVolumes, swapped ? inputMatrix : queryMatrices, 1,
                      swapped ? queryBox : inputBox);
        const u32 k1 = one.GetOverlaps();
        if (k1 == 0) {
            continue;
        }
        // The union of the primitive boxes found can be smaller than the whole volume's box, which
        // lets the second query return fewer primitives.
        AABBox reach = one.m_primVRefBuffer[0].bBox;
        for (u32 i = 1; i < k1; ++i) {
            reach = {math::fpu::Min(reach.m_min, one.m_primVRefBuffer[i].bBox.m_min),
                     math::fpu::Max(reach.m_max, one.m_primVRefBuffer[i].bBox.m_max)};
        }
        two.InitQuery(swapped ? queryVolumes : input, swapped ? queryMatrices : inputMatrix, 1, Grown(reach, P));
        const u32 k2 = two.GetOverlaps();
        const u32 recordsBefore = m_volRef1xNCount;
        // A record is opened only if its header and one entry fit, and the inner loop stops when
        // the next entry does not. Pairs beyond the budget are dropped.
        for (u32 b = 0; b < k2 && budget >= kHeaderBytes + kEntryBytes; ++b) {
            const VolRef& second = two.m_primVRefBuffer[b];
            VolRef1xN* record = reinterpret_cast<VolRef1xN*>(cursor);
            record->vRef1 = &second;
            record->vRefsNCount = 0;
            record->volumesSwapped = swapped ? 1 : 0;
            budget -= kHeaderBytes;
            // The margin goes on one box of the pair only, since adding it to both would count it
            // twice.
            const AABBox secondReach = Grown(second.bBox, P);
            for (u32 a = 0; a < k1 && budget >= kEntryBytes; ++a) {
                const VolRef& first = one.m_primVRefBuffer[a];
                if (m_cullTable != nullptr &&
                    m_cullTable->IsSet(first.volume->groupID + second.volume->groupID * m_cullTable->m_columns)) {
                    continue;
                }
                if (secondReach.Overlaps(first.bBox)) {
                    record->VolRefN(record->vRefsNCount++) = &first;
                    budget -= kEntryBytes;
                    ++m_volRefPairCount;
                }
            }
            // An empty record gives its header bytes back and leaves the cursor in place, so the
            // next record overwrites it.
            if (record->vRefsNCount == 0) {
                budget += kHeaderBytes;
            } else {
                cursor = reinterpret_cast<u8*>(const_cast<VolRef1xN*>(record->Next()));
                ++m_volRef1xNCount;
            }
        }
        // Stop at the first input with records: they point into the two box queries' buffers,
        // which the next input would overwrite. The break skips the loop's own increment, so
        // m_currInput is moved on by hand.
        if (m_volRef1xNCount != recordsBefore) {
            ++m_currInput;
            break;
        }
    }
    return m_volRefPairCount;
}

// Handles one batch, the candidates of a single input. The batch test is told the number of
// records, not of pairs.
u32 VolumeVolumeQuery::GetPrimitiveIntersections() {
    GetPrimitiveBBoxOverlaps();
    return PrimitiveBatchIntersect(m_intersectionBuffer, static_cast<u32>(m_intersectionBufferMaxSize), m_instancingSPR,
                                   static_cast<const VolRefPair*>(m_volRefPairBuffer), m_volRef1xNCount, m_padding);
}

}  // namespace kv::collision
