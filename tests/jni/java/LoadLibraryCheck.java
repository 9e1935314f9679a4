// Loads the game's native library the way the phone app does (System.loadLibrary with the
// library folder on java.library.path). A load handler that fails or answers an unsupported
// JNI version makes loadLibrary throw; the test runner then checks the output for the
// start-up hook's log line.
public final class LoadLibraryCheck {
    private LoadLibraryCheck() {}

    public static void main(String[] args) {
        try {
            System.loadLibrary("salon");
        } catch (UnsatisfiedLinkError e) {
            System.out.println("load failed: " + e.getMessage());
            System.exit(1);
        }
        System.out.println("loaded " + System.mapLibraryName("salon"));
    }
}
