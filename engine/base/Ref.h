// Reference counting for engine objects: retain / release, autorelease into the frame's pool,
// and RefPtr, a small owning handle for the places that hold an object.
#pragma once

#include <cassert>
#include <new>
#include <utility>

namespace engine {

class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain() {
        assert(m_refCount > 0 && "retain() on an object that was already freed");
        ++m_refCount;
    }
    void release();
    // Hands one reference to the current autorelease pool, which releases it after the frame.
    Ref* autorelease();
    int referenceCount() const { return m_refCount; }

private:
    int m_refCount = 1;
};

// create() factories share this shape: construct, init, autorelease or destroy.
template <typename T, typename... Args>
T* createAutoreleased(Args&&... args) {
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object && object->init()) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* object) : m_object(object) { // NOLINT: implicit by design, like a raw pointer
        if (m_object) m_object->retain();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.m_object) {}
    RefPtr(RefPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    RefPtr& operator=(RefPtr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~RefPtr() {
        if (m_object) m_object->release();
    }
    void reset() { RefPtr().swap(*this); }
    void swap(RefPtr& other) noexcept { std::swap(m_object, other.m_object); }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const RefPtr& other) const { return m_object == other.m_object; }
    bool operator==(const T* other) const { return m_object == other; }

private:
    T* m_object = nullptr;
};

} // namespace engine
