/*
 * Runs line and box queries over a list of volumes, opening aggregates through a stack and
 * gathering primitives in a fixed buffer. Each query lives in one caller-supplied block:
 * GetResourceDescriptor sizes it, Initialize carves it up in the same order, and SetUp or
 * InitQuery arms it for a run. Work stops when a buffer fills and resumes from the stored input
 * index, stack and current reference, so callers repeat GetIntersections or GetOverlaps until
 * IsFinished. GetNearestIntersection does that looping itself. The line query tests its primitives
 * against the segment; the box query hands back references.
 */
#include "kv/collision/VolumeQueries.h"

#include <new>

namespace kv::collision {

namespace {

// Lays out a query's block: the object, then each array in turn at its own alignment.
class Layout {
public:
    template <typename Object>
    explicit Layout(Object*) : m_descriptor(sizeof(Object), 16) {}

    template <typename T>
    void Add(u32 count) {
        m_descriptor += ResourceDescriptor(sizeof(T) * count, alignof(T));
    }
    void AddBytes(u32 size) { m_descriptor += ResourceDescriptor(size, 16); }
    const ResourceDescriptor& Descriptor() const { return m_descriptor; }

private:
    ResourceDescriptor m_descriptor;
};

// Walks the block that Layout measured. The takes must match the adds in type, count and order,
// since no end is checked here, and the memory returned is not yet constructed.
class Carver {
public:
    Carver(void* memory, u32 objectSize) : m_cursor(static_cast<u8*>(memory) + objectSize) {}

    template <typename T>
    T* Take(u32 count) {
        m_cursor = static_cast<u8*>(MemAlign(m_cursor, alignof(T)));
        T* block = reinterpret_cast<T*>(m_cursor);
        m_cursor += sizeof(T) * count;
        return block;
    }
    void* TakeBytes(u32 size) {
        m_cursor = static_cast<u8*>(MemAlign(m_cursor, 16));
        void* block = m_cursor;
        m_cursor += size;
        return block;
    }

private:
    u8* m_cursor;
};

Volume* MakeVolumes(Volume* memory, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        new (memory + i) Volume(VOLUMETYPENULL, 0.0f);
    }
    return memory;
}

template <typename T>
T* MakeArray(T* memory, u32 count) {
    // With a count of 0 nothing is constructed, and the pointer must not be read through.
    return count != 0 ? new (memory) T[count]() : memory;
}

// The stack, the primitive buffer and the instance pool every query holds, in this order.
void AddBuffers(Layout& layout, u32 stackMax, u32 primBufferSize) {
    layout.Add<VolRef>(stackMax);
    layout.Add<VolRef>(primBufferSize);
    layout.Add<Volume>(primBufferSize);
}

// Mirrors AddBuffers step by step; a change to one needs the same change in the other. The
// instance pool has as many volumes as the primitive buffer has references.
void CarveBuffers(VolumeQueryBase& query, Carver& carver, u32 stackMax, u32 primBufferSize) {
    query.m_stackVRefBuffer = MakeArray(carver.Take<VolRef>(stackMax), stackMax);
    query.m_stackMax = stackMax;
    query.m_primVRefBuffer = MakeArray(carver.Take<VolRef>(primBufferSize), primBufferSize);
    query.m_primBufferSize = primBufferSize;
    query.m_instVolPool = MakeVolumes(carver.Take<Volume>(primBufferSize), primBufferSize);
    query.m_instVolMax = primBufferSize;
}

bool IsEnabled(const Volume& volume) { return (volume.m_flags & Volume::kFlagEnabled) != 0; }

// Near enough to the identity to skip the matrix: unit x and y diagonal, no translation.
bool IsIdentity(const Matrix44Affine& m) {
    constexpr float kEpsilon = 1.1920929e-7f;
    // Relies on orthonormal axes: when x.x and y.y are both 1, the remaining axis is settled too.
    // A scale on z alone would go unnoticed.
    return math::fpu::Abs(m.xAxis.x - 1.0f) <= kEpsilon && math::fpu::Abs(m.yAxis.y - 1.0f) <= kEpsilon &&
           math::fpu::MagnitudeSquared(m.wAxis) < 2.938736e-39f;
}

}  // namespace

