// A library whose only thread-local data is too small for a block of its own
// page: loaded with dlopen, every thread gets it from the heap.
thread_local char tls_block[32];

extern "C" __attribute__((visibility("default"))) char* tls_block_address() { return tls_block; }
