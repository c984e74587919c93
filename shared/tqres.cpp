#include "shared/tqres.h"

namespace {

HINSTANCE g_resourceInstance = nullptr;

HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

std::wstring LoadFrom(HINSTANCE module, int id) {
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

bool DataFrom(HINSTANCE module, const std::wstring& name, std::vector<char>& out) {
  HRSRC info = FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(module, info);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return false;
  const auto* first = static_cast<const char*>(bytes);
  out.assign(first, first + SizeofResource(module, info));
  return true;
}

}  // namespace

HINSTANCE ResourceInstance() { return g_resourceInstance ? g_resourceInstance : ProgramInstance(); }

void SetResourceInstance(HINSTANCE module) { g_resourceInstance = module; }

std::wstring ResString(int id) {
  std::wstring text = LoadFrom(ResourceInstance(), id);
  if (text.empty() && ResourceInstance() != ProgramInstance()) text = LoadFrom(ProgramInstance(), id);
  return text;
}

std::vector<char> ResData(const std::wstring& name) {
  std::vector<char> data;
  if (!DataFrom(ResourceInstance(), name, data) && ResourceInstance() != ProgramInstance())
    DataFrom(ProgramInstance(), name, data);
  return data;
}