bool VolumeQueryBase::PushAggregate(const Volume* volume, const Matrix44Affine* transform, u32 tag, u32 numTagBits) {
    // With the stack full the aggregate is not stored; the flag and the false result are the only
    // trace of it.
    if (m_stackNext >= m_stackMax) {
        m_flags |= kFlagStackOverflow;
        return false;
    }
    Fill(m_stackVRefBuffer[m_stackNext++], volume, transform, tag, numTagBits);
    return true;
}

void VolumeQueryBase::ResetTraversal() {
    m_curSpatialMapQuery = nullptr;
    m_aggIndex = 0;
    m_currVRef.volume = nullptr;
}

ResourceDescriptor VolumeLineQuery::GetResourceDescriptor(u32 stackMax, u32 primBufferSize) {
    // The null pointer only tells the constructor the object's type and is not read.
    Layout layout(static_cast<VolumeLineQuery*>(nullptr));
    AddBuffers(layout, stackMax, primBufferSize);
    layout.Add<VolumeLineSegIntersectResult>(primBufferSize);
    layout.AddBytes(kSpatialMapMemorySize);
    return layout.Descriptor();
}

// Builds the query inside the caller's block, which must come from a descriptor made with the same
// two sizes and must outlive the query. Null memory gives a null query.
VolumeLineQuery* VolumeLineQuery::Initialize(const Resource& resource, u32 stackMax, u32 primBufferSize) {
    void* memory = resource.m_baseResources[0];
    if (memory == nullptr) {
        return nullptr;
    }
    VolumeLineQuery* query = new (memory) VolumeLineQuery;
    Carver carver(memory, sizeof(VolumeLineQuery));
    CarveBuffers(*query, carver, stackMax, primBufferSize);
    query->m_resBuffer =
        MakeArray(carver.Take<VolumeLineSegIntersectResult>(primBufferSize), primBufferSize);
    query->m_resBufferSize = primBufferSize;
    query->m_spatialMapQueryMem = carver.TakeBytes(kSpatialMapMemorySize);
    // With no inputs, IsFinished holds at once, so a query that has not been armed yet does no
    // work.
    query->SetUp(nullptr, nullptr, 0, {}, {}, 0.0f);
    return query;
}

// Rearms the query and keeps its buffers, so one block can serve many runs. The input and matrix
// arrays are kept as pointers and must stay valid until the run ends.
void VolumeLineQuery::SetUp(const Volume* const* inputs, const Matrix44Affine* const* matrices, u32 count,
                            const Vector3& pt1, const Vector3& pt2, float fatness) {
    m_inputVols = inputs;
    m_inputMats = matrices;
    m_numInputs = count;
    m_pt1 = pt1;
    m_pt2 = pt2;
    m_fatness = fatness;
    m_currInput = 0;
    m_stackNext = 0;
    m_primNext = 0;
    m_resCount = 0;
    m_instVolCount = 0;
    m_aggIndex = 0;
    m_currVRef.volume = nullptr;
    m_curSpatialMapQuery = nullptr;
    m_endClipVal = 1.0f;
    m_resultsSet = ALLLINEINTERSECTIONS;
    m_resMax = m_resBufferSize;
    m_tag = 0;
    m_numTagBits = 0;
    m_flags = 0;
}

bool VolumeLineQuery::AddPrimitiveRef(const Volume* volume, const Matrix44Affine* transform, u32 tag, u32 numTagBits) {
    if (PrimitiveBufferFull()) {
        return false;
    }
    Fill(m_primVRefBuffer[m_primNext++], volume, transform, tag, numTagBits);
    return true;
}

