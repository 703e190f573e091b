// Post-match metadata: a player's hero data with the equipped economy items. An economy item
// can hold another item (`interior_item`), so that member is boxed; the nesting budget bounds
// the chain.
//
// 32-bit fields keep the low 32 bits of their varint and are held unsigned.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "proto/wire/message.h"

namespace vesk_proto::proto {

// Keyed by def_index; the number in `value` (field 2) and the raw bytes in `value_bytes` (field 3)
// are separate members, so a reader has to check both rather than expect one to mirror the other.
struct CsoEconItemAttribute {
  std::optional<uint32_t> def_index;
  std::optional<uint32_t> value;
  std::optional<wire::Bytes> value_bytes;

  static constexpr const char* kName = "CsoEconItemAttribute";
  static constexpr auto fields() {
    using M = CsoEconItemAttribute;
    return wire::table(wire::field<1, &M::def_index>("def_index"),
                       wire::field<2, &M::value>("value"),
                       wire::field<3, &M::value_bytes>("value_bytes"));
  }
};

// Repeated inside CsoEconItem as equipped_state (field 18); each entry pairs a new_class with a
// new_slot, either of which may be empty.
struct CsoEconItemEquipped {
  std::optional<uint32_t> new_class;
  std::optional<uint32_t> new_slot;

  static constexpr const char* kName = "CsoEconItemEquipped";
  static constexpr auto fields() {
    using M = CsoEconItemEquipped;
    return wire::table(wire::field<1, &M::new_class>("new_class"),
                       wire::field<2, &M::new_slot>("new_slot"));
  }
};

// One economy item; numbers 10, 11, 14 and 17 are not read.
struct CsoEconItem {
  // id and original_id (field 16) are the only 64-bit members of this message; copying either into
  // a 32-bit value would drop its upper half.
  std::optional<uint64_t> id;
  std::optional<uint32_t> account_id;
  std::optional<uint32_t> inventory;
  std::optional<uint32_t> def_index;
  std::optional<uint32_t> quantity;
  std::optional<uint32_t> level;
  std::optional<uint32_t> quality;
  std::optional<uint32_t> flags;
  std::optional<uint32_t> origin;
  std::vector<CsoEconItemAttribute> attribute;
  // Held boxed because CsoEconItem is still incomplete at this point, and std::optional of an
  // incomplete type is ill-formed, so a plain optional member would not compile.
  wire::Boxed<CsoEconItem> interior_item;  // absent until its first occurrence
  std::optional<uint32_t> style;
  std::optional<uint64_t> original_id;
  std::vector<CsoEconItemEquipped> equipped_state;

  static constexpr const char* kName = "CsoEconItem";
  static constexpr auto fields() {
    using M = CsoEconItem;
    // Each entry binds a wire field number to a member and a text name; the numbers, not the order
    // of the members, decide which field fills which member.
    return wire::table(wire::field<1, &M::id>("id"), wire::field<2, &M::account_id>("account_id"),
                       wire::field<3, &M::inventory>("inventory"),
                       wire::field<4, &M::def_index>("def_index"),
                       wire::field<5, &M::quantity>("quantity"), wire::field<6, &M::level>("level"),
                       wire::field<7, &M::quality>("quality"), wire::field<8, &M::flags>("flags"),
                       wire::field<9, &M::origin>("origin"),
                       wire::field<12, &M::attribute>("attribute"),
                       wire::field<13, &M::interior_item>("interior_item"),
                       wire::field<15, &M::style>("style"),
                       wire::field<16, &M::original_id>("original_id"),
                       wire::field<18, &M::equipped_state>("equipped_state"));
  }
};

struct CMsgEquippedItemList {
  // One CsoEconItem per occurrence of field 1.
  std::vector<CsoEconItem> items;

  static constexpr const char* kName = "CMsgEquippedItemList";
  static constexpr auto fields() {
    return wire::table(wire::field<1, &CMsgEquippedItemList::items>("items"));
  }
};

struct CMsgPlayerHeroData {
  std::optional<uint32_t> hero_xp;
  // A plain std::optional is enough here because CMsgEquippedItemList does not contain
  // CMsgPlayerHeroData, so no box is needed.
  std::optional<CMsgEquippedItemList> hero_equips;

  static constexpr const char* kName = "CMsgPlayerHeroData";
  static constexpr auto fields() {
    using M = CMsgPlayerHeroData;
    return wire::table(wire::field<1, &M::hero_xp>("hero_xp"),
                       wire::field<2, &M::hero_equips>("hero_equips"));
  }
};

}  // namespace vesk_proto::proto
