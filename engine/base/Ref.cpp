// Reference counting and the frame's autorelease pool.
#include "engine/base/Ref.h"

#include <algorithm>

#include "engine/base/AutoreleasePool.h"

namespace engine {

// An object starts with one reference; autorelease() hands it to the single shared pool, whose
// drain() releases what it holds, and release() deletes at zero.
Ref::~Ref() = default;

void Ref::release() {
    assert(m_refCount > 0 && "release() on an object that was already freed");
    if (--m_refCount == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::current() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::drain() {
    std::vector<Ref*> objects;
    // Swapped out first: a destructor run below may call autorelease(), which must not grow the
    // vector being walked.
    objects.swap(m_objects);
    for (Ref* object : objects) object->release();
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

} // namespace engine
