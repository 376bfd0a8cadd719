#include "steam/vdf.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first quote or backslash at `i` or after it (`n` when none); `high` is set when a byte above
// 0x7F lies before it. Sixteen bytes at a time where the processor allows.
size_t find_quote_or_backslash(const char* text, size_t i, size_t n, bool& high) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const unsigned stop =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
    const unsigned top = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (stop != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
      if (top & ((1U << at) - 1)) high = true;
      return i + at;
    }
    if (top != 0) high = true;
  }
#endif
  for (; i < n; ++i) {
    const char c = text[i];
    if (c == '"' || c == '\\') return i;
    if (static_cast<unsigned char>(c) >= 0x80) high = true;
  }
  return n;
}

// A token is a span of the text: quoted ones with escapes are decoded only when the tree is built, in the
// document's copy of the text. An opening brace holds how many tokens its object holds directly, so the
// tree can size each object once.
struct Token {
  enum class Kind : uint8_t { Text, Open, Close };
  Kind kind = Kind::Text;
  bool escaped = false;  // a quoted text holding backslashes
  uint32_t begin = 0;
  uint32_t size = 0;  // the span's length; for an opening brace, its object's direct tokens
};

// Decodes the escapes of the `size` bytes at `text` in place (the text only shrinks); answers the new size.
// A byte at a time: escaped texts are short paths, where a search per run costs more than it saves.
size_t decode_in_place(char* text, size_t size) {
  size_t out = 0;
  for (size_t i = 0; i < size; ++i) {
    char c = text[i];
    if (c == '\\') {
      c = text[++i];  // the tokenizer saw every escape complete
      switch (c) {
        case '"':
        case '\\':
          break;
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        default:
          text[out++] = '\\';
      }
    }
    text[out++] = c;
  }
  return out;
}

// Builds each object in place: an object is sized once from its direct token count, so no node moves.
// Texts are views into `text`, the document's copy of the input.
class TreeBuilder {
 public:
  TreeBuilder(char* text, const std::vector<Token>& tokens) : text_(text), tokens_(tokens) {}

  // Fills `list`; the answer is the first fault, empty when there is none.
  std::string object(VdfObject& list, size_t& position, bool nested, int depth, size_t direct_tokens) {
    if (depth > kVdfDepthLimit) return "VDF nesting limit exceeded";
    list.reserve(std::min(direct_tokens, tokens_.size() - std::min(position, tokens_.size())) / 2);
    while (true) {
      if (position >= tokens_.size()) {
        if (nested) return "missing closing brace in VDF";
        return {};
      }
      const Token& token = tokens_[position];
      if (token.kind == Token::Kind::Close) {
        if (!nested) return "unexpected closing brace in VDF";
        ++position;
        return {};
      }
      if (token.kind == Token::Kind::Open) return "VDF object is missing a key";
      ++position;
      if (position >= tokens_.size() || tokens_[position].kind == Token::Kind::Close)
        return "VDF key " + std::string(text_of(token)) + " is missing a value";
      VdfNode& node = list.emplace_back();
      node.key = text_of(token);
      const Token& next = tokens_[position];
      ++position;
      if (next.kind == Token::Kind::Open) {
        // (The list does not grow while its child is built: `node` stays in place.)
        auto& child = node.value.data.emplace<VdfObject>();
        if (std::string fault = object(child, position, true, depth + 1, next.size); !fault.empty()) return fault;
      } else {
        node.value.data = text_of(next);
      }
    }
  }

 private:
  std::string_view text_of(const Token& token) const {
    char* begin = text_ + token.begin;
    return {begin, token.escaped ? decode_in_place(begin, token.size) : token.size};
  }

  char* text_;
  const std::vector<Token>& tokens_;
};

}  // namespace

Result<VdfDocument> tokenize_vdf(std::string_view text) {
  const size_t n = text.size();
  // Spans are 32-bit: texts this long are far beyond any file the reader accepts.
  if (n > UINT32_MAX) return fail("file exceeds the supported VDF size");
  // Every token takes at least one byte of the text and another one (or the end) after it: one block for
  // them all, so growth leaves no freed blocks behind. Untouched pages of it cost nothing.
  std::vector<Token> tokens;
  tokens.reserve(std::min(kVdfTokenLimit, n / 2 + 1));
  // Open braces not yet closed, and the direct token count of the top level.
  std::vector<size_t> open;
  size_t top_level = 0;
  const auto counted = [&] {
    if (open.empty())
      ++top_level;
    else
      ++tokens[open.back()].size;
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
      bool high = false;  // a byte above 0x7F: only then is the text checked as UTF-8
      while (i < n) {
        // The run of plain bytes up to the next quote or backslash in one step.
        const size_t run = find_quote_or_backslash(text.data(), i, n, high);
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
        if (static_cast<unsigned char>(text[i + 1]) >= 0x80) high = true;
        switch (text[i + 1]) {
          case '"':
          case '\\':
          case 'n':
          case 'r':
          case 't':
            ++length;
            break;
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
      if (high && !is_valid_utf8(text.substr(begin, i - begin))) return fail("VDF is not valid UTF-8");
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
      bool high = false;
      while (i < n) {
        const char b = text[i];
        if (is_vdf_space(b) || b == '{' || b == '}' || (b == '/' && i + 1 < n && text[i + 1] == '/')) break;
        if (static_cast<unsigned char>(b) >= 0x80) high = true;
        ++i;
      }
      const std::string_view word = text.substr(start, i - start);
      if (word.size() > kVdfStringLimit) return fail("VDF string limit exceeded");
      if (high && !is_valid_utf8(word)) return fail("VDF is not valid UTF-8");
      counted();
      tokens.push_back({Token::Kind::Text, false, static_cast<uint32_t>(start), static_cast<uint32_t>(i - start)});
    }
  }
  VdfDocument document;
  document.text_ = std::make_unique_for_overwrite<char[]>(n);
  if (n > 0) std::memcpy(document.text_.get(), text.data(), n);
  size_t position = 0;
  if (std::string fault =
          TreeBuilder(document.text_.get(), tokens).object(document.pairs_, position, false, 0, top_level);
      !fault.empty())
    return fail(std::move(fault));
  return document;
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
