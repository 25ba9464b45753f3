package com.velorn.pralinko.test;

import com.velorn.pralinko.GameActivity;
import com.velorn.pralinko.GameRenderer;
import com.velorn.pralinko.gcm.utils.MyGcmListenerService;
import com.velorn.pralinko.gcm.utils.RegistrationIntentService;
import com.velorn.pralinko.utils.AdvertisingUtils;
import com.velorn.pralinko.utils.FacebookUtils;
import com.velorn.pralinko.utils.NetworkStatusChecker;
import com.velorn.pralinko.utils.PurchaseUtils;
import java.io.File;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Enumeration;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * A plain Java program, as the host runs the core: the host classes of this jar load the core's
 * shared library from java.library.path (System.loadLibrary) and drive it through its native
 * entry points. Prints one line per step, for the native test that starts it:
 *
 * <pre>
 * native NAME        the JNI name of every native method of the host classes, sorted
 * loaded             the activity's class initialiser loaded the library
 * launch CALLS       the host calls of the first surface (the launch), joined by ","
 * again CALLS        the host calls of the second surface (none: no second launch)
 * network CALLS      the host calls of a network change
 * answered           every remaining entry point returned
 * </pre>
 */
public final class LibraryCheck {
    private LibraryCheck() {}

    public static void main(String[] arguments) throws Exception {
        for (String name : nativeNames())
            System.out.println("native " + name);

        Class.forName("com.velorn.pralinko.GameActivity");
        System.out.println("loaded");

        GameRenderer.nativeInit(720, 1280);
        System.out.println("launch " + String.join(",", HostLog.take()));
        GameRenderer.nativeInit(720, 1280);
        System.out.println("again " + String.join(",", HostLog.take()));

        NetworkStatusChecker.available = true;
        NetworkStatusChecker.onNetworkStatusChanged();
        System.out.println("network " + String.join(",", HostLog.take()));

        RegistrationIntentService.onGetGcmDeviceToken("push-token-1");
        PurchaseUtils.validatePurchase("{\"receiptData\":\"r\",\"signatureData\":\"s\",\"purchaseItemID\":\"coins_360\"}");
        // Answers without a callback do nothing; the notifying ones only queue their notification.
        GameActivity.onGetLineInstalledResult(0, true);
        GameActivity.onGetSDcardPath(0, "/sdcard");
        FacebookUtils.onFacebookResult(0, 1, 0);
        PurchaseUtils.onGetPurchaseData(0, "data", "sig", "coins_120", 0);
        GameActivity.updateCoinCount();
        PurchaseUtils.queryInventoryFinish();
        AdvertisingUtils.onInterstitialAdCloseCallback();
        MyGcmListenerService.onGcmCallback();
        System.out.println("answered");
    }

    /** The JNI name of every native method of every class in the jar that holds this one. */
    private static List<String> nativeNames() throws Exception {
        File jar = new File(LibraryCheck.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        List<String> names = new ArrayList<>();
        try (JarFile file = new JarFile(jar)) {
            Enumeration<JarEntry> entries = file.entries();
            while (entries.hasMoreElements()) {
                String entry = entries.nextElement().getName();
                if (!entry.endsWith(".class"))
                    continue;
                String className = entry.substring(0, entry.length() - ".class".length()).replace('/', '.');
                // Not initialised: loading the library is the activity's own first step, below.
                Class<?> type = Class.forName(className, false, LibraryCheck.class.getClassLoader());
                for (Method method : type.getDeclaredMethods()) {
                    if (Modifier.isNative(method.getModifiers()))
                        names.add("Java_" + mangle(type.getName()) + "_" + mangle(method.getName()));
                }
            }
        }
        Collections.sort(names);
        return names;
    }

    /** The JNI short-name escaping: "." becomes "_", "_" becomes "_1", anything else non-ASCII "_0xxxx". */
    private static String mangle(String name) {
        StringBuilder out = new StringBuilder();
        for (char c : name.toCharArray()) {
            if (c == '.')
                out.append('_');
            else if (c == '_')
                out.append("_1");
            else if (c == ';')
                out.append("_2");
            else if (c == '[')
                out.append("_3");
            else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                out.append(c);
            else
                out.append(String.format("_0%04x", (int) c));
        }
        return out.toString();
    }
}
