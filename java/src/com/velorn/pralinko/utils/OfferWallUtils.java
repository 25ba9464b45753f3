package com.velorn.pralinko.utils;

import com.velorn.pralinko.test.HostLog;

/** Stand-in for the offer wall utility. */
public class OfferWallUtils {
    public void requestTapjoyConnect(String applicationId, String secretKey) {
        HostLog.add("requestTapjoyConnect", applicationId, secretKey);
    }

    public void showTapjoyOfferWall(String userId) {
        HostLog.add("showTapjoyOfferWall", userId);
    }
}
