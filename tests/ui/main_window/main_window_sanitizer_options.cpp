// Mesa's GL driver, loaded when a test window is first created on X11 and
// unloaded before the leak check, keeps a small allocation for the process.
// Its frames have no frame pointers, so only the slow unwinder reaches the
// driver library that tests/lsan.supp names.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
