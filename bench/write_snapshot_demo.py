"""Writes the long synthetic match of the snapshot benchmark: twelve players moving every tick,
lane troopers spawned in waves and killed, a full packet every 60 s (3840 ticks at 64 tick/s).

Usage: .venv/bin/python bench/write_snapshot_demo.py OUT.dem [TICKS]
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

from demo_writer import Scenario  # noqa: E402
from demo_writer.game_classes import position, twelve_heroes  # noqa: E402

FULL_PACKET_EVERY = 3840


def main(out: str, ticks: int) -> None:
    s = Scenario(tick_interval=1 / 64, compress=True)
    s.at(1)
    rules = s.create("CCitadelGameRulesProxy", {"m_pGameRules.m_eGameMode": 1}, index=60)
    pawns = twelve_heroes(s)
    waves = []
    for t in range(2, ticks + 1):
        s.at(t)
        for i, (ctrl, pawn) in enumerate(pawns):
            s.update(pawn, {**position(1000.0 * i - 6000.0 + (t % 2000), -3000.0 + (t * (i + 1)) % 6000, 10.0),
                            "m_iHealth": 600 - (t + 37 * i) % 400})
            if t % 640 == i:
                s.update(ctrl, {"m_PlayerDataGlobal.m_iLevel": 1 + t // 640})
        if t % 1920 == 10:  # a wave of 16 troopers every 30 s
            waves.append([s.create("CNPC_Trooper", {"m_iHealth": 300, "m_iMaxHealth": 300, "m_iTeamNum": 2 + k % 2,
                                                    "m_iLane": 1 + k % 4, "m_lifeState": 0,
                                                    **position(-5000.0 + 100 * k, 0.0, 0.0)})
                          for k in range(16)])
        if t % 4 == 0:
            for wave in waves:
                for k, trooper in enumerate(wave):
                    s.update(trooper, position(-5000.0 + 100 * k + (t % 1920), 0.0, 0.0))
        if waves and t % 1920 == 1900:
            for trooper in waves.pop(0):
                s.delete(trooper)
        if t % 3000 == 0:
            s.update(rules, {"m_pGameRules.m_bGamePaused": False})
        if t % FULL_PACKET_EVERY == 0:
            s.full_packet()
    s.write(out)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 40000)
