#pragma once
// A text of the user interface: a localised key when it begins with "$", otherwise literal text.

struct GUIStringId {
    constexpr GUIStringId() = default;
    constexpr GUIStringId(const char* text) : value(text) {}

    const char* value = "";
};

// The empty text.
inline constexpr GUIStringId GUISTRINGID_EMPTY{""};
