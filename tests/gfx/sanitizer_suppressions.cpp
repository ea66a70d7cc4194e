// Reports about the font libraries' own state, which is not ours. Nothing else is suppressed, so
// a layout, pattern or surface the renderer forgets, or a race in our code, still fails the
// sanitizer runs.
//
// LeakSanitizer: fontconfig keeps its process-wide font caches until exit without freeing them.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

// ThreadSanitizer: Pango starts fontconfig on a thread of its own, and fontconfig hands its
// memory-mapped cache to glib through locks inside those uninstrumented libraries, which the
// sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig\n";
}
