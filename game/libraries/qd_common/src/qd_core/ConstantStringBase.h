#pragma once
// A write-once text holder. Empty holders point at one shared empty string and cost no allocation;
// any other text is a copy owned by the holder, taken from the high end of the main heap.

class ConstantStringBase {
public:
    ConstantStringBase() = default;
    explicit ConstantStringBase(const char* text) { Assign(text); }
    ConstantStringBase(const ConstantStringBase& other) { Assign(other.m_pData); }
    ConstantStringBase& operator=(const ConstantStringBase& other);
    ~ConstantStringBase();

    // Releases the current copy, then copies text; a null or empty text leaves the shared empty string.
    void Assign(const char* text);

    const char* GetData() const { return m_pData; }
    bool IsEmpty() const { return m_pData[0] == '\0'; }

    char* m_pData = ms_NullString;

    static char* const ms_NullString;
};
