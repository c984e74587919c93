// A discovery datagram as the UDP server hands it over: any bytes. The
// hosts it names are answered, so each must be a clean line of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "teacher/u_protocol.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsCleanHost(const std::wstring& host) {
  if (host.empty() || host.front() <= L' ' || host.back() <= L' ') return false;
  if (host.find(L"\r\n") != std::wstring::npos) return false;
  for (const wchar_t c : host)
    if (c >= 128 && c != L'\xFFFD') return false;
  return true;
}

bool IsAscii(const std::wstring& host) {
  for (const wchar_t c : host)
    if (c >= 128) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string datagram(reinterpret_cast<const char*>(data), size);
  const std::vector<std::wstring> hosts = DiscoveryHosts(datagram);
  size_t used = 0;
  bool ascii = true;
  for (const std::wstring& host : hosts) {
    FUZZ_CHECK(IsCleanHost(host));
    used += host.size() + 2;
    ascii = ascii && IsAscii(host);
  }
  FUZZ_CHECK(used <= size);
  // The same hosts, asked for by a well-formed datagram, are found again.
  if (ascii && !hosts.empty()) {
    std::string again = "?\r\n";
    for (const std::wstring& host : hosts) again += std::string(host.begin(), host.end()) + "\r\n";
    FUZZ_CHECK(DiscoveryHosts(again + "\r\n") == hosts);
  }
  return 0;
}
