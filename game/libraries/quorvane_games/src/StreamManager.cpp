/*
 * Turns a named stream request into slot loads and tracks it until it is unloaded. A load builds
 * the paths, replaces whatever the type held in that slot, adds a record and asks the slot system
 * for one or two files, passing the type as user data. The slot system reports back through the
 * two event handlers, which find the record again by type and slot index and count down its
 * pending files; the callback runs at zero. Records sit packed in request order, so a removal
 * moves the later ones and a record pointer does not outlive it.
 */
#include "StreamManager.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "DPR/DPR.h"
#include "Slots/GlobalSlotManager.h"
#include "Stream/Stream.h"
#include "modules/Locale/Locale.h"
#include "modules/System/System.h"

StreamManager gStreamManager;

// Indexed by StreamType, so the rows must stay in the enumerators' order. A path format is printed
// with one argument, the data root, and may hold at most one %s. The last two rows share a slot
// group and differ only in folder, so the group alone does not tell their types apart.
const StreamMapping gStreamMapping[StreamManager::eNUM_STREAM_TYPES] = {
    {SAS::SlotGroupId("SSGDpr"), "", true, StreamManager::eNEUTRAL},
    {SAS::SlotGroupId("SSGGame"), "%s/games/", true, StreamManager::eNEUTRAL},
    {SAS::SlotGroupId("SSGDprTheme"), "%s/theme/", true, StreamManager::eNEUTRAL},
    {SAS::SlotGroupId("SSGWii"), "", false, StreamManager::eLOCALISED_TO_SYSTEM},
    {SAS::SlotGroupId("SSGDprKRPPartsVLarge"), "%s/KrpParts/", false, StreamManager::eNEUTRAL},
    {SAS::SlotGroupId("SSGDprKRPPartsLarge"), "%s/KrpParts/", false, StreamManager::eNEUTRAL},
    {SAS::SlotGroupId("SSGDprKRPPartsMedium"), "%s/KrpParts/", false, StreamManager::eNEUTRAL},
    {SAS::SlotGroupId("SSGDprKRPPartsSmall"), "%s/KrpParts/", false, StreamManager::eNEUTRAL},
    {SAS::SlotGroupId("SSGDprKRPPartsTiny"), "%s/KrpParts/", false, StreamManager::eNEUTRAL},
    {SAS::SlotGroupId("SSGGameShow"), "%s/GameShow/", true, StreamManager::eNEUTRAL},
    {SAS::SlotGroupId("SSGGameShow"), "%s/games/", true, StreamManager::eNEUTRAL},
};

namespace {

bool IsValidType(StreamManager::StreamType type) { return type >= 0 && type < StreamManager::eNUM_STREAM_TYPES; }

// The type travels through the slot system as the user data pointer and comes back in the
// callbacks; no memory stands behind it, so it must not be dereferenced.
void* TypeAsUserData(StreamManager::StreamType type) { return reinterpret_cast<void*>(static_cast<intptr_t>(type)); }

StreamManager::StreamType TypeOfUserData(void* userData) {
    return static_cast<StreamManager::StreamType>(reinterpret_cast<intptr_t>(userData));
}

// The console menu's language names the platform streams; a console set to a language the game does
// not know reads the game's language instead.
const char* SystemLanguageCode() {
    const char* code = Morwel::System::GetOSLanguageCode();
    return code != nullptr ? code : Morwel::System::GetLanguageCode();
}

// Appends formatted text at the end of the path; anything past the buffer is cut.
template <typename... Args>
void Append(char (&path)[StreamManager::kPathSize], const char* format, Args... args) {
    // The path must already be terminated, since the text goes in at its current end. The size
    // left includes the terminating zero, so 127 characters are the most a path can hold.
    const size_t used = std::strlen(path);
    std::snprintf(path + used, sizeof path - used, format, args...);
}

// The stream name a loaded file stands for: the folder holding the file for the types named by a
// language, otherwise the file's name up to its first dot.
void StreamNameOfFile(StreamManager::StreamType type, const char* fileName, char (&name)[StreamManager::kPathSize]) {
    // Ends up empty for a null file name, and for a language-named type whose file has no folder.
    name[0] = '\0';
    if (fileName == nullptr) {
        return;
    }
    const char* lastSlash = std::strrchr(fileName, '/');
    const char* begin = fileName;
    const char* end = nullptr;
    if (IsValidType(type) && gStreamMapping[type].localisation != StreamManager::eNEUTRAL) {
        if (lastSlash == nullptr) {
            return;
        }
        end = lastSlash;
        // Walks back from the last slash to the one before it: "a/Menu/en.str" gives "Menu". With
        // no earlier slash the name starts at the beginning, so "Menu/en.str" gives "Menu" too.
        for (const char* p = lastSlash; p > fileName; --p) {
            if (p[-1] == '/') {
                begin = p;
                break;
            }
        }
    } else {
        // Only the last path part is kept: "games/Quadrel/Tutorial.str" gives "Tutorial", not the
        // "Quadrel/Tutorial" it was requested by. The result therefore cannot be hashed to find
        // the record again.
        begin = lastSlash != nullptr ? lastSlash + 1 : fileName;
        const char* dot = std::strchr(begin, '.');
        end = dot != nullptr ? dot : begin + std::strlen(begin);
    }
    size_t length = static_cast<size_t>(end - begin);
    if (length >= sizeof name) {
        length = sizeof name - 1;
    }
    std::memcpy(name, begin, length);
    name[length] = '\0';
}

}  // namespace

