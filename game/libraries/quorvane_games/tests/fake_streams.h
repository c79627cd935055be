#pragma once
// Named streams that load only when the test says so: requests are kept in order with their callbacks,
// Complete() finishes one (calling its callback), and names or whole types can be refused. Installed as
// the hub's stream requests for the fake's lifetime.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "StreamManager.h"

namespace Testing {

class FakeStreams : public StreamRequests {
public:
    struct Stream {
        StreamManager::StreamType type;
        std::string name;
        s32 slot;
        StreamManager::Callback* callback;
        bool loaded;
    };

    FakeStreams() { SetHubStreams(this); }
    ~FakeStreams() override { SetHubStreams(nullptr); }
    FakeStreams(const FakeStreams&) = delete;
    FakeStreams& operator=(const FakeStreams&) = delete;

    bool Load(StreamManager::StreamType type, const char* name, s32 slot, StreamManager::Callback* callback) override {
        const std::string wanted = name != nullptr ? name : "";
        requests.push_back(std::string(StreamManager::GetTypeName(type)) + " " + wanted);
        if (refused.count(wanted) != 0 || refusedTypes.count(type) != 0) {
            return false;
        }
        if (Stream* stream = Find(type, name, slot)) {
            if (stream->loaded && callback != nullptr && callback->func != nullptr) {
                callback->func(callback->object, name, slot);
            }
            return true;
        }
        Unload(type, nullptr, slot);
        streams.push_back({type, wanted, slot, callback, false});
        return true;
    }
    void Unload(StreamManager::StreamType type, const char* name, s32 slot) override {
        if (Stream* stream = Find(type, name, slot)) {
            unloads.push_back(std::string(StreamManager::GetTypeName(type)) + " " + stream->name);
            const std::string name = stream->name;
            const bool wasLoaded = stream->loaded;
            streams.erase(streams.begin() + (stream - streams.data()));
            if (wasLoaded && onUnloaded) {
                onUnloaded(name);
            }
        }
    }
    bool IsLoaded(StreamManager::StreamType type, const char* name, s32 slot) const override {
        const Stream* stream = Find(type, name, slot);
        return stream != nullptr && stream->loaded;
    }
    bool IsLoading(StreamManager::StreamType type, const char* name, s32 slot) const override {
        const Stream* stream = Find(type, name, slot);
        return stream != nullptr && !stream->loaded;
    }

    // Finishes the named stream (any type and slot); false when no such stream waits.
    bool Complete(const std::string& name) {
        for (Stream& stream : streams) {
            if (stream.name == name && !stream.loaded) {
                stream.loaded = true;
                // Copies: the hooks and the callback may ask for more streams.
                const std::string loadedName = stream.name;
                const s32 slot = stream.slot;
                StreamManager::Callback* callback = stream.callback;
                if (onLoaded) {
                    onLoaded(loadedName);
                }
                if (callback != nullptr && callback->func != nullptr) {
                    callback->func(callback->object, loadedName.c_str(), slot);
                }
                return true;
            }
        }
        return false;
    }
    // Finishes every waiting stream in request order.
    void CompleteAll() {
        std::vector<std::string> waiting;
        for (const Stream& stream : streams) {
            if (!stream.loaded) {
                waiting.push_back(stream.name);
            }
        }
        for (const std::string& name : waiting) {
            Complete(name);
        }
    }
    bool Holds(const std::string& name) const {
        return std::any_of(streams.begin(), streams.end(), [&](const Stream& s) { return s.name == name; });
    }
    std::vector<std::string> TakeRequests() {
        std::vector<std::string> taken;
        taken.swap(requests);
        return taken;
    }

    std::vector<Stream> streams;
    std::vector<std::string> requests;  // "eTHEME Theme_Tokyo", refused ones too
    std::vector<std::string> unloads;
    std::set<std::string> refused;
    std::set<StreamManager::StreamType> refusedTypes;
    // What the streaming system would deliver or take away with a stream's files.
    std::function<void(const std::string&)> onLoaded;
    std::function<void(const std::string&)> onUnloaded;

private:
    Stream* Find(StreamManager::StreamType type, const char* name, s32 slot) {
        return const_cast<Stream*>(static_cast<const FakeStreams*>(this)->Find(type, name, slot));
    }
    const Stream* Find(StreamManager::StreamType type, const char* name, s32 slot) const {
        for (const Stream& stream : streams) {
            if (stream.type == type && stream.slot == slot && (name == nullptr || stream.name == name)) {
                return &stream;
            }
        }
        return nullptr;
    }
};

}  // namespace Testing
