// Leak checking in sanitizer builds: the tests keep their QApplication to the end of the process,
// so fontconfig's patterns of the fonts added at run time are never released.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
