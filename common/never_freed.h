// Objects the program keeps for the whole run and deliberately never frees.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SFC_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define SFC_LEAK_CHECKED 1
#endif
#endif

#ifdef SFC_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

// Returns object. Under LeakSanitizer it is marked as kept on purpose, so that
// neither it nor what it owns is reported as a leak.
template <typename T>
T *never_freed(T *object)
{
#ifdef SFC_LEAK_CHECKED
    __lsan_ignore_object(object);
#endif
    return object;
}
