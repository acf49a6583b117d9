// Ends through the leak check with a thread alive whose dynamic TLS block
// starts 16 bytes into a page. GCC 12's sanitizer runtime takes such a block
// for an old glibc layout and reads its bounds from the two words before it;
// the leak check's thread scan then reads a wild range and crashes ("Tracer
// caught signal 11"). The tests' sanitizer options must keep that from
// happening: exit status 0 means the check ran to its end.
#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

using Address = char* (*)();

std::mutex lock;
std::condition_variable changed;
bool settled = false;
bool found = false;

void probe(Address address) {
    const bool at_page_offset = reinterpret_cast<std::uintptr_t>(address()) % 4096 == 16;
    {
        const std::lock_guard<std::mutex> hold(lock);
        settled = true;
        found = at_page_offset;
    }
    changed.notify_one();
    // Alive at exit, so that the leak check scans this thread.
    if (at_page_offset) {
        for (;;) pause();
    }
}

}  // namespace

int main() {
    void* library = dlopen(OV_TLS_BLOCK_LIBRARY, RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", OV_TLS_BLOCK_LIBRARY, dlerror());
        return 2;
    }
    const auto address = reinterpret_cast<Address>(dlsym(library, "tls_block_address"));
    if (!address) return 2;
    // Each thread's block comes after the last one's (freed blocks wait in the
    // sanitizer's quarantine), so one in a few hundred lands on the offset.
    for (int i = 0; i < 100000; ++i) {
        std::thread thread(probe, address);
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [] { return settled; });
        settled = false;
        if (found) {
            thread.detach();
            std::fprintf(stderr, "thread %d has its TLS block 16 bytes into a page\n", i);
            return 0;
        }
        hold.unlock();
        thread.join();
    }
    std::fprintf(stderr, "no TLS block 16 bytes into a page\n");
    return 3;
}
