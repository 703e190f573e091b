/*
 * Decodes the bit-packed string-table streams of create and update messages into StringTable
 * entries, and keeps the container's tables and class baselines in step. create_table and
 * update_table hand a BitReader to parse_update_with_limits. For each entry it reads an index
 * step, an optional key (plain, or built from a 32-slot history of earlier keys) and optional user
 * data (fixed-size, or variable-size and perhaps Snappy-compressed), stores them and appends the
 * position to changed. apply_snapshot copies full-packet data into tables found by name. When the
 * table named instancebaseline changes, update_instance_baselines copies its numeric-keyed values
 * into baselines_, which instance_baseline reads.
 */
#include "zentrel/entity/string_tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "zentrel/io/snappy_block.h"

namespace zentrel::entity::string_tables {

using error::Error;
using vesk::util::unexpected;

namespace {

// Engine bounds on one key and one user-data value (netadapter string-table code).
constexpr size_t kMaxKeyBytes = 1024;
// Both fixed and variable values above this size are refused whatever the configured limit; a
// 17-bit size field can announce at most 131071.
constexpr uint64_t kMaxUserDataBytes = 131072;
// Each key read is remembered, cut to 32 bytes, in one of 32 slots; a later key can copy a prefix
// of one slot, addressed by a five-bit slot number and a five-bit prefix length.
constexpr size_t kHistorySlots = 32;
constexpr size_t kHistorySlotBytes = 32;

// Compared exactly, case included, against table names.
constexpr std::string_view kInstanceBaseline = "instancebaseline";
constexpr std::string_view kActiveModifiers = "ActiveModifiers";

// A configured size where a negative value means "unbounded".
uint64_t configured_size(int32_t v) {
  // A negative setting becomes the largest uint64, which the size checks in read_fixed_user_data
  // always reject rather than wrapping it into a small size.
  return v < 0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(v);
}

// Signed 32-bit decimal: an optional sign, then at least one digit and only digits.
std::optional<int32_t> parse_class_id(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // An empty text or a lone sign is rejected.
  if (text.empty()) return std::nullopt;
  int64_t magnitude = 0;
  // Negatives may reach 2^31 so that "-2147483648" parses, while positives stop at 2147483647;
  // checking after each digit keeps magnitude below 2^32, so the int64 never overflows. Example:
  // "2147483648" fails at its last digit.
  const int64_t bound = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > bound) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

// The reusable scratch of one update. Key bytes are always written before they are read, so
// that buffer is not zero-filled; never-written history slots must read as zeros.
struct UpdateScratch {
  std::array<uint8_t, kMaxKeyBytes> key;
  std::array<std::array<uint8_t, kHistorySlotBytes>, kHistorySlots> history{};
  std::vector<uint8_t> user_data;  // compressed values before decompression
};

Result<void> read_fixed_user_data(const StringTable& table, BitReader& reader,
                                  uint64_t user_data_limit, std::vector<uint8_t>& out) {
  const uint64_t s = configured_size(table.user_data_size);
  const uint64_t b = configured_size(table.user_data_size_bits);
  // Bits rounded up to whole bytes: 12 bits gives 2, 16 gives 2.
  const uint64_t b_bytes = b / 8 + (b % 8 != 0);
  VESK_TRY(DecodeLimits::check(user_data_limit, s, "string-table fixed user data"));
  VESK_TRY(DecodeLimits::check(user_data_limit, b_bytes, "string-table fixed user data bits"));
  if (std::max(s, b_bytes) > kMaxUserDataBytes)
    return unexpected(Error::parse("string-table fixed user data (" + std::to_string(s) +
                                   " bytes / " + std::to_string(b) + " bits) exceeds " +
                                   std::to_string(kMaxUserDataBytes) + " bytes"));
  // The zero-filled buffer holds both sizes. Whole bytes of the bit count are read first, the
  // leftover bits land in the low part of the next byte, and the result is cut to s bytes.
  // Example: s=2, b=12 reads one byte, then four bits into out[1]; s=2, b=20 reads three bytes and
  // keeps two.
  out.assign(static_cast<size_t>(std::max(s, b_bytes)), 0);
  VESK_TRY(reader.read_bytes(std::span<uint8_t>(out.data(), static_cast<size_t>(b / 8))));
  if (b % 8 != 0) {
    VESK_TRY_ASSIGN(const uint64_t rest, reader.read_bits(static_cast<uint32_t>(b % 8)));
    out[static_cast<size_t>(b / 8)] = static_cast<uint8_t>(rest);
  }
  out.resize(static_cast<size_t>(s));
  return {};
}

// Reads one variable-size value into `out`, which must be empty: the stored bytes go straight in,
// a compressed value is staged in the scratch and decompressed into it.
Result<void> read_variable_user_data(const StringTable& table, BitReader& reader,
                                     uint64_t user_data_limit, UpdateScratch& scratch,
                                     std::vector<uint8_t>& out) {
  bool compressed = false;
  // Only tables with flags bit 0 send the compressed bit; otherwise every value is stored as is.
  if (table.flags & 1) {
    VESK_TRY_ASSIGN(compressed, reader.read_bit());
  }
  uint64_t s = 0;
  // The size is in bytes: a ubitvar, or a fixed 17-bit field.
  if (table.using_varint_bitcounts) {
    VESK_TRY_ASSIGN(s, reader.read_ubitvar());
  } else {
    VESK_TRY_ASSIGN(s, reader.read_bits(17));
  }
  VESK_TRY(DecodeLimits::check(user_data_limit, s, "string-table user data"));
  if (s > kMaxUserDataBytes)
    return unexpected(Error::parse("string-table user data size " + std::to_string(s) +
                                   " exceeds " + std::to_string(kMaxUserDataBytes) + " bytes"));
  // Checked before resizing, so an announced size larger than the bits left fails without
  // allocating; for compressed values this bounds only the compressed bytes.
  if (reader.remaining() < 8 * s) return unexpected(Error::eof(8 * s, reader.remaining()));
  if (!compressed) {
    out.resize(static_cast<size_t>(s));
    return reader.read_bytes(out);
  }
  // The scratch vector is reused across the entries of one update, so its capacity grows to the
  // largest compressed value seen.
  scratch.user_data.resize(static_cast<size_t>(s));
  VESK_TRY(reader.read_bytes(scratch.user_data));
  // Into the empty vector, which the decompression sizes to exactly the announced length.
  return io::snappy_block::decompress(scratch.user_data, user_data_limit,
                                      "decompressed string-table user data", out);
}

}  // namespace

std::string utf8_lossy(std::span<const uint8_t> s) {
  const char* text = reinterpret_cast<const char*>(s.data());
  // Keys are nearly always plain ASCII, copied as they are in one piece.
  size_t ascii = 0;
  while (ascii < s.size() && s[ascii] < 0x80) ++ascii;
  // Pure ASCII input is returned as one copy.
  if (ascii == s.size()) return std::string(text, s.size());
  std::string out;
  out.reserve(s.size());
  out.append(text, ascii);
  // U+FFFD encoded as UTF-8.
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  size_t i = ascii;
  while (i < s.size()) {
    const uint8_t b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    size_t len = 0;
    // Lead bytes E0, ED, F0 and F4 narrow the second byte's range, which excludes overlong forms,
    // surrogates and code points above U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    // C0, C1, F5 to FF and stray continuation bytes are not lead bytes; each one becomes one
    // replacement and consumes one byte.
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t k = 1;
    // Stops at the first out-of-range byte or at the end of input.
    for (; k < len && i + k < s.size(); ++k) {
      const uint8_t c = s[i + k];
      const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
      if (!ok) break;
    }
    if (k == len) {
      out.append(reinterpret_cast<const char*>(s.data() + i), len);
    } else {
      out += kReplacement;  // the maximal valid prefix becomes one replacement
    }
    // k counts the lead byte plus the accepted continuation bytes, so the byte that broke the
    // sequence is read again as a new start. Example: E2 82 41 gives one replacement, then 'A'; E2
    // 82 at the end gives one replacement.
    i += k;
  }
  return out;
}

Result<void> StringTable::parse_update_with_limits(BitReader& reader, int32_t count,
                                                   uint64_t entry_limit,
                                                   uint64_t user_data_limit) {
  if (count < 0)
    return unexpected(Error::parse("negative string-table entry count " + std::to_string(count)));
  VESK_TRY(DecodeLimits::check(entry_limit, static_cast<uint64_t>(count), "string table entries"));
  if (count == 0) return {};

  if (entries.empty()) {
    // A new table's entries arrive in order: room for as many as the bits can hold (each takes at
    // least its three flags) saves the moves of regrowth. Without the room, growth still works.
    try {
      // remaining()/3 caps the count at what the stream could encode; a failed reservation is
      // ignored.
      entries.reserve(static_cast<size_t>(
          std::min<uint64_t>(static_cast<uint64_t>(count), reader.remaining() / 3)));
    } catch (const std::exception&) {
    }
  }

  // A new scratch for each update, so key history never carries over between messages.
  UpdateScratch scratch;
  // Starting at -1 makes an increment on the first entry give index 0.
  int64_t index = -1;
  uint64_t keys_read = 0;
  for (int32_t n = 0; n < count; ++n) {
    VESK_TRY_ASSIGN(const bool increment, reader.read_bit());
    if (increment) {
      index += 1;
    } else {
      VESK_TRY_ASSIGN(const uint32_t v, reader.read_uvarint32());
      // An explicit index is sent minus one: v=4 selects entry 5.
      index = static_cast<int64_t>(v) + 1;
    }
    if (index < 0)
      return unexpected(Error::parse("negative string-table entry index " + std::to_string(index)));
    // Checked before anything is appended: a few bits must not grow the table unboundedly.
    VESK_TRY(DecodeLimits::check(entry_limit, static_cast<uint64_t>(index) + 1,
                                 "string table entry index"));

    std::optional<std::string> key;
    VESK_TRY_ASSIGN(const bool has_key, reader.read_bit());
    if (has_key) {
      VESK_TRY_ASSIGN(const bool from_history, reader.read_bit());
      size_t length = 0;
      if (!from_history) {
        VESK_TRY_ASSIGN(length, reader.read_string_into(scratch.key));
      } else {
        VESK_TRY_ASSIGN(const uint64_t p, reader.read_bits(5));
        VESK_TRY_ASSIGN(const uint64_t prefix, reader.read_bits(5));
        // While at most 32 keys have been read, p names a slot directly; after that it counts from
        // keys_read modulo 32. Example: keys_read 40 and p 5 give slot 13.
        const size_t slot = keys_read <= kHistorySlots
                                ? static_cast<size_t>(p)
                                : static_cast<size_t>((p + keys_read) % kHistorySlots);
        // prefix is at most 31, so the copy stays inside the 32-byte slot; the suffix is read in
        // after it.
        std::memcpy(scratch.key.data(), scratch.history[slot].data(), prefix);
        VESK_TRY_ASSIGN(const size_t suffix,
                        reader.read_string_into(std::span<uint8_t>(scratch.key).subspan(prefix)));
        length = prefix + suffix;
      }
      // Every key, fresh or from history, overwrites slot keys_read % 32 with its first 32 bytes,
      // zero-padded, before keys_read advances.
      auto& remembered = scratch.history[keys_read % kHistorySlots];
      remembered.fill(0);
      std::memcpy(remembered.data(), scratch.key.data(), std::min(length, kHistorySlotBytes));
      ++keys_read;
      // The entry stores lossy UTF-8 text, while the history keeps the raw bytes.
      key = utf8_lossy(std::span<const uint8_t>(scratch.key.data(), length));
    }

    // Values are read into their own vector of their exact size, not copied from the scratch.
    std::optional<std::vector<uint8_t>> user_data;
    VESK_TRY_ASSIGN(const bool has_user_data, reader.read_bit());
    if (has_user_data) {
      std::vector<uint8_t>& data = user_data.emplace();
      if (user_data_fixed_size) {
        VESK_TRY(read_fixed_user_data(*this, reader, user_data_limit, data));
        // A bit count beyond the byte size leaves spare room; stored values hold no more.
        if (data.capacity() != data.size()) data = std::vector<uint8_t>(data.begin(), data.end());
      } else {
        VESK_TRY(read_variable_user_data(*this, reader, user_data_limit, scratch, data));
      }
    }

    const size_t at = static_cast<size_t>(index);
    try {
      // An existing entry keeps its key or user data when this update omits it.
      if (at < entries.size()) {
        if (key) entries[at].key = std::move(key);
        if (user_data) entries[at].user_data = std::move(user_data);
      } else {
        // Positions skipped by an explicit index are filled with empty entries: a table of size 3
        // updated at index 6 gets empty entries 3 to 5.
        entries.resize(at);
        entries.push_back(StringTableEntry{std::move(key), std::move(user_data)});
      }
      // Each applied entry records its position, even if the values are unchanged or the position
      // repeats.
      changed.push_back(static_cast<uint32_t>(at));
    } catch (const std::bad_alloc&) {
      // Reports the size of the table the index would need.
      return unexpected(Error::allocation((static_cast<uint64_t>(at) + 1) * sizeof(StringTableEntry),
                                          "string table entries"));
    }
  }
  return {};
}

Result<void> StringTableContainer::create_table(
    const vesk_proto::proto::CsvcMsgCreateStringTable& msg, const DecodeLimits& limits) {
  static const std::vector<uint8_t> kNoData;
  const std::vector<uint8_t>& raw = msg.string_data ? *msg.string_data : kNoData;
  // The raw size is checked here; the decompressed size is bounded by its own limit inside
  // decompress.
  VESK_TRY(DecodeLimits::check(limits.string_table_data, raw.size(), "string-table data"));
  std::vector<uint8_t> decompressed;
  std::span<const uint8_t> data = raw;
  if (msg.data_compressed.value_or(false)) {
    VESK_TRY(io::snappy_block::decompress(raw, limits.decompressed_string_table_data,
                                          "decompressed string-table data", decompressed));
    data = decompressed;
  }
  StringTable table;
  table.name = msg.name.value_or("");
  table.user_data_fixed_size = msg.user_data_fixed_size.value_or(false);
  // Size fields stay zero for variable-size tables.
  if (table.user_data_fixed_size) {
    table.user_data_size = msg.user_data_size.value_or(0);
    table.user_data_size_bits = msg.user_data_size_bits.value_or(0);
  }
  table.flags = msg.flags.value_or(0);
  table.using_varint_bitcounts = msg.using_varint_bitcounts.value_or(false);
  BitReader reader(data);
  VESK_TRY(table.parse_update_with_limits(reader, msg.num_entries.value_or(0),
                                          limits.string_table_entries,
                                          limits.string_table_user_data));
  const bool baseline = table.name == kInstanceBaseline;
  // The table is pushed only after its whole stream parsed, so a failure leaves tables_ unchanged.
  // Baselines refresh after the push because find returns the first table of that name, so a
  // second instancebaseline table is never mirrored.
  tables_.push_back(std::move(table));
  if (baseline) update_instance_baselines();
  return {};
}

Result<void> StringTableContainer::update_table(
    const vesk_proto::proto::CsvcMsgUpdateStringTable& msg, const DecodeLimits& limits) {
  static const std::vector<uint8_t> kNoData;
  const std::vector<uint8_t>& data = msg.string_data ? *msg.string_data : kNoData;
  VESK_TRY(DecodeLimits::check(limits.string_table_data, data.size(), "string-table data"));
  // table_id indexes tables_ in creation order; a missing id means 0.
  const int32_t id = msg.table_id.value_or(0);
  if (id < 0)
    return unexpected(Error::parse("invalid negative string table ID " + std::to_string(id)));
  if (static_cast<size_t>(id) >= tables_.size())
    return unexpected(
        Error::parse("string table update for non-existent table " + std::to_string(id)));
  StringTable& table = tables_[static_cast<size_t>(id)];
  BitReader reader(data);
  // On failure, baselines are not refreshed, although entries applied before the failure remain.
  VESK_TRY(table.parse_update_with_limits(reader, msg.num_changed_entries.value_or(0),
                                          limits.string_table_entries,
                                          limits.string_table_user_data));
  if (table.name == kInstanceBaseline) update_instance_baselines();
  return {};
}

Result<void> StringTableContainer::apply_snapshot(
    const vesk_proto::proto::CDemoStringTables& snapshot, bool skip_active_modifiers,
    const DecodeLimits& limits) {
  for (const auto& source : snapshot.tables) {
    const std::string_view name = source.table_name ? *source.table_name : std::string_view();
    if (skip_active_modifiers && name == kActiveModifiers) continue;
    // Checked before the name lookup, so an oversized table fails the snapshot even when it would
    // be ignored.
    VESK_TRY(DecodeLimits::check(limits.string_table_entries, source.items.size(),
                                 "full string-table entries"));
    auto target = std::find_if(tables_.begin(), tables_.end(),
                               [&](const StringTable& t) { return t.name == name; });
    if (target == tables_.end()) continue;
    for (size_t i = 0; i < source.items.size(); ++i) {
      const auto& item = source.items[i];
      // Existing positions take only user data, and only when the item has some; an item without
      // data leaves the entry untouched and unrecorded. Positions past the end are appended with
      // the item's key and data.
      if (i < target->entries.size()) {
        if (!item.data) continue;
        target->entries[i].user_data = *item.data;
      } else {
        target->entries.push_back(StringTableEntry{item.str, item.data});
      }
      target->changed.push_back(static_cast<uint32_t>(i));
    }
  }
  return {};
}

void StringTableContainer::update_instance_baselines() {
  const StringTable* table = find(kInstanceBaseline);
  if (!table) return;
  for (const auto& entry : table->entries) {
    // Only entries with both a key and data, whose key is a valid int32 decimal, are mirrored; map
    // entries for keys that have left the table stay.
    if (!entry.key || !entry.user_data) continue;
    const auto class_id = parse_class_id(*entry.key);
    if (!class_id) continue;
    auto& stored = baselines_[*class_id];
    // Equal records are not rewritten.
    if (stored != *entry.user_data) stored = *entry.user_data;
  }
}

std::optional<std::span<const uint8_t>> StringTableContainer::instance_baseline(
    int32_t class_id) const {
  const auto it = baselines_.find(class_id);
  if (it == baselines_.end()) return std::nullopt;
  // The span views the map's stored bytes, so a later baseline refresh can change what it shows.
  return std::span<const uint8_t>(it->second);
}

const StringTable* StringTableContainer::find(std::string_view name) const {
  // Linear scan in creation order.
  for (const auto& t : tables_)
    if (t.name == name) return &t;
  return nullptr;
}

void StringTableContainer::clear_changes() {
  for (auto& t : tables_) t.changed.clear();
}

}  // namespace zentrel::entity::string_tables
