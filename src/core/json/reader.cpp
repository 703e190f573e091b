/*
 * Parses JSON text with the nlohmann SAX parser and checks each event against a tree of Shapes as
 * it arrives, building the normal-form Value and stopping at the first fault with a positioned
 * message. A counting iterator shares with the Handler how many bytes the parser has pulled. The
 * Handler keeps a stack of Frames, one per open container, each giving the next value's target
 * shape and where to store it. Positions the parser does not report are recovered from the text,
 * starting at the end of the last event's token, and read finally rejects any non-whitespace after
 * the document.
 */
#include "core/json/reader.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "core/json/number_key.h"
#include "core/json/text.h"

namespace vesk::json {
namespace {

// An input iterator over the text that publishes how many bytes the parser has pulled, so that
// every event can be placed in the text: the parser itself reports positions only for syntax
// errors, and shape errors need them too.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* base, const char* at, size_t* pulled)
      : base_(base), at_(at), pulled_(pulled) {}

  reference operator*() const { return *at_; }
  // Each step writes the offset from the start of the text into the shared counter, so the handler
  // sees how far the parser has read whenever an event fires; the number handlers find their own
  // end from the text instead.
  CountingIterator& operator++() {
    ++at_;
    *pulled_ = static_cast<size_t>(at_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  // Only the position is compared, so the end iterator built over the same text matches once the
  // parser reaches the last byte.
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* base_ = nullptr;
  const char* at_ = nullptr;
  size_t* pulled_ = nullptr;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What a value event found, described lazily for messages.
struct Found {
  // The token's kind for messages; Map and Seq describe containers that arrived where a scalar
  // shape was wanted.
  enum Kind : uint8_t { Null, Bool, Signed, Unsigned, Float, String, Map, Seq };
  explicit Found(Kind k) : kind(k) {}

  Kind kind;
  bool boolean = false;
  int64_t signed_value = 0;
  uint64_t unsigned_value = 0;
  double float_value = 0;
  std::string_view text;

  std::string describe() const {
    switch (kind) {
      case Null: return "null";
      case Bool: return boolean ? "boolean `true`" : "boolean `false`";
      case Signed: return "integer `" + std::to_string(signed_value) + "`";
      case Unsigned: return "integer `" + std::to_string(unsigned_value) + "`";
      case Float: return "floating point `" + float_text(float_value) + "`";
      case String: return "string " + quoted(text);
      case Map: return "map";
      case Seq: return "sequence";
    }
    return "value";
  }
};

// The kind of the last event, from which parse_error tells what the parser was expecting next.
enum class Event : uint8_t { None, StartObject, StartArray, Key, Value };

// Struct shapes accept either an object keyed by member names or an array holding the members in
// declared order; Skip frames consume a container whose place has no shape, such as the value of
// an unknown member, without storing it.
enum class FrameKind : uint8_t {
  StructObject,
  StructArray,
  Sequence,
  NumberedNames,
  AnyObject,
  AnyArray,
  SkipObject,
  SkipArray,
};

// Lets parse_error decide whether a fault after a comma concerns a key or an element.
bool is_object_frame(FrameKind kind) {
  return kind == FrameKind::StructObject || kind == FrameKind::NumberedNames ||
         kind == FrameKind::AnyObject || kind == FrameKind::SkipObject;
}

struct Frame {
  explicit Frame(FrameKind k, const Shape* s = nullptr, Value* o = nullptr)
      : kind(k), shape(s), out(o) {}

  FrameKind kind;
  const Shape* shape = nullptr;  // the record or sequence shape
  Value* out = nullptr;          // the container being filled; null while skipping
  uint32_t seen = 0;             // StructObject: one bit per declared member read so far
  uint32_t count = 0;            // StructArray: elements so far
  // StructObject sets it from each key and leaves -1 for an unknown name; StructArray sets it from
  // the element count.
  int member = -1;               // Struct: the declared member of the value that follows
  std::string key;               // NumberedNames, AnyObject: the member name of that value
};

// Where the next value goes: its shape (null when it is skipped) and its presence rule.
struct Target {
  // A null shape means the value is parsed but dropped.
  const Shape* shape = nullptr;
  Presence presence = Presence::Required;
};

// The SAX handler: checks each event against the shape of its place and builds the normal form.
class Handler {
 public:
  // start_container refuses nesting past kMaxDepth, so after this reservation the stack never
  // reallocates.
  Handler(std::string_view text, const Shape& root, const size_t& pulled)
      : text_(text), root_shape_(root), pulled_(pulled) {
    stack_.reserve(kMaxDepth);
  }

  // For these tokens the counter at the moment of the event is taken as the token's end.
  bool null() { return scalar(Found{Found::Null}, Value(nullptr), pulled_); }
  bool boolean(bool value) {
    Found found{Found::Bool};
    found.boolean = value;
    return scalar(found, Value(value), pulled_);
  }
  bool number_integer(int64_t value) {
    // The token's start is found by skipping whitespace and separators from the last token's end,
    // and its end by rescanning the number in the text.
    const size_t start = skip_separators(last_end_);
    const size_t end = number_end(start);
    // The parser delivers "-0" as integer 0; it is handled as the float -0.0 instead, as
    // check_number_key does for a -0 key.
    if (value == 0 && start < text_.size() && text_[start] == '-') return number_float(-0.0, end);
    Found found{Found::Signed};
    found.signed_value = value;
    return scalar(found, Value(value), end);
  }
  bool number_unsigned(uint64_t value) {
    Found found{Found::Unsigned};
    found.unsigned_value = value;
    return scalar(found, Value(value), number_end(skip_separators(last_end_)));
  }
  bool number_float(double value, const std::string& /*raw*/) {
    return number_float(value, number_end(skip_separators(last_end_)));
  }
  bool string(std::string& value) {
    Found found{Found::String};
    found.text = value;
    // The value stays empty here; scalar moves the parser's string into it only once the target
    // has accepted a string.
    return scalar(found, Value(), pulled_, &value);
  }
  bool binary(Value::binary_t& /*value*/) { return true; }  // JSON text has none

  bool start_object(size_t /*size*/) { return start_container(true); }
  bool start_array(size_t /*size*/) { return start_container(false); }
  bool end_object() { return end_container(); }
  bool end_array() { return end_container(); }
  bool key(std::string& name);
  bool parse_error(size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& error);

  bool complete() const { return done_; }
  Value take_root() { return std::move(root_); }
  JsonError take_error() { return JsonError{std::move(error_)}; }
  // Returning false makes the parser stop; the message and a suffix built from the index are kept
  // for take_error.
  bool fail(std::string_view description, size_t index) {
    error_.assign(description);
    error_ += position_suffix(text_, index);
    return false;
  }

 private:
  bool number_float(double value, size_t end) {
    Found found{Found::Float};
    found.float_value = value;
    return scalar(found, Value(value), end);
  }
  bool scalar(const Found& found, Value value, size_t end, std::string* text = nullptr);
  bool start_container(bool object);
  bool end_container();
  bool next_target(Target& target);
  Value* place(Value value);
  // A type error is a token of the wrong kind; a value error is the right kind out of range, such
  // as a negative integer for a u32.
  bool type_error(const Found& found, const Shape& expected, size_t index) {
    return fail("invalid type: " + found.describe() + ", expected " + std::string(expected.expected),
                index);
  }
  bool value_error(const Found& found, const Shape& expected, size_t index) {
    return fail("invalid value: " + found.describe() + ", expected " + std::string(expected.expected),
                index);
  }
  bool string_fault(bool eof, const nlohmann::detail::exception& error);

  size_t skip_whitespace(size_t i) const {
    while (i < text_.size() && is_space(text_[i])) ++i;
    return i;
  }
  // Moves from the end of the last token to the start of the next value, past any comma or colon
  // between them.
  size_t skip_separators(size_t i) const {
    while (i < text_.size() && (is_space(text_[i]) || text_[i] == ',' || text_[i] == ':')) ++i;
    return i;
  }
  // The end of the JSON number that begins at `i`.
  size_t number_end(size_t i) const {
    auto digits = [&] {
      while (i < text_.size() && is_digit(text_[i])) ++i;
    };
    if (i < text_.size() && text_[i] == '-') ++i;
    if (i < text_.size() && text_[i] == '0') {
      ++i;
    } else {
      digits();
    }
    // A fraction is taken only when a digit follows the dot, and an exponent only when a digit
    // follows the e and its sign, so "12.5e3," ends at index 6 and "1e," at index 1.
    if (i + 1 < text_.size() && text_[i] == '.' && is_digit(text_[i + 1])) {
      ++i;
      digits();
    }
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      size_t j = i + 1;
      if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
      if (j < text_.size() && is_digit(text_[j])) {
        i = j;
        digits();
      }
    }
    return i;
  }

  std::string_view text_;
  const Shape& root_shape_;
  const size_t& pulled_;  // bytes the parser has pulled from the text so far
  std::vector<Frame> stack_;
  Value root_;
  bool done_ = false;
  Event last_event_ = Event::None;
  size_t last_end_ = 0;  // where the token of the last event ends
  std::string error_;
};

// Gives the shape and presence for the value about to be read, from the innermost open container
// or from the root shape when none is open; only an extra element of a positional struct fails.
bool Handler::next_target(Target& target) {
  if (stack_.empty()) {
    target = Target{&root_shape_, Presence::Required};
    return true;
  }
  Frame& top = stack_.back();
  switch (top.kind) {
    case FrameKind::StructObject:
      // member is -1 after a key that no declared member has, so that key's value is skipped.
      target = top.member < 0 ? Target{} : Target{top.shape->members[top.member].shape,
                                                  top.shape->members[top.member].presence};
      return true;
    case FrameKind::StructArray: {
      if (top.count >= top.shape->members.size()) {
        // An array-form struct with more elements than declared members is reported just past the
        // start of the extra element.
        return fail("trailing characters", skip_separators(last_end_) + 1);
      }
      top.member = static_cast<int>(top.count++);
      const Member& m = top.shape->members[top.member];
      target = Target{m.shape, m.presence};
      return true;
    }
    case FrameKind::Sequence:
      target = Target{top.shape->element, Presence::Required};
      return true;
    case FrameKind::NumberedNames:
      target = Target{&kString, Presence::Required};
      return true;
    case FrameKind::AnyObject:
    case FrameKind::AnyArray:
      target = Target{&kAny, Presence::Required};
      return true;
    case FrameKind::SkipObject:
    case FrameKind::SkipArray:
      target = Target{};
      return true;
  }
  return true;
}

// Stores a value in the innermost container and returns its address so a new container can be
// filled in place; struct frames store under the declared member name, so both struct forms give
// the same object. Skipped places store nothing and return null.
Value* Handler::place(Value value) {
  if (stack_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  Frame& top = stack_.back();
  switch (top.kind) {
    case FrameKind::StructObject:
    case FrameKind::StructArray: {
      auto& object = *top.out->get_ptr<Value::object_t*>();
      auto it = object.insert_or_assign(std::string(top.shape->members[top.member].name),
                                        std::move(value));
      return &it.first->second;
    }
    case FrameKind::NumberedNames:
    case FrameKind::AnyObject: {
      // A repeated name keeps the later value.
      auto& object = *top.out->get_ptr<Value::object_t*>();
      auto it = object.insert_or_assign(std::move(top.key), std::move(value));
      return &it.first->second;
    }
    case FrameKind::Sequence:
    case FrameKind::AnyArray: {
      auto& array = *top.out->get_ptr<Value::array_t*>();
      array.push_back(std::move(value));
      return &array.back();
    }
    case FrameKind::SkipObject:
    case FrameKind::SkipArray:
      break;
  }
  return nullptr;
}

// The last event and its end are recorded for every value, skipped ones included, so later
// positions are found from this token.
bool Handler::scalar(const Found& found, Value value, size_t end, std::string* text) {
  Target target;
  if (!next_target(target)) return false;
  last_event_ = Event::Value;
  last_end_ = end;
  if (stack_.empty()) done_ = true;
  if (target.shape == nullptr) return true;
  // A null for an optional member is accepted and nothing is stored, so the record reads as if the
  // member were absent.
  if (found.kind == Found::Null && target.presence == Presence::Optional) return true;
  const Shape& shape = *target.shape;
  switch (shape.kind) {
    case ShapeKind::Any:
      break;
    case ShapeKind::String:
      if (found.kind != Found::String) return type_error(found, shape, end);
      break;
    case ShapeKind::U32:
      // A u32 accepts only non-negative integers up to 4294967295; a negative integer is a value
      // error, any other kind a type error.
      if (found.kind == Found::Unsigned) {
        if (found.unsigned_value > std::numeric_limits<uint32_t>::max()) {
          return value_error(found, shape, end);
        }
      } else if (found.kind == Found::Signed) {
        return value_error(found, shape, end);
      } else {
        return type_error(found, shape, end);
      }
      break;
    case ShapeKind::I64:
      if (found.kind == Found::Unsigned) {
        // Unsigned values above the int64 maximum do not fit and are a value error.
        if (found.unsigned_value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          return value_error(found, shape, end);
        }
      } else if (found.kind != Found::Signed) {
        return type_error(found, shape, end);
      }
      break;
    case ShapeKind::Sequence:
    case ShapeKind::Struct:
    case ShapeKind::NumberedNames:
      return type_error(found, shape, end);
  }
  // Only string events pass text, and the parser's buffer is moved in rather than copied.
  if (text != nullptr) value = std::move(*text);
  place(std::move(value));
  return true;
}

bool Handler::start_container(bool object) {
  // The depth check comes first and is reported at the parser's current position.
  if (stack_.size() >= kMaxDepth) return fail("recursion limit exceeded", pulled_);
  Target target;
  if (!next_target(target)) return false;
  last_event_ = object ? Event::StartObject : Event::StartArray;
  last_end_ = pulled_;
  if (target.shape == nullptr) {
    stack_.emplace_back(object ? FrameKind::SkipObject : FrameKind::SkipArray);
    return true;
  }
  const Shape& shape = *target.shape;
  FrameKind kind;
  switch (shape.kind) {
    case ShapeKind::Any:
      kind = object ? FrameKind::AnyObject : FrameKind::AnyArray;
      break;
    case ShapeKind::Struct:
      kind = object ? FrameKind::StructObject : FrameKind::StructArray;
      break;
    case ShapeKind::Sequence:
      kind = FrameKind::Sequence;
      if (object) return type_error(Found{Found::Map}, shape, pulled_ - 1);
      break;
    case ShapeKind::NumberedNames:
      kind = FrameKind::NumberedNames;
      if (!object) return type_error(Found{Found::Seq}, shape, pulled_ - 1);
      break;
    default:
      // The position is the one before the bracket, where the value was expected.
      return type_error(Found{object ? Found::Map : Found::Seq}, shape, pulled_ - 1);
  }
  const bool object_out = kind != FrameKind::Sequence && kind != FrameKind::AnyArray;
  // The container is placed in its parent before its frame is pushed; the pointer stays valid
  // while the frame is open, since nothing else is added to the parent until this container ends.
  Value* out = place(object_out ? Value::object() : Value::array());
  stack_.emplace_back(kind, &shape, out);
  return true;
}

// On close, a StructObject must have seen every required member and a StructArray must hold at
// least the shape's required number of elements; both faults are placed at the parser's position
// after the closing bracket.
bool Handler::end_container() {
  const Frame& top = stack_.back();
  if (top.kind == FrameKind::StructObject) {
    const auto& members = top.shape->members;
    for (size_t i = 0; i < members.size(); ++i) {
      if (members[i].presence == Presence::Required && (top.seen & (1u << i)) == 0) {
        return fail("missing field `" + std::string(members[i].name) + "`", pulled_);
      }
    }
  } else if (top.kind == FrameKind::StructArray && top.count < top.shape->required_elements()) {
    return fail("invalid length " + std::to_string(top.count) + ", expected " +
                    std::string(top.shape->length_text),
                pulled_);
  }
  stack_.pop_back();
  last_event_ = Event::Value;
  last_end_ = pulled_;
  if (stack_.empty()) done_ = true;
  return true;
}

bool Handler::key(std::string& name) {
  // quote is the key's opening quote, found from the last token's end, and end is the parser's
  // position just past the closing quote.
  const size_t quote = skip_separators(last_end_);
  const size_t end = pulled_;
  last_event_ = Event::Key;
  last_end_ = end;
  Frame& top = stack_.back();
  switch (top.kind) {
    case FrameKind::StructObject: {
      top.member = -1;
      const auto& members = top.shape->members;
      for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].name != name) continue;
        // A repeated declared name is rejected at the first non-space after the key; unknown names
        // may repeat, since their values are skipped.
        if (top.seen & (1u << i)) {
          return fail("duplicate field `" + name + "`", skip_whitespace(end));
        }
        top.seen |= 1u << i;
        top.member = static_cast<int>(i);
        break;
      }
      return true;
    }
    case FrameKind::NumberedNames: {
      // Checked on the raw text between the quotes: an escaped digit is no digit here.
      const size_t first = quote + 1;
      // Takes the bytes between the quotes; an offset counted from the first of them gives the
      // fault's place in the text, e.g. a key "01" whose quote is at q fails at q + 3.
      const std::string_view raw =
          end > first ? text_.substr(first, end - 1 - first) : std::string_view();
      if (auto fault = check_number_key(raw)) return fail(fault->description, first + fault->offset);
      top.key = std::move(name);
      return true;
    }
    case FrameKind::AnyObject:
      top.key = std::move(name);
      return true;
    default:
      return true;
  }
}

// Sorts a string fault by the parser's message text into fixed messages, any unmatched one
// becoming an invalid escape; a string cut off by the end of the text is reported at the text's
// end.
bool Handler::string_fault(bool eof, const nlohmann::detail::exception& error) {
  if (eof) return fail("EOF while parsing a string", text_.size());
  const std::string_view what = error.what();
  if (what.find("control character") != std::string_view::npos) {
    return fail("control character (\\u0000-\\u001F) found while parsing a string", pulled_);
  }
  if (what.find("UTF-8") != std::string_view::npos) return fail("invalid unicode code point", pulled_);
  if (what.find("surrogate") != std::string_view::npos) {
    return fail("lone leading surrogate in hex escape", pulled_);
  }
  return fail("invalid escape", pulled_);
}

// Called for syntax errors only; it rebuilds what the parser was expecting from the last event and
// the next non-space byte, and chooses the message and position from that.
bool Handler::parse_error(size_t position, const std::string& /*last_token*/,
                          const nlohmann::detail::exception& error) {
  const size_t n = text_.size();
  // A position past the end of the text means the parser ran out of input.
  const bool eof = position > n;
  // Error id 406 is reported as an out-of-range number, at the end of the number that follows the
  // last token.
  if (error.id == 406) {
    const size_t start = skip_separators(last_end_);
    return fail("number out of range", number_end(start));
  }

  // Where the parser stood when it failed, and where the token it could not take begins.
  enum class Want { Value, FirstElement, ElementAfterComma, FirstKey, KeyAfterComma, Colon,
                    ObjectCommaOrEnd, ArrayCommaOrEnd };
  Want want = Want::Value;
  size_t next = skip_whitespace(last_end_);
  const bool in_object = !stack_.empty() && is_object_frame(stack_.back().kind);
  switch (last_event_) {
    case Event::None:
      want = Want::Value;
      break;
    case Event::StartObject:
      want = Want::FirstKey;
      break;
    case Event::StartArray:
      want = Want::FirstElement;
      break;
    case Event::Key:
      if (next < n && text_[next] == ':') {
        next = skip_whitespace(next + 1);
        want = Want::Value;
      } else {
        want = Want::Colon;
      }
      break;
    case Event::Value:
      // After a value, a comma means a key or an element is wanted next, chosen by the kind of the
      // open container.
      if (next < n && text_[next] == ',') {
        next = skip_whitespace(next + 1);
        want = in_object ? Want::KeyAfterComma : Want::ElementAfterComma;
      } else {
        want = in_object ? Want::ObjectCommaOrEnd : Want::ArrayCommaOrEnd;
      }
      break;
  }

  // Input that ends where the wanted token should start is an EOF fault named for the open object,
  // the open list or a value.
  if (next >= n) {
    switch (want) {
      case Want::FirstKey:
      case Want::Colon:
      case Want::ObjectCommaOrEnd:
        return fail("EOF while parsing an object", n);
      case Want::FirstElement:
      case Want::ArrayCommaOrEnd:
        return fail("EOF while parsing a list", n);
      default:
        return fail("EOF while parsing a value", n);
    }
  }
  const char c = text_[next];
  // A digit right after a number: the number had a leading zero ("01").
  const bool digit_after_number = (want == Want::ObjectCommaOrEnd || want == Want::ArrayCommaOrEnd) &&
                                  next == last_end_ && next > 0 && is_digit(text_[next - 1]) &&
                                  is_digit(c);
  // The second digit starts exactly at the last token's end; the fault is placed one past it.
  if (digit_after_number) return fail("invalid number", next + 1);
  switch (want) {
    case Want::Colon:
      return fail("expected `:`", next + 1);
    case Want::ObjectCommaOrEnd:
      return fail("expected `,` or `}`", next + 1);
    case Want::ArrayCommaOrEnd:
      return fail("expected `,` or `]`", next + 1);
    case Want::FirstKey:
    case Want::KeyAfterComma:
      // A quote where a key is wanted means the key string itself was malformed.
      if (c == '"') return string_fault(eof, error);
      if (c == '}' && want == Want::KeyAfterComma) return fail("trailing comma", next + 1);
      return fail("key must be a string", next + 1);
    case Want::Value:
    case Want::FirstElement:
    case Want::ElementAfterComma:
      if (c == ']' && want == Want::ElementAfterComma) return fail("trailing comma", next + 1);
      if (c == '"') return string_fault(eof, error);
      // A number or literal that began but failed is placed at the parser's current position,
      // unless the input ran out first.
      if (c == '-' || is_digit(c)) {
        return eof ? fail("EOF while parsing a value", n) : fail("invalid number", pulled_);
      }
      if (c == 't' || c == 'f' || c == 'n') {
        return eof ? fail("EOF while parsing a value", n) : fail("expected ident", pulled_);
      }
      return fail("expected value", next + 1);
  }
  return fail("invalid JSON", pulled_);
}

}  // namespace

