/*
 * Checks the process token for the Administrators group and writes file and folder access lists.
 * All reads and writes go through the replaceable GetNamedSecurityInfoCall and
 * SetNamedSecurityInfoCall pointers. SIDs, lists, descriptors and handles are held in unique_ptr
 * types with the matching release call, so each return frees them. GrantFileAccess reads the
 * current list, merges one entry through MergedFileAcl and writes it back. SetProgramFolderAccess
 * instead writes a fresh, protected list built by ProgramFolderAcl.
 */
#include "setup/tqwinnt.h"

#include <memory>
#include <vector>

GetNamedSecurityInfoFunction GetNamedSecurityInfoCall = &GetNamedSecurityInfoW;
SetNamedSecurityInfoFunction SetNamedSecurityInfoCall = &SetNamedSecurityInfoW;

namespace {

struct SidFree {
  void operator()(void* sid) const { FreeSid(sid); }
};
using OwnedSid = std::unique_ptr<void, SidFree>;

struct LocalMemoryFree {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <typename T>
using LocalMemory = std::unique_ptr<std::remove_pointer_t<T>, LocalMemoryFree>;

struct HandleClose {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleClose>;

PSID AllocateSid(SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD first, DWORD second) {
  PSID sid = nullptr;
  // Sub-authorities beyond count are passed as zero and ignored; null on failure, which every
  // caller checks.
  if (!AllocateAndInitializeSid(&authority, count, first, second, 0, 0, 0, 0, 0, 0, &sid)) return nullptr;
  return sid;
}

EXPLICIT_ACCESS_W AllowEntry(PSID sid, DWORD accessMask, DWORD inheritance) {
  EXPLICIT_ACCESS_W entry{};
  entry.grfAccessPermissions = accessMask;
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = inheritance;
  entry.Trustee.pMultipleTrustee = nullptr;
  entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
  // A SID trustee travels in the name field by cast; the SID must stay alive until
  // SetEntriesInAclW has built the new list.
  entry.Trustee.ptstrName = static_cast<wchar_t*>(sid);
  return entry;
}

DWORD WriteDacl(const std::wstring& path, PACL dacl, SECURITY_INFORMATION protection) {
  // Owner, group and system list are passed as null, so only the access list changes.
  return SetNamedSecurityInfoCall(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | protection, nullptr, nullptr, dacl, nullptr);
}

bool IsExistingFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A missing path counts as not a file, so GrantFileAccess treats it as a folder and gives its
  // entry folder inheritance.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool IsUserAdministrator() {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &rawToken)) return false;
  OwnedHandle token(rawToken);
  DWORD size = 0;
  // This first call only asks for the size and is expected to fail; a size of zero means it failed
  // for some other reason.
  GetTokenInformation(rawToken, TokenGroups, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(rawToken, TokenGroups, buffer.data(), size, &size)) return false;
  const OwnedSid administrators(AdministratorsSid());
  if (!administrators) return false;
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  // A deny-only Administrators group counts too: the token still carries it.
  for (DWORD i = 0; i < groups->GroupCount; ++i)
    if (EqualSid(groups->Groups[i].Sid, administrators.get())) return true;
  return false;
}

PSID AdministratorsSid() {
  return AllocateSid(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
}

PSID EveryoneSid() { return AllocateSid(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID, 0); }

bool ResetFileDacl(const std::wstring& path) { return WriteDacl(path, nullptr, 0) == ERROR_SUCCESS; }

PACL MergedFileAcl(PACL current, PSID sid, DWORD accessMask, bool isFile) {
  // Sub-folders inherit a folder's entry; its files get their own grants.
  EXPLICIT_ACCESS_W entry = AllowEntry(sid, accessMask, isFile ? NO_INHERITANCE : SUB_CONTAINERS_ONLY_INHERIT);
  PACL merged = nullptr;
  if (SetEntriesInAclW(1, &entry, current, &merged) != ERROR_SUCCESS) return nullptr;
  return merged;
}

bool GrantFileAccess(const std::wstring& path, PSID sid, DWORD accessMask) {
  // An invalid SID is not taken over, so the caller still owns it; a valid one is freed on every
  // return below, success or not.
  if (!sid || !IsValidSid(sid)) return false;
  const OwnedSid ownedSid(sid);
  PACL current = nullptr;
  PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
  if (GetNamedSecurityInfoCall(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &current,
                               nullptr, &rawDescriptor) != ERROR_SUCCESS)
    return false;
  const LocalMemory<PSECURITY_DESCRIPTOR> descriptor(rawDescriptor);
  // current points into the descriptor, so the descriptor must live until the merge is done;
  // merged is declared later and freed first.
  const LocalMemory<PACL> merged(MergedFileAcl(current, sid, accessMask, IsExistingFile(path)));
  if (!merged) return false;
  // No protection flag is passed here, unlike SetProgramFolderAccess.
  return WriteDacl(path, merged.get(), 0) == ERROR_SUCCESS;
}

PACL ProgramFolderAcl(DWORD everyoneMask) {
  const OwnedSid administrators(AdministratorsSid());
  const OwnedSid system(AllocateSid(SECURITY_NT_AUTHORITY, 1, SECURITY_LOCAL_SYSTEM_RID, 0));
  const OwnedSid everyone(EveryoneSid());
  // If any SID fails to allocate, the result is null, and the SIDs that were allocated are still
  // freed by their owners.
  if (!administrators || !system || !everyone) return nullptr;
  // The files in the folder get their own entries for Everyone.
  EXPLICIT_ACCESS_W entries[] = {
      AllowEntry(administrators.get(), GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT),
      AllowEntry(system.get(), GENERIC_ALL, SUB_CONTAINERS_AND_OBJECTS_INHERIT),
      AllowEntry(everyone.get(), everyoneMask, SUB_CONTAINERS_ONLY_INHERIT),
  };
  PACL acl = nullptr;
  // With a null old list, the result holds just these three entries.
  if (SetEntriesInAclW(3, entries, nullptr, &acl) != ERROR_SUCCESS) return nullptr;
  return acl;
}

bool SetProgramFolderAccess(const std::wstring& path, DWORD everyoneMask) {
  const LocalMemory<PACL> acl(ProgramFolderAcl(everyoneMask));
  // When the list cannot be built, nothing is written and the result is false.
  return acl && WriteDacl(path, acl.get(), PROTECTED_DACL_SECURITY_INFORMATION) == ERROR_SUCCESS;
}
