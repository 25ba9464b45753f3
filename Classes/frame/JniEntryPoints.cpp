/*
 * Exports the functions that the Java classes declare as native methods. The virtual machine finds
 * them by name, so they have C linkage, and each name spells out the package, class and method.
 * The bodies convert the Java values and pass them to HostEntryPoints, or to GameApplication for a
 * new surface; no game logic lives here. JNI_OnLoad comes before all of them and installs the
 * channel for calls in the other direction.
 */
#include "frame/JniEntryPoints.h"

#include "frame/GameApplication.h"
#include "frame/HostEntryPoints.h"

namespace {

// The JNI version the library asks for: 1.4.
constexpr jint kJniVersion = 0x00010004;

// A jstring is a reference that is valid only during the native call, so the text is copied into a
// std::string before it goes further.
std::string text(JNIEnv* env, jstring value)
{
    return host::jstringToString(env, value);
}

} // namespace

extern "C" {

// The virtual machine calls this once while it loads the library, before Java can call a native
// method in it. That makes it the place to keep the JavaVM pointer, from which later calls to Java
// get their environment.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    host::JniChannel::install(vm, "com/velorn/pralinko/GameActivity");
    // Loading fails if the virtual machine does not support the version returned here.
    return kJniVersion;
}

// Renaming or moving the Java method, its class or its package breaks the link, and Java then gets
// an UnsatisfiedLinkError at the first call. The jclass parameter, here and below, means that the
// method is static in Java.
JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameActivity_onGetLineInstalledResult(JNIEnv*, jclass, jlong callback,
                                                                                      jboolean installed)
{
    // jboolean is an 8-bit number, so it is compared with JNI_TRUE to get a C++ bool.
    HostEntryPoints::onGetLineInstalledResult(callback, installed == JNI_TRUE);
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameActivity_onGetSDcardPath(JNIEnv* env, jclass, jlong callback,
                                                                             jstring path)
{
    HostEntryPoints::onGetSDcardPath(callback, text(env, path));
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameActivity_onGetSDKVersion(JNIEnv* env, jclass, jlong callback,
                                                                             jstring version)
{
    HostEntryPoints::onGetSDKVersion(callback, text(env, version));
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameActivity_onGetDeviceName(JNIEnv* env, jclass, jlong callback,
                                                                             jstring name)
{
    HostEntryPoints::onGetDeviceName(callback, text(env, name));
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameActivity_updateCoinCount(JNIEnv*, jclass)
{
    HostEntryPoints::updateCoinCount();
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_FacebookUtils_onGetFacebookToken(JNIEnv* env, jclass,
                                                                                       jlong callback, jstring token)
{
    HostEntryPoints::onGetFacebookToken(callback, text(env, token));
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_FacebookUtils_onGetFacebookUserID(JNIEnv* env, jclass,
                                                                                        jlong callback, jstring ids)
{
    HostEntryPoints::onGetFacebookUserID(callback, text(env, ids));
}

// The two jlong values are addresses that went out to Java as numbers; they pass through
// unchanged, and HostEntryPoints turns them back into pointers.
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_FacebookUtils_onFacebookResult(JNIEnv*, jclass, jlong callback,
                                                                                     jint result, jlong userData)
{
    HostEntryPoints::onFacebookResult(callback, result, userData);
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_FacebookUtils_onGetHelpConfirm(JNIEnv*, jclass, jlong callback)
{
    HostEntryPoints::onGetHelpConfirm(callback);
}

// The order of the three texts must match the Java declaration. All are jstring, so a swap would
// still compile and link.
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_PurchaseUtils_onGetPurchaseData(JNIEnv* env, jclass,
                                                                                      jlong callback, jstring data,
                                                                                      jstring signature,
                                                                                      jstring productId, jint code)
{
    HostEntryPoints::onGetPurchaseData(callback, text(env, data), text(env, signature), text(env, productId), code);
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_PurchaseUtils_validatePurchase(JNIEnv* env, jclass, jstring json)
{
    HostEntryPoints::validatePurchase(text(env, json));
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_PurchaseUtils_queryInventoryFinish(JNIEnv*, jclass)
{
    HostEntryPoints::queryInventoryFinish();
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_NetworkStatusChecker_onNetworkStatusChanged(JNIEnv*, jclass)
{
    HostEntryPoints::onNetworkStatusChanged();
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_AdvertisingUtils_onInterstitialAdCloseCallback(JNIEnv*, jclass)
{
    HostEntryPoints::onInterstitialAdCloseCallback();
}

// Underscores in the exported name stand for dots, so the class sits in the package
// com.velorn.pralinko.gcm.utils. A real underscore in a Java name would have to be written "_1".
JNIEXPORT void JNICALL Java_com_velorn_pralinko_gcm_utils_MyGcmListenerService_onGcmCallback(JNIEnv*, jclass)
{
    HostEntryPoints::onGcmCallback();
}

JNIEXPORT void JNICALL Java_com_velorn_pralinko_gcm_utils_RegistrationIntentService_onGetGcmDeviceToken(JNIEnv* env,
                                                                                                        jclass,
                                                                                                        jstring token)
{
    HostEntryPoints::onGetGcmDeviceToken(text(env, token));
}

// Goes straight to the application instead of through HostEntryPoints. The first call launches the
// game, so JNI_OnLoad must already have installed the channel that the launch steps use to reach
// the host.
JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameRenderer_nativeInit(JNIEnv*, jclass, jint width, jint height)
{
    GameApplication::onSurfaceCreated(width, height);
}
}
