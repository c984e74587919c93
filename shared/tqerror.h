// Errors whose user-visible message is a translatable string resource: the
// message box looks the text up in the current language; what() keeps the
// English text for logs and tests.
#pragma once
#include <stdexcept>

class ELocalizedError : public std::runtime_error {
 public:
  ELocalizedError(int stringId, const char* englishText) : std::runtime_error(englishText), StringId(stringId) {}
  int StringId;
};
