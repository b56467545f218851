// The objects that stand for handles: permanent ones the program made and attached, temporary
// ones made on request for handles without an object, deleted together when the application
// is idle.
#pragma once

#include <memory>
#include <unordered_map>

template <class Handle, class Object> class HandleMap {
  public:
    Object* Permanent(Handle h) const {
        auto it = m_permanent.find(h);
        return it == m_permanent.end() ? nullptr : it->second;
    }
    // The permanent object, else a temporary one attached to the handle.
    Object* FromHandle(Handle h, Handle Object::*field) {
        if (!h) return nullptr;
        if (Object* o = Permanent(h)) return o;
        auto& temp = m_temporary[h];
        if (!temp) {
            temp = std::make_unique<Object>();
            temp.get()->*field = h;
        }
        return temp.get();
    }
    // Makes the object the handle's permanent one; false when either is taken.
    bool Attach(Object* o, Handle Object::*field, Handle h) {
        if (!h || o->*field) return false;
        o->*field = h;
        // A temporary object of the handle lets go of it before it is dropped: deleting it
        // must not destroy what the new owner holds.
        if (auto it = m_temporary.find(h); it != m_temporary.end()) it->second.get()->*field = Handle{};
        Add(h, o);
        return true;
    }
    Handle Detach(Object* o, Handle Object::*field) {
        Handle h = o->*field;
        if (h && Permanent(h) == o) Remove(h);
        o->*field = Handle{};
        return h;
    }
    void Add(Handle h, Object* o) {
        m_permanent[h] = o;
        m_temporary.erase(h);
    }
    void Remove(Handle h) { m_permanent.erase(h); }
    // Temporary objects let go of their handles first, so that deleting them destroys nothing.
    void DeleteTemporary(Handle Object::*field) {
        for (auto& [h, o] : m_temporary)
            o.get()->*field = Handle{};
        m_temporary.clear();
    }

  private:
    std::unordered_map<Handle, Object*> m_permanent;
    std::unordered_map<Handle, std::unique_ptr<Object>> m_temporary;
};
