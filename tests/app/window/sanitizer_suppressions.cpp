// ThreadSanitizer: glib and gio (the fake portal's bus connection and its worker thread) hand
// memory between their threads through futex-based locks the sanitizer cannot see, as the
// libraries are not built with it, so their slice allocations are reported as races with each
// other. Races with glib or gio code on one side are not reported; races between our own
// threads (the dialog thread and the queue) still are.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n";
}
