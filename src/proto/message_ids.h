// Message-type ids and their names: the game's user messages (CitadelUserMessageIds, 300 to 373),
// the engine's base user messages (EBaseUserMessages, 101 to 200) and the engine game events
// (450 to 466). Each list is written once below as (name, id); the enumerations, the name tables
// and the lookups are derived from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/expected.h"

namespace vesk_proto::proto {

// citadel_usermessages.proto: CitadelUserMessageIds; 301, 302, 305, 307, 328, 335 and 359 are unassigned.
#define VESK_CITADEL_USER_MESSAGE_IDS(X)                \
  X(k_EUserMsg_Damage, 300)                             \
  X(k_EUserMsg_MapPing, 303)                            \
  X(k_EUserMsg_TeamRewards, 304)                        \
  X(k_EUserMsg_AbilityFailed, 306)                      \
  X(k_EUserMsg_TriggerDamageFlash, 308)                 \
  X(k_EUserMsg_AbilitiesChanged, 309)                   \
  X(k_EUserMsg_RecentDamageSummary, 310)                \
  X(k_EUserMsg_SpectatorTeamChanged, 311)               \
  X(k_EUserMsg_ChatWheel, 312)                          \
  X(k_EUserMsg_GoldHistory, 313)                        \
  X(k_EUserMsg_ChatMsg, 314)                            \
  X(k_EUserMsg_QuickResponse, 315)                      \
  X(k_EUserMsg_PostMatchDetails, 316)                   \
  X(k_EUserMsg_ChatEvent, 317)                          \
  X(k_EUserMsg_AbilityInterrupted, 318)                 \
  X(k_EUserMsg_HeroKilled, 319)                         \
  X(k_EUserMsg_ReturnIdol, 320)                         \
  X(k_EUserMsg_SetClientCameraAngles, 321)              \
  X(k_EUserMsg_MapLine, 322)                            \
  X(k_EUserMsg_BulletHit, 323)                          \
  X(k_EUserMsg_ObjectiveMask, 324)                      \
  X(k_EUserMsg_ModifierApplied, 325)                    \
  X(k_EUserMsg_CameraController, 326)                   \
  X(k_EUserMsg_AuraModifierApplied, 327)                \
  X(k_EUserMsg_ObstructedShotFired, 329)                \
  X(k_EUserMsg_AbilityLateFailure, 330)                 \
  X(k_EUserMsg_AbilityPing, 331)                        \
  X(k_EUserMsg_PostProcessingAnim, 332)                 \
  X(k_EUserMsg_DeathReplayData, 333)                    \
  X(k_EUserMsg_PlayerLifetimeStatInfo, 334)             \
  X(k_EUserMsg_ForceShopClosed, 336)                    \
  X(k_EUserMsg_StaminaConsumed, 337)                    \
  X(k_EUserMsg_AbilityNotify, 338)                      \
  X(k_EUserMsg_GetDamageStatsResponse, 339)             \
  X(k_EUserMsg_ParticipantStartSoundEvent, 340)         \
  X(k_EUserMsg_ParticipantStopSoundEvent, 341)          \
  X(k_EUserMsg_ParticipantStopSoundEventHash, 342)      \
  X(k_EUserMsg_ParticipantSetSoundEventParams, 343)     \
  X(k_EUserMsg_ParticipantSetLibraryStackFields, 344)   \
  X(k_EUserMsg_CurrencyChanged, 345)                    \
  X(k_EUserMsg_GameOver, 346)                           \
  X(k_EUserMsg_BossKilled, 347)                         \
  X(k_EUserMsg_BossDamaged, 348)                        \
  X(k_EUserMsg_MidBossSpawned, 349)                     \
  X(k_EUserMsg_RejuvStatus, 350)                        \
  X(k_EUserMsg_KillStreak, 351)                         \
  X(k_EUserMsg_TeamMsg, 352)                            \
  X(k_EUserMsg_PlayerRespawned, 353)                    \
  X(k_EUserMsg_CallCheaterVote, 354)                    \
  X(k_EUserMsg_MeleeHit, 355)                           \
  X(k_EUserMsg_FlexSlotUnlocked, 356)                   \
  X(k_EUserMsg_SeasonalKill, 357)                       \
  X(k_EUserMsg_MusicQueue, 358)                         \
  X(k_EUserMsg_ItemPurchaseNotification, 360)           \
  X(k_EUserMsg_EntityPortalled, 361)                    \
  X(k_EUserMsg_StreetBrawlScoring, 362)                 \
  X(k_EUserMsg_HudGameAnnouncement, 363)                \
  X(k_EUserMsg_ItemDraftReaction, 364)                  \
  X(k_EUserMsg_ImportantAbilityUsed, 365)               \
  X(k_EUserMsg_BannedHeroes, 366)                       \
  X(k_EUserMsg_CombatLogEntry, 367)                     \
  X(k_EUserMsg_CombatLogBulkData, 368)                  \
  X(k_EUserMsg_PlayerTyping, 369)                       \
  X(k_EUserMsg_ChangeHeroStatus, 370)                   \
  X(k_EUserMsg_LocalLobby, 371)                         \
  X(k_EUserMsg_SoulBagPickup, 372)                      \
  X(k_EUserMsg_HeroReleaseVote, 373)

// usermessages.proto: EBaseUserMessages.
#define VESK_BASE_USER_MESSAGES(X)                      \
  X(UM_AchievementEvent, 101)                           \
  X(UM_CurrentTimescale, 104)                           \
  X(UM_DesiredTimescale, 105)                           \
  X(UM_Fade, 106)                                       \
  X(UM_GameTitle, 107)                                  \
  X(UM_HudMsg, 110)                                     \
  X(UM_HudText, 111)                                    \
  X(UM_ColoredText, 113)                                \
  X(UM_RequestState, 114)                               \
  X(UM_ResetHUD, 115)                                   \
  X(UM_Rumble, 116)                                     \
  X(UM_SayText, 117)                                    \
  X(UM_SayText2, 118)                                   \
  X(UM_SayTextChannel, 119)                             \
  X(UM_Shake, 120)                                      \
  X(UM_ShakeDir, 121)                                   \
  X(UM_WaterShake, 122)                                 \
  X(UM_TextMsg, 124)                                    \
  X(UM_ScreenTilt, 125)                                 \
  X(UM_VoiceMask, 128)                                  \
  X(UM_SendAudio, 130)                                  \
  X(UM_ItemPickup, 131)                                 \
  X(UM_AmmoDenied, 132)                                 \
  X(UM_ShowMenu, 134)                                   \
  X(UM_CreditsMsg, 135)                                 \
  X(UM_CloseCaptionPlaceholder, 142)                    \
  X(UM_CameraTransition, 143)                           \
  X(UM_AudioParameter, 144)                             \
  X(UM_ParticleManager, 145)                            \
  X(UM_HudError, 146)                                   \
  X(UM_CustomGameEvent, 148)                            \
  X(UM_AnimGraphUpdate, 149)                            \
  X(UM_HapticsManagerPulse, 150)                        \
  X(UM_HapticsManagerEffect, 151)                       \
  X(UM_UpdateCssClasses, 153)                           \
  X(UM_ServerFrameTime, 154)                            \
  X(UM_LagCompensationError, 155)                       \
  X(UM_RequestDllStatus, 156)                           \
  X(UM_RequestUtilAction, 157)                          \
  X(UM_UtilActionResponse, 158)                         \
  X(UM_DllStatusResponse, 159)                          \
  X(UM_RequestInventory, 160)                           \
  X(UM_InventoryResponse, 161)                          \
  X(UM_RequestDiagnostic, 162)                          \
  X(UM_DiagnosticResponse, 163)                         \
  X(UM_ExtraUserData, 164)                              \
  X(UM_NotifyResponseFound, 165)                        \
  X(UM_PlayResponseConditional, 166)                    \
  X(UM_UserSentBugBug, 167)                             \
  X(UM_UsageReport, 168)                                \
  X(UM_RemoteServerCommand, 169)                        \
  X(UM_RemoteServerResponse, 170)                       \
  X(UM_MAX_BASE, 200)

// gameevents.proto: EBaseGameEvents, those this game names (452 to 457 and 460 have no name).
#define VESK_ENGINE_GAME_EVENTS(X)                      \
  X(GE_FireBullets, 450)                                \
  X(GE_PlayerAnimEvent, 451)                            \
  X(GE_ParticleSystemManager, 458)                      \
  X(GE_ScreenTextPretty, 459)                           \
  X(GE_BulletImpact, 461)                               \
  X(GE_EnableSatVolumesEvent, 462)                      \
  X(GE_PlaceSatVolumeEvent, 463)                        \
  X(GE_DisableSatVolumesEvent, 464)                     \
  X(GE_RemoveSatVolumeEvent, 465)                       \
  X(GE_RemoveBullet, 466)

// Expands each (name, id) pair into `name = id,`; a trailing comma after the last enumerator is
// allowed, so the lists need no special last entry.
#define VESK_ENUM_MEMBER(name, id) name = id,

// The value of each member is its id.
enum class CitadelUserMessageIds : int32_t { VESK_CITADEL_USER_MESSAGE_IDS(VESK_ENUM_MEMBER) };
// Also holds UM_MAX_BASE = 200, a listed member like the others, which is why the base range ends
// at 200.
enum class EBaseUserMessages : int32_t { VESK_BASE_USER_MESSAGES(VESK_ENUM_MEMBER) };

#undef VESK_ENUM_MEMBER

// The message-type id of a member (the messages carry theirs as `kId`).
constexpr int32_t user_message_id(CitadelUserMessageIds member) { return static_cast<int32_t>(member); }

// One row of a name table: the member, or the plain id for game events, paired with its stringized
// name.
template <class E>
struct IdName {
  // An enumerator whose value equals its id for the two message lists; the raw int32_t id for game
  // events.
  E id;
  // Views the string literal made by #name, so it stays valid for the whole run.
  std::string_view name;
};

// #name turns the member's identifier into its text, so each table name is the identifier itself;
// the id argument goes unused in these two.
#define VESK_ID_NAME_CITADEL(name, id) IdName<CitadelUserMessageIds>{CitadelUserMessageIds::name, #name},
#define VESK_ID_NAME_BASE(name, id) IdName<EBaseUserMessages>{EBaseUserMessages::name, #name},
// Game events have no enumeration, so the row keeps the numeric id as an int32_t.
#define VESK_ID_NAME_GAME_EVENT(name, id) IdName<int32_t>{id, #name},

// The declared lists as tables, in declaration (ascending id) order.
inline constexpr std::array kCitadelUserMessageIdNames{VESK_CITADEL_USER_MESSAGE_IDS(VESK_ID_NAME_CITADEL)};
// std::array deduces element type and count from the expansion, where the trailing comma of a
// braced list is allowed, so adding a pair to a list grows its table with it.
inline constexpr std::array kBaseUserMessageNames{VESK_BASE_USER_MESSAGES(VESK_ID_NAME_BASE)};
// These rows carry plain ids of no enumeration; they are read through engine_game_event_name, with
// no try_from counterpart.
inline constexpr std::array kEngineGameEventNames{VESK_ENGINE_GAME_EVENTS(VESK_ID_NAME_GAME_EVENT)};

#undef VESK_ID_NAME_CITADEL
#undef VESK_ID_NAME_BASE
#undef VESK_ID_NAME_GAME_EVENT

// The id range of each enumeration: members lie in [kFirst, kLast], not every id is assigned.
template <class E>
struct IdRange;
// kFirst and kLast must enclose every listed id, since the name tables index by id - kFirst; an
// enumerator added outside them would make names_by_offset write past its array.
template <>
struct IdRange<CitadelUserMessageIds> {
  // 300 is k_EUserMsg_Damage and 373 k_EUserMsg_HeroReleaseVote, the first and last of the list.
  static constexpr int32_t kFirst = 300;
  // A span of 74 ids, 300 to 373, of which 67 are named.
  static constexpr int32_t kLast = 373;
};
template <>
struct IdRange<EBaseUserMessages> {
  // Starts at 101, the first listed base message; ids 102 and 103 fall inside the range but have
  // no name.
  static constexpr int32_t kFirst = 101;
  // The table spans 100 ids, 101 to 200; ids 171 to 199 have no name, so try_from(185) fails while
  // try_from(200) gives UM_MAX_BASE.
  static constexpr int32_t kLast = 200;
};

// 450 is GE_FireBullets, the first named event.
inline constexpr int32_t kFirstEngineGameEvent = 450;
// Bounds of the game-event table; a new event outside them needs these moved, and its offset must
// stay below 32 for the mask. Adding a name to VESK_ENGINE_GAME_EVENTS also means setting its bit
// in the mask below, or the static_assert in message_ids.cpp fails; GE_BulletImpact (461), for
// example, is bit 11.
inline constexpr int32_t kLastEngineGameEvent = 466;
// The named engine game events as bits over id - 450; admission tests use it before any lookup.
inline constexpr uint32_t kEngineGameEventMask = 0x1FB03;

// An id that names no member of the enumeration.
struct UnknownEnumValue {
  // The id as passed to try_from, unchanged, so a caller can report it;
  // try_from<CitadelUserMessageIds>(301) gives UnknownEnumValue{301}.
  int32_t value;
};

// The member of `id`, or the id back as an error when it is outside the range or unassigned.
template <class E>
vesk::util::Expected<E, UnknownEnumValue> try_from(int32_t id);

// Declared extern so other files use the two instantiations made in message_ids.cpp; the
// template's body is defined only there, so try_from for any other type has nothing to link
// against.
extern template vesk::util::Expected<CitadelUserMessageIds, UnknownEnumValue> try_from(int32_t);
extern template vesk::util::Expected<EBaseUserMessages, UnknownEnumValue> try_from(int32_t);

// The schema name of a member ("k_EUserMsg_HeroKilled", "UM_SayText2"); a static text.
std::string_view as_str_name(CitadelUserMessageIds member);
// Both overloads return an empty view for a value made by casting an unassigned number;
// static_cast<EBaseUserMessages>(102) gives one, since 102 lies in range but has no name.
std::string_view as_str_name(EBaseUserMessages member);

// The name of a named engine game-event id ("GE_FireBullets"), nothing for any other id.
std::optional<std::string_view> engine_game_event_name(int32_t id);

}  // namespace vesk_proto::proto
