// Stopping a Windows service and waiting, within a time limit, until it says
// it has stopped. Between queries it pauses for the wait hint the service
// reports, but never much past the limit. Nothing is reported to the user.
#pragma once
#include <cstdint>
#include <string>

// True when the service is stopped at the end; false when it is missing, refuses, or still stops past the limit.
bool StopServiceAndWait(const std::wstring& serviceName, std::uint32_t timeLimit);