// Collected primitives still count as work here, because GetIntersections can stop with some of
// them untested.
bool VolumeLineQuery::IsFinished() const {
    return m_currInput >= m_numInputs && m_currVRef.volume == nullptr && m_stackNext == 0 && m_primNext == 0;
}

// Fills the primitive buffer until the work runs out or something has to wait. A new input is
// taken only when no reference is in hand and the stack is empty, so each aggregate is finished
// before the next input starts. On an early return the pending item stays in place, and the next
// call takes it up again.
void VolumeLineQuery::Collect() {
    while (m_currInput < m_numInputs || m_currVRef.volume != nullptr || m_stackNext > 0) {
        if (m_currVRef.volume == nullptr && m_stackNext == 0) {
            const Volume* input = m_inputVols[m_currInput];
            const Matrix44Affine* matrix = InputMatrix(m_currInput);
            if (IsEnabled(*input)) {
                if (input->GetType() == VOLUMETYPEAGGREGATE) {
                    PushAggregate(input, matrix, 0, 0);
                } else if (!AddPrimitiveRef(input, matrix, 0, 0)) {
                    // A buffer of size 0 can never drain, so waiting would repeat forever; the
                    // input is flagged and passed over instead.
                    if (m_primBufferSize != 0) {
                        return;  // offered again once the buffer is drained
                    }
                    m_flags |= kFlagPrimitivesFull;
                }
            }
            ++m_currInput;
        }
        if (m_currVRef.volume == nullptr) {
            if (m_stackNext == 0) {
                continue;
            }
            m_currVRef = m_stackVRefBuffer[--m_stackNext];
        }
        m_tag = m_currVRef.tag;
        m_numTagBits = m_currVRef.numTagBits;
        const Volume* volume = m_currVRef.volume;
        if (volume->GetType() == VOLUMETYPEAGGREGATE) {
            const Matrix44Affine composite = volume->WorldTransform(m_currVRef.tm);
            Aggregate* aggregate = volume->aggregateData.agg;
            // A result of 0 means the aggregate is not done. m_currVRef stays set, so the next
            // call enters the same aggregate again, with the composite worked out afresh.
            if (aggregate->m_vTable->m_LineIntersectionQuery(aggregate, this, &composite) == 0) {
                return;
            }
            ResetTraversal();
        } else {
            if (!AddPrimitiveRef(volume, m_currVRef.tm, m_currVRef.tag, m_currVRef.numTagBits)) {
                return;
            }
            m_currVRef.volume = nullptr;
        }
    }
}

// Returns the next batch of hits in m_resBuffer, 0 if there are none. Each call writes from the
// first slot again, so earlier results must be used or copied before it.
u32 VolumeLineQuery::GetIntersections() {
    m_resCount = 0;
    m_instVolCount = 0;
    m_tag = 0;
    m_numTagBits = 0;
    while (!IsFinished() && m_resCount < m_resMax) {
        Collect();
        while (m_primNext > 0 && m_resCount < m_resMax) {
            const VolRef& primitive = m_primVRefBuffer[--m_primNext];
            if (!IsEnabled(*primitive.volume)) {
                continue;
            }
            // The test writes straight into the next free slot; after a miss m_resCount stays put
            // and the slot is used again.
            VolumeLineSegIntersectResult& result = m_resBuffer[m_resCount];
            if (primitive.volume->LineSegIntersect(m_pt1, m_pt2, primitive.tm, result, m_fatness) == 0) {
                continue;
            }
            // In nearest mode each closer hit lowers the clip value, for example from 1 to 0.4.
            // The segment passed to the volumes stays whole, so lineParam values from different
            // batches remain comparable.
            if (m_resultsSet != ALLLINEINTERSECTIONS && result.lineParam < m_endClipVal) {
                m_endClipVal = result.lineParam;
            }
            result.v = m_inputVols[m_currInput - 1];
            result.vRef = primitive;
            ++m_resCount;
        }
    }
    return m_resCount;
}

