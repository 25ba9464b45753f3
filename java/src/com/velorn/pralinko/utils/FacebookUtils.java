package com.velorn.pralinko.utils;

import com.velorn.pralinko.test.HostLog;

/** Stand-in for the social network utility. */
public class FacebookUtils {
    public static long pendingCallback;
    public static long pendingFriendsCallback;
    public static long pendingUserData;

    public void loginFacebook(long callback) {
        HostLog.add("loginFacebook", callback);
        pendingCallback = callback;
    }

    public void postProgressToFB(long callback, String link, String picture, String message, long userData) {
        HostLog.add("postProgressToFB", callback, link, picture, message, userData);
        pendingCallback = callback;
        pendingUserData = userData;
    }

    public void postPhotoToFB(long callback, String picture, String text, String third, long userData) {
        HostLog.add("postPhotoToFB", callback, picture, text, third, userData);
        pendingCallback = callback;
        pendingUserData = userData;
    }

    public void sendRequest(long callback, long friendsCallback, String kind, String message, String title,
                            long userData) {
        HostLog.add("sendRequest", callback, friendsCallback, kind, message, title, userData);
        pendingCallback = callback;
        pendingFriendsCallback = friendsCallback;
        pendingUserData = userData;
    }

    public void clearSession() {
        HostLog.add("clearSession");
    }

    public void activeApp(String applicationId) {
        HostLog.add("activeApp", applicationId);
    }

    /** Answers the last post or request as the social network would. */
    public static void answerResult(int result) {
        onFacebookResult(pendingCallback, result, pendingUserData);
    }

    public static native void onGetFacebookToken(long callback, String token);
    public static native void onGetFacebookUserID(long callback, String ids);
    public static native void onFacebookResult(long callback, int result, long userData);
    public static native void onGetHelpConfirm(long callback);
}
