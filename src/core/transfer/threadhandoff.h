// An object handed to another thread through the framework (its event queue,
// its thread pool) is handed over under locks that ThreadSanitizer cannot see,
// the framework not being built with it. Marking both ends tells it that what
// the giving thread wrote before comes before what the taking thread reads.
// Nothing at all in other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define ORVANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANE_TSAN 1
#endif
#endif

#ifdef ORVANE_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
inline void handOver(const void *object)
{
    __tsan_release(const_cast<void *>(object));
}
inline void takeOver(const void *object)
{
    __tsan_acquire(const_cast<void *>(object));
}
#else
inline void handOver(const void *) {}
inline void takeOver(const void *) {}
#endif
