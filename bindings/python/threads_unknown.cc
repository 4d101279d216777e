// Linked into libwrap8x.so only, in the place of the C library's
// __libc_single_threaded (CMakeLists.txt names it so with --defsym): the C++
// runtime linked into the library reads it to skip atomic operations in a
// process known to have one thread, and the C library has it only from
// glibc 2.32 on. Always 0, "maybe more than one thread", which is true in
// any process and costs an atomic operation where one was not needed; the
// library then needs nothing newer than its wheel's tag says.
extern "C" {
__attribute__((visibility("hidden"))) extern const char wrap8x_threads_unknown;
const char wrap8x_threads_unknown = 0;
}
