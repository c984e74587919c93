// Line cipher of the teacher-student protocol: a keyed byte-wise scramble
// carried as upper-case hexadecimal text. The student agent applies the
// same cipher, so every detail here is wire format. Portable, pure.
#pragma once
#include <string>

// Replaces the first n characters of buffer by their scrambled form (the
// scramble is its own inverse). Throws std::invalid_argument for an empty key
// when n > 0.
void ScrambleChars(wchar_t* buffer, int n, const std::wstring& key);

// Two upper-case digits per character (low 8 bits, high nibble first).
std::wstring TextToHex(const std::wstring& text);
// Never fails: odd length gives an empty text, a non-digit counts as 0.
std::wstring HexToText(const std::wstring& hex);

std::wstring EncryptText(const std::wstring& text, const std::wstring& key);
std::wstring DecryptText(const std::wstring& hex, const std::wstring& key);

// The cipher carries 8 bits per character, so bytes and the characters it
// works on map one to one: each byte is the character of that code, and
// each character gives its low 8 bits.
std::wstring ByteChars(const std::string& bytes);
std::string CharBytes(const std::wstring& chars);
