#pragma once
// One parsed console argument handed to a command callback: a type and one word holding an integer,
// a float, a bool or a text. Texts (string and identifier arguments) are owned copies on the C heap.
#include "platform/types.h"

enum ECLIParamType : s32 {
    eParamInteger = 0,
    eParamFloat = 1,
    eParamBool = 2,
    eParamIdentifier = 3,
    eParamString = 4,
    eParamEnum = 5,
};

class CCLICallBackArg {
public:
    explicit CCLICallBackArg(s32 value) : m_Type(eParamInteger) { m_Data.mInteger = value; }
    explicit CCLICallBackArg(f32 value) : m_Type(eParamFloat) { m_Data.mFloat = value; }
    explicit CCLICallBackArg(bool value) : m_Type(eParamBool) { m_Data.mBool = value; }
    // A string argument holding a copy of `text` (null stays null).
    explicit CCLICallBackArg(const char* text);
    CCLICallBackArg(const CCLICallBackArg& other);
    CCLICallBackArg& operator=(const CCLICallBackArg& other);
    ~CCLICallBackArg();

    const char* String() const { return HasText() ? m_Data.mText : nullptr; }
    s32 Integer() const { return m_Data.mInteger; }
    f32 Float() const { return m_Data.mFloat; }
    bool Bool() const { return m_Data.mBool; }

    ECLIParamType m_Type;
    union {
        s32 mInteger;
        f32 mFloat;
        bool mBool;
        char* mText;
    } m_Data;

private:
    bool HasText() const { return m_Type == eParamIdentifier || m_Type == eParamString; }
};