// Needs a fresh SetUp, and returns the first result slot, or null without a hit. The result stays
// valid until the query is used again.
VolumeLineSegIntersectResult* VolumeLineQuery::GetNearestIntersection() {
    m_resultsSet = NEARESTLINEINTERSECTION;
    m_resMax = m_resBufferSize;
    // Without room for a single result GetIntersections could make no progress, and the loop below
    // would not end.
    if (m_resBufferSize == 0) {
        return nullptr;
    }
    const auto inPool = [this](const Volume* volume) {
        return volume >= m_instVolPool && volume < m_instVolPool + m_instVolMax;
    };
    // The best hit stays where its batch left it (a mesh triangle in the instance pool) until a later
    // batch would reuse buffer and pool: only then is it set aside. Most questions take one batch.
    const VolumeLineSegIntersectResult* pending = nullptr;
    float bestParam = 3.4028235e38f;
    // Not cleared as a whole (a string store that costs as much as a miss): read only once set aside.
    VolumeLineSegIntersectResult best;
    Volume bestPoolVolume(VOLUMETYPENULL, 0.0f);
    bool bestInPool = false;
    bool found = false;
    while (!IsFinished()) {
        // The coming batch overwrites buffer and pool, so the best hit is copied out first, along
        // with its pool volume. If batch one gives 0.6 and batch two 0.7, the copy of 0.6 is
        // returned; if batch two gives 0.3, that hit becomes pending instead.
        if (pending != nullptr) {
            best = *pending;
            bestInPool = inPool(best.vRef.volume);
            if (bestInPool) {
                bestPoolVolume = *best.vRef.volume;
            }
            pending = nullptr;
        }
        const u32 count = GetIntersections();
        const VolumeLineSegIntersectResult* nearest = nullptr;
        for (u32 i = 0; i < count; ++i) {
            if (nearest == nullptr || m_resBuffer[i].lineParam < nearest->lineParam) {
                nearest = &m_resBuffer[i];
            }
        }
        if (nearest != nullptr && nearest->lineParam < bestParam) {
            pending = nearest;
            found = true;
            bestParam = nearest->lineParam;
            m_endClipVal = bestParam;
        }
    }
    if (!found) {
        return nullptr;
    }
    VolumeLineSegIntersectResult& result = m_resBuffer[0];
    if (pending != nullptr) {
        if (pending != &result) {
            result = *pending;
        }
        // Moves the hit volume to pool slot 0 and points the result there, so both end up in the
        // first slots.
        if (inPool(result.vRef.volume)) {
            m_instVolPool[0] = *result.vRef.volume;
            result.vRef.volume = &m_instVolPool[0];
        }
        return &result;
    }
    // The saved reference still names the old pool slot, which later batches may have refilled, so
    // the saved volume is put back and the pointer renewed.
    if (bestInPool) {
        m_instVolPool[0] = bestPoolVolume;
        best.vRef.volume = &m_instVolPool[0];
    }
    result = best;
    return &result;
}

ResourceDescriptor VolumeBBoxQuery::GetResourceDescriptor(u32 stackMax, u32 primBufferSize) {
    Layout layout(static_cast<VolumeBBoxQuery*>(nullptr));
    AddBuffers(layout, stackMax, primBufferSize);
    layout.AddBytes(kSpatialMapMemorySize);
    return layout.Descriptor();
}

VolumeBBoxQuery* VolumeBBoxQuery::Initialize(const Resource& resource, u32 stackMax, u32 primBufferSize) {
    void* memory = resource.m_baseResources[0];
    if (memory == nullptr) {
        return nullptr;
    }
    VolumeBBoxQuery* query = new (memory) VolumeBBoxQuery;
    Carver carver(memory, sizeof(VolumeBBoxQuery));
    CarveBuffers(*query, carver, stackMax, primBufferSize);
    query->m_spatialMapQueryMem = carver.TakeBytes(kSpatialMapMemorySize);
    query->InitQuery(nullptr, nullptr, 0, {});
    return query;
}

