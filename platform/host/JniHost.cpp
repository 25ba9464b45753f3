/*
 * Carries calls from C++ to Java methods over JNI and turns the answers, including thrown
 * exceptions, back into C++ values. A call obtains the thread's environment, opens a local
 * reference frame, resolves class and method, converts the arguments, invokes the method and reads
 * the result before the frame closes. Two pieces of state outlive a call: the process-wide channel
 * slot and a thread-local record of threads attached here. The class loader kept during install is
 * the fallback when a later plain class lookup fails, so install has to come before the calls that
 * depend on it.
 */
#include "host/JniHost.h"

#include <algorithm>
#include <memory>

namespace host {

namespace {

// Returns whether an exception was pending, so callers can use it both as a failure test and as
// cleanup. Most JNI functions must not be called while an exception is pending, which is why
// failed lookups go through here before anything else is tried.
bool clearException(JNIEnv* env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

// Detaches, at thread end, a thread that this backend attached.
struct ThreadAttachment {
    JavaVM* vm = nullptr;
    ~ThreadAttachment()
    {
        if (vm)
            vm->DetachCurrentThread();
    }
};
// The destructor runs as the thread ends. For a thread that was already attached by someone else,
// vm stays null and the thread is left attached.
thread_local ThreadAttachment attachment;

std::unique_ptr<JniChannel>& installedChannel()
{
    static std::unique_ptr<JniChannel> channel;
    return channel;
}

// The alternative has to match the declared return type: a Long method that threw answers a 64-bit
// zero, not a 32-bit one, so a caller reading the variant by type still finds its value.
Result emptyResult(JavaType type)
{
    switch (type) {
    case JavaType::Boolean: return false;
    case JavaType::Int: return std::int32_t(0);
    case JavaType::Long: return std::int64_t(0);
    case JavaType::Text: return std::string();
    default: return std::monostate();
    }
}

} // namespace

jstring cstringToJstring(JNIEnv* env, const char* text)
{
    return cstringToJstring(env, std::string(text ? text : ""));
}

// NewStringUTF expects modified UTF-8, where a character outside the basic plane is two three-byte
// surrogates. U+1F600 is the four bytes F0 9F 98 80 in plain UTF-8, so the text travels as a byte
// array and Java decodes it. The charset name is plain ASCII, for which both encodings agree.
jstring cstringToJstring(JNIEnv* env, const std::string& text)
{
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) {
        clearException(env);
        return nullptr;
    }
    jmethodID constructor = env->GetMethodID(stringClass, "<init>", "([BLjava/lang/String;)V");
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(text.size()));
    jstring charset = env->NewStringUTF("utf-8");
    jstring result = nullptr;
    if (constructor && bytes && charset) {
        env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(text.size()), reinterpret_cast<const jbyte*>(text.data()));
        result = static_cast<jstring>(env->NewObject(stringClass, constructor, bytes, charset));
    }
    // A throwing constructor leaves no usable string, so the result is dropped along with the
    // exception. The deletions below also run for references that were never made, since
    // DeleteLocalRef accepts null.
    if (clearException(env))
        result = nullptr;
    env->DeleteLocalRef(charset);
    env->DeleteLocalRef(bytes);
    env->DeleteLocalRef(stringClass);
    return result;
}

std::string jstringToString(JNIEnv* env, jstring text)
{
    if (!text)
        return {};
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass) {
        clearException(env);
        return {};
    }
    std::string result;
    jmethodID getBytes = env->GetMethodID(stringClass, "getBytes", "(Ljava/lang/String;)[B");
    jstring charset = env->NewStringUTF("utf-8");
    jbyteArray bytes = nullptr;
    if (getBytes && charset)
        bytes = static_cast<jbyteArray>(env->CallObjectMethod(text, getBytes, charset));
    // Both tests are needed: a throw invalidates the returned reference, and a failed lookup
    // leaves it null. In either case the text stays empty.
    if (!clearException(env) && bytes) {
        jsize length = env->GetArrayLength(bytes);
        // The string is sized first because GetByteArrayRegion writes straight into its storage.
        // Java arrays carry their length, so no terminator is involved.
        result.resize(static_cast<std::size_t>(length));
        env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(result.data()));
    }
    clearException(env);
    env->DeleteLocalRef(bytes);
    env->DeleteLocalRef(charset);
    env->DeleteLocalRef(stringClass);
    return result;
}

