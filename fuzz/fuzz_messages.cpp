// Every top-level message reader on arbitrary bytes: the first byte picks the reader, the rest is
// the message. A reader may fail; it must never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <span>

#include "proto/demo.h"
#include "proto/game_events.h"
#include "proto/match_metadata.h"
#include "proto/modifier_entry.h"
#include "proto/net_messages.h"
#include "proto/signon.h"
#include "proto/user_messages.h"

namespace {

using namespace vesk_proto::proto;
using vesk_proto::wire::decode;

// Holds the message types as one pack so that a single index picks one reader.
template <class... M>
struct Readers {
  // The pack's size; an index taken modulo kCount always names exactly one type.
  static constexpr size_t kCount = sizeof...(M);
  static void run(size_t which, std::span<const uint8_t> bytes) {
    // The comma fold runs left to right and i counts each type as it passes, so only the type at
    // position which is decoded; its result is dropped, since only a crash counts here.
    size_t i = 0;
    ((i++ == which ? static_cast<void>(decode<M>(bytes)) : void()), ...);
  }
};

using All = Readers<CDemoFileHeader, CDemoFileInfo, CDemoPacket, CDemoFullPacket, CDemoSendTables,
                    CsvcMsgFlattenedSerializer, CDemoClassInfo, CsvcMsgServerInfo,
                    CsvcMsgCreateStringTable, CsvcMsgUpdateStringTable, CsvcMsgPacketEntities,
                    CMsgSource1LegacyGameEventList, CMsgSource1LegacyGameEvent, CsvcMsgUserMessage,
                    CCitadelUserMessageDamage, CCitadelUserMsgAbilitiesChanged, CCitadelUserMsgChatMsg,
                    CCitadelUserMsgHeroKilled, CCitadelUserMessageGameOver, CCitadelUserMsgBossKilled,
                    CCitadelUserMsgRejuvStatus, CCitadelUserMsgFlexSlotUnlocked,
                    CCitadelUserMsgStreetBrawlScoring, CCitadelUserMessageImportantAbilityUsed,
                    CCitadelUserMsgBannedHeroes, CModifierTableEntry, CCitadelUserMsgPostMatchDetails,
                    CMsgMatchMetaDataContents>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no selector byte, so it returns before data[0] is read.
  if (size == 0) return 0;
  // With 28 readers, a first byte of 30 picks index 2, CDemoPacket; the remaining bytes, possibly
  // none, are the message.
  All::run(data[0] % All::kCount, std::span<const uint8_t>(data + 1, size - 1));
  return 0;
}
