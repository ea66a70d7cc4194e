// Fontconfig, Pango, GLib and HarfBuzz keep process-wide caches that are never freed; under
// LeakSanitizer those show as leaks that are not ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libpango\n"
           "leak:libglib\n"
           "leak:libgobject\n"
           "leak:libharfbuzz\n"
           "leak:libfreetype\n"
           "leak:libcairo\n"
           "leak:libpixman\n";
}
