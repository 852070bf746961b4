#pragma once

#include <memory>

/// An object variable that comes into being at its first use and can be released to nothing;
/// a later use creates a fresh one.
template <class T>
class AutoNew {
public:
    T *operator->() { return &get(); }
    T &operator*() { return get(); }
    T &get()
    {
        if (!m_object)
            m_object = std::make_unique<T>();
        return *m_object;
    }
    bool isNothing() const { return !m_object; }
    void release() { m_object.reset(); }

private:
    std::unique_ptr<T> m_object;
};
