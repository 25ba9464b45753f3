package com.velorn.pralinko.utils;

import com.velorn.pralinko.test.HostLog;
import java.util.ArrayList;

/** Stand-in for the store utility. */
public class PurchaseUtils {
    public static long pendingCallback;

    public void purchaseInventory(long callback, String productId, int requestCode) {
        HostLog.add("purchaseInventory", callback, productId, requestCode);
        pendingCallback = callback;
    }

    public void consumePurchase(String purchaseData, String signature) {
        HostLog.add("consumePurchase", purchaseData, signature);
    }

    public void queryInventory(ArrayList<String> productIds) {
        HostLog.add("queryInventory", productIds);
    }

    public static native void onGetPurchaseData(long callback, String purchaseData, String signature,
                                                String productId, int code);
    public static native void validatePurchase(String json);
    public static native void queryInventoryFinish();
}
