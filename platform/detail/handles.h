// The stand-in's one handle table: every HANDLE, HWND, HDC, HGDIOBJ, HGLOBAL, HKEY, HMMIO...
// is a 32-bit value naming an Object here. Values are nonzero multiples of 4 below 2^32 and
// carry a generation, so a stale handle is refused rather than reaching a new object.
// Single-threaded like the system; a mutex only keeps the table itself sound.
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace standin {

// Families of classes whose common base is looked up often: a tag settles such a look-up without
// RTTI, whose comparisons across shared libraries compare type names.
enum class ObjectFamily { Other, Gdi };

struct Object {
    virtual ~Object() = default;
    virtual ObjectFamily Family() const { return ObjectFamily::Other; }
};

// Takes ownership; returns the handle value (never 0).
uint32_t HandleInsert(std::unique_ptr<Object> object);
// The object, or null for 0, a stale value or an unknown one.
Object* HandleObject(uint32_t value);
// Removes and destroys the object; false when the handle is not live.
bool HandleDestroy(uint32_t value);
// Removes without destroying; the caller takes the object back.
std::unique_ptr<Object> HandleRelease(uint32_t value);
size_t HandleCount();

template <class T> T* HandleGet(const void* handle) {
    Object* object = HandleObject(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
    if (!object) return nullptr;
    // Most look-ups name the object's own class: then one comparison settles it.
    if (typeid(*object) == typeid(T)) return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}
inline uint32_t HandleValue(const void* handle) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}
template <class H = void*> H HandleFrom(uint32_t value) {
    return reinterpret_cast<H>(static_cast<uintptr_t>(value));
}
template <class H = void*> H HandleNew(std::unique_ptr<Object> object) {
    return HandleFrom<H>(HandleInsert(std::move(object)));
}

// Kernel objects that CloseHandle accepts derive from this; Close returns false to refuse.
struct KernelObject : Object {
    virtual bool Close() { return true; }
};

} // namespace standin
