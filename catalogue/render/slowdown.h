#pragma once
// How much longer everything takes under AddressSanitizer: every time limit
// of the program and its helpers is multiplied by this.

namespace glyphora {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 4;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

} // namespace glyphora
