// Lock annotations that clang's -Wthread-safety analysis checks at compile time.
//
// A field marked GUARDED_BY(mu_) may be read or written only while mu_ is held; a function
// marked REQUIRES(mu_) may be called only with mu_ held, EXCLUDES(mu_) only without it.
// ACQUIRE / RELEASE mark the functions that take and give back a lock. Other compilers
// see empty macros, so the annotations cost nothing there.
//
// Use them with base/mutex.h: the standard library's mutex and lock types carry no
// annotations, so the analysis cannot follow them.
#ifndef NUVRA_BASE_THREAD_ANNOTATIONS_H_
#define NUVRA_BASE_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define NUVRA_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define NUVRA_THREAD_ATTRIBUTE(x)
#endif

// A type that is a lock (a "capability" in the analysis' words).
#define CAPABILITY(name) NUVRA_THREAD_ATTRIBUTE(capability(name))
// A type whose constructor takes a lock and whose destructor gives it back.
#define SCOPED_CAPABILITY NUVRA_THREAD_ATTRIBUTE(scoped_lockable)

// Data members: protected by the given lock; the pointed-to data protected by it.
#define GUARDED_BY(x) NUVRA_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) NUVRA_THREAD_ATTRIBUTE(pt_guarded_by(x))

// Lock order: this lock is taken after / before the given ones.
#define ACQUIRED_AFTER(...) NUVRA_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define ACQUIRED_BEFORE(...) NUVRA_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))

// Functions: the caller must hold / must not hold the given locks.
#define REQUIRES(...) NUVRA_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) NUVRA_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))

// Functions that take / give back the given locks (the object itself when none is named).
#define ACQUIRE(...) NUVRA_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) NUVRA_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) NUVRA_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))

// A function that returns only when the lock is held (a run-time check).
#define ASSERT_CAPABILITY(x) NUVRA_THREAD_ATTRIBUTE(assert_capability(x))
// A function that returns the given lock.
#define RETURN_CAPABILITY(x) NUVRA_THREAD_ATTRIBUTE(lock_returned(x))

// Turns the analysis off for one function. Each use says why it is safe.
#define NO_THREAD_SAFETY_ANALYSIS NUVRA_THREAD_ATTRIBUTE(no_thread_safety_analysis)

#endif  // NUVRA_BASE_THREAD_ANNOTATIONS_H_
