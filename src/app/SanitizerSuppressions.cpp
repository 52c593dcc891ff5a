// Built into the sanitizer builds of programs that open Qt's X11 platform:
// libxkbcommon-x11 copies atom names with strndup() bounded by their length
// from a reply buffer that has no terminator, which is correct, but the strict
// string checks of our test runs report it.
extern "C" const char* __asan_default_suppressions() { return "interceptor_via_lib:libxkbcommon-x11.so\n"; }
