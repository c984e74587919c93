/*
 * Turns the UTF-8 text of a form resource into a tree of FormNode values. ParseForm first decodes
 * the text to wide characters, then reads it line by line: LineReader splits each line into kind,
 * name and key=value pairs, and a stack holding the latest node at each depth decides each line's
 * parent. Errors carry their line number through FormSyntaxError. The text conversions and the
 * ParseInt, ParseBool and SplitList helpers also serve the controls' property readers.
 */
#include "gui/form_resource.h"

#include <sstream>

namespace gui {

// A linear search in file order. When a key is repeated, the first one wins; nullptr means the key
// is absent.
const std::wstring* FormNode::Find(const std::wstring& key) const {
  for (const auto& [k, v] : Properties)
    if (k == key) return &v;
  return nullptr;
}

// Decodes by the lead byte's high bits: 0xxxxxxx is a whole character, and 110, 1110 and 11110
// start two, three and four bytes. Each continuation byte must be 10xxxxxx and adds six bits.
// Example: C3 A9 gives 0x03 from the lead byte, then (0x03 << 6) | 0x29 = 0xE9.
std::wstring Utf8ToWide(const std::string& utf8) {
  std::wstring out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    unsigned code;
    int extra;
    if (c < 0x80) code = c, extra = 0;
    else if ((c >> 5) == 6) code = c & 0x1F, extra = 1;
    else if ((c >> 4) == 14) code = c & 0x0F, extra = 2;
    else if ((c >> 3) == 30) code = c & 0x07, extra = 3;
    else throw std::invalid_argument("invalid UTF-8");
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) >> 6) != 2)
        throw std::invalid_argument("invalid UTF-8");
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += extra + 1;
    // Where wchar_t is 16 bits, a code point above 0xFFFF becomes a surrogate pair. U+1F600 less
    // 0x10000 is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (code >= 0x10000 && sizeof(wchar_t) == 2) {
      code -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(code));
    }
  }
  return out;
}

std::string WideToUtf8(const std::wstring& wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    unsigned code = static_cast<unsigned>(wide[i]);
    // A high surrogate with another unit after it is joined with that unit into one code point,
    // the inverse of the split in Utf8ToWide.
    if (sizeof(wchar_t) == 2 && code >= 0xD800 && code < 0xDC00 && i + 1 < wide.size()) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<unsigned>(wide[++i]) - 0xDC00);
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

bool IsTranslatableKey(const std::wstring& key) {
  return key == L"Caption" || key == L"Hint" || key == L"Text";
}

// Always returns at least one part. An empty value gives one empty string, and "a,,b" split at ','
// gives "a", "", "b".
std::vector<std::wstring> SplitList(const std::wstring& value, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = value.find(separator, start);
    parts.push_back(value.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) break;
    start = at + 1;
  }
  return parts;
}

int ParseInt(const std::wstring& value) {
  size_t used = 0;
  int result = 0;
  // Too large a number is as unusable as none: one error for both.
  try {
    result = std::stoi(value, &used);
  } catch (const std::out_of_range&) {
    throw std::invalid_argument("number out of range");
  }
  // std::stoi rejects text without a leading number, and this check rejects trailing characters.
  // So "12px" fails here, where stoi alone would return 12.
  if (used != value.size()) throw std::invalid_argument("not a number");
  return result;
}

bool ParseBool(const std::wstring& value) {
  if (value == L"true" || value == L"True") return true;
  if (value == L"false" || value == L"False") return false;
  throw std::invalid_argument("expected true or false");
}

namespace {

// Reads one line's content left to right from pos_. It keeps only a reference to the text, so the
// text must outlive the reader.
class LineReader {
 public:
  LineReader(const std::wstring& text, int lineNumber) : text_(text), line_(lineNumber) {}

  bool AtEnd() {
    while (pos_ < text_.size() && text_[pos_] == L' ') ++pos_;
    return pos_ >= text_.size();
  }

  std::wstring Word() {
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != L' ' && text_[pos_] != L'=') ++pos_;
    if (pos_ == start) Fail("a word was expected");
    return text_.substr(start, pos_ - start);
  }

  std::pair<std::wstring, std::wstring> Property() {
    std::wstring key = Word();
    if (pos_ >= text_.size() || text_[pos_] != L'=') Fail("'=' was expected after " + WideToUtf8(key));
    ++pos_;
    return {std::move(key), Value()};
  }

 private:
  std::wstring Value() {
    if (pos_ < text_.size() && text_[pos_] == L'"') return Quoted();
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != L' ') ++pos_;
    return text_.substr(start, pos_ - start);
  }

  std::wstring Quoted() {
    std::wstring value;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      const wchar_t c = text_[pos_];
      if (c == L'"') {
        ++pos_;
        return value;
      }
      if (c == L'\\') {
        // A backslash at the very end of the line leaves the loop and is reported as unterminated
        // text.
        if (++pos_ >= text_.size()) break;
        const wchar_t e = text_[pos_];
        value.push_back(e == L'n' ? L'\n' : e == L't' ? L'\t' : e);
      } else {
        value.push_back(c);
      }
    }
    Fail("unterminated quoted text");
  }

  [[noreturn]] void Fail(const std::string& what) { throw FormSyntaxError(line_, what); }

  const std::wstring& text_;
  int line_;
  size_t pos_ = 0;
};

}  // namespace

FormNode ParseForm(const std::string& utf8) {
  std::wstring text;
  try {
    text = Utf8ToWide(utf8);
  } catch (const std::invalid_argument& e) {
    throw FormSyntaxError(0, e.what());
  }
  FormNode root;
  bool haveRoot = false;
  std::vector<FormNode*> stack;  // stack[d] is the latest node at depth d
  std::wistringstream lines(text);
  std::wstring line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    // Drops the carriage return of CRLF text, which getline leaves in place.
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    size_t indent = 0;
    while (indent < line.size() && line[indent] == L' ') ++indent;
    // Blank lines, and lines whose first non-space character is '#', are skipped; a '#' later in a
    // line is not a comment.
    if (indent == line.size() || line[indent] == L'#') continue;
    if (indent % 2 != 0) throw FormSyntaxError(lineNumber, "indentation must be a multiple of two spaces");
    const size_t depth = indent / 2;
    const std::wstring content = line.substr(indent);
    LineReader reader(content, lineNumber);
    FormNode node;
    node.Kind = reader.Word();
    if (reader.AtEnd()) throw FormSyntaxError(lineNumber, "a control name was expected");
    node.Name = reader.Word();
    while (!reader.AtEnd()) node.Properties.push_back(reader.Property());

    if (depth == 0) {
      if (haveRoot) throw FormSyntaxError(lineNumber, "only one form per resource");
      root = std::move(node);
      haveRoot = true;
      stack.assign(1, &root);
      continue;
    }
    // A line may be at most one level deeper than the node before it. With the stack holding the
    // root and a depth-1 node (size 2), depth 2 is accepted and depth 3 is rejected.
    if (!haveRoot || depth > stack.size()) throw FormSyntaxError(lineNumber, "indented deeper than its parent");
    // Drops the entries deeper than the parent, including the previous sibling, before push_back
    // can move the parent's Children and leave such pointers dangling.
    stack.resize(depth);
    FormNode* parent = stack.back();
    parent->Children.push_back(std::move(node));
    stack.push_back(&parent->Children.back());
  }
  if (!haveRoot) throw FormSyntaxError(lineNumber, "the resource holds no form");
  return root;
}

}  // namespace gui
