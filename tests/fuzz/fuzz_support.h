// What every fuzz target shares: a check that is never compiled out and
// turns a broken invariant into a crash libFuzzer keeps, and the fuzzer's
// bytes as the text the console would have made of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void Broken(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

// Each byte a character of code 0 to 255: what decrypting a line gives, and
// what a roster file read in a single-byte code page gives.
inline std::wstring ByteText(const std::uint8_t* data, size_t size) { return std::wstring(data, data + size); }

}  // namespace fuzz

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : ::fuzz::Broken(#condition, __FILE__, __LINE__))