u32 StreamManager::HashName(const char* name) {
    u32 hash = 0;
    if (name == nullptr) {
        return hash;
    }
    for (; *name != '\0'; ++name) {
        // Read as unsigned, so bytes above 127 hash alike whether or not the platform's char is
        // signed.
        u32 c = static_cast<unsigned char>(*name);
        if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        // Wraps at 32 bits. "Ab" and "ab" both give 97 * 65599 + 98 = 6363201.
        hash = hash * 65599u + c;
    }
    return hash;
}

// Both paths are emptied first, so they are valid strings even on failure. For eGAME and
// "Quadrel/Tutorial" the main path is <root>/games/Quadrel/Tutorial.str and the companion's is
// <root>/games/Quadrel/Tutorial/localised/<language>.str. Load takes an empty companion path to
// mean a single file.
bool StreamManager::BuildPaths(StreamType type, const char* name, char (&mainPath)[kPathSize],
                               char (&localisedPath)[kPathSize]) {
    mainPath[0] = '\0';
    localisedPath[0] = '\0';
    if (!IsValidType(type) || name == nullptr) {
        return false;
    }
    const StreamMapping& mapping = gStreamMapping[type];
    char directory[kPathSize] = {};
    Append(directory, mapping.pathFormat, DPR::kName);
    Append(mainPath, "%s", directory);
    switch (mapping.localisation) {
        case eNEUTRAL:
            Append(mainPath, "%s.str", name);
            break;
        case eLOCALISED:
            Append(mainPath, "%s/%s.str", name, Morwel::Modules::Locale::GameLanguage());
            break;
        case eLOCALISED_TO_SYSTEM:
            Append(mainPath, "%s/%s.str", name, SystemLanguageCode());
            break;
    }
    if (mapping.hasLocalisedStream) {
        Append(localisedPath, "%s", directory);
        // In the language the chapter loader asks in: the game's, as the locale resolves it.
        Append(localisedPath, "%s/localised/%s.str", name, Morwel::Modules::Locale::GameLanguage());
    }
    return true;
}

// The count stops at 0. The name handed on is the one given here, while the slot comes from the
// record. The callback may load or unload streams, so the record may be gone or hold another
// stream when this returns.
void StreamManager::StreamInfo::OnLoadComplete(const char* name) {
    if (pendingLoads > 0) {
        --pendingLoads;
    }
    if (pendingLoads == 0 && callback != nullptr && callback->func != nullptr) {
        callback->func(callback->object, name, slot);
    }
}

// Names are compared by hash alone. A null name matches whichever stream the type has in the slot,
// which is how Load finds the one to replace.
const StreamManager::StreamInfo* StreamManager::Find(StreamType type, const char* name, s32 slot) const {
    const u32 hash = HashName(name);
    for (s32 i = 0; i < mStreamCount; ++i) {
        const StreamInfo& info = mStreams[i];
        if (info.type == type && info.slot == slot && (name == nullptr || info.nameHash == hash)) {
            return &info;
        }
    }
    return nullptr;
}

StreamManager::StreamInfo* StreamManager::Find(StreamType type, const char* name, s32 slot) {
    return const_cast<StreamInfo*>(static_cast<const StreamManager*>(this)->Find(type, name, slot));
}

// Closes the gap to keep the request order: removing index 1 of 4 moves 2 to 1 and 3 to 2, then
// clears index 3. The pointer passed in afterwards names the next stream or a cleared record.
void StreamManager::Remove(StreamInfo* info) {
    const s32 index = static_cast<s32>(info - mStreams);
    for (s32 i = index; i + 1 < mStreamCount; ++i) {
        mStreams[i] = mStreams[i + 1];
    }
    mStreams[--mStreamCount] = StreamInfo{};
}

