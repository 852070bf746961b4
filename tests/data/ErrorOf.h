#pragma once

#include "core/RuntimeError.h"

#include <QString>

using namespace Qt::StringLiterals;

/// The number of the RuntimeError that f raises, 0 when it raises none.
template <class F>
long errorOf(F &&f)
{
    try {
        f();
    } catch (const RuntimeError &error) {
        return error.number();
    }
    return 0;
}

/// The description of the RuntimeError that f raises, empty when it raises none.
template <class F>
QString descriptionOf(F &&f)
{
    try {
        f();
    } catch (const RuntimeError &error) {
        return error.description();
    }
    return {};
}
