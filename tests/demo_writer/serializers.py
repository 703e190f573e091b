"""Declarative class descriptions, their send tables, and the decoder's view of them.

A `Serializer` is a named list of `Field`s; a field may name a nested serializer (a struct, a
pointer, or the element of a fixed or dynamic array). A network class is a top-level serializer
whose name is the class name. `send_tables` flattens a set of them into the body of the
send-tables command, and `Layout` reproduces how the decoder turns that body into its tree, so
that dotted names resolve to the same field paths and each path gets the same decoder.
"""

from dataclasses import dataclass, field as dataclass_field
from functools import cached_property

from .field_types import (DYNAMIC_ARRAY, DYNAMIC_SERIALIZER_ARRAY, FIXED_ARRAY, POINTER, Decoder,
                          Metadata, metadata)
from .proto import encode, varint_bytes


@dataclass(eq=False)
class Field:
    name: str
    type: str
    serializer: "Serializer | None" = None
    encoder: str | None = None
    bit_count: int | None = None
    low: float | None = None
    high: float | None = None
    flags: int | None = None
    send_node: str | None = None
    polymorphic: bool = False

    @cached_property
    def metadata(self) -> Metadata:
        m = metadata(self.type, self.name, self.bit_count, self.low, self.high, self.flags,
                     self.encoder, self.serializer is not None)
        if self.polymorphic:
            m = Metadata(Decoder("Poly"), m.special, m.element, m.length)
        return m


@dataclass(eq=False)
class Serializer:
    name: str
    fields: list[Field] = dataclass_field(default_factory=list)

    def __init__(self, name: str, *fields: Field) -> None:
        self.name, self.fields = name, list(fields)


def ordered(classes) -> list[Serializer]:
    """Every serializer reachable from the classes, each after the serializers it nests."""
    out, seen, by_name = [], set(), {}

    def visit(s: Serializer) -> None:
        if id(s) in seen:
            return
        if s.name in by_name:
            raise ValueError(f"two different serializers named {s.name!r}")
        seen.add(id(s))
        for f in s.fields:
            if f.serializer is not None:
                visit(f.serializer)
        by_name[s.name] = s
        out.append(s)

    for c in classes:
        visit(c)
    return out


def flattened_serializer(classes) -> dict:
    """The `CsvcMsgFlattenedSerializer` fields of the classes; a field object shared by several
    serializers is one field definition."""
    symbols: list[str] = []
    sym_index: dict[str, int] = {}

    def sym(text: str) -> int:
        if text not in sym_index:
            sym_index[text] = len(symbols)
            symbols.append(text)
        return sym_index[text]

    field_index: dict[int, int] = {}
    fields, serializers = [], []
    for s in ordered(classes):
        indices = []
        for f in s.fields:
            if id(f) not in field_index:
                d = {"var_type_sym": sym(f.type), "var_name_sym": sym(f.name),
                     "bit_count": f.bit_count, "low_value": f.low, "high_value": f.high,
                     "encode_flags": f.flags}
                if f.serializer is not None:
                    d["field_serializer_name_sym"] = sym(f.serializer.name)
                    d["field_serializer_version"] = 0
                if f.send_node is not None:
                    d["send_node_sym"] = sym(f.send_node)
                if f.encoder is not None:
                    d["var_encoder_sym"] = sym(f.encoder)
                if f.polymorphic:
                    d["polymorphic_types"] = [{"polymorphic_field_serializer_name_sym": sym(f.type)}]
                field_index[id(f)] = len(fields)
                fields.append(d)
            indices.append(field_index[id(f)])
        serializers.append({"serializer_name_sym": sym(s.name), "serializer_version": 0,
                            "fields_index": indices})
    return {"serializers": serializers, "symbols": symbols, "fields": fields}


def send_tables(classes) -> bytes:
    """Body of the send-tables command: `data` holds a varint (the size) and the message."""
    inner = encode("CsvcMsgFlattenedSerializer", flattened_serializer(classes))
    return encode("CDemoSendTables", data=varint_bytes(len(inner)) + inner)


@dataclass(eq=False)
class Node:
    """One field as the decoder builds it: name, send node, decoder, container kind and the
    nested fields that further path components index into."""
    name: str
    send_node: str | None
    decoder: Decoder
    special: str | None
    nested: "list[Node] | None"
    length: int = 0


def _is_index(part: str) -> bool:
    t = part[1:] if part.startswith("+") else part
    return t.isascii() and t.isdigit() and int(t) < (1 << 64)


