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

std::uint32_t NoticeToken(std::uint32_t tickCount) { return tickCount >> 1; }

std::int32_t NoticeCheckValue(std::uint32_t token) {
  // The multiplier is the 32-bit pattern FFFFFFEF taken as a positive number.
  // Reduced first, the product stays far below 2^63 for any 32-bit token; for
  // the tokens NoticeToken gives it equals the plain 64-bit product's rest.
  constexpr std::uint64_t kModulus = 2147483647, kMultiplier = 4294967279;
  return static_cast<std::int32_t>((token % kModulus) * (kMultiplier % kModulus) % kModulus);
}

std::wstring RosterJournalName(const std::wstring& rosterFile) { return rosterFile + L".journal"; }
