#pragma once

/** Functions compiled for newer x86 processors as well are picked once at load time, by resolvers
    that the loader runs. A thread-sanitizer build keeps the plain version only: the loader would
    run those resolvers before that sanitizer's runtime is ready, and the process would die at start. */
#if defined (__x86_64__) && ! defined (__SANITIZE_THREAD__)
 #define VANTREL_CPU_DISPATCH 1
 #define VANTREL_CLONED_FOR(...) __attribute__ ((target_clones (__VA_ARGS__, "default")))
 #define VANTREL_DEFAULT_VERSION __attribute__ ((target ("default")))
#else
 #define VANTREL_CPU_DISPATCH 0
 #define VANTREL_CLONED_FOR(...)
 #define VANTREL_DEFAULT_VERSION
#endif