const char* StreamManager::GetTypeName(StreamType type) {
    // In the enumerators' order; a new type without a name here would leave a null entry at the
    // end.
    static constexpr const char* kNames[eNUM_STREAM_TYPES] = {"eDPR",      "eGAME",      "eTHEME",    "eWII",
                                                             "eKRPVLARGE", "eKRPLARGE",  "eKRPMEDIUM", "eKRPSMALL",
                                                             "eKRPTINY",  "eGAMESHOW", "eTUTORIAL"};
    return type >= 0 && type < eNUM_STREAM_TYPES ? kNames[type] : "eINVALID";
}

// False for an unknown stream, as IsLoading is; a stream whose files failed but were counted still
// reads as loaded.
bool StreamManager::IsLoaded(StreamType type, const char* name, s32 slot) const {
    const StreamInfo* info = Find(type, name, slot);
    return info != nullptr && info->pendingLoads == 0;
}

bool StreamManager::IsLoading(StreamType type, const char* name, s32 slot) const {
    const StreamInfo* info = Find(type, name, slot);
    return info != nullptr && info->pendingLoads > 0;
}

bool StreamManager::Load(StreamType type, const char* name, s32 slot, Callback* callback) {
    char paths[2][kPathSize];
    if (!BuildPaths(type, name, paths[0], paths[1])) {
        return false;
    }
    // A loaded stream reports from inside this call, under the requested name, so a requester must
    // be ready for its callback before Load returns.
    if (IsLoaded(type, name, slot)) {
        if (callback != nullptr && callback->func != nullptr) {
            callback->func(callback->object, name, slot);
        }
        return true;
    }
    // A second request joins the load under way, and the record keeps the first request's
    // callback.
    if (IsLoading(type, name, slot)) {
        return true;
    }
    // Done before the capacity check, so a full table of 64 still takes a replacement. The old
    // stream is gone even if the new load is then refused.
    Unload(type, nullptr, slot);
    if (mStreamCount >= kMaxStreams) {
        return false;
    }
    // The record stands before the loads are asked for: a file already in its slot reports at once.
    const s32 files = paths[1][0] != '\0' ? 2 : 1;
    StreamInfo& info = mStreams[mStreamCount++];
    info = StreamInfo{type, HashName(name), files, slot, callback, {}, files, 0};
    std::snprintf(info.name, sizeof info.name, "%s", name != nullptr ? name : "");
    const SAS::StreamSubType subTypes[2] = {SAS::eSST_NORMAL, SAS::eSST_LOCALISED};
    s32 accepted = 0;
    bool completedByRefusal = false;
    for (s32 file = 0; file < files; ++file) {
        SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
        SAS::Slot* target = SAS::GlobalSlotManager::GetSlotFromGroup(
            slots.GetSlotGroup(gStreamMapping[type].stream, subTypes[file]), slot);
        if (target != nullptr && SAS::SlotLoad(target->GetSlotId(), paths[file], TypeAsUserData(type), this)) {
            // A refused file gets no report from the slot system, so it is taken off the pending
            // count here. If the main file came in at once (2 to 1) and the companion is refused
            // (1 to 0), nobody else would run the callback, and the flag has it run below.
            ++accepted;
        } else if (info.pendingLoads > 0 && --info.pendingLoads == 0) {
            completedByRefusal = true;
        }
    }
    // With every file refused the record goes and no callback runs; the false return is the only
    // answer.
    if (accepted == 0) {
        Remove(&info);
        return false;
    }
    if (completedByRefusal && info.callback != nullptr && info.callback->func != nullptr) {
        info.callback->func(info.callback->object, name, slot);
    }
    return true;
}

void StreamManager::Unload(StreamType type, const char* name, s32 slot) {
    if (StreamInfo* info = Find(type, name, slot)) {
        Release(info);
    }
}

// Unloads by the record's type and slot, whether or not its files have arrived, and does not run
// the callback.
void StreamManager::Release(StreamInfo* info) {
    SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
    const StreamMapping& mapping = gStreamMapping[info->type];
    if (SAS::Slot* main = SAS::GlobalSlotManager::GetSlotFromGroup(slots.GetSlotGroup(mapping.stream, SAS::eSST_NORMAL), info->slot)) {
        SAS::SlotUnload(main->GetSlotId());
    }
    if (mapping.hasLocalisedStream) {
        if (SAS::Slot* companion = SAS::GlobalSlotManager::GetSlotFromGroup(
                slots.GetSlotGroup(mapping.stream, SAS::eSST_LOCALISED), info->slot)) {
            SAS::SlotUnload(companion->GetSlotId());
        }
    }
    // Last, because it overwrites the record that the slot index above is read from.
    Remove(info);
}

