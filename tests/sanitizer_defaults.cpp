// Linked into every test program of a sanitizer build. The leak checker's record of a thread's
// dynamic TLS blocks can come out corrupt once the GL driver's libraries are loaded, and its tracer
// then dies at exit; without the __tls_get_addr hook it scans static TLS and the stacks only.
// ASAN_OPTIONS from the environment still adds to or overrides this.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// The desktop bus library keeps a buffer for its connection to the session bus, which SDL's X11
// video opens for the window tests and the library never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
