#include "shared/u_shared.h"

#include <chrono>
#include <random>

#include "shared/tqutils.h"

std::uint16_t Port = kDefaultPort;

std::uint16_t ClassroomPort(long long classroom) {
  if (classroom >= 1 && classroom <= 99) return static_cast<std::uint16_t>(kDefaultPort + 10 * classroom);
  return kDefaultPort;
}

namespace {

// Seeded once per run from the high-resolution counter, so keys differ
// between runs.
std::mt19937& KeyGenerator() {
  static std::mt19937 generator(
      static_cast<std::uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  return generator;
}

}  // namespace

std::wstring RandomKeyText() {
  std::uniform_int_distribution<std::int32_t> whole(INT32_MIN, INT32_MAX);
  return LongToHex(whole(KeyGenerator()));
}