// Works all or nothing: if one element cannot be made or added, the partly filled list is released
// and null is returned. An empty vector gives an empty list, not null.
jobject textListToArrayList(JNIEnv* env, const std::vector<std::string>& texts)
{
    jclass listClass = env->FindClass("java/util/ArrayList");
    if (!listClass) {
        clearException(env);
        return nullptr;
    }
    jmethodID constructor = env->GetMethodID(listClass, "<init>", "()V");
    jmethodID add = env->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
    jobject list = (constructor && add) ? env->NewObject(listClass, constructor) : nullptr;
    for (std::size_t i = 0; list && i < texts.size(); ++i) {
        jstring element = cstringToJstring(env, texts[i]);
        if (!element) {
            env->DeleteLocalRef(list);
            list = nullptr;
            break;
        }
        env->CallBooleanMethod(list, add, element);
        // Releasing the element inside the loop keeps the number of live local references
        // constant, whatever the length of the list. The list holds its own reference to the
        // string.
        env->DeleteLocalRef(element);
        if (clearException(env)) {
            env->DeleteLocalRef(list);
            list = nullptr;
        }
    }
    if (clearException(env))
        list = nullptr;
    env->DeleteLocalRef(listClass);
    return list;
}

JniChannel& JniChannel::install(JavaVM* vm, const char* anchorClassPath)
{
    auto& channel = installedChannel();
    // The old channel is taken out of use before the assignment below destroys it, so the bridge
    // is not left pointing at a dead object.
    installChannel(nullptr);
    channel = std::make_unique<JniChannel>(vm);
    if (anchorClassPath) {
        if (JNIEnv* env = channel->environment())
            channel->keepClassLoader(env, anchorClassPath);
    }
    // Installed last, once the class loader fields are filled, so calls arriving through the
    // bridge find them complete.
    installChannel(channel.get());
    return *channel;
}

JniChannel* JniChannel::installed()
{
    return installedChannel().get();
}

JniChannel::JniChannel(JavaVM* javaVM)
    : vm(javaVM)
{
}

// The kept class loader reference is not deleted: the channel lives to the end of the process,
// when the virtual machine may already be gone.
JniChannel::~JniChannel() = default;

// Asks first whether the thread is already attached and attaches it only when the answer is
// JNI_EDETACHED. Any other failure, such as an unsupported version, gives null. The result belongs
// to the calling thread and must not be passed to another one.
JNIEnv* JniChannel::environment()
{
    JNIEnv* env = nullptr;
    jint state = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    if (state == JNI_OK)
        return env;
    if (state != JNI_EDETACHED)
        return nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK)
        return nullptr;
    // Recorded only after a successful attach made here, which makes this thread's exit detach it.
    attachment.vm = vm;
    return env;
}

// Failure at any step is tolerated: classLoader then stays null and findClass relies on the plain
// lookup alone.
void JniChannel::keepClassLoader(JNIEnv* env, const char* anchorClassPath)
{
    jclass anchor = env->FindClass(anchorClassPath);
    if (!anchor) {
        clearException(env);
        return;
    }
    jclass classClass = env->FindClass("java/lang/Class");
    jclass loaderClass = env->FindClass("java/lang/ClassLoader");
    jmethodID getClassLoader
        = classClass ? env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;") : nullptr;
    jmethodID loadClassMethod
        = loaderClass ? env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;") : nullptr;
    jobject loader = (getClassLoader && loadClassMethod) ? env->CallObjectMethod(anchor, getClassLoader) : nullptr;
    if (!clearException(env) && loader) {
        // A local reference would end with the current native call or frame, so the loader is
        // promoted to a global one. Loader and method ID are set together, which lets findClass
        // test only the loader.
        classLoader = env->NewGlobalRef(loader);
        loadClass = loadClassMethod;
    }
    clearException(env);
    env->DeleteLocalRef(loader);
    env->DeleteLocalRef(loaderClass);
    env->DeleteLocalRef(classClass);
    env->DeleteLocalRef(anchor);
}

// Tries the plain lookup, then the kept loader. The returned class is a local reference, which
// callInFrame leaves to the surrounding frame.
jclass JniChannel::findClass(JNIEnv* env, const std::string& classPath)
{
    jclass found = env->FindClass(classPath.c_str());
    if (found)
        return found;
    clearException(env);
    if (!classLoader)
        return nullptr;
    // FindClass takes slashes while ClassLoader.loadClass takes dots: java/util/ArrayList becomes
    // java.util.ArrayList.
    std::string dotted = classPath;
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    jstring name = env->NewStringUTF(dotted.c_str());
    if (name)
        found = static_cast<jclass>(env->CallObjectMethod(classLoader, loadClass, name));
    if (clearException(env))
        found = nullptr;
    env->DeleteLocalRef(name);
    return found;
}

std::optional<Result> JniChannel::call(const HostMethod& method, const MethodSignature& signature,
                                       const Arguments& arguments)
{
    JNIEnv* env = environment();
    if (!env)
        return std::nullopt;
    // The capacity grows with the arguments: three of them reserve 16 + 2 * 3 = 22 references. A
    // refused frame leaves an exception pending, and the method counts as not reached.
    if (env->PushLocalFrame(static_cast<jint>(16 + 2 * arguments.size())) != JNI_OK) {
        clearException(env);
        return std::nullopt;
    }
    auto result = callInFrame(env, method, signature, arguments);
    // The answer already holds C++ values, so no Java reference has to survive the frame and null
    // is passed.
    env->PopLocalFrame(nullptr);
    return result;
}

