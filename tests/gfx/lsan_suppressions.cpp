// Fontconfig keeps its process-wide font caches until exit without freeing them; under
// LeakSanitizer those show as leaks that are not ours. Nothing else is suppressed, so a layout,
// pattern or surface the renderer forgets still fails the sanitizer run.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
