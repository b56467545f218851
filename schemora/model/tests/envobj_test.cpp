// The environment-object client: requests, reference counts, owner notices and the three uses
// of request 1, first against hand-made objects, then against envbroker itself.
#include "text/envobj.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Call {
    EnvObject* object;
    uint16_t code;
    std::vector<EnvWord> args;
};
std::vector<Call> g_calls;
// A handler gets a pointer to its argument words but no count, so each test sets how many Recorder
// may copy. A larger number than the request passes would read beyond them.
size_t g_argCount = 1;
int32_t g_answer = 0;
EnvObject* g_result = nullptr;

// Stands in for an object's handler: it records the request and, if g_result is set, treats the
// first word as the address that receives the result.
int32_t Recorder(EnvObject* object, uint16_t code, const EnvWord* args) {
    g_calls.push_back({object, code, std::vector<EnvWord>(args, args + g_argCount)});
    if (g_result) *reinterpret_cast<EnvObject**>(args[0]) = g_result;
    return g_answer;
}

class EnvClient : public ::testing::Test {
  protected:
    // The recorder's state is global, so it is reset before each test.
    void SetUp() override {
        g_calls.clear();
        g_argCount = 1;
        g_answer = 0;
        g_result = nullptr;
    }
    EnvObject owner_{0, nullptr, Recorder, 1, 0};
};

// The owner hears of a release just when the count goes from 1 to 0. A count of 2 drops to 1
// silently, and a count already at 0 stays there without a second notice.
TEST_F(EnvClient, ReleaseByCount) {
    struct Case {
        int32_t count;
        int32_t after;
        bool ownerTold;
    } cases[] = {{0, 0, false}, {1, 0, true}, {2, 1, false}, {5, 4, false}};
    for (const Case& c : cases) {
        g_calls.clear();
        EnvObject object{0, &owner_, nullptr, c.count, 0};
        EnvRelease(&object);
        EXPECT_EQ(object.count, c.after) << c.count;
        ASSERT_EQ(g_calls.size(), c.ownerTold ? 1u : 0u) << c.count;
        if (c.ownerTold) {
            EXPECT_EQ(g_calls[0].object, &owner_);
            EXPECT_EQ(g_calls[0].code, 1);
            EXPECT_EQ(g_calls[0].args[0], reinterpret_cast<EnvWord>(&object));
        }
    }
    EnvObject orphan{0, nullptr, nullptr, 1, 0};
    EnvRelease(&orphan); // no owner to tell
    EXPECT_EQ(orphan.count, 0);
    EnvRelease(nullptr);
}

TEST_F(EnvClient, RequestWithoutHandlerAnswersZero) {
    EnvObject silent{0, nullptr, nullptr, 1, 0};
    EXPECT_EQ(EnvRequest(&silent, 1, 7, 8), 0);
    EXPECT_EQ(EnvRequest(nullptr, 1), 0);
    EXPECT_EQ(EnvFindService(&silent, "+//Quorvex//XSTYPE SGML Name in Context//EN"), nullptr);
    EXPECT_EQ(EnvNewInstance(&silent), nullptr);
}

TEST_F(EnvClient, ArgumentsLieOneWordEach) {
    EnvObject service{0, nullptr, nullptr, 1, 0};
    const char* fpi = "+//Quorvex//XSCMP Caseless Match in Context//EN";

    // Finding a service passes three words: the result address, the identifier and a zero.
    g_argCount = 3;
    g_answer = 1;
    g_result = &service;
    EXPECT_EQ(EnvFindService(&owner_, fpi), &service);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_calls[0].args[1])), fpi);
    EXPECT_EQ(g_calls[0].args[2], 0u);

    g_answer = 0; // "not known": none, even if the handler wrote something
    EXPECT_EQ(EnvFindService(&owner_, fpi), nullptr);

    g_argCount = 1;
    g_answer = 1;
    EXPECT_EQ(EnvNewInstance(&owner_), &service);

    g_calls.clear();
    g_argCount = 2;
    // Must be null here: the first word of this request is the address of the text, and Recorder
    // would write a pointer over it.
    g_result = nullptr;
    const uint16_t text[] = {'%', 's', '1'};
    EXPECT_EQ(EnvSetText(&owner_, text, 3), 1);
    EXPECT_EQ(g_calls[0].args[0], reinterpret_cast<EnvWord>(text));
    EXPECT_EQ(g_calls[0].args[1], 3u);
}

TEST(EnvBroker, EnvironmentFromTheLibrary) {
    EnvObject* env = EnvAcquireEnvironment();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->count, 1);
    EXPECT_EQ(EnvFindService(env, "+//Quorvex//XSTYPE Nothing Like This//EN"), nullptr);
    EnvObject* name = EnvFindService(env, "+//Quorvex//XSTYPE SGML Name in Context//EN");
    ASSERT_NE(name, nullptr);
    const auto* type = EnvServicePayload<XSType>(name);
    const uint16_t para[] = {'p', 'a', 'r', 'a'};
    EXPECT_EQ(type->match(type, para, 4), 4);
    // The found service holds a reference to the environment, which raises the count from 1 to 2.
    // The failed lookup before it added none, and releasing the service through its payload brings
    // the count back to 1.
    EXPECT_EQ(env->count, 2);
    EnvReleaseService(type);
    EXPECT_EQ(env->count, 1);
    EnvRelease(env);
}

} // namespace
