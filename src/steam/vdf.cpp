#include "steam/vdf.hpp"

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

}  // namespace

Result<VdfObject> tokenize_vdf(std::string_view text) {
  std::vector<VdfToken> tokens;
  size_t i = 0;
  const size_t n = text.size();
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
      std::string value;
      bool closed = false;
      while (i < n) {
        // Copy the run of plain bytes up to the next quote or backslash in one step.
        size_t run = i;
        while (run < n && text[run] != '"' && text[run] != '\\') ++run;
        if (run > i) {
          if (value.size() + (run - i) > kVdfStringLimit) return fail("VDF string limit exceeded");
          value.append(text.data() + i, run - i);
          i = run;
          continue;
        }
        const char b = text[i];
        if (b == '"') {
          ++i;
          closed = true;
          break;
        }
        if (i + 1 >= n) return fail("unterminated VDF escape");
        const char e = text[i + 1];
        switch (e) {
          case '"': value.push_back('"'); break;
          case '\\': value.push_back('\\'); break;
          case 'n': value.push_back('\n'); break;
          case 'r': value.push_back('\r'); break;
          case 't': value.push_back('\t'); break;
          default:
            value.push_back('\\');
            if (value.size() > kVdfStringLimit) return fail("VDF string limit exceeded");
            value.push_back(e);
        }
        i += 2;
        if (value.size() > kVdfStringLimit) return fail("VDF string limit exceeded");
      }
      if (!closed) return fail("unterminated quoted VDF string");
      if (!is_valid_utf8(value)) return fail("VDF is not valid UTF-8");
      tokens.push_back({VdfToken::Kind::Text, std::move(value)});
    } else if (c == '{') {
      tokens.push_back({VdfToken::Kind::Open, {}});
      ++i;
    } else if (c == '}') {
      tokens.push_back({VdfToken::Kind::Close, {}});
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
      tokens.push_back({VdfToken::Kind::Text, std::string(word)});
    }
  }
  size_t position = 0;
  return parse_vdf_object(tokens, position, false, 0);
}

Result<VdfObject> parse_vdf_object(std::vector<VdfToken>& tokens, size_t& position, bool nested, int depth) {
  if (depth > kVdfDepthLimit) return fail("VDF nesting limit exceeded");
  VdfObject list;
  while (true) {
    if (position >= tokens.size()) {
      if (nested) return fail("missing closing brace in VDF");
      return list;
    }
    VdfToken& token = tokens[position];
    if (token.kind == VdfToken::Kind::Close) {
      if (!nested) return fail("unexpected closing brace in VDF");
      ++position;
      return list;
    }
    if (token.kind == VdfToken::Kind::Open) return fail("VDF object is missing a key");
    std::string key = std::move(token.text);
    ++position;
    if (position >= tokens.size() || tokens[position].kind == VdfToken::Kind::Close)
      return fail("VDF key " + key + " is missing a value");
    VdfToken& next = tokens[position];
    if (next.kind == VdfToken::Kind::Open) {
      ++position;
      auto child = parse_vdf_object(tokens, position, true, depth + 1);
      if (!child) return fail(child.error());
      list.push_back({std::move(key), VdfValue{std::move(*child)}});
    } else {
      ++position;
      list.push_back({std::move(key), VdfValue{std::move(next.text)}});
    }
  }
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
