// Identifiers of setup's own texts in its string table (strings.rc); the
// language modules carry the same identifiers.
#pragma once

enum SetupString {
  kStrApplicationTitle = 65100,
  kStrCaptionWithVersion = 65101,
  kStrTitleLanguage = 65102,
  kStrTitleSelect = 65103,
  kStrTitleLicense = 65104,
  kStrTitleDefault = 65105,
  kStrAskTerminate = 65106,
  kStrNotAdministrator = 65107,
  kStrInstalledTeacher = 65108,
  kStrInstalledStudent = 65109,
  kStrClassroomZero = 65110,
  kStrRegistryError = 65111,
  kStrDiskError = 65112,
  kStrInstallCompleted = 65113,
  kStrNonAdministratorAccount = 65114,
  kStrAskReboot = 65115,
  kStrUninstallCompleted = 65116,
};
