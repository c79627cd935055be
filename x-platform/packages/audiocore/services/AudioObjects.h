#pragma once
// What the audio services keep in their three lists: resources (loaded audio data, counted references),
// emitters (the things that play, updated every frame) and mixer buses (volumes the emitters follow).
// Each list is one pointer to its first element, linked through the element's own link; main thread only.
// Objects of one class come from a fixed pool of that class.
#include <cstddef>
#include <new>

#include "platform/types.h"

namespace audio {

// Four-character type codes of resources, emitters and buses: 'PATR' is 0x50415452.
constexpr u32 TypeCode(const char (&code)[5]) {
    return static_cast<u32>(static_cast<u8>(code[0])) << 24 | static_cast<u32>(static_cast<u8>(code[1])) << 16 |
           static_cast<u32>(static_cast<u8>(code[2])) << 8 | static_cast<u32>(static_cast<u8>(code[3]));
}

// Intrusive singly linked list through the element's mpNext; the newest element first.
template <typename T>
class ObjectList {
public:
    T* First() const { return mpFirst; }
    void PushFront(T* item) {
        item->mpNext = mpFirst;
        mpFirst = item;
    }
    // False when the item is not in the list.
    bool Unlink(T* item) {
        for (T** link = &mpFirst; *link != nullptr; link = &(*link)->mpNext) {
            if (*link == item) {
                *link = item->mpNext;
                item->mpNext = nullptr;
                return true;
            }
        }
        return false;
    }
    void Clear() { mpFirst = nullptr; }

private:
    T* mpFirst = nullptr;
};

// Loaded audio data shared by emitters. Created with one reference; the last DecRef destroys it.
class Resource {
public:
    explicit Resource(s32 id) : mResourceId(id) {}
    virtual ~Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    virtual void AddRef() { ++mRefCount; }
    virtual void DecRef() {
        if (--mRefCount <= 0) DeleteMe();
    }
    virtual u32 GetTypeId() const = 0;
    virtual bool IsValid() const = 0;
    // Destroys the resource and gives its memory back to its pool.
    virtual void DeleteMe() = 0;

    s32 GetResourceId() const { return mResourceId; }
    s32 GetRefCount() const { return mRefCount; }

    Resource* mpNext = nullptr;

protected:
    s32 mRefCount = 1;
    s32 mResourceId = 0;
};

// A mixer bus: a volume 0..1 that the mixer keeps up to date (its value is the product of the bus and its
// parents); emitters read the value and set the bus's own position.
class IMixerBus {
public:
    virtual ~IMixerBus() = default;
    virtual f32 GetValue() const = 0;
    virtual void SetPosition(f32 position) = 0;
    virtual s32 GetTagId() const = 0;
    virtual u32 GetTypeId() const { return 0; }
    virtual void Update(u32 ms) { (void)ms; }

