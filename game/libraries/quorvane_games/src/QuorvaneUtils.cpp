/*
 * Helpers for bounded text formatting and for finding where a UI object sits on screen.
 */
#include "QuorvaneUtils.h"

#include <cstdarg>
#include <cstdio>

#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Maths/cMatrix.h"

namespace QuorvaneUtils {

void snzprintf(char* buffer, u32 size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    // A size of 0 must skip this, as size - 1 would wrap round to a huge index.
    if (size != 0) {
        buffer[size - 1] = '\0';
    }
}

void GetFengObjectScreenPos(const FEObject* object, cVector* out) {
    *out = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    if (object == nullptr || object->pData == nullptr) {
        return;
    }
    FEMatrix4 m;
    FEInterface* ui = gFEngManager.GetFEInterface();
    if (ui == nullptr || !ui->GetContextTransform(object->RenderContext, m)) {
        // Without a context transform, the object's own position is returned unchanged.
        m.Identify();
    }
    // The fourth row holds the translation, which the w of 1 below brings in.
    const cMatrix toScreen(cVector(m.m11, m.m12, m.m13, m.m14), cVector(m.m21, m.m22, m.m23, m.m24),
                           cVector(m.m31, m.m32, m.m33, m.m34), cVector(m.m41, m.m42, m.m43, m.m44));
    const FEVector3& position = object->GetObjData()->Pos;
    *out = toScreen.Apply(cVector(position.x, position.y, 0.0f, 1.0f));
}

}  // namespace QuorvaneUtils
