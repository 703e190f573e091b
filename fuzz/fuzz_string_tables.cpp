// Arbitrary bytes as a string table's create message and one update of it. Input: byte 0 holds
// the flags (bit 0 fixed-size user data, bit 1 user data carries a compressed bit, bit 2 varint
// bit counts, bit 3 compressed create data, bit 4 the table is "instancebaseline"), byte 1 the
// user-data bits, bytes 2-3 the create entry count, bytes 4-5 the update entry count (13 bits
// each, which real tables stay within), bytes 6-7 the create data's length (all little-endian);
// then the create data and the update data.
// Every outcome must be a value.
// With VESK_FUZZ_WRITE_SEEDS=FOLDER it first writes the shared recording's table messages there,
// as inputs of this form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "proto/net_messages.h"
#include "recording_cuts.h"
#include "zentrel/entity/string_tables.h"

namespace {

using vesk_proto::proto::CsvcMsgCreateStringTable;
using vesk_proto::proto::CsvcMsgUpdateStringTable;
using zentrel::entity::string_tables::StringTableContainer;

constexpr int32_t kCreateType = 44;  // svc_CreateStringTable
constexpr int32_t kUpdateType = 45;  // svc_UpdateStringTable
constexpr size_t kHeader = 8;

void put16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

std::vector<uint8_t> input_of(const CsvcMsgCreateStringTable& create, const CsvcMsgUpdateStringTable* update) {
  const auto& create_data = create.string_data ? *create.string_data : vesk_proto::wire::Bytes();
  std::vector<uint8_t> input = {
      static_cast<uint8_t>((create.user_data_fixed_size.value_or(false) ? 1 : 0) |
                           ((create.flags.value_or(0) & 1) != 0 ? 2 : 0) |
                           (create.using_varint_bitcounts.value_or(false) ? 4 : 0) |
                           (create.data_compressed.value_or(false) ? 8 : 0) |
                           (create.name.value_or("") == "instancebaseline" ? 16 : 0)),
      static_cast<uint8_t>(create.user_data_size_bits.value_or(0))};
  put16(input, static_cast<size_t>(create.num_entries.value_or(0)));
  put16(input, update ? static_cast<size_t>(update->num_changed_entries.value_or(0)) : 0);
  put16(input, std::min<size_t>(create_data.size(), 0xFFFF));
  input.insert(input.end(), create_data.begin(), create_data.begin() + std::min<size_t>(create_data.size(), 0xFFFF));
  if (update && update->string_data) input.insert(input.end(), update->string_data->begin(), update->string_data->end());
  return input;
}

void write_seeds(const std::string& folder) {
  const std::vector<uint8_t> recording = vesk::fuzz::state_recording();
  std::vector<CsvcMsgCreateStringTable> created;
  size_t n = 0;
  vesk::fuzz::for_each_net_message(recording, [&](int32_t type, std::span<const uint8_t> payload) {
    if (type == kCreateType) {
      auto msg = vesk_proto::wire::decode<CsvcMsgCreateStringTable>(payload);
      if (!msg) return;
      vesk::fuzz::write_seed(folder, "create_" + std::to_string(n++), input_of(*msg, nullptr));
      created.push_back(std::move(*msg));
    } else if (type == kUpdateType) {
      auto msg = vesk_proto::wire::decode<CsvcMsgUpdateStringTable>(payload);
      if (!msg) return;
      const auto table = static_cast<size_t>(msg->table_id.value_or(-1));
      if (table >= created.size()) return;
      vesk::fuzz::write_seed(folder, "update_" + std::to_string(n++), input_of(created[table], &*msg));
    }
  });
  std::fprintf(stderr, "fuzz: wrote %zu seeds to %s\n", n, folder.c_str());
}

uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
// Entry counts: larger ones only make every input slower, without reaching other code.
int32_t count_at(const uint8_t* at) { return get16(at) & 0x1FFF; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool seeds_written = [] {
    if (auto folder = vesk::fuzz::seed_folder()) write_seeds(*folder);
    return true;
  }();
  (void)seeds_written;
  if (size < kHeader) return 0;
  const uint8_t flags = data[0];
  const size_t create_length = std::min<size_t>(get16(data + 6), size - kHeader);

  CsvcMsgCreateStringTable create;
  create.name = (flags & 16) != 0 ? "instancebaseline" : "userinfo";
  create.num_entries = count_at(data + 2);
  create.user_data_fixed_size = (flags & 1) != 0;
  create.user_data_size_bits = data[1];
  create.user_data_size = (data[1] + 7) / 8;
  create.flags = (flags & 2) != 0 ? 1 : 0;
  create.using_varint_bitcounts = (flags & 4) != 0;
  create.data_compressed = (flags & 8) != 0;
  create.string_data = vesk_proto::wire::Bytes(data + kHeader, data + kHeader + create_length);

  CsvcMsgUpdateStringTable update;
  update.table_id = 0;
  update.num_changed_entries = count_at(data + 4);
  update.string_data = vesk_proto::wire::Bytes(data + kHeader + create_length, data + size);

  StringTableContainer tables;
  // A far entry index grows the table up to the entry limit: kept to what real tables use, so
  // that one input costs microseconds, not a 64 MB table.
  zentrel::DecodeLimits limits;
  limits.string_table_entries = 1 << 14;
  if (!tables.create_table(create, limits)) return 0;
  (void)tables.update_table(update, limits);
  tables.update_instance_baselines();
  for (const auto& entry : tables.tables().front().entries) {
    if (entry.key) (void)zentrel::entity::string_tables::utf8_lossy(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(entry.key->data()), entry.key->size()));
  }
  return 0;
}
