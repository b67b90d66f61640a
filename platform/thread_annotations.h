// Macros for clang's thread-safety analysis (-Wthread-safety): which lock guards a field,
// which lock a function needs, which functions take and release a lock. With another
// compiler they expand to nothing, so the annotations cost nothing where they cannot be
// checked.
#pragma once

#if defined(__clang__)
#define DBG_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define DBG_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define CAPABILITY(name) DBG_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock for their lifetime.
#define SCOPED_CAPABILITY DBG_THREAD_ANNOTATION(scoped_lockable)
// A field read or written only while the lock is held.
#define GUARDED_BY(lock) DBG_THREAD_ANNOTATION(guarded_by(lock))
// A function that its caller calls with the lock held.
#define REQUIRES(...) DBG_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes the lock and returns with it held.
#define ACQUIRE(...) DBG_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that releases the lock it was called with.
#define RELEASE(...) DBG_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that takes the lock when it returns the given value.
#define TRY_ACQUIRE(...) DBG_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that returns (a reference to) the lock named.
#define RETURN_CAPABILITY(lock) DBG_THREAD_ANNOTATION(lock_returned(lock))
