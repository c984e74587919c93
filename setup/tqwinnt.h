// Whether setup runs with an administrator's rights, and the access rights of
// the files and folders it installs: users of the classroom computers may run
// the programs, administrators keep full control. Nothing here talks to the
// user; every failure is the result false, and every token, buffer, list and
// security descriptor is released before an operation returns.
#pragma once
#include <windows.h>
#include <aclapi.h>

#include <string>

// True when the Administrators group is among the process token's groups, whatever its attributes.
bool IsUserAdministrator();

// S-1-5-32-544, newly allocated; whoever receives it releases it (FreeSid, or by passing it to GrantFileAccess).
PSID AdministratorsSid();
// S-1-1-0, newly allocated; released like AdministratorsSid.
PSID EveryoneSid();

// Replaces the object's access list by none at all (full access for everyone) until grants follow.
bool ResetFileDacl(const std::wstring& path);
// Merges an entry for the SID with exactly this mask into the object's list; takes over and frees a valid SID.
bool GrantFileAccess(const std::wstring& path, PSID sid, DWORD accessMask);

// Gives a program folder a list of its own, inheriting nothing from its
// parent (whose entries may let users change what is below it): the
// administrators and the system keep full control of the folder and all it
// holds, and Everyone gets the mask on the folder and its sub-folders.
bool SetProgramFolderAccess(const std::wstring& path, DWORD everyoneMask);
// That list; LocalFree it. Null on failure.
PACL ProgramFolderAcl(DWORD everyoneMask);

// Every access list this unit reads or writes goes through these. Wine
// keeps no file access lists, so the tests of the installation point them
// at a store of their own that records every list.
using GetNamedSecurityInfoFunction = decltype(&GetNamedSecurityInfoW);
using SetNamedSecurityInfoFunction = decltype(&SetNamedSecurityInfoW);
extern GetNamedSecurityInfoFunction GetNamedSecurityInfoCall;
extern SetNamedSecurityInfoFunction SetNamedSecurityInfoCall;

// The list GrantFileAccess writes: the current list (which may be null) with
// the SID's explicit entries replaced by one for the mask, inherited by
// sub-folders only when the object is a folder. LocalFree the result; null on failure.
PACL MergedFileAcl(PACL current, PSID sid, DWORD accessMask, bool isFile);
