"""Writes the small demo files that seed the whole-file fuzz targets (fuzz_demo, fuzz_replay):
a few kilobytes each, made with the test demo writer. Usage: write_demo_seeds.py FOLDER"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))

from demo_writer import TEST_MAGIC, Scenario  # noqa: E402

GAME_OVER, BANNED_HEROES, HERO_KILLED = 346, 366, 319


def match(**options):
    s = Scenario(**options)
    s.at(1)
    controller = s.create("CCitadelPlayerController", {"m_steamID": 76561198000000001, "m_iszPlayerName": "One",
                                                       "m_PlayerDataGlobal.m_nHeroID": 6, "m_iTeamNum": 2}, index=1)
    pawn = s.create("CCitadelPlayerPawn", {"m_CCitadelHeroComponent.m_spawnedHero.m_nHeroID": 6, "m_iHealth": 600})
    s.update(controller, {"m_hPawn": pawn.handle})
    s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1})
    s.modifier({"serial_number": 1, "modifier_subclass": 42, "parent": pawn.handle})
    s.at(10)
    s.update(pawn, {"m_iHealth": 300})
    s.user_message(BANNED_HEROES, {"banned_hero_ids": [6, 7]})
    s.game_event_list({1: ("player_death", ["userid", "attacker"])})
    s.legacy_event(1, [{"val_short": 3}, {"val_short": 4}])
    s.at(20)
    s.update(pawn, {"m_iHealth": 0})
    s.user_message(HERO_KILLED, {"entindex_victim": pawn.index})
    s.full_packet()
    s.at(30)
    s.delete(pawn)
    s.user_message(GAME_OVER, {"winning_team": 2})
    s.at(40)
    return s


SEEDS = {
    "plain.dem": {},
    "compressed.dem": {"compress": True},
    "test_magic.dem": {"magic": TEST_MAGIC},
    "pvs_bits.dem": {"pvs_bits": True, "spawn_groups": True},
}


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    for name, options in SEEDS.items():
        match(**options).write(out / name)


if __name__ == "__main__":
    main(sys.argv[1])
