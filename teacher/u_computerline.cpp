/*
 * Builds a roster entry's display line. The status is chosen by StatusOf: either the safe web
 * address itself or a resource string. LineText joins it to the name, and the colour comes from a
 * table indexed by ColourOf.
 */
#include "teacher/u_computerline.h"

#include "shared/tqres.h"
#include "teacher/u_strings.h"

std::wstring ComputerLineText(const TComputer& computer) {
  std::wstring status;
  switch (StatusOf(computer)) {
    case ComputerStatus::SafeWeb: status = computer.SafeWebAddress; break;
    case ComputerStatus::Offline: status = ResString(kStrOffline); break;
    case ComputerStatus::Locked: status = ResString(kStrLocked); break;
    case ComputerStatus::UnlockedInternetDisabled: status = ResString(kStrUnlockedInternetDisabled); break;
    case ComputerStatus::UnlockedInternetEnabled: status = ResString(kStrUnlockedInternetEnabled); break;
  }
  return LineText(computer.Name, status);
}

COLORREF ComputerLineColour(const TComputer& computer) {
  // Indexed by the LineColour value as an int, so the order black, red, blue must match the
  // enumerators' numeric values.
  static const COLORREF colours[] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255)};
  return colours[static_cast<int>(ColourOf(computer))];
}
