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
// sanitizer cannot see. Pango's font sorting thread also drops the last reference to HarfBuzz
// fonts and faces the renderer's thread made and used; HarfBuzz counts references with atomics
// the sanitizer does not see either, so the free is reported as a race with that use (in about
// half of the whole runs of the renderer tests). Only reports with a frame in one of the two
// libraries are dropped.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig\n"
           "race:libharfbuzz.so\n";
}
