// Freed memory is overwritten, so that the layer using a statement SQLite has already freed fails at
// once: SQLite itself is not instrumented, so the sanitizer cannot see its reads of freed memory.
extern "C" const char* __asan_default_options() {
  return "max_free_fill_size=4096";
}
