"""Field-path streams: random sets of fields across wide and deep classes, updated tick by tick,
so that every path operation the writer emits is read back by the decoder."""

import random

from demo_writer import Field, Scenario, Serializer, field_path
from roundtrip import fields, needs_dump, replay

pytestmark = needs_dump

DEEPEST = Serializer("CPathD", *[Field(f"m_d{i}", "int32") for i in range(3)])
# Structs first, so that later fields come after deep paths and need pops.
DEEP = Serializer("CPathC", Field("m_Deepest", "CPathD", DEEPEST),
                  *[Field(f"m_c{i}", "int32") for i in range(12)])
INNER = Serializer("CPathB", Field("m_Deep", "CPathC", DEEP),
                   *[Field(f"m_b{i}", "int32") for i in range(20)],
                   Field("m_vec", "CUtlVector< int32 >"))
SMALL = Serializer("CPathE", *[Field(f"m_e{i}", "int32") for i in range(4)])
WIDE = Serializer("CPathA", Field("m_Inner", "CPathB", INNER),
                  *[Field(f"m_a{i}", "int32") for i in range(100)],
                  Field("m_Small", "CPathE", SMALL), Field("m_pSmall", "CPathE*", SMALL),
                  Field("m_Inner2", "CPathB", INNER),
                  *[Field(f"m_a{i}", "int32") for i in range(100, 200)])

LEAVES = ([f"m_a{i}" for i in range(200)]
          + [f"{s}.m_b{i}" for s in ("m_Inner", "m_Inner2") for i in range(20)]
          + [f"{s}.m_Deep.m_c{i}" for s in ("m_Inner", "m_Inner2") for i in range(12)]
          + [f"{s}.m_Deep.m_Deepest.m_d{i}" for s in ("m_Inner", "m_Inner2") for i in range(3)]
          + [f"{s}.m_e{i}" for s in ("m_Small", "m_pSmall") for i in range(4)])
# Transitions that random sets rarely make: a struct's first field right after a field (two
# ways), a pointer's presence then a later field inside it, and two pops then a plus one.
TARGETED = [["m_a99", "m_Small.m_e0"], ["m_a97", "m_Small.m_e0"], ["m_pSmall.m_e2"],
            ["m_Inner.m_Deep.m_Deepest.m_d1", "m_Inner.m_b0"]]

# Every operation the writer's path encoder can choose.
EMITTED = {
    "plus_one", "plus_two", "plus_three", "plus_four", "plus_n",
    "push_one_left_delta_zero_right_zero", "push_one_left_delta_zero_right_non_zero",
    "push_one_left_delta_one_right_zero", "push_one_left_delta_one_right_non_zero",
    "push_one_left_delta_n_right_zero", "push_one_left_delta_n_right_non_zero",
    "push_one_left_delta_n_right_non_zero_pack6_bits",
    "push_one_left_delta_n_right_non_zero_pack8_bits", "push_n", "push_n_and_non_topographical",
    "pop_one_plus_one", "pop_one_plus_n", "pop_all_but_one_plus_one", "pop_all_but_one_plus_n",
    "pop_all_but_one_plus_n_pack3_bits", "pop_all_but_one_plus_n_pack6_bits", "pop_n_plus_one",
    "pop_n_plus_n", "pop_n_and_non_topographical", "field_path_encode_finish",
}


def test_random_field_sets(tmp_path, monkeypatch):
    rng = random.Random(7)
    used = set()
    op = field_path._op
    monkeypatch.setattr(field_path, "_op", lambda w, name: (used.add(name), op(w, name)))
    s = Scenario(classes=[WIDE])
    e = s.create("CPathA", {}, index=1)
    expected: dict[int, int] = {}
    checks: dict[int, dict] = {}
    for tick in range(1, 301):
        s.at(tick)
        chosen = TARGETED[tick - 1] if tick <= len(TARGETED) else rng.sample(
            LEAVES, rng.choice((1, 2, 3, 8, 30, 120)))
        values = {name: rng.randrange(-(1 << 31), 1 << 31) for name in chosen}
        if rng.random() < 0.3:
            values["m_Inner.m_vec"] = [rng.randrange(100) for _ in range(rng.randrange(1, 12))]
        s.update(e, values)
        for path, v in s._paths("CPathA", values).items():
            expected[field_path.field_key(path)] = v
        checks[tick] = dict(expected)
    r = replay(s.write(tmp_path / "paths.dem"))
    for tick, want in checks.items():
        assert fields(r.at(tick), 1) == want, tick
    assert used == EMITTED, EMITTED - used


# A fixed array longer than 256 elements inside a struct, as the pawn's predicted-value arrays
# are: elements 256 and later have paths whose last component does not fit a byte.
BODY = Serializer("CWideBody", Field("m_nFlags", "int32"), Field("m_arr", "int32[300]"))
HOLDER = Serializer("CWideHolder", Field("m_iHealth", "int32"), Field("m_Body", "CWideBody", BODY),
                    Field("m_vec", "CUtlVector< int32 >"))


def test_array_elements_past_255_keep_their_own_values(tmp_path):
    s = Scenario(classes=[HOLDER])
    first = list(range(1000, 1300))
    s.at(1)
    e = s.create("CWideHolder", {"m_Body.m_arr": first}, index=1)
    s.at(2)
    changed = {0: -1, 255: -2, 256: -3, 299: -4}
    s.update(e, {f"m_Body.m_arr.{k}": v for k, v in changed.items()})
    r = replay(s.write(tmp_path / "wide_array.dem"))

    keys = [s.key("CWideHolder", f"m_Body.m_arr.{k}") for k in range(300)]
    assert len(set(keys)) == 300
    # Elements that fit a byte keep the byte-packed key.
    assert keys[255] == (2 << 56) | (255 << 16) | (1 << 8) | 1
    assert fields(r.at(1), 1) == dict(zip(keys, first))
    after = {keys[k]: changed.get(k, first[k]) for k in range(300)}
    assert fields(r.at(2), 1) == after


def test_vector_elements_past_255_keep_their_own_values(tmp_path):
    s = Scenario(classes=[HOLDER])
    values = [k * 3 for k in range(300)]
    s.at(1)
    s.create("CWideHolder", {"m_vec": values}, index=1)
    r = replay(s.write(tmp_path / "wide_vector.dem"))
    got = fields(r.at(1), 1)
    assert got[s.key("CWideHolder", "m_vec")] == 300
    for k in (0, 255, 256, 299):
        assert got[s.key("CWideHolder", f"m_vec.{k}")] == values[k]
    assert len(got) == 301
