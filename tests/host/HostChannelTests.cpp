/*
 * Calls Java-style host methods by class, name and signature, and checks what reaches the handlers
 * and what comes back. A call goes to the channel installed with installChannel or, with none
 * installed, to the handlers offered on NativeHost::shared(). Arguments must match the signature,
 * and a missing or mistyped answer turns into false or an empty string. The channel, the registry
 * and the log sink are shared by the whole process, so the fixture resets them around each test.
 */
#include "host/HostChannel.h"
#include "host/HostLog.h"
#include "host/NativeHost.h"

#include <gtest/gtest.h>

#include <climits>

using namespace host;

namespace {

// The third part is a JNI signature, with parameters in brackets and the return type after them: J
// is a long, Z a boolean, V void, and L...; a class. kGetter returns the object that kThingMethod
// is called on.
const MethodKey kGetter { "com/velorn/pralinko/GameActivity", "getThingObject", "()Ljava/lang/Object;" };
const MethodKey kThingMethod { "com/velorn/pralinko/utils/Thing", "doIt", "(JLjava/lang/String;)V" };
const MethodKey kStaticFlag { "com/velorn/pralinko/GameActivity", "isIt", "()Z" };
const MethodKey kStaticText { "com/velorn/pralinko/GameActivity", "getText", "()Ljava/lang/String;" };

class HostChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Goes back to the registry in case an earlier test left a channel installed.
        installChannel(nullptr);
        NativeHost::shared().clear();
        setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override
    {
        NativeHost::shared().clear();
        // The sink holds `this`, so it must go before the fixture is destroyed; a later log line
        // would otherwise write into a dead object.
        setLogSink({});
    }
    std::vector<std::string> logged;
};

} // namespace

TEST(SignatureTest, ReadsTheShapesTheBridgeUses)
{
    using T = JavaType;
    struct Case {
        const char* text;
        bool valid;
        std::vector<T> parameters;
        T returnType;
    };
    // Some types are valid in one position only: Object may be returned but not passed, ArrayList
    // may be passed but not returned, and void cannot be a parameter. The other refused rows have
    // a missing bracket, return type, semicolon or class name, an array, or text after the return
    // type.
    const Case cases[] = {
        { "()V", true, {}, T::Void },
        { "(J)V", true, { T::Long }, T::Void },
        { "()Z", true, {}, T::Boolean },
        { "(JLjava/lang/String;I)V", true, { T::Long, T::Text, T::Int }, T::Void },
        { "(JJLjava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V",
          true,
          { T::Long, T::Long, T::Text, T::Text, T::Text, T::Long },
          T::Void },
        { "(Ljava/lang/String;Ljava/lang/String;Ljava/util/ArrayList;ZLjava/lang/String;)V",
          true,
          { T::Text, T::Text, T::TextList, T::Boolean, T::Text },
          T::Void },
        { "()Ljava/lang/String;", true, {}, T::Text },
        { "()Ljava/lang/Object;", true, {}, T::Object },
        { "()Lcom/tapjoy/TapjoyConnect;", true, {}, T::Object },
        { "()J", true, {}, T::Long },
        { "", false, {}, T::Void },
        { "V", false, {}, T::Void },
        { "(J", false, {}, T::Void },
        { "(J)", false, {}, T::Void },
        { "(V)V", false, {}, T::Void },
        { "([B)V", false, {}, T::Void },
        { "(Ljava/lang/Object;)V", false, {}, T::Void },
        { "(Ljava/lang/String)V", false, {}, T::Void },
        { "(L;)V", false, {}, T::Void },
        { "()VV", false, {}, T::Void },
        { "()Ljava/util/ArrayList;", false, {}, T::Void },
    };
    for (const Case& c : cases) {
        auto parsed = parseSignature(c.text);
        // Compares validity first and stops on a mismatch, so that `parsed` is dereferenced only
        // when it holds a value.
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(parsed->parameters, c.parameters) << c.text;
        EXPECT_EQ(parsed->returnType, c.returnType) << c.text;
    }
}

TEST(PointerLongTest, RoundTripsAddressesAndNull)
{
    int object = 0;
    EXPECT_EQ(longToPointer<int>(pointerToLong(&object)), &object);
    // Null maps to 0 and back, so 0 can mean "no object" in a long argument.
    EXPECT_EQ(pointerToLong(nullptr), 0);
    EXPECT_EQ(longToPointer<int>(0), nullptr);
}

TEST_F(HostChannelTest, MethodNobodyOffersIsASilentNoOp)
{
    const MethodKey openUrl { "com/velorn/pralinko/GameActivity", "openUrl", "(Ljava/lang/String;)V" };
    EXPECT_FALSE(callVoid(HostMethod::onClass(openUrl), { std::string("x") }));
    // Here the object getter is missing as well as the method, and the call must fail just as
    // quietly.
    EXPECT_FALSE(callVoid(HostMethod::onObject(kGetter, kThingMethod), { std::int64_t(1), std::string("x") }));
    EXPECT_FALSE(callBoolean(HostMethod::onClass(kStaticFlag)));
    EXPECT_EQ(callText(HostMethod::onClass(kStaticText)), "");
    EXPECT_TRUE(logged.empty()) << "a missing method is not an error";
}

