// The X11 platform plugin leaves a D-Bus connection buffer behind at exit.
// Built-in suppressions keep that system leak out of the leak check even
// when the suppressions file is not passed to the test process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libQt6DBus.so\nleak:libfontconfig.so\n";
}