// Forgets the records only: no slot is unloaded and no callback runs.
int StreamManager::Init() {
    while (mStreamCount > 0) {
        mStreams[--mStreamCount] = StreamInfo{};
    }
    return MODULE_DONE;
}

// Maps a buffer to its slot, then to the group and the index within it. The buffer's group must be
// the type's own, and the type must match as well because two types share one group. The slot
// index is written even when no record is found.
StreamManager::StreamInfo* StreamManager::FindByBuffer(StreamType type, SAS::StreamBufferId buffer, s32* slotIndex) {
    SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
    const SAS::SlotId slotId = slots.GetSlotId(buffer);
    const SAS::SlotGroupHandle group = slots.GetSlotGroup(slotId);
    *slotIndex = slots.GetSlotIndexInGroup(slotId);
    if (!IsValidType(type) || !group.IsValid()) {
        return nullptr;
    }
    if (!(SAS::GlobalSlotManager::GetSlotGroupId(group) == gStreamMapping[type].stream)) {
        return nullptr;
    }
    for (s32 i = 0; i < mStreamCount; ++i) {
        if (mStreams[i].type == type && mStreams[i].slot == *slotIndex) {
            return &mStreams[i];
        }
    }
    return nullptr;
}

void StreamManager::OnStreamLoaded(SAS::StreamBufferId buffer, void* userData, const char* fileName) {
    const StreamType type = TypeOfUserData(userData);
    char name[kPathSize];
    StreamNameOfFile(type, fileName, name);
    s32 slotIndex = -1;
    if (StreamInfo* info = FindByBuffer(type, buffer, &slotIndex)) {
        const SAS::StreamBuffer* loaded = SAS::Stream::msSingleton.GetStreamBuffer(buffer);
        // A file that came in with nothing is noted for reports and still counts as arrived, so
        // the callback is not held up.
        info->failedFiles += loaded != nullptr && loaded->mLoadFailed ? 1 : 0;
        info->OnLoadComplete(name);
    }
}

void StreamManager::OnSlotOperationFailed(SAS::StreamBufferId buffer, void* userData, const char* fileName,
                                          SAS::StreamSlotError) {
    const StreamType type = TypeOfUserData(userData);
    if (!IsValidType(type)) {
        return;
    }
    // The stream is the one requested into the failed file's slot, under the name it was requested by
    // ("Quadrel/Tutorial", not the file's base name).
    SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
    // The slot group's sub-type tells the two files of a stream apart; the user data carries only
    // the type.
    const bool companion =
        SAS::GlobalSlotManager::GetSlotGroupSubType(slots.GetSlotGroup(slots.GetSlotId(buffer))) == SAS::eSST_LOCALISED;
    s32 slotIndex = -1;
    StreamInfo* info = FindByBuffer(type, buffer, &slotIndex);
    if (info == nullptr) {
        return;
    }
    char name[kPathSize];
    StreamNameOfFile(type, fileName, name);
    // Copied before the callback, which may remove this record or put another stream in its place.
    const u32 hash = info->nameHash;
    // A missing companion counts as loaded. A failed main file ends the stream: its requester hears of
    // it now, whatever is still pending (it would otherwise wait for ever), and the stream goes (unless
    // the callback has already replaced it).
    if (!companion) {
        // Set to 1 so that the next OnLoadComplete reaches 0 and runs the callback, even with the
        // companion still pending (2 becomes 1, then 0).
        info->pendingLoads = 1;
    }
    ++info->failedFiles;
    info->OnLoadComplete(name);
    if (companion) {
        return;
    }
    // Searched afresh, since the callback may have moved the records. A replacement with another
    // name has another hash and is left alone.
    for (s32 i = 0; i < mStreamCount; ++i) {
        if (mStreams[i].type == type && mStreams[i].slot == slotIndex && mStreams[i].nameHash == hash) {
            Release(&mStreams[i]);
            return;
        }
    }
}

namespace {

StreamRequests gDirectStreamRequests;
// Never null, as SetHubStreams turns null into the direct requests. An installed object is not
// owned and must stay alive until it is replaced.
StreamRequests* gpHubStreams = &gDirectStreamRequests;

}  // namespace

StreamRequests& HubStreams() { return *gpHubStreams; }

void SetHubStreams(StreamRequests* streams) { gpHubStreams = streams != nullptr ? streams : &gDirectStreamRequests; }
