package com.velorn.pralinko;

/** Stand-in for the renderer: tells the core each time a drawing surface has been created. */
public class GameRenderer {
    public static native void nativeInit(int width, int height);
}