    IMixerBus* mpNext = nullptr;
};

// One look-up criterion for a fader: a name hash and the value it must have.
struct MixerCriterion {
    u32 mName = 0;
    s32 mValue = 0;
};

class IMixerHandler;

// The mixer as the emitters and the mixer handler see it: the id (tag) of the fader that matches the
// criteria (in order, each within the last's match), 0 for none; and snapshots, applied through the
// handler set here. A control that only finds faders keeps the rest as nothing.
class IMixerControl {
public:
    virtual ~IMixerControl() = default;
    virtual s32 FindFader(const MixerCriterion* criteria, u32 count) = 0;
    virtual void ApplyPreset(u32, s32) {}
    virtual void HoldPreset(u32, s32) {}
    virtual void ReleasePreset(u32, s32) {}
    virtual void ApplyAutomation(s32, s32) {}
    virtual void SetHandler(IMixerHandler*) {}
};

// A world position or velocity.
struct Position3D {
    f32 mx = 0.0f;
    f32 my = 0.0f;
    f32 mz = 0.0f;
};

// Something that plays a resource: attached to one resource (by its id) and one mixer bus (whose value
// scales its volume), it plays one event at a time by the event's audio hash. Game code holds emitters
// through this interface without knowing their kind. The audio services update every live emitter once a
// frame. Main thread only.
class IEmitter {
public:
    virtual ~IEmitter() = default;
    // `ms`: the services' clock.
    virtual void Update(u32 ms) = 0;
    virtual void SetPos(f32 x, f32 y, f32 z) = 0;
    // For Doppler.
    virtual void SetVelocity(f32 x, f32 y, f32 z) = 0;
    // Of the playing event, 0..100 (the runtime's event volume).
    virtual void SetVolume(u32 volume) = 0;
    virtual void SetPitch(u32 pitch) = 0;
    virtual const Position3D& GetPos() const = 0;
    virtual const Position3D& GetVelocity() const = 0;
    // True when the event started; a playing event is stopped first.
    virtual bool PlayEvent(u32 event) = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void UnPause() = 0;
    virtual bool IsPlaying() = 0;
    virtual u32 GetTypeId() const = 0;
    // Binds the resource with that id when it is loaded and of the emitter's kind; the id is kept either
    // way, so a later PlayEvent finds a resource registered since.
    virtual void AttachResource(s32 id) = 0;
    virtual void DetachResource() = 0;
    virtual s32 GetResourceId() const = 0;
    virtual void AttachMixerBus(s32 id) = 0;
    // Its bus is going away.
    virtual void DetachMixerBus() = 0;
    virtual s32 GetMixerBusId() const = 0;
    // How far the playing event has played, in ms; 0xFFFFFFFF while it has not started or cannot tell.
    virtual u32 GetStreamCurrentTime() { return 0xFFFFFFFFu; }
};

// What every emitter kind shares: its place in the services' emitter list, its resource and bus ids, its
// position and velocity.
class Emitter : public IEmitter {
public:
    void SetPos(f32 x, f32 y, f32 z) override { mPosition = {x, y, z}; }
    void SetVelocity(f32 x, f32 y, f32 z) override { mVelocity = {x, y, z}; }
    void SetPitch(u32 pitch) override { (void)pitch; }
    const Position3D& GetPos() const override { return mPosition; }
    const Position3D& GetVelocity() const override { return mVelocity; }
    void AttachResource(s32 id) override { mResId = id; }
    void DetachResource() override {}
    s32 GetResourceId() const override { return mResId; }
    void AttachMixerBus(s32 id) override { mMixId = id; }
    void DetachMixerBus() override { mMixId = 0; }
    s32 GetMixerBusId() const override { return mMixId; }

    Emitter* mpNext = nullptr;

protected:
    s32 mResId = 0;
    s32 mMixId = 0;
    Position3D mPosition;
    Position3D mVelocity;
};

using ResourceList = ObjectList<Resource>;
using EmitterList = ObjectList<Emitter>;
using MixerBusList = ObjectList<IMixerBus>;

// A fixed pool of N objects of one class; Create answers null when all are in use.
template <typename T, u32 N>
class FixedPool {
public:
    FixedPool() = default;
    FixedPool(const FixedPool&) = delete;
    FixedPool& operator=(const FixedPool&) = delete;

    template <typename... Args>
    T* Create(Args&&... args) {
        for (u32 i = 0; i < N; ++i) {
            if (!mUsed[i]) {
                mUsed[i] = true;
                return new (&mSlots[i]) T(static_cast<Args&&>(args)...);
            }
        }
        return nullptr;
    }
    // Objects from elsewhere are left alone.
    void Destroy(T* object) {
        for (u32 i = 0; i < N; ++i) {
            if (mUsed[i] && reinterpret_cast<T*>(&mSlots[i]) == object) {
                object->~T();
                mUsed[i] = false;
                return;
            }
        }
    }
    u32 InUse() const {
        u32 count = 0;
        for (bool used : mUsed) count += used ? 1 : 0;
        return count;
    }
    static constexpr u32 Capacity() { return N; }

private:
    struct alignas(T) Slot {
        std::byte bytes[sizeof(T)];
    };
    Slot mSlots[N];
    bool mUsed[N] = {};
};

}  // namespace audio
