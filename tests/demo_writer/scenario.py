"""The scenario API: a test states ticks, entities, string-table entries and messages, and gets
a demo file back.

Everything stated before the first tick event (or `at`) belongs to the sign-on: baselines,
modifier entries and string entries go into the tables' create messages, event descriptors into
the sign-on packet. Every later statement belongs to the current tick. Per tick the writer emits
one packet: string-table updates first (one message per table), then the entity operations (one
packet-entities message per run of distinct indices), then the other net messages in the order
they were stated. A requested full packet follows its tick's packet and holds the state at the
end of that tick.
"""

from dataclasses import dataclass, field
from os import PathLike
from pathlib import Path

from . import snappy
from .container import MAGIC, DemoFile, packet
from .entities import (CREATE, DELETE, LEAVE, UPDATE, EntityOp, class_id_bits, entity_data,
                       split_rising, update_record)
from .field_path import field_key
from .field_types import (DYNAMIC_ARRAY, DYNAMIC_SERIALIZER_ARRAY, FIXED_ARRAY, EncodeContext,
                          decoded_value)
from .numeric import f32
from .proto import encode
from .schema import (DEM_CLASS_INFO, DEM_FILE_HEADER, DEM_FILE_INFO, DEM_FULL_PACKET, DEM_PACKET,
                     DEM_SEND_TABLES, DEM_SIGNON_PACKET, DEM_SPAWN_GROUPS, DEM_STOP, DEM_SYNC_TICK,
                     GE_SOURCE1_LEGACY_GAME_EVENT, GE_SOURCE1_LEGACY_GAME_EVENT_LIST,
                     SVC_CREATE_STRING_TABLE, SVC_PACKET_ENTITIES, SVC_SERVER_INFO,
                     SVC_UPDATE_STRING_TABLE, SVC_USER_MESSAGE, USER_MESSAGES)
from .serializers import Layout, Serializer, send_tables
from .string_tables import TableFormat, entries_bits

INSTANCE_BASELINE, ACTIVE_MODIFIERS = "instancebaseline", "ActiveModifiers"
POST_MATCH_DETAILS = 316  # the user message that carries the post-match metadata


@dataclass(frozen=True)
class Entity:
    """A stated entity: its index, serial and class. `handle` is how other fields name it."""
    index: int
    serial: int
    class_name: str

    @property
    def handle(self) -> int:
        return self.index | (self.serial << 14)


@dataclass
class _Live:
    entity: Entity
    values: dict = field(default_factory=dict)  # field path -> value
    active: bool = True


@dataclass
class _Table:
    name: str
    fmt: TableFormat
    entries: list = field(default_factory=list)  # [key, data] per index, as of now
    signon: list | None = None  # the entries as the sign-on left them, once ticks began


@dataclass
class _Tick:
    updates: dict = field(default_factory=dict)  # table id -> [(index, key, data)]
    ops: list = field(default_factory=list)
    messages: list = field(default_factory=list)
    full_packet: bool = False
    full: bytes | None = None


