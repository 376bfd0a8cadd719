#include "steam/vdf.hpp"

#include <algorithm>
#include <cstdint>

#include "steam/text.hpp"

namespace quillora::steam {

Result<std::string> read_vdf_file(const FileSystem& fs, const std::string& path, uint64_t cap) {
  auto opened = fs.open_no_follow(path);
  if (!opened) return fail("file is unavailable");
  OpenFile& file = **opened;  // closed when `opened` goes out of scope, on every path
  auto meta = file.metadata();
  if (!meta) return fail("file metadata unavailable");
  if (meta->is_dir || meta->is_link || !meta->is_regular || meta->size > cap)
    return fail("file is not a supported regular VDF file");
  std::string buffer;
  buffer.reserve(static_cast<size_t>(meta->size));
  const uint64_t limit = cap + 1;
  char chunk[65536];
  while (buffer.size() < limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, limit - buffer.size()));
    auto got = file.read(chunk, want);
    if (!got) return fail("file is unreadable");
    if (*got == 0) break;
    buffer.append(chunk, *got);
  }
  if (buffer.size() > cap) return fail("file exceeds the supported VDF size");
  if (!is_valid_utf8(buffer)) return fail("file is not valid UTF-8");
  return buffer;
}

namespace {

bool is_vdf_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A token is a span of the text: texts are copied (and quoted ones with escapes decoded) only when the
// tree is built. An opening brace holds how many tokens its object holds directly, so the tree can size
// each object once.
struct Token {
  enum class Kind : uint8_t { Text, Open, Close };
  Kind kind = Kind::Text;
  bool escaped = false;  // a quoted text holding backslashes
  uint32_t begin = 0;
  uint32_t size = 0;  // the span's length; for an opening brace, its object's direct tokens
};

void append_decoded(std::string& out, std::string_view raw) {
  out.reserve(raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    const size_t slash = raw.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(raw.data() + i, raw.size() - i);
      break;
    }
    out.append(raw.data() + i, slash - i);
    const char e = raw[slash + 1];  // the tokenizer saw every escape complete
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      default:
        out.push_back('\\');
        out.push_back(e);
    }
    i = slash + 2;
  }
}

// Objects with at least this many tokens are sized once; smaller ones grow as they are read.
constexpr size_t kSizedObject = 64;

class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const std::vector<Token>& tokens) : text_(text), tokens_(tokens) {}

  Result<VdfObject> object(size_t& position, bool nested, int depth, size_t direct_tokens) {
    if (depth > kVdfDepthLimit) return fail("VDF nesting limit exceeded");
    VdfObject list;
    if (direct_tokens >= kSizedObject) list.reserve(std::min(direct_tokens, tokens_.size() - std::min(position, tokens_.size())) / 2);
    while (true) {
      if (position >= tokens_.size()) {
        if (nested) return fail("missing closing brace in VDF");
        return list;
      }
      const Token& token = tokens_[position];
      if (token.kind == Token::Kind::Close) {
        if (!nested) return fail("unexpected closing brace in VDF");
        ++position;
        return list;
      }
      if (token.kind == Token::Kind::Open) return fail("VDF object is missing a key");
      std::string key = text_of(token);
      ++position;
      if (position >= tokens_.size() || tokens_[position].kind == Token::Kind::Close)
        return fail("VDF key " + key + " is missing a value");
      const Token& next = tokens_[position];
      ++position;
      if (next.kind == Token::Kind::Open) {
        auto child = object(position, true, depth + 1, next.size);
        if (!child) return fail(child.error());
        list.push_back({std::move(key), VdfValue{std::move(*child)}});
      } else {
        list.push_back({std::move(key), VdfValue{text_of(next)}});
      }
    }
  }

 private:
  std::string text_of(const Token& token) const {
    const std::string_view raw = text_.substr(token.begin, token.size);
    if (!token.escaped) return std::string(raw);
    std::string out;
    append_decoded(out, raw);
    return out;
  }

  std::string_view text_;
  const std::vector<Token>& tokens_;
};

}  // namespace