class Layout:
    """The decoder's tree of one class: name resolution and the decoder at a path."""

    def __init__(self, serializer: Serializer) -> None:
        self._memo: dict[int, list[Node]] = {}
        self._resolved: dict[str, tuple[int, ...] | None] = {}
        self.serializer = serializer
        self.fields = self._nodes(serializer)

    def _nodes(self, s: Serializer) -> list[Node]:
        if id(s) not in self._memo:
            self._memo[id(s)] = []
            self._memo[id(s)].extend(self._node(f) for f in s.fields)
        return self._memo[id(s)]

    def _node(self, f: Field) -> Node:
        m = f.metadata
        struct = self._nodes(f.serializer) if f.serializer is not None else None
        if m.special == FIXED_ARRAY:
            element = Node(f.name, f.send_node, m.decoder, FIXED_ARRAY, struct)
            return Node(f.name, f.send_node, m.decoder, FIXED_ARRAY, [element] * m.length, m.length)
        if m.special == DYNAMIC_ARRAY:
            element = Node("", None, m.element, None, None)
            return Node(f.name, f.send_node, m.decoder, DYNAMIC_ARRAY, [element])
        if m.special == DYNAMIC_SERIALIZER_ARRAY:
            element = Node("", None, Decoder("Default"), None, struct)
            return Node(f.name, f.send_node, m.decoder, DYNAMIC_SERIALIZER_ARRAY, [element])
        return Node(f.name, f.send_node, m.decoder, m.special, struct)

    # Dotted names.

    def resolve(self, name: str) -> tuple[int, ...] | None:
        """The field path of a dotted name, as the decoder's key resolution finds it.

        Besides the decoder's forms, a fixed array also takes an element index as the next part
        ("m_nCurrencies.2"), which the decoder's own readers express by appending a component.
        """
        if name not in self._resolved:  # resolution is a linear search: remember the answers
            self._resolved[name] = self._resolve(self.fields, name.split("."), 0)
        return self._resolved[name]

    def _match(self, node: Node, parts: list[str]) -> int | None:
        pieces = node.send_node.split(".") if node.send_node else []
        if node.name:
            pieces.append(node.name)
        if parts[:len(pieces)] != pieces or len(parts) < len(pieces):
            return None
        return len(pieces)

    def _resolve(self, fields: list[Node], parts: list[str], depth: int):
        if depth >= 7 or not parts:
            return None
        for i, node in enumerate(fields):
            used = self._match(node, parts)
            if used is None:
                continue
            rest = parts[used:]
            if not rest:
                return (i,)
            if node.special in (None, FIXED_ARRAY, POINTER):
                if node.nested is None:
                    continue
                key = self._resolve(node.nested, rest, depth + 1)
                if key is not None:
                    return None if len(key) >= 7 else (i,) + key
                if node.special == FIXED_ARRAY and node.length and _is_index(rest[0]):
                    k = int(rest[0])
                    if k >= node.length:
                        raise IndexError(f"{node.name}[{k}] beyond {node.length} elements")
                    if len(rest) == 1:
                        return (i, k)
                    element = node.nested[0]
                    if element.nested is not None:
                        key = self._resolve(element.nested, rest[1:], depth + 2)
                        if key is not None and len(key) <= 5:
                            return (i, k) + key
                continue
            if not _is_index(rest[0]) or node.nested is None:
                continue
            if not node.nested:
                return None
            index = int(rest[0])
            if len(rest) == 1:
                return (i, index)
            element = node.nested[0]
            if element.nested is None:
                continue
            key = self._resolve(element.nested, rest[1:], depth + 2)
            if key is not None:
                return None if len(key) > 5 else (i, index) + key
        return None

    # Paths.

    def walk(self, path) -> tuple[Node, list[tuple[int, ...]]]:
        """The node whose decoder reads the value at path, and the paths of the pointer fields
        on the way (the decoder reads a pointer's presence as a bool at its own path)."""
        if not path or path[0] >= len(self.fields):
            raise IndexError(f"field path {tuple(path)} outside {self.serializer.name}")
        node, pointers = self.fields[path[0]], []
        for depth, c in enumerate(path[1:], start=1):
            if node.special == POINTER:
                pointers.append(tuple(path[:depth]))
            if node.nested is None:
                raise IndexError(f"field path {tuple(path)} goes below a leaf of {self.serializer.name}")
            if node.special in (DYNAMIC_ARRAY, DYNAMIC_SERIALIZER_ARRAY):
                node = node.nested[0]
            elif c < len(node.nested):
                node = node.nested[c]
            else:
                raise IndexError(f"field path {tuple(path)} outside {self.serializer.name}")
        return node, pointers