// Runs the SAX parse over two counting iterators that share one counter with the handler, after
// rejecting a leading 0xEF byte as "expected value" at position 1.
util::Expected<Value, JsonError> read(std::string_view text, const Shape& root) {
  // The parser would pass over a byte order mark; a catalog file has none.
  if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xEF) {
    return util::unexpected(JsonError{"expected value" + position_suffix(text, 1)});
  }
  size_t pulled = 0;
  Handler handler(text, root, pulled);
  const CountingIterator first(text.data(), text.data(), &pulled);
  const CountingIterator last(text.data(), text.data() + text.size(), &pulled);
  try {
    // Not strict: the text after the document is checked below, in the catalog's own terms.
    const bool ok = Value::sax_parse(first, last, &handler, Value::input_format_t::json,
                                     /*strict=*/false, /*ignore_comments=*/false);
    if (!ok) return util::unexpected(handler.take_error());
  } catch (const std::bad_alloc&) {
    // Exceptions from the parser or the handler become errors positioned at the bytes pulled so
    // far.
    return util::unexpected(JsonError{"out of memory" + position_suffix(text, pulled)});
  } catch (const std::exception& e) {
    return util::unexpected(JsonError{e.what() + position_suffix(text, pulled)});
  }
  // A parse that returned without the root value closing means the text ended early.
  if (!handler.complete()) {
    return util::unexpected(JsonError{"EOF while parsing a value" + position_suffix(text, text.size())});
  }
  // Only whitespace may follow the document; the first other byte is reported one past its index.
  size_t i = pulled;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i < text.size()) {
    return util::unexpected(JsonError{"trailing characters" + position_suffix(text, i + 1)});
  }
  return handler.take_root();
}

}  // namespace vesk::json
