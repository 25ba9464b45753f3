#pragma once

#include "host/HostChannel.h"

#include <jni.h>
#include <string>

namespace host {

// A Java string made from the UTF-8 bytes of `text` and the charset name "utf-8" (through
// java/lang/String's ([BLjava/lang/String;)V constructor), so every character arrives intact.
// A null text gives an empty string. Returns a local reference, or null (with the pending
// exception cleared) when the string cannot be made.
jstring cstringToJstring(JNIEnv* env, const char* text);
jstring cstringToJstring(JNIEnv* env, const std::string& text);

// The UTF-8 bytes of a Java string (String.getBytes("utf-8"), so characters outside the basic
// plane stay one four-byte sequence). A null string gives empty text.
std::string jstringToString(JNIEnv* env, jstring text);

// A new java/util/ArrayList filled with "add" "(Ljava/lang/Object;)Z" in list order; a local
// reference, or null when it cannot be made.
jobject textListToArrayList(JNIEnv* env, const std::vector<std::string>& texts);

// The JNI backend: host methods are looked up in the Java virtual machine by class path, name and
// signature and called through the JNIEnv function table. A missing class, object or method is
// answered with nothing; a host method that throws counts as reached and answers false / 0 /
// empty text. Any pending exception is cleared either way.
// Every call runs in its own local reference frame, so a long-running native thread does not
// collect local references.
class JniChannel : public Channel {
public:
    // Keeps `vm` for the life of the process and installs a channel over it as the bridge's
    // channel. Call from the thread that loads the library (JNI_OnLoad): when `anchorClassPath`
    // can be found there, its class loader is kept and used for classes that the plain lookup
    // cannot see from threads that native code attached.
    static JniChannel& install(JavaVM* vm, const char* anchorClassPath = nullptr);
    // The installed channel, or null before install.
    static JniChannel* installed();

    explicit JniChannel(JavaVM* vm);
    ~JniChannel() override;

    JavaVM* javaVM() const { return vm; }
    // The environment of the calling thread, attaching the thread when needed (it is detached
    // again when the thread ends). Null when the virtual machine refuses.
    JNIEnv* environment();

    std::optional<Result> call(const HostMethod& method, const MethodSignature& signature,
                               const Arguments& arguments) override;

private:
    void keepClassLoader(JNIEnv* env, const char* anchorClassPath);
    jclass findClass(JNIEnv* env, const std::string& classPath);
    std::optional<Result> callInFrame(JNIEnv* env, const HostMethod& method, const MethodSignature& signature,
                                      const Arguments& arguments);

    JavaVM* vm;
    jobject classLoader = nullptr;
    jmethodID loadClass = nullptr;
};

} // namespace host
