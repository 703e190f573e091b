/*
 * Parses a field's type text into a FieldType chain, one level per nested generic argument.
 * parse_type trims the text, then asks one TypeTextSplitter for the outermost form of the current
 * sub-text. Pointer, array and plain forms end the chain, and a generic form adds a child level
 * and goes on with its argument. The splitter caches the positions of "[", "<" and ">" between
 * calls, so calls must go outermost-first on shrinking sub-texts of its own text. Copying,
 * destroying and comparing the chain all loop rather than recurse.
 */
#include "zentrel/entity/field_type.h"

#include <charconv>

namespace zentrel::entity::serializers {

namespace {

// Length of the white-space character at the start of `s`, 0 if none. Covers every character
// with the Unicode White_Space property, in UTF-8.
size_t space_prefix(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  // Tab, line feed, vertical tab, form feed, carriage return and space.
  if ((b(0) >= 0x09 && b(0) <= 0x0D) || b(0) == 0x20) return 1;
  // U+0085 and U+00A0, the two-byte white-space characters.
  if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() >= 3) {
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (b(0) == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
      return 3;                                                   // U+2000..200A, 2028, 2029, 202F
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  }
  return 0;
}

// Length of the white-space character at the end of `s`, 0 if none.
size_t space_suffix(std::string_view s) {
  // Tries the last 1, 2 and 3 bytes and takes the first that form exactly one white-space
  // character; "X\xC2\xA0" fails at one byte ("\xA0" alone) and returns 2.
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len)
    if (space_prefix(s.substr(s.size() - len)) == len) return len;
  return 0;
}

// Copies everything but the generic chain.
void copy_level(FieldType& dst, const FieldType& src) {
  dst.base = src.base;
  dst.pointer = src.pointer;
  dst.count = src.count;
  dst.count_name = src.count_name;
}

}  // namespace

std::string_view trim_type_text(std::string_view text) {
  while (size_t n = space_prefix(text)) text.remove_prefix(n);
  while (size_t n = space_suffix(text)) text.remove_suffix(n);
  return text;
}

std::optional<uint64_t> parse_count(std::string_view text) {
  // Only one "+" is dropped, so "++5" and "+" give no count.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t value = 0;
  // The digit loop has already rejected signs and spaces, and from_chars still fails on values
  // above the uint64_t maximum.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

size_t TypeTextSplitter::next_of(char c, size_t& cache, size_t from) {
  // Sub-text starts only move right between calls, so a cached hit at or after `from` is still the
  // first one. A cached npos means there is no later occurrence, so it stays valid too.
  if (fresh_ || (cache != std::string_view::npos && cache < from)) cache = whole_.find(c, from);
  return cache;
}

TypeForm TypeTextSplitter::split(std::string_view t) {
  // Checked first, so "X<Y>*" is a pointer whose base "X<Y>" is kept as text and not parsed
  // further.
  if (!t.empty() && t.back() == '*')
    return {TypeForm::Kind::Pointer, trim_type_text(t.substr(0, t.size() - 1)), {}};
  const size_t begin = static_cast<size_t>(t.data() - whole_.data());
  const size_t end = begin + t.size();
  const size_t bracket = next_of('[', bracket_, begin);
  size_t open = next_of('<', open_, begin);
  // The last ">" before `end`; the text only shrinks, so the search moves leftwards only.
  if (fresh_ || close_ == std::string_view::npos || close_ >= end)
    close_ = end == 0 ? std::string_view::npos : whole_.rfind('>', end - 1);
  fresh_ = false;
  // An array needs its "[" inside the sub-text and a final "]": "X<Y>[3]" is an array of "X<Y>",
  // while "X<Y[3]>" falls through to generic.
  if (bracket != std::string_view::npos && bracket < end && t.back() == ']') {
    return {TypeForm::Kind::Array, trim_type_text(whole_.substr(begin, bracket - begin)),
            trim_type_text(whole_.substr(bracket + 1, end - 1 - (bracket + 1)))};
  }
  // For "A<B<C>>", the first call finds "<" at 1 and ">" at 6, giving base "A" and inner "B<C>".
  // The next finds "<" at 3 and ">" at 5, giving "B" and "C". The last finds no "<" and returns
  // plain "C".
  if (open != std::string_view::npos && open < end && close_ != std::string_view::npos &&
      close_ >= begin && close_ > open) {
    return {TypeForm::Kind::Generic, trim_type_text(whole_.substr(begin, open - begin)),
            trim_type_text(whole_.substr(open + 1, close_ - open - 1))};
  }
  return {TypeForm::Kind::Plain, t, {}};
}

FieldType parse_type(std::string_view text) {
  FieldType root;
  FieldType* level = &root;
  std::string_view t = trim_type_text(text);
  TypeTextSplitter splitter(t);
  for (;;) {
    const TypeForm form = splitter.split(t);
    // Copied out of the view, because the returned chain outlives `text`.
    level->base = std::string(form.base);
    switch (form.kind) {
      case TypeForm::Kind::Plain:
        return root;
      case TypeForm::Kind::Pointer:
        level->pointer = true;
        return root;
      case TypeForm::Kind::Array:
        if (auto n = parse_count(form.inner)) {
          level->count = *n;
        } else {
          level->count_name = std::string(form.inner);
        }
        return root;
      case TypeForm::Kind::Generic:
        level->generic = std::make_unique<FieldType>();
        level = level->generic.get();
        t = form.inner;
        break;
    }
  }
}

FieldType::FieldType(const FieldType& other) {
  copy_level(*this, other);
  FieldType* dst = this;
  // Walks the source chain in a loop, adding one fresh level per source level.
  for (const FieldType* src = other.generic.get(); src; src = src->generic.get()) {
    dst->generic = std::make_unique<FieldType>();
    dst = dst->generic.get();
    copy_level(*dst, *src);
  }
}

FieldType& FieldType::operator=(const FieldType& other) {
  // Builds the whole copy before moving it in, so a copy that throws leaves this value unchanged.
  if (this != &other) *this = FieldType(other);
  return *this;
}

FieldType::~FieldType() {
  // Unlink the chain one level at a time: each released level has no child left.
  std::unique_ptr<FieldType> next = std::move(generic);
  while (next) next = std::move(next->generic);
}

bool FieldType::operator==(const FieldType& other) const {
  const FieldType* a = this;
  const FieldType* b = &other;
  while (a && b) {
    if (a->base != b->base || a->pointer != b->pointer || a->count != b->count ||
        a->count_name != b->count_name)
      return false;
    a = a->generic.get();
    b = b->generic.get();
  }
  // Equal only when both chains end at the same depth.
  return a == nullptr && b == nullptr;
}

}  // namespace zentrel::entity::serializers
