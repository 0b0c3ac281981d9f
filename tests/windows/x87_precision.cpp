#include "tests/windows/x87_precision.h"

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)

bool useWindowsX87Precision() {
    // All exceptions masked, round to nearest, precision control 53 bits.
    const uint16_t kWindowsDefaultControlWord = 0x027f;
    __asm__ volatile("fldcw %0" : : "m"(kWindowsDefaultControlWord));
    return true;
}

#else

bool useWindowsX87Precision() { return false; }

#endif
