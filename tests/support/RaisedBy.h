#pragma once

#include "core/RuntimeError.h"

/// The error a call raises; number 0 when it raises none.
template <class F>
RuntimeError raisedBy(F &&call)
{
    try {
        call();
    } catch (const RuntimeError &error) {
        return error;
    }
    return RuntimeError(0, QStringLiteral("no error raised"));
}
