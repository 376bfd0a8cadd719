#include "steam/vdf.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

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

// A token is a span of the text, quoted ones already decoded in place. An opening brace holds how many
// tokens its object holds directly, so the tree can give each object its run of nodes at once.
// Eight bytes, left uninitialised until written: the list is as large as the text allows.
struct Token {
  enum Kind : uint32_t { Text, Open, Close };
  uint32_t begin;
  uint32_t size : 30;  // the text's length (at most the string limit); for an opening brace, its object's
                       // direct tokens (at most the token limit)
  uint32_t kind : 2;
};
static_assert(sizeof(Token) == 8 && kVdfTokenLimit < (1U << 30) && kVdfStringLimit < (1U << 30));

// Builds the tree in `nodes`: an object takes the next free run of the size its direct tokens allow (each
// pair takes a key and a value among them), so no node moves and the runs fill `nodes` exactly.
class TreeBuilder {
 public:
  TreeBuilder(const char* text, const Token* tokens, size_t count, VdfNode* nodes)
      : text_(text), tokens_(tokens), count_(count), free_(nodes) {}

  // Fills `list`; the answer is the first fault, empty when there is none.
  std::string object(VdfObject& list, size_t& position, bool nested, int depth, size_t direct_tokens) {
    if (depth > kVdfDepthLimit) return "VDF nesting limit exceeded";
    VdfNode* const first = free_;
    VdfNode* last = first;
    free_ += direct_tokens / 2;
    while (true) {
      if (position >= count_) {
        if (nested) return "missing closing brace in VDF";
        list = VdfObject(first, static_cast<size_t>(last - first));
        return {};
      }
      const Token& token = tokens_[position];
      if (token.kind == Token::Close) {
        if (!nested) return "unexpected closing brace in VDF";
        ++position;
        list = VdfObject(first, static_cast<size_t>(last - first));
        return {};
      }
      if (token.kind == Token::Open) return "VDF object is missing a key";
      ++position;
      if (position >= count_ || tokens_[position].kind == Token::Close)
        return "VDF key " + std::string(text_of(token)) + " is missing a value";
      VdfNode* node = new (last++) VdfNode{text_of(token), {}};
      const Token& next = tokens_[position];
      ++position;
      if (next.kind == Token::Open) {
        auto& child = node->value.data.emplace<VdfObject>();
        if (std::string fault = object(child, position, true, depth + 1, next.size); !fault.empty()) return fault;
      } else {
        node->value.data = text_of(next);
      }
    }
  }

 private:
  std::string_view text_of(const Token& token) const { return {text_ + token.begin, token.size}; }

  const char* text_;
  const Token* tokens_;
  size_t count_;
  VdfNode* free_;
};

}  // namespace

Result<VdfDocument> tokenize_vdf(std::string input) {
  const size_t n = input.size();
  // Spans are 32-bit: texts this long are far beyond any file the reader accepts.
  if (n > UINT32_MAX) return fail("file exceeds the supported VDF size");
  VdfDocument document;
  document.text_ = std::make_unique<std::string>(std::move(input));
  char* const text = document.text_->data();
  // Every token takes at least one byte of the text: one block as large as that allows, written in place.
  // Its pages are touched only as tokens fill them.
  const auto tokens = std::make_unique_for_overwrite<Token[]>(std::max<size_t>(std::min(kVdfTokenLimit, n), 1));
  size_t count = 0;
  const auto add = [&](Token::Kind kind, size_t begin, size_t size) {
    tokens[count++] = {static_cast<uint32_t>(begin), static_cast<uint32_t>(size), kind};
  };
  // Open braces not yet closed, and the direct token count of the top level.
  std::vector<size_t> open;
  size_t top_level = 0;
  // The nodes of every object once the tree is built: half its direct tokens, rounded down.
  size_t node_count = 0;
  const auto counted = [&] {
    if (open.empty())
      ++top_level;
    else
      ++tokens[open.back()].size;
  };
  size_t i = 0;
  if (n >= 3 && std::string_view(text, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < n) {
    if (count >= kVdfTokenLimit) return fail("VDF token limit exceeded");
    const char c = text[i];
    if (is_vdf_space(c)) {
      ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      i += 2;
      while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '"') {
      ++i;
      const size_t begin = i;
      size_t out = i;  // where the next decoded byte goes: behind `i` once an escape shortened the text
      bool closed = false;
      bool high = false;  // a byte above 0x7F: only then is the text checked as UTF-8
      while (i < n) {
        // The run of plain bytes up to the next quote or backslash in one step.
        const size_t run = find_quote_or_backslash(text, i, n, high);
        if (run > i) {
          if (out - begin + (run - i) > kVdfStringLimit) return fail("VDF string limit exceeded");
          if (out != i) std::memmove(text + out, text + i, run - i);
          out += run - i;
          i = run;
          continue;
        }
        if (text[i] == '"') {
          closed = true;
          break;
        }
        if (i + 1 >= n) return fail("unterminated VDF escape");
        const char escaped = text[i + 1];
        if (static_cast<unsigned char>(escaped) >= 0x80) high = true;
        switch (escaped) {
          case '"':
          case '\\':
            text[out++] = escaped;
            break;
          case 'n':
            text[out++] = '\n';
            break;
          case 'r':
            text[out++] = '\r';
            break;
          case 't':
            text[out++] = '\t';
            break;
          default:
            text[out++] = '\\';
            if (out - begin > kVdfStringLimit) return fail("VDF string limit exceeded");
            text[out++] = escaped;
        }
        i += 2;
        if (out - begin > kVdfStringLimit) return fail("VDF string limit exceeded");
      }
      if (!closed) return fail("unterminated quoted VDF string");
      // Escapes only turn pairs of ASCII bytes into one ASCII byte: the decoded text is valid UTF-8 exactly
      // when the quoted bytes are.
      if (high && !is_valid_utf8(std::string_view(text + begin, out - begin))) return fail("VDF is not valid UTF-8");
      counted();
      add(Token::Text, begin, out - begin);
      ++i;
    } else if (c == '{') {
      counted();
      open.push_back(count);
      add(Token::Open, i, 0);
      ++i;
    } else if (c == '}') {
      if (!open.empty()) {
        node_count += tokens[open.back()].size / 2;
        open.pop_back();
      }
      add(Token::Close, i, 0);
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
      const std::string_view word(text + start, i - start);
      if (word.size() > kVdfStringLimit) return fail("VDF string limit exceeded");
      if (high && !is_valid_utf8(word)) return fail("VDF is not valid UTF-8");
      counted();
      add(Token::Text, start, i - start);
    }
  }
  node_count += top_level / 2;
  for (const size_t unclosed : open) node_count += tokens[unclosed].size / 2;
  static_assert(std::is_trivially_destructible_v<VdfNode>, "nodes are freed without destroying them");
  document.nodes_.reset(static_cast<VdfNode*>(::operator new(std::max<size_t>(node_count, 1) * sizeof(VdfNode))));
  size_t position = 0;
  if (std::string fault = TreeBuilder(text, tokens.get(), count, document.nodes_.get())
                              .object(document.pairs_, position, false, 0, top_level);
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