void VolumeBBoxQuery::InitQuery(const Volume* const* inputs, const Matrix44Affine* const* matrices, u32 count,
                                const AABBox& box) {
    m_inputVols = inputs;
    m_inputMats = matrices;
    m_numInputs = count;
    m_aabb = box;
    m_currInput = 0;
    m_stackNext = 0;
    m_primNext = 0;
    m_instVolCount = 0;
    m_aggIndex = 0;
    m_tag = 0;
    m_numTagBits = 0;
    m_flags = 0;
    m_currVRef.volume = nullptr;
    m_curSpatialMapQuery = nullptr;
}

// Does not look at m_primNext: the last batch belongs to the caller once GetOverlaps has returned
// it.
bool VolumeBBoxQuery::IsFinished() const {
    return m_currInput >= m_numInputs && m_currVRef.volume == nullptr && m_stackNext == 0;
}

// Returns how many references it put in m_primVRefBuffer. Each call starts that buffer and the
// instance pool afresh, so a batch must be used before the next call, and the three flags cleared
// here describe the latest call only.
u32 VolumeBBoxQuery::GetOverlaps() {
    m_primNext = 0;
    m_instVolCount = 0;
    m_numTagBits = 0;
    m_flags &= ~(kFlagPrimitivesFull | kFlagStackOverflow | kFlagInstancesOut);
    while (m_currInput < m_numInputs || m_currVRef.volume != nullptr || m_stackNext > 0) {
        if (m_currVRef.volume == nullptr && m_stackNext == 0) {
            const Volume* input = m_inputVols[m_currInput];
            const Matrix44Affine* matrix = InputMatrix(m_currInput);
            AABBox box;
            // The order matters: box is read only after GetBBox has reported success.
            if (IsEnabled(*input) && input->GetBBox(matrix, 0, box) != 0 && box.Overlaps(m_aabb)) {
                if (input->GetType() == VOLUMETYPEAGGREGATE) {
                    PushAggregate(input, matrix, 0, 0);
                } else if (!AddPrimitiveRef(input, matrix, box, 0, 0)) {
                    if (m_primBufferSize != 0) {
                        return m_primNext;  // offered again on the next call
                    }
                }
            }
            ++m_currInput;
        }
        if (m_currVRef.volume == nullptr) {
            if (m_stackNext == 0) {
                continue;
            }
            m_currVRef = m_stackVRefBuffer[--m_stackNext];
        }
        m_tag = m_currVRef.tag;
        m_numTagBits = m_currVRef.numTagBits;
        const Volume* volume = m_currVRef.volume;
        if (volume->GetType() == VOLUMETYPEAGGREGATE) {
            Matrix44Affine composite;
            const Matrix44Affine* placement = nullptr;
            // With no outer matrix and a near-identity transform the aggregate gets a null
            // placement, which saves building the composite.
            if (m_currVRef.tm != nullptr || !IsIdentity(volume->transform)) {
                composite = volume->WorldTransform(m_currVRef.tm);
                placement = &composite;
            }
            Aggregate* aggregate = volume->aggregateData.agg;
            if (aggregate->m_vTable->m_BBoxOverlapQuery(aggregate, this, placement) == 0) {
                return m_primNext;
            }
            ResetTraversal();
        } else {
            // The box stored with the reference is passed on without another overlap test.
            if (!AddPrimitiveRef(volume, m_currVRef.tm, m_currVRef.bBox, m_currVRef.tag, m_currVRef.numTagBits)) {
                return m_primNext;
            }
            m_currVRef.volume = nullptr;
        }
    }
    return m_primNext;
}

}  // namespace kv::collision
