/*
 * Resolves the three pawn mask keys and four controller keys once from the serializers, then
 * decodes a pawn's mask words into sorted state names and unnamed bit numbers. mask() reads the
 * words into a reused buffer and looks that word list up in a cache, so only the first sight of a
 * given list pays for decode(). The catalog is held by reference and consulted on every decode.
 */
#include "core/player_states/reader.h"

#include <algorithm>
#include <bit>

namespace vesk::player_states {

Reader::Reader(const zentrel::entity::serializers::SerializerContainer& serializers,
               const StateCatalog& catalog)
    : catalog_(catalog) {
  // Without the pawn serializer all three mask slots stay empty, so mask() returns null for every
  // index.
  if (const auto* pawn = serializers.find("CCitadelPlayerPawn")) {
    for (size_t i = 0; i < masks_.size(); ++i) masks_[i] = MaskKeys::resolve(*pawn, kMaskFields[i]);
  }
  if (const auto* controller = serializers.find("CCitadelPlayerController")) {
    steam_id_key = controller->resolve_field_key("m_steamID");
    hero_id_key = controller->resolve_field_key("m_PlayerDataGlobal.m_nHeroID");
    hero_pawn_key = controller->resolve_field_key("m_hHeroPawn");
    pawn_key = controller->resolve_field_key("m_hPawn");
  }
}

SharedStates Reader::mask(size_t index, const zentrel::entity::entities::Entity* pawn) {
  if (pawn == nullptr || index >= masks_.size() || !masks_[index]) return nullptr;
  // The read refills words_; when it fails, the mask counts as unreadable and no cache entry is
  // made.
  if (!masks_[index]->read(pawn->fields, words_)) return nullptr;
  if (const auto hit = cache_.find(words_); hit != cache_.end()) return hit->second;
  SharedStates decoded = decode();
  // The key is a copy of words_ taken at insertion, so later reads that overwrite the buffer leave
  // cached keys intact.
  cache_.emplace(words_, decoded);
  return decoded;
}

SharedStates Reader::decode() const {
  auto out = std::make_shared<DecodedStates>();
  for (size_t w = 0; w < words_.size(); ++w) {
    // bits &= bits - 1 clears the lowest set bit on each step. For example, word 1 holding 0x5
    // yields bits 32 and then 34.
    for (uint32_t bits = words_[w]; bits != 0; bits &= bits - 1) {
      const auto bit = static_cast<uint32_t>(w * 32 + static_cast<size_t>(std::countr_zero(bits)));
      if (const auto named = catalog_.states.find(bit); named != catalog_.states.end()) {
        out->names.push_back(named->second);
      } else {
        out->unknown.push_back(bit);
      }
    }
  }
  // Only the names need sorting: unknown bits are already ascending because words and bits are
  // scanned from low to high.
  std::sort(out->names.begin(), out->names.end(),
            [](const SharedName& a, const SharedName& b) { return *a < *b; });
  return out;
}

}  // namespace vesk::player_states