Result<VdfObject> tokenize_vdf(std::string_view text) {
  const size_t n = text.size();
  // Spans are 32-bit: texts this long are far beyond any file the reader accepts.
  if (n > UINT32_MAX) return fail("file exceeds the supported VDF size");
  std::vector<Token> tokens;
  // (Grown as needed: one large block up front costs more in the allocator than the growth does.)
  // Open braces not yet closed, and the direct token count of the top level.
  std::vector<size_t> open;
  size_t top_level = 0;
  const auto counted = [&] {
    if (open.empty()) ++top_level;
    else ++tokens[open.back()].size;
  };
  size_t i = 0;
  if (n >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < n) {
    if (tokens.size() >= kVdfTokenLimit) return fail("VDF token limit exceeded");
    const char c = text[i];
    if (is_vdf_space(c)) {
      ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      i += 2;
      while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '"') {
      ++i;
      const size_t begin = i;
      size_t length = 0;  // of the decoded text
      bool escaped = false;
      bool closed = false;
      while (i < n) {
        // The run of plain bytes up to the next quote or backslash in one step.
        size_t run = i;
        while (run < n && text[run] != '"' && text[run] != '\\') ++run;
        if (run > i) {
          if (length + (run - i) > kVdfStringLimit) return fail("VDF string limit exceeded");
          length += run - i;
          i = run;
          continue;
        }
        if (text[i] == '"') {
          closed = true;
          break;
        }
        if (i + 1 >= n) return fail("unterminated VDF escape");
        escaped = true;
        switch (text[i + 1]) {
          case '"': case '\\': case 'n': case 'r': case 't': ++length; break;
          default:
            ++length;
            if (length > kVdfStringLimit) return fail("VDF string limit exceeded");
            ++length;
        }
        i += 2;
        if (length > kVdfStringLimit) return fail("VDF string limit exceeded");
      }
      if (!closed) return fail("unterminated quoted VDF string");
      // Escapes only turn pairs of ASCII bytes into one ASCII byte: the span and its decoded text are
      // valid UTF-8 alike.
      if (!is_valid_utf8(text.substr(begin, i - begin))) return fail("VDF is not valid UTF-8");
      counted();
      tokens.push_back({Token::Kind::Text, escaped, static_cast<uint32_t>(begin), static_cast<uint32_t>(i - begin)});
      ++i;
    } else if (c == '{') {
      counted();
      open.push_back(tokens.size());
      tokens.push_back({Token::Kind::Open, false, static_cast<uint32_t>(i), 0});
      ++i;
    } else if (c == '}') {
      if (!open.empty()) open.pop_back();
      tokens.push_back({Token::Kind::Close, false, static_cast<uint32_t>(i), 0});
      ++i;
    } else {
      const size_t start = i;
      while (i < n) {
        const char b = text[i];
        if (is_vdf_space(b) || b == '{' || b == '}' || (b == '/' && i + 1 < n && text[i + 1] == '/')) break;
        ++i;
      }
      const std::string_view word = text.substr(start, i - start);
      if (word.size() > kVdfStringLimit) return fail("VDF string limit exceeded");
      if (!is_valid_utf8(word)) return fail("VDF is not valid UTF-8");
      counted();
      tokens.push_back({Token::Kind::Text, false, static_cast<uint32_t>(start), static_cast<uint32_t>(i - start)});
    }
  }
  size_t position = 0;
  return TreeBuilder(text, tokens).object(position, false, 0, top_level);
}

const VdfValue* vdf_get_ignore_case(const VdfObject& object, std::string_view key) {
  for (const auto& node : object)
    if (equals_ascii_ignore_case(node.key, key)) return &node.value;
  return nullptr;
}

const VdfValue* vdf_get_ignore_case(const VdfValue& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  return vdf_get_ignore_case(value.object(), key);
}

}  // namespace quillora::steam
