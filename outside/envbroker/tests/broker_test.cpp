// envbroker's object model: the export table, the one environment, finds by FPI, ownership and
// reference counts, the declaration context, class objects and instances.
#include "broker_fixture.h"
#include "win32/module_exports.h"

#include <string>

namespace {

// Kept by hand alongside the library's service table. A service added there is not covered by the
// find test until its name is added here too.
const char* const kKnownEverywhere[] = {
    "+//Quorvex//XSFORMAT ISO 8859 with Standard Numeric References//EN",
    "+//Quorvex//XSFORMAT Operating System Path Name//EN",
    "+//Quorvex//XSFORMAT Standard Representation in Context//EN",
    "+//Quorvex//XSTYPE White Space Character in Context//EN",
    "+//Quorvex//XSTYPE Line Termination String//EN",
    "+//Quorvex//XSTYPE SGML Name in Context//EN",
    "+//Quorvex//XSTYPE SGML Number in Context//EN",
    "+//Quorvex//XSTYPE SGML Name Token in Context//EN",
    "+//Quorvex//XSTYPE SGML Number Token in Context//EN",
    "+//Quorvex//XSTYPE Tessary Title//EN",
    "+//Quorvex//XSCMP Case Sensitive Match in Context//EN",
    "+//Quorvex//XSCMP Caseless Match in Context//EN",
    "+//Quorvex//XSCMP Visual Sort Order in Context//EN",
    "+//Quorvex//XSCMP Tessary Title Match//EN",
    "+//Quorvex//XSMETRIC Atom Length in Context//EN",
    "+//Quorvex//XSMETRIC Standard String Length in Context//EN",
    "+//Quorvex//XSSEEKER Best Breaking Position in Context//EN",
    "+//Quorvex//XSMUT Lower Case in Context//EN",
    "+//Quorvex//XSMUT Upper Case in Context//EN",
    "+//Quorvex//ENVCLASS Caseless Matching XSTypes in Context//EN",
    "+//Quorvex//CONTEXT SGML Declaration in Context//EN",
    "+//Quorvex//ENVPTR Default 1.0 Concrete Syntax in Context//EN",
};

constexpr const char* kContext = "+//Quorvex//CONTEXT SGML Declaration in Context//EN";
constexpr const char* kSyntax = "+//Quorvex//ENVPTR Default 1.0 Concrete Syntax in Context//EN";
constexpr const char* kClass = "+//Quorvex//ENVCLASS Caseless Matching XSTypes in Context//EN";

TEST_F(Broker, ExportsTheEnvironmentByOrdinalOne) {
    const SuiteExport* exports = nullptr;
    size_t count = 0;
    ASSERT_TRUE(standin::ModuleExports(module_, &exports, &count));
    // The exact count makes the test fail when an export is added, so the public surface cannot
    // grow unnoticed.
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(exports[0].name, "EnvBrokerEnvironment");
    EXPECT_EQ(exports[0].ordinal, 1);
    EXPECT_STREQ(exports[1].name, "EnvBrokerObjectCount");
    // Ordinal 0 matches the entry as it is declared; clients reach this export by name.
    EXPECT_EQ(exports[1].ordinal, 0);
}

TEST_F(Broker, OneEnvironmentWhileItLives) {
    EnvObject* a = entry_();
    EnvObject* b = entry_();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Each call to the entry adds a reference to the same object, so two calls need two releases.
    EXPECT_EQ(a->count, 2);
    Release(b);
    // The first release only lowers the count from 2 to 1, and the environment stays alive for the
    // other holder.
    EXPECT_EQ(count_(), 1u);
    Release(a);
    EXPECT_EQ(count_(), 0u);
}

TEST_F(Broker, FindsEveryNamedServiceAndNothingElse) {
    EnvObject* env = entry_();
    for (const char* fpi : kKnownEverywhere) {
        EnvObject* service = Find(env, fpi);
        ASSERT_NE(service, nullptr) << fpi;
        // A found service arrives with a single reference, the caller's, so one Release disposes
        // of it before the next name is tried.
        EXPECT_EQ(service->count, 1) << fpi;
        EXPECT_EQ(service->owner, env) << fpi;
        Release(service);
    }
    for (const char* fpi :
         {"+//Quorvex//XSTYPE No Such Thing//EN", "+//quorvex//xstype sgml name in context//en", ""}) {
        EnvObject* result = reinterpret_cast<EnvObject*>(0x1); // must stay untouched
        // A failed find must answer 0 and leave the result slot alone. The lower-case name fails
        // because identifiers are compared with case.
        EXPECT_EQ(Request(env, {reinterpret_cast<EnvWord>(&result), reinterpret_cast<EnvWord>(fpi), 0}), 0);
        EXPECT_EQ(result, reinterpret_cast<EnvObject*>(0x1));
    }
    Release(env);
}

TEST_F(Broker, ServicesKeepTheirOwnerAlive) {
    EnvObject* env = entry_();
    EnvObject* type = Find(env, "+//Quorvex//XSTYPE SGML Name in Context//EN");
    // One reference belongs to the caller and one to the service, which holds its owner.
    EXPECT_EQ(env->count, 2);
    Release(env); // the holder of the environment is done; the service still needs it
    // Releasing the caller's reference takes the environment from 2 to 1, so both it and the
    // service still count as live.
    EXPECT_EQ(count_(), 2u);
    EXPECT_EQ(Payload<XSType>(type)->minimum, 1);
    Release(type); // last reference: the service goes, and then the environment
    EXPECT_EQ(count_(), 0u);
    // With the old environment gone, the entry has to build another, which starts again with just
    // the caller's reference.
    EnvObject* fresh = entry_();
    EXPECT_EQ(fresh->count, 1);
    Release(fresh);
}

TEST_F(Broker, ContextAnswersOnlyServicesInContext) {
    EnvObject* env = entry_();
    EnvObject* context = Find(env, kContext);
    ASSERT_NE(context, nullptr);
    // The title type exists in the environment but is marked as not in context, so the context
    // must refuse it. The context's own name is refused for the same reason.
    EXPECT_EQ(Find(context, "+//Quorvex//XSTYPE Tessary Title//EN"), nullptr);
    EXPECT_EQ(Find(context, kContext), nullptr);
    EnvObject* name = Find(context, "+//Quorvex//XSTYPE SGML Name in Context//EN");
    ASSERT_NE(name, nullptr);
    // The owner is the object that was asked, here the context and not the environment behind it.
    EXPECT_EQ(name->owner, context);
    Release(context); // the name type still holds it
    // Reading the count after the release is valid because the context had two references, the
    // test's and the name type's.
    EXPECT_EQ(context->count, 1);
    // The last reference to the name type: its disposal gives up the context, whose disposal in
    // turn gives up its hold on the environment.
    Release(name);
    Release(env);
}

TEST_F(Broker, ConcreteSyntaxIsSharedThroughEveryReference) {
    EnvObject* env = entry_();
    EnvObject* context = Find(env, kContext);
    EnvObject* fromContext = Find(context, kSyntax);
    EnvObject* fromEnv = Find(env, kSyntax);
    EnvConcreteSyntax* a = Payload<EnvSyntaxPointer>(fromContext)->syntax;
    EnvConcreteSyntax* b = Payload<EnvSyntaxPointer>(fromEnv)->syntax;
    // The two payloads were found through different owners, yet must lead to the same settings
    // record, so a change made through one is seen through the other.
    ASSERT_EQ(a, b);
    // The settings outlast the environment, so the starting values are saved here and put back at
    // the end; otherwise later tests in the same process could see the changed ones.
    int32_t general = a->substituteGeneral, entity = a->substituteEntity;
    a->substituteGeneral = 0;
    a->substituteEntity = 1;
    Release(fromContext);
    Release(context);
    Release(fromEnv);
    Release(env);

    // By now every object has been released, so this is a new environment. Finding the values 0
    // and 1 again shows that the settings are not reset with it.
    env = entry_();
    EnvObject* again = Find(env, kSyntax);
    EXPECT_EQ(Payload<EnvSyntaxPointer>(again)->syntax->substituteGeneral, 0);
    EXPECT_EQ(Payload<EnvSyntaxPointer>(again)->syntax->substituteEntity, 1);
    Payload<EnvSyntaxPointer>(again)->syntax->substituteGeneral = general;
    Payload<EnvSyntaxPointer>(again)->syntax->substituteEntity = entity;
    Release(again);
    Release(env);
}

TEST_F(Broker, InstancesMatchTheirTextCaselessly) {
    EnvObject* env = entry_();
    EnvObject* classObject = Find(env, kClass);
    EnvObject* instance = NewInstance(classObject);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->owner, classObject);
    const auto* type = Payload<XSType>(instance);
    // With no text set, the instance has length 0 and reports no match whatever it is given.
    EXPECT_EQ(type->match(type, Units(u"%s1").data(), 3), 0) << "no text yet";

    // The vector is a temporary that is gone after this statement, while the matches below still
    // use the text. The test thus relies on the library having stored the units for itself.
    SetText(instance, Units(u"%s1"));
    EXPECT_EQ(type->minimum, 2) << "below a full match, not 0";
    // Matching is anchored at the start and needs the full text: "%S1 and more" gives 3 because
    // extra units are ignored, "%s" is too short, and the leading space in " %s1" already fails.
    struct Case {
        const char16_t* text;
        uint16_t matched;
    } cases[] = {{u"%s1", 3}, {u"%S1 and more", 3}, {u"%s2", 0}, {u"%s", 0}, {u" %s1", 0}};
    for (const Case& c : cases) {
        std::vector<uint16_t> units = Units(c.text);
        EXPECT_EQ(type->match(type, units.data(), static_cast<uint16_t>(units.size())), c.matched)
            << std::string(units.begin(), units.end());
    }

    Release(classObject); // the instance keeps the class
    // Down from 2, the remaining reference being the instance's. Releasing the instance then lets
    // the class go as well.
    EXPECT_EQ(classObject->count, 1);
    Release(instance);
    Release(env);
}

} // namespace
