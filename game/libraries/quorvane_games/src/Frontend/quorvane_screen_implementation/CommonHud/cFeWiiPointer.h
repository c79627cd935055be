#pragma once
// The cursor widget of one remote's pointer.

class cFeWiiPointer {
public:
    void SetVisible(bool visible) { mVisible = visible; }
    bool IsVisible() const { return mVisible; }

private:
    bool mVisible = false;
};
