#pragma once

#include "host/JniHost.h"

// The native entry points the Java host calls, exported under their JNI names. Each converts the
// Java values and calls the matching HostEntryPoints function (see there for threads and
// ownership). JNI_OnLoad hands the virtual machine to the bridge and answers JNI 1.4.

using host::cstringToJstring;

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);

JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameActivity_onGetLineInstalledResult(JNIEnv*, jclass, jlong, jboolean);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameActivity_onGetSDcardPath(JNIEnv*, jclass, jlong, jstring);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameActivity_onGetSDKVersion(JNIEnv*, jclass, jlong, jstring);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameActivity_onGetDeviceName(JNIEnv*, jclass, jlong, jstring);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameActivity_updateCoinCount(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_FacebookUtils_onGetFacebookToken(JNIEnv*, jclass, jlong, jstring);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_FacebookUtils_onGetFacebookUserID(JNIEnv*, jclass, jlong,
                                                                                        jstring);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_FacebookUtils_onFacebookResult(JNIEnv*, jclass, jlong, jint,
                                                                                     jlong);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_FacebookUtils_onGetHelpConfirm(JNIEnv*, jclass, jlong);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_PurchaseUtils_onGetPurchaseData(JNIEnv*, jclass, jlong, jstring,
                                                                                      jstring, jstring, jint);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_PurchaseUtils_validatePurchase(JNIEnv*, jclass, jstring);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_PurchaseUtils_queryInventoryFinish(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_NetworkStatusChecker_onNetworkStatusChanged(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_utils_AdvertisingUtils_onInterstitialAdCloseCallback(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_gcm_utils_MyGcmListenerService_onGcmCallback(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_velorn_pralinko_gcm_utils_RegistrationIntentService_onGetGcmDeviceToken(JNIEnv*, jclass,
                                                                                                        jstring);
// The renderer's initialisation entry: a drawing surface of width x height pixels was created.
JNIEXPORT void JNICALL Java_com_velorn_pralinko_GameRenderer_nativeInit(JNIEnv*, jclass, jint, jint);
}
