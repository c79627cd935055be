/*
 * Lets a test compare the exact sequence of asset calls with a plain list of strings. The test
 * owns the Log and hands it by reference to several recorders, each with its own label, so the
 * interleaving between them is kept; the log must outlive them all. Each callback goes through
 * Note, which appends a Call, and Texts turns the log into strings.
 */
#pragma once
// Fake asset handlers and clients that write every call into one shared log, in call order.
#include <string>
#include <vector>

#include "Rill/RillAssetManager.h"

namespace SasTest {

struct Call {
    std::string who;
    std::string op;
    // Only the address is kept, not the bytes, so it may be stale once the asset is unloaded;
    // compare it, don't read through it.
    void* data;
    u32 size;
    std::string name;  // the identifier's file name, "" for none

    // For example "TST:Init menu.tst", or "TST:Init" without a name; data and size are left out.
    std::string Text() const { return who + ":" + op + (name.empty() ? "" : " " + name); }
};

using Log = std::vector<Call>;

inline std::vector<std::string> Texts(const Log& log) {
    std::vector<std::string> texts;
    for (const Call& call : log) {
        texts.push_back(call.Text());
    }
    return texts;
}

class RecordingHandler : public cRillAssetHandler {
public:
    // who is only the label in the log; the type a handler serves is given separately to
    // AssetHandlerAdd.
    RecordingHandler(Log& log, std::string who) : mLog(log), mWho(std::move(who)) {}
    ~RecordingHandler() = default;

    bool IsType(void* data, u32 size, const cRillFileIdentifier* id) override {
        Note("IsType", data, size, id);
        return mAccepts;
    }
    bool Relocate(void* data, u32 size, const cRillFileIdentifier* id) override {
        Note("Relocate", data, size, id);
        return mRelocates;
    }
    bool Delocate(void* data, u32 size, const cRillFileIdentifier* id) override {
        Note("Delocate", data, size, id);
        return true;
    }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override {
        Note("Init", data, size, id);
        return mInits;
    }
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override {
        Note("DeInit", data, size, id);
        return true;
    }

    // A test sets one of these to false to make that step report failure; the call is logged
    // either way.
    bool mAccepts = true;
    bool mRelocates = true;
    bool mInits = true;

private:
    void Note(const char* op, void* data, u32 size, const cRillFileIdentifier* id) {
        // A null identifier and a null file name both become "", since a std::string cannot be
        // built from null.
        mLog.push_back({mWho, op, data, size, id != nullptr && id->mpFileName != nullptr ? id->mpFileName : ""});
    }

    Log& mLog;
    std::string mWho;
};

class RecordingClient : public cRillAssetClient {
public:
    RecordingClient(Log& log, std::string who) : mLog(log), mWho(std::move(who)) {}

    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override { Note("OnLoad", data, size, id); }
    void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id) override { Note("OnUnLoad", data, size, id); }
    void OnRelocate(void* data, u32 size, const cRillFileIdentifier* id) override {
        Note("OnRelocate", data, size, id);
    }

private:
    void Note(const char* op, void* data, u32 size, const cRillFileIdentifier* id) {
        mLog.push_back({mWho, op, data, size, id != nullptr && id->mpFileName != nullptr ? id->mpFileName : ""});
    }

    Log& mLog;
    std::string mWho;
};

}  // namespace SasTest
