// Letting an installed program through the Windows Firewall and taking the
// exception away again, by writing the firewall's own configuration values
// in the registry. Windows Vista and later keep six inbound rules per
// program; earlier versions keep an authorised-application entry in the
// standard and the domain profile. Nothing is reported: a key or value that
// cannot be written or deleted is passed over.
#pragma once
#include <string>

// True when the Windows major version reported to the program is 6 or higher.
bool IsVistaOrLater();

// Lets the program (full path) accept inbound TCP and UDP, replacing its earlier exceptions; a blank path does nothing.
void AddFirewallException(const std::wstring& applicationPath, const std::wstring& ruleName);
// Removes every exception of the program (full path, letter case counts); a blank path does nothing.
void RemoveFirewallExceptions(const std::wstring& applicationPath);

// The two schemes that the operations above choose between by IsVistaOrLater;
// the path is already trimmed and not empty.
void AddFirewallRules(const std::wstring& applicationPath, const std::wstring& ruleName);
void RemoveFirewallRules(const std::wstring& applicationPath);
void AddAuthorizedApplication(const std::wstring& applicationPath, const std::wstring& ruleName);
void RemoveAuthorizedApplication(const std::wstring& applicationPath);
