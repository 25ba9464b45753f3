package com.velorn.pralinko.gcm.utils;

/** Stand-in for the push message listener: tells the core a message arrived. */
public class MyGcmListenerService {
    public static native void onGcmCallback();
}
