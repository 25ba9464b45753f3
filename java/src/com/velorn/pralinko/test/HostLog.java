package com.velorn.pralinko.test;

import java.util.ArrayList;
import java.util.List;

/** What the host stand-ins were called with, one line per call, readable from native tests. */
public final class HostLog {
    private static final List<String> lines = new ArrayList<>();

    private HostLog() {}

    /**
     * Records a call: the method and its arguments separated by "|". Texts are quoted with every
     * character outside printable ASCII written as its code point, e.g. "\\u{7528}", so a test can
     * see exactly which characters arrived; lists are written as [a, b].
     */
    public static synchronized void add(String method, Object... arguments) {
        StringBuilder line = new StringBuilder(method);
        for (Object argument : arguments) {
            line.append('|');
            append(line, argument);
        }
        lines.add(line.toString());
    }

    /** Every line recorded since the last take, oldest first; the log is empty afterwards. */
    public static synchronized String[] take() {
        String[] taken = lines.toArray(new String[0]);
        lines.clear();
        return taken;
    }

    private static void append(StringBuilder line, Object value) {
        if (value instanceof String) {
            line.append('"');
            ((String) value).codePoints().forEach(c -> {
                if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
                    line.append((char) c);
                else
                    line.append("\\u{").append(Integer.toHexString(c)).append('}');
            });
            line.append('"');
        } else if (value instanceof List) {
            line.append('[');
            boolean first = true;
            for (Object element : (List<?>) value) {
                if (!first)
                    line.append(", ");
                first = false;
                append(line, element);
            }
            line.append(']');
        } else {
            line.append(String.valueOf(value));
        }
    }
}