TEST_F(HostChannelTest, StaticMethodsReceiveArgumentsAndAnswer)
{
    Arguments received;
    NativeHost::shared().offer(kStaticFlag, [&](const Arguments& a) {
        received = a;
        return Result(true);
    });
    NativeHost::shared().offer(kStaticText, [](const Arguments&) { return Result(std::string("ab")); });
    EXPECT_TRUE(callBoolean(HostMethod::onClass(kStaticFlag)));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(callText(HostMethod::onClass(kStaticText)), "ab");
}

TEST_F(HostChannelTest, InstanceMethodNeedsTheObjectGetter)
{
    Arguments received;
    int calls = 0;
    NativeHost::shared().offer(kThingMethod, [&](const Arguments& a) {
        received = a;
        ++calls;
        return Result();
    });
    auto method = HostMethod::onObject(kGetter, kThingMethod);
    // The smallest long and a three-byte UTF-8 character show that extreme values reach the
    // handler unchanged.
    Arguments arguments { std::int64_t(LLONG_MIN), std::string("\xe4\xb8\xad") };

    // The handler is registered, but nobody offers the getter, so there is no object to call it
    // on. offerObject below supplies it.
    EXPECT_FALSE(callVoid(method, arguments)) << "no object: no call";
    EXPECT_EQ(calls, 0);

    NativeHost::shared().offerObject(kGetter);
    EXPECT_TRUE(callVoid(method, arguments));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, arguments);

    // The getter is still offered, so this call fails only because the method itself is gone.
    NativeHost::shared().withdraw(kThingMethod);
    EXPECT_FALSE(callVoid(method, arguments));
    EXPECT_EQ(calls, 1);
}

TEST_F(HostChannelTest, ArgumentsThatDoNotMatchTheSignatureAreRefusedAndLogged)
{
    int calls = 0;
    NativeHost::shared().offer(kThingMethod, [&](const Arguments&) {
        ++calls;
        return Result();
    });
    auto method = HostMethod::onClass(kThingMethod);
    // The signature wants a long and then a string. The rows pass nothing, too little, a 32-bit
    // integer, the right values in the wrong order, and one value too many. The 32-bit integer is
    // not widened; its type has to match exactly.
    const Arguments wrong[] = {
        {},
        { std::int64_t(1) },
        { std::int32_t(1), std::string("x") },
        { std::string("x"), std::int64_t(1) },
        { std::int64_t(1), std::string("x"), std::int64_t(2) },
    };
    for (const auto& arguments : wrong)
        EXPECT_FALSE(callVoid(method, arguments));
    EXPECT_EQ(calls, 0);
    // One log line per refused call, unlike a method nobody offers, which logs nothing.
    EXPECT_EQ(logged.size(), std::size(wrong));
    // The same method accepts matching arguments, so the refusals above came from the arguments
    // and not from the registration.
    EXPECT_TRUE(callVoid(method, { std::int64_t(1), std::string("x") }));
    EXPECT_EQ(calls, 1);
}

TEST_F(HostChannelTest, AnswerOfTheWrongTypeCountsAsNoAnswer)
{
    NativeHost::shared().offer(kStaticFlag, [](const Arguments&) { return Result(std::string("yes")); });
    NativeHost::shared().offer(kStaticText, [](const Arguments&) { return Result(); });
    EXPECT_FALSE(callBoolean(HostMethod::onClass(kStaticFlag)));
    // The mistyped answer is dropped already in call(), so the false above is the fallback for no
    // answer and not a conversion of "yes".
    EXPECT_FALSE(call(HostMethod::onClass(kStaticFlag)).has_value());
    EXPECT_EQ(callText(HostMethod::onClass(kStaticText)), "");
}

TEST_F(HostChannelTest, InstalledChannelReplacesTheRegistryUntilRemoved)
{
    // Answers true to whatever it is asked. kStaticFlag is not offered in the registry, so a true
    // can only come from here.
    struct Counting : Channel {
        int calls = 0;
        std::optional<Result> call(const HostMethod&, const MethodSignature&, const Arguments&) override
        {
            ++calls;
            return Result(true);
        }
    } counting;
    installChannel(&counting);
    EXPECT_TRUE(callBoolean(HostMethod::onClass(kStaticFlag)));
    EXPECT_EQ(counting.calls, 1);
    // Installing passes only the address of a local object, so it has to be removed before
    // `counting` goes out of scope. The next call finds an empty registry and gets false.
    installChannel(nullptr);
    EXPECT_FALSE(callBoolean(HostMethod::onClass(kStaticFlag)));
    EXPECT_EQ(counting.calls, 1);
}

TEST_F(HostChannelTest, HandlerMayCallTheHostAgain)
{
    NativeHost::shared().offer(kStaticText, [](const Arguments&) { return Result(std::string("inner")); });
    // The handler calls the host while its own call is still running. This works only if the
    // dispatch holds no non-recursive lock while a handler runs.
    NativeHost::shared().offer(
        kStaticFlag, [](const Arguments&) { return Result(callText(HostMethod::onClass(kStaticText)) == "inner"); });
    EXPECT_TRUE(callBoolean(HostMethod::onClass(kStaticFlag)));
}