// Nothing means the method was not invoked; a value means it was, even if it threw. The early
// returns release no references because the caller's frame does that, so this must run only inside
// such a frame.
std::optional<Result> JniChannel::callInFrame(JNIEnv* env, const HostMethod& method, const MethodSignature& signature,
                                              const Arguments& arguments)
{
    const MethodKey& key = method.method;
    jobject receiver = nullptr;
    jclass methodClass = nullptr;
    jmethodID methodId = nullptr;

    if (method.objectGetter) {
        const MethodKey& getter = *method.objectGetter;
        jclass getterClass = findClass(env, getter.classPath);
        if (!getterClass)
            return std::nullopt;
        jmethodID getterId = env->GetStaticMethodID(getterClass, getter.name.c_str(), getter.signature.c_str());
        if (!getterId) {
            clearException(env);
            return std::nullopt;
        }
        // The getter is static, takes no arguments and is asked anew on each call, so a replaced
        // Java object is picked up at once.
        receiver = env->CallStaticObjectMethod(getterClass, getterId);
        if (clearException(env) || !receiver)
            return std::nullopt;
        methodClass = findClass(env, key.classPath);
        // The getter's declared type may be as wide as Object. Using a method ID on an object of
        // an unrelated class is undefined in JNI, so the receiver is checked before the ID is
        // looked up.
        if (!methodClass || !env->IsInstanceOf(receiver, methodClass))
            return std::nullopt;
        methodId = env->GetMethodID(methodClass, key.name.c_str(), key.signature.c_str());
    } else {
        methodClass = findClass(env, key.classPath);
        if (!methodClass)
            return std::nullopt;
        methodId = env->GetStaticMethodID(methodClass, key.name.c_str(), key.signature.c_str());
    }
    if (!methodId) {
        clearException(env);
        return std::nullopt;
    }

    // The Java side reads the union member its signature names, so each argument's C++ type must
    // match the parameter: a 64-bit integer for J, a 32-bit one for I. No conversion between them
    // takes place here.
    std::vector<jvalue> values(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Argument& argument = arguments[i];
        if (auto* value = std::get_if<std::int64_t>(&argument)) {
            values[i].j = static_cast<jlong>(*value);
        } else if (auto* number = std::get_if<std::int32_t>(&argument)) {
            values[i].i = static_cast<jint>(*number);
        } else if (auto* flag = std::get_if<bool>(&argument)) {
            values[i].z = *flag ? JNI_TRUE : JNI_FALSE;
        } else if (auto* text = std::get_if<std::string>(&argument)) {
            values[i].l = cstringToJstring(env, *text);
            // A failed conversion ends the call before Java runs, so the host never sees a null in
            // place of a text.
            if (!values[i].l)
                return std::nullopt;
        } else if (auto* list = std::get_if<std::vector<std::string>>(&argument)) {
            values[i].l = textListToArrayList(env, *list);
            if (!values[i].l)
                return std::nullopt;
        }
    }
    const jvalue* data = values.data();

    Result result;
    switch (signature.returnType) {
    case JavaType::Void:
        if (receiver)
            env->CallVoidMethodA(receiver, methodId, data);
        else
            env->CallStaticVoidMethodA(methodClass, methodId, data);
        break;
    case JavaType::Boolean:
        result = (receiver ? env->CallBooleanMethodA(receiver, methodId, data)
                           : env->CallStaticBooleanMethodA(methodClass, methodId, data))
            == JNI_TRUE;
        break;
    case JavaType::Int:
        result = static_cast<std::int32_t>(receiver ? env->CallIntMethodA(receiver, methodId, data)
                                                    : env->CallStaticIntMethodA(methodClass, methodId, data));
        break;
    case JavaType::Long:
        result = static_cast<std::int64_t>(receiver ? env->CallLongMethodA(receiver, methodId, data)
                                                    : env->CallStaticLongMethodA(methodClass, methodId, data));
        break;
    case JavaType::Text: {
        jobject text = receiver ? env->CallObjectMethodA(receiver, methodId, data)
                                : env->CallStaticObjectMethodA(methodClass, methodId, data);
        // The exception must be cleared before jstringToString makes further JNI calls. A method
        // that threw and one that returned null therefore both give empty text.
        result = clearException(env) ? std::string() : jstringToString(env, static_cast<jstring>(text));
        break;
    }
    case JavaType::TextList:
    // These types are not supported as return types, and the call is given up before the method is
    // invoked.
    case JavaType::Object: return std::nullopt;
    }
    // The method ran but threw: the host was reached (it may keep a callback it was given), and
    // the answer is the type's empty value.
    if (clearException(env))
        return emptyResult(signature.returnType);
    return result;
}

} // namespace host
