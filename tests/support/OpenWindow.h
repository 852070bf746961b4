#pragma once

#include "platform/Form.h"

/// The loaded window of a kind, or nullptr.
template <class W>
W *openWindow()
{
    for (Form *form : Form::forms())
        if (auto *window = qobject_cast<W *>(form); window && window->isLoaded())
            return window;
    return nullptr;
}