class Scenario:
    def __init__(self, classes=None, *, tick_interval: float = 1 / 60, magic: bytes = MAGIC,
                 compress: bool = False, header: dict | None = None,
                 file_info: dict | None = None, signon_tick: int = -1,
                 spawn_groups: bool = False, pvs_bits: bool = False) -> None:
        if classes is None:
            from .game_classes import GAME_CLASSES
            classes = GAME_CLASSES
        self.classes: dict[str, Serializer] = {}
        self.live: dict[int, _Live] = {}
        self._layouts: dict[str, Layout] = {}
        for c in classes:
            self.add_class(c)
        self.ctx = EncodeContext(tick_interval)
        self.magic, self.compress, self.signon_tick = magic, compress, signon_tick
        self.spawn_groups, self.pvs_bits = spawn_groups, pvs_bits
        self.header = {"demo_file_stamp": "PBDEMS2\0", "build_num": 6000, "map_name": "street_test",
                       "game_directory": "citadel", "server_name": "demo_writer",
                       **(header or {})}
        self.file_info = file_info or {}
        self.tables: list[_Table] = [_Table(INSTANCE_BASELINE, TableFormat()),
                                     _Table(ACTIVE_MODIFIERS, TableFormat())]
        self.signon_messages: list = []
        self.ticks: dict[int, _Tick] = {}
        self.tick: int | None = None
        self._serials: dict[int, int] = {}

    # Classes and names.

    def add_class(self, serializer: Serializer) -> None:
        """Adds (or replaces) a network class; class ids follow the sorted class names."""
        if self.live:
            raise RuntimeError("classes are fixed once an entity exists")
        self.classes[serializer.name] = serializer
        self._layouts.pop(serializer.name, None)

    def class_ids(self) -> dict[str, int]:
        return {name: i for i, name in enumerate(sorted(self.classes))}

    def layout(self, class_name: str) -> Layout:
        if class_name not in self._layouts:
            self._layouts[class_name] = Layout(self.classes[class_name])
        return self._layouts[class_name]

    def path(self, class_name: str, name: str) -> tuple[int, ...]:
        path = self.layout(class_name).resolve(name)
        if path is None:
            raise KeyError(f"{class_name} has no field {name!r}")
        return path

    def key(self, class_name: str, name: str) -> int:
        """The decoder's `FieldKey` of a dotted name."""
        return field_key(self.path(class_name, name))

    def expected(self, class_name: str, name: str, value):
        """The value the decoder will hold for `value` written to the named field (quantized
        floats, coordinates, angles and strings come back changed)."""
        node, _ = self.layout(class_name).walk(self.path(class_name, name))
        return decoded_value(node.decoder, value, self.ctx)

    def _paths(self, class_name: str, fields: dict, known: dict | None = None) -> dict:
        """Dotted names to field paths; lists fill arrays (their length first), dicts fill
        structs, and pointers on the way are set present."""
        layout, out = self.layout(class_name), {}

        def put(name: str, value) -> None:
            path = self.path(class_name, name)
            node, pointers = layout.walk(path)
            for p in pointers:
                if p not in out and (known is None or p not in known):
                    out[p] = True
            array = node.special in (DYNAMIC_ARRAY, DYNAMIC_SERIALIZER_ARRAY) or (
                node.special == FIXED_ARRAY and node.length)
            if isinstance(value, dict) and node.nested is not None and not array:
                for sub, v in value.items():
                    put(f"{name}.{sub}", v)
            elif array and isinstance(value, (list, tuple)):
                if node.special != FIXED_ARRAY:
                    out[path] = len(value)
                for k, v in enumerate(value):
                    if isinstance(v, dict):
                        for sub, vv in v.items():
                            put(f"{name}.{k}.{sub}", vv)
                    else:
                        out[path + (k,)] = v
            else:
                out[path] = value

        for name, value in (fields or {}).items():
            put(name, value)
        return out

    # Ticks.

    def at(self, tick: int) -> "Scenario":
        """Makes tick the current tick; ticks never go back."""
        if self.tick is not None and tick < self.tick:
            raise ValueError(f"tick {tick} before the current tick {self.tick}")
        if self.tick is not None and tick != self.tick:
            self._close_tick()
        if self.tick is None:  # the sign-on ends: its tables are created with these entries
            for t in self.tables:
                t.signon = [list(e) for e in t.entries]
        self.tick = tick
        self.ticks.setdefault(tick, _Tick())
        return self

    def _current(self) -> _Tick:
        if self.tick is None:
            self.at(0)
        return self.ticks[self.tick]

    def _close_tick(self) -> None:
        t = self.ticks.get(self.tick)
        if t is not None and t.full_packet and t.full is None:
            t.full = self._full_packet_body()

    # Entities.

    def create(self, class_name: str, fields: dict | None = None, *, index: int | None = None,
               serial: int | None = None) -> Entity:
        if class_name not in self.classes:
            raise KeyError(f"no class {class_name!r} in this scenario")
        if index is None:
            index = next(i for i in range(1, 16384) if i not in self.live)
        if serial is None:
            serial = self._serials.get(index, 0) + 1
        self._serials[index] = serial
        entity = Entity(index, serial, class_name)
        values = self._paths(class_name, fields)
        self._current().ops.append(EntityOp(index, CREATE, serial=serial, class_name=class_name,
                                            values=dict(values)))
        self.live[index] = _Live(entity, dict(values))
        return entity

    def update(self, entity: Entity | int, fields: dict) -> None:
        """New field values; a second change of an entity in one tick joins the first (the
        server sends one record per entity and tick)."""
        live = self._live(entity)
        values = self._paths(live.entity.class_name, fields, live.values)
        ops = self._current().ops
        same = [o for o in ops if o.index == live.entity.index]
        if same and same[-1].op in (CREATE, UPDATE):
            same[-1].values.update(values)
        else:
            ops.append(EntityOp(live.entity.index, UPDATE, class_name=live.entity.class_name,
                                values=dict(values)))
        live.values.update(values)
        live.active = True

    def leave(self, entity: Entity | int) -> None:
        live = self._live(entity)
        self._current().ops.append(EntityOp(live.entity.index, LEAVE))
        live.active = False

    def delete(self, entity: Entity | int) -> None:
        live = self._live(entity)
        self._current().ops.append(EntityOp(live.entity.index, DELETE))
        del self.live[live.entity.index]

    def _live(self, entity: Entity | int) -> _Live:
        index = entity if isinstance(entity, int) else entity.index
        if index not in self.live:
            raise KeyError(f"no live entity at index {index}")
        return self.live[index]

    def baseline(self, class_name: str, fields: dict) -> None:
        """The class's entry of "instancebaseline": values every new entity of it starts with."""
        record = update_record(self.layout(class_name), self._paths(class_name, fields), self.ctx)
        class_id = self.class_ids()[class_name]
        table = self.tables[0]
        keys = [e[0] for e in table.entries]
        index = keys.index(str(class_id)) if str(class_id) in keys else None
        self.string_entry(INSTANCE_BASELINE, index, str(class_id), record.to_bytes())

    # String tables.

    def add_table(self, name: str, fmt: TableFormat | None = None) -> None:
        """Creates another string table in the sign-on."""
        if self.tick is not None:
            raise RuntimeError("string tables are created in the sign-on")
        self.tables.append(_Table(name, fmt or TableFormat()))

    def string_entry(self, table: str, index: int | None = None, key: str | None = None,
                     data: bytes | None = None) -> int:
        """Sets an entry (a new one at the end when index is None); returns its index."""
        table_id = next(i for i, t in enumerate(self.tables) if t.name == table)
        entries = self.tables[table_id].entries
        if index is None:
            index = len(entries)
        while len(entries) <= index:
            entries.append([None, None])
        if key is not None:
            entries[index][0] = key
        if data is not None:
            entries[index][1] = bytes(data)
        if self.tick is not None:
            self._current().updates.setdefault(table_id, []).append((index, key, data))
        return index

    def modifier(self, entry: dict | bytes, *, index: int | None = None, key: str | None = None) -> int:
        """An "ActiveModifiers" entry carrying a `CModifierTableEntry` (fields by name, or bytes)."""
        data = entry if isinstance(entry, (bytes, bytearray)) else encode("CModifierTableEntry", entry)
        return self.string_entry(ACTIVE_MODIFIERS, index, key, data)

    # Messages.

    def net_message(self, msg_type: int, payload: bytes) -> None:
        if self.tick is None and msg_type == GE_SOURCE1_LEGACY_GAME_EVENT_LIST:
            self.signon_messages.append((msg_type, bytes(payload)))
        else:
            self._current().messages.append((msg_type, bytes(payload)))

    def user_message(self, msg_type: int, fields: dict | bytes | None = None, *,
                     wrapped: bool = True) -> None:
        """A game user message: fields by name (encoded with the message of its id) or bytes;
        wrapped in the user-message wrapper (net message 72) or sent as net message msg_type."""
        payload = fields if isinstance(fields, (bytes, bytearray)) else encode(
            USER_MESSAGES[msg_type], fields or {})
        if wrapped:
            self.net_message(SVC_USER_MESSAGE, encode("CsvcMsgUserMessage", msg_type=msg_type,
                                                      msg_data=bytes(payload)))
        else:
            self.net_message(msg_type, payload)

    def post_match(self, match_info: dict | bytes | None, *, wrapped: bool = True) -> None:
        """The post-match details message (316): `match_info` (a `MatchInfo` by field names, or
        ready bytes) inside the metadata envelope, which the message carries as bytes. None sends
        an envelope without a match record."""
        envelope = encode("CMsgMatchMetaDataContents", match_info=match_info)
        self.user_message(POST_MATCH_DETAILS, {"match_details": envelope}, wrapped=wrapped)

    def game_event_list(self, descriptors: dict) -> None:
        """Legacy event descriptors: {eventid: (name, [key names])}."""
        body = encode("CMsgSource1LegacyGameEventList", descriptors=[
            {"eventid": eid, "name": name, "keys": [{"type": 1, "name": k} for k in keys]}
            for eid, (name, keys) in descriptors.items()])
        self.net_message(GE_SOURCE1_LEGACY_GAME_EVENT_LIST, body)

    def legacy_event(self, eventid: int, keys: list[dict], **fields) -> None:
        """A legacy game event; keys are `KeyT` field dicts in descriptor order."""
        self.net_message(GE_SOURCE1_LEGACY_GAME_EVENT,
                         encode("CMsgSource1LegacyGameEvent", eventid=eventid, keys=keys, **fields))

    def full_packet(self) -> None:
        """A full packet after the current tick: string-table snapshot and every active entity
        created anew."""
        self._current().full_packet = True

    # Writing.

    def _entity_messages(self, ops: list[EntityOp]) -> list:
        ids = self.class_ids()
        bits = class_id_bits(len(ids) - 1 if ids else 0)
        out = []
        for chunk in split_rising(ops):
            for op in chunk:
                if op.op == CREATE:
                    op.class_id = ids[op.class_name]
                if op.op in (CREATE, UPDATE):
                    op.record = update_record(self.layout(op.class_name), op.values, self.ctx)
            out.append((SVC_PACKET_ENTITIES, encode(
                "CsvcMsgPacketEntities", max_entries=16384, updated_entries=len(chunk),
                legacy_is_delta=False, entity_data=entity_data(chunk, bits, self.pvs_bits),
                has_pvs_vis_bits_deprecated=1 if self.pvs_bits else None)))
        return out

    def _full_packet_body(self) -> bytes:
        tables = [{"table_name": t.name, "items": [
            {"str": k, "data": d} for k, d in t.entries]} for t in self.tables]
        ops = [EntityOp(i, CREATE, serial=live.entity.serial, class_name=live.entity.class_name,
                        values=dict(live.values))
               for i, live in sorted(self.live.items()) if live.active]
        return encode("CDemoFullPacket", string_table={"tables": tables},
                      packet={"data": packet(self._entity_messages(ops) if ops else [])})

    def _signon_packet(self) -> bytes:
        messages = [(SVC_SERVER_INFO, encode(
            "CsvcMsgServerInfo", max_classes=len(self.classes), tick_interval=self.ctx.tick_interval,
            game_dir=self.header.get("game_directory"), map_name=self.header.get("map_name")))]
        for t in self.tables:
            entries = t.entries if t.signon is None else t.signon
            count, data = entries_bits(t.fmt, [(i, k, d) for i, (k, d) in enumerate(entries)])
            size = len(data)
            if t.fmt.data_compressed:
                data = snappy.compress(data)
            messages.append((SVC_CREATE_STRING_TABLE, encode(
                "CsvcMsgCreateStringTable", name=t.name, num_entries=count,
                user_data_fixed_size=t.fmt.user_data_fixed_size,
                user_data_size=t.fmt.user_data_size or None,
                user_data_size_bits=t.fmt.user_data_size_bits or None, flags=t.fmt.flags,
                string_data=data, uncompressed_size=size if t.fmt.data_compressed else None,
                data_compressed=t.fmt.data_compressed,
                using_varint_bitcounts=t.fmt.using_varint_bitcounts)))
        return packet(messages + self.signon_messages)

    def to_bytes(self) -> bytes:
        if self.tick is not None:
            self._close_tick()
        f = DemoFile(self.magic)
        s, z = self.signon_tick, self.compress
        f.command(DEM_FILE_HEADER, s, encode("CDemoFileHeader", self.header), z)
        f.command(DEM_SEND_TABLES, s, send_tables(self.classes[n] for n in sorted(self.classes)), z)
        f.command(DEM_CLASS_INFO, s, encode("CDemoClassInfo", classes=[
            {"class_id": i, "network_name": n, "table_name": n} for n, i in self.class_ids().items()]), z)
        f.command(DEM_SIGNON_PACKET, s, encode("CDemoPacket", data=self._signon_packet()), z)
        if self.spawn_groups:
            f.spawn_groups_offset = f.command(DEM_SPAWN_GROUPS, s, b"", z)
        f.command(DEM_SYNC_TICK, s, b"", z)
        frames, last = 0, 0
        for tick in sorted(self.ticks):
            t, last = self.ticks[tick], tick
            messages = []
            for table_id, entries in t.updates.items():
                count, data = entries_bits(self.tables[table_id].fmt, entries)
                messages.append((SVC_UPDATE_STRING_TABLE, encode(
                    "CsvcMsgUpdateStringTable", table_id=table_id, num_changed_entries=count,
                    string_data=data)))
            messages += self._entity_messages(t.ops) if t.ops else []
            messages += t.messages
            f.command(DEM_PACKET, tick, encode("CDemoPacket", data=packet(messages)), z)
            frames += 1
            if t.full is not None:
                f.command(DEM_FULL_PACKET, tick, t.full, z)
        f.command(DEM_STOP, last, b"")
        info = {"playback_ticks": last, "playback_time": f32(last * self.ctx.tick_interval),
                "playback_frames": frames, **self.file_info}
        f.file_info_offset = f.command(DEM_FILE_INFO, last, encode("CDemoFileInfo", info), z)
        return f.to_bytes()

    def write(self, path: str | PathLike) -> Path:
        path = Path(path)
        path.write_bytes(self.to_bytes())
        return path
