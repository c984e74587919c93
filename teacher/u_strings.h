// Identifiers of the teacher console's own texts in its string table; the
// language modules carry the same identifiers.
#pragma once

enum TeacherString {
  kStrApplicationTitle = 65100,
  kStrLocked = 65248,
  kStrUnlockedInternetEnabled = 65249,
  kStrUnlockedInternetDisabled = 65250,
  kStrSafeWebBrowser = 65251,
  kStrEnterUrl = 65252,
  kStrNoSelectedComputer = 65254,
  kStrCancelSafeWeb = 65255,
  kStrAskShutdown = 65256,
  kStrAskReboot = 65257,
  kStrAskSleep = 65258,
  kStrAskWakeUp = 65259,
  kStrAskLogoff = 65260,
  kStrAskRemove = 65261,
  kStrAgeSeconds = 65270,  // how old an overview tile's picture is
  kStrAgeMinutes = 65271,
  kStrAgeHours = 65272,
  kStrOffline = 65279,
};
