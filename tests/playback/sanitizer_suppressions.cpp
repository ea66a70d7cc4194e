// ThreadSanitizer: the libav libraries that libmpv decodes with run threads of their own and
// hand buffers between them through synchronisation the sanitizer cannot see (the libraries
// are not built with it), so their allocations and frees are reported as races with each
// other. Races with a libav frame on either side are not reported. Inside those libraries the
// sanitizer sees only the allocator and C library calls anyway; races between our own threads
// (the wake-up callbacks, the graph's state) are still reported.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "race:libavcodec.so\n"
           "race:libavformat.so\n"
           "race:libavutil.so\n";
}
