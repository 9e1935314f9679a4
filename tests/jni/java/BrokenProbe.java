// A class whose static initialiser fails: looking up any of its methods must fail softly.
public final class BrokenProbe {
    static {
        if (Boolean.parseBoolean("true")) {
            throw new IllegalStateException("broken on purpose");
        }
    }

    private BrokenProbe() {}

    public static void call() {}
}
