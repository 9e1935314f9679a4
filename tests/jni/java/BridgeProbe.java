// Static methods of every value type the Java bridge passes, for the JNI host tests: each
// answers from its argument so a test sees that the value crossed both ways unchanged.
public final class BridgeProbe {
    private static int touches = 0;

    private BridgeProbe() {}

    public static boolean negate(boolean value) {
        return !value;
    }

    public static int twice(int value) {
        return value * 2;
    }

    public static long plusOne(long value) {
        return value + 1;
    }

    public static float half(float value) {
        return value / 2;
    }

    public static double third(double value) {
        return value / 3;
    }

    public static String echo(String text) {
        return text;
    }

    // The UTF-16 code points of the text, as "41 1F600" (hex, space-separated), so a test can
    // tell what characters Java received.
    public static String codePoints(String text) {
        StringBuilder out = new StringBuilder();
        text.codePoints().forEach(cp -> {
            if (out.length() > 0) {
                out.append(' ');
            }
            out.append(Integer.toHexString(cp).toUpperCase());
        });
        return out.toString();
    }

    // A String from UTF-16 units, for texts a C++ literal cannot carry (a lone surrogate).
    public static String fromUnits(String hexUnits) {
        StringBuilder out = new StringBuilder();
        for (String unit : hexUnits.split(" ")) {
            out.append((char) Integer.parseInt(unit, 16));
        }
        return out.toString();
    }

    public static String nothing() {
        return null;
    }

    public static void touch(int times, long more, String label) {
        touches += times + (int) more + label.length();
    }

    public static int touches() {
        return touches;
    }
}
