package com.velorn.pralinko.gcm.utils;

/** Stand-in for the push registration: hands the core the device's push token. */
public class RegistrationIntentService {
    public static native void onGetGcmDeviceToken(String token);
}
