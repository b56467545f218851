// Loads envbroker the way a program does (by name, entry by ordinal 1) and speaks the raw
// protocol, so the library is tested without any client library of ours.
#pragma once

#include "envbroker.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>
#include <vector>

// The library is loaded once per test suite and its handles are shared as static members. Each
// test must release whatever it obtains, because TearDown expects the live-object count to be back
// at zero.
class Broker : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryA("envbroker.dll");
        ASSERT_NE(module_, nullptr);
        entry_ = reinterpret_cast<EnvBrokerEntry>(GetProcAddress(module_, MAKEINTRESOURCE(1)));
        count_ = reinterpret_cast<uint32_t (*)()>(GetProcAddress(module_, "EnvBrokerObjectCount"));
        ASSERT_NE(entry_, nullptr);
        ASSERT_NE(count_, nullptr);
    }
    static void TearDownTestSuite() { FreeLibrary(module_); }
    void TearDown() override { EXPECT_EQ(count_(), 0u) << "objects left alive"; }

    // The words are taken by value so that the array handed to the handler lives for the whole
    // call. The object must have a handler; it is called unchecked.
    static int32_t Request(EnvObject* object, std::vector<EnvWord> words) {
        return object->handler(object, ENV_REQUEST, words.data());
    }
    static EnvObject* Find(EnvObject* owner, const char* fpi) {
        EnvObject* result = nullptr;
        // The words are the result slot, the identifier and a zero. The slot is used only when the
        // answer is nonzero.
        return Request(owner, {reinterpret_cast<EnvWord>(&result), reinterpret_cast<EnvWord>(fpi), 0})
                   ? result
                   : nullptr;
    }
    static EnvObject* NewInstance(EnvObject* classObject) {
        EnvObject* result = nullptr;
        return Request(classObject, {reinterpret_cast<EnvWord>(&result)}) ? result : nullptr;
    }
    static void SetText(EnvObject* instance, const std::vector<uint16_t>& units) {
        Request(instance, {reinterpret_cast<EnvWord>(units.data()), units.size()});
    }
    // The client's release: 0 nothing, 1 disposal (owner told), else one less.
    static void Release(EnvObject* object) {
        if (object->count == 0) return;
        if (object->count > 1) {
            --object->count;
            return;
        }
        // The count is brought to zero before the owner is told, as the protocol lays down. The
        // object may be gone once the request returns, so it is not touched afterwards.
        object->count = 0;
        EnvObject* owner = object->owner;
        std::vector<EnvWord> words{reinterpret_cast<EnvWord>(object)};
        owner->handler(owner, ENV_REQUEST, words.data());
    }
    // The cast is unchecked: P has to match the service that was asked for.
    template <class P> static const P* Payload(EnvObject* object) {
        return static_cast<const P*>(EnvPayload(object));
    }

    static inline HMODULE module_ = nullptr;
    static inline EnvBrokerEntry entry_ = nullptr;
    static inline uint32_t (*count_)() = nullptr;
};

inline std::vector<uint16_t> Units(const char16_t* text) {
    std::vector<uint16_t> out;
    // Stops at the terminator and leaves it out, so size() is the length to pass on.
    for (; *text; ++text)
        out.push_back(static_cast<uint16_t>(*text));
    return out;
}
