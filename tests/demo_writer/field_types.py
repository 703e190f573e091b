"""Field decoders as the decoder chooses them from a field's type text, and a value encoder for
each decoder kind (the inverse of reading one value)."""

import math
from dataclasses import dataclass, field

from .bits import BitWriter
from .numeric import f32, zigzag
from .quantized import QuantizedFloat

# The game adapter's fixed decoder settings.
ARRAY_LENGTH_CONSTANTS = {"MAX_ABILITY_DRAFT_ABILITIES": 48, "DOTA_ABILITY_DRAFT_HEROES_PER_GAME": 10}
POINTER_TYPES = {"CBodyComponentDCGBaseAnimating"}
SERIALIZER_VECTOR_TYPES = {"m_SpeechBubbles", "DOTA_CombatLogQueryProgress"}
VECTOR_TYPES = {"CUtlVector", "CUtlVectorEmbeddedNetworkVar", "CNetworkUtlVectorBase"}
COMPONENT_TYPES = {
    "CBodyComponent", "CLightComponent", "CRenderComponent", "CPhysicsComponent",
    "CBodyComponentPoint", "CBodyComponentBaseAnimating", "C_BodyComponentBaseAnimating",
    "CBodyComponentBaseModelEntity", "CBodyComponentSkeletonInstance",
    "CBodyComponentBaseAnimatingOverlay", "C_BodyComponentBaseAnimatingOverlay",
}

# Container kinds of a field (the decoder's FieldSpecial).
DYNAMIC_ARRAY, FIXED_ARRAY, DYNAMIC_SERIALIZER_ARRAY, POINTER = (
    "DynamicArray", "FixedArray", "DynamicSerializerArray", "Pointer")


@dataclass(frozen=True)
class Decoder:
    kind: str
    inner: "Decoder | None" = None
    count: int = 0
    bit_count: int = 0
    quantizer: QuantizedFloat | None = field(default=None, compare=False)


@dataclass(frozen=True)
class Metadata:
    decoder: Decoder
    special: str | None = None
    element: Decoder | None = None  # element decoder of a dynamic array
    length: int = 0  # element count of a fixed array


def _count(text: str) -> int | None:
    t = text[1:] if text.startswith("+") else text
    return int(t) if t.isdigit() and int(t) < (1 << 64) else None


def float_decoder(name: str, bit_count, low, high, flags, encoder) -> Decoder:
    if name in ("m_flSimulationTime", "m_flAnimTime"):
        return Decoder("F32SimulationTime")
    if encoder == "coord":
        return Decoder("F32Coord")
    if encoder == "normal":
        return Decoder("F32Normal")
    if bit_count is not None and 1 <= bit_count <= 31:
        return Decoder("F32Quantized", quantizer=QuantizedFloat(bit_count, low, high, flags),
                       bit_count=bit_count)
    return Decoder("F32NoScale")


def metadata(type_text: str, name: str = "", bit_count=None, low=None, high=None, flags=None,
             encoder=None, has_serializer: bool = False) -> Metadata:
    """The decoder and container kind the decoder picks for a field definition."""
    t = type_text.strip()
    if t.endswith("*"):
        return Metadata(Decoder("Bool"), POINTER)
    if "[" in t and t.endswith("]"):
        base, count_text = t[:t.index("[")].strip(), t[t.index("[") + 1:-1].strip()
        if base == "char":
            return Metadata(Decoder("String"))
        n = _count(count_text)
        n = n if n is not None else ARRAY_LENGTH_CONSTANTS.get(count_text, 64)
        inner = metadata(base, name, bit_count, low, high, flags, encoder, has_serializer)
        return Metadata(inner.decoder, FIXED_ARRAY, length=n)
    if "<" in t and t.rfind(">") > t.index("<"):
        base = t[:t.index("<")].strip()
        arg = t[t.index("<") + 1:t.rindex(">")].strip()
        if base in VECTOR_TYPES:
            if has_serializer:
                return Metadata(Decoder("U64"), DYNAMIC_SERIALIZER_ARRAY)
            element = metadata(arg, name, bit_count, low, high, flags, encoder, False).decoder
            return Metadata(Decoder("U64"), DYNAMIC_ARRAY, element=element)
        return metadata(base, name, bit_count, low, high, flags, encoder, has_serializer)
    if t in POINTER_TYPES:
        return Metadata(Decoder("Bool"), POINTER)
    if encoder == "fixed8":
        return Metadata(Decoder("I64Fixed8" if t in ("int8", "int16", "int32", "int64") else "U64Fixed8"))
    fl = lambda: float_decoder(name, bit_count, low, high, flags, encoder)  # noqa: E731
    if t == "bool":
        return Metadata(Decoder("Bool"))
    if t in ("int8", "int16", "int32", "int64"):
        return Metadata(Decoder("I64"))
    if t == "char":
        return Metadata(Decoder("U64"))  # characters are integers in this game's settings
    if t in ("float32", "GameTime_t", "CNetworkedQuantizedFloat"):
        return Metadata(fl())
    if t in ("Vector", "VectorWS"):
        return Metadata(Decoder("Vector3Normal") if encoder == "normal" else Decoder("Vector3", fl()))
    if t == "Vector2D":
        return Metadata(Decoder("Vector2", fl()))
    if t == "Vector4D":
        return Metadata(Decoder("Vector4", fl()))
    if t == "Quaternion":
        return Metadata(Decoder("FloatVecN", fl(), count=4))
    if t == "CTransform":
        return Metadata(Decoder("FloatVecN", fl(), count=6))
    if t == "QAngle":
        n = bit_count or 0
        if encoder == "qangle_precise":
            return Metadata(Decoder("QAnglePreciseRaw"))
        if encoder == "qangle_pitch_yaw":
            return Metadata(Decoder("QAnglePitchYaw", bit_count=n))
        return Metadata(Decoder("QAngleBitCount", bit_count=n) if n else Decoder("QAngleCoord"))
    if t in ("CUtlString", "CUtlSymbolLarge", "CGlobalSymbol"):
        return Metadata(Decoder("String"))
    if t == "CUtlBinaryBlock":
        return Metadata(Decoder("BinaryBlock"))
    if t in COMPONENT_TYPES:
        return Metadata(Decoder("Bool"), POINTER)
    if t in SERIALIZER_VECTOR_TYPES:
        return Metadata(Decoder("U64"), DYNAMIC_SERIALIZER_ARRAY)
    return Metadata(Decoder("U64Fixed64" if encoder == "fixed64" else "U64"))


class EncodeContext:
    """Per-demo settings a value encoder needs: the tick interval of simulation times."""

    def __init__(self, tick_interval: float) -> None:
        self.tick_interval = f32(tick_interval)


def _angle_bits(degrees: float, n: int) -> int:
    return round(degrees * (1 << n) / 360.0) % (1 << n)


def _bitangle(q: int, n: int) -> float:
    return f32(f32(f32(q) * 360.0) / f32(1 << n))


def _normal(v: float) -> float:
    m = min(2047, round(abs(v) * 2047))
    r = f32(f32(m) * f32(1 / 2047))
    return -r if v < 0 else r


def _coord(v: float) -> float:
    a = abs(v)
    whole, frac = int(a), round((a - int(a)) * 32)
    if frac == 32:
        whole, frac = whole + 1, 0
    r = f32(whole + f32(frac / 32)) if whole else f32(frac / 32)
    return -r if v < 0 and r else r


def write_value(w: BitWriter, d: Decoder, value, ctx: EncodeContext) -> None:
    """Writes one value so that the decoder's `d` reads it back."""
    k = d.kind
    if k in ("Bool",):
        w.bit(bool(value))
    elif k == "Poly":
        w.bit(bool(value)).ubitvar(0)
    elif k == "I64":
        w.uvarint(zigzag(int(value)))
    elif k in ("U64", "Default"):
        w.uvarint(int(value) & 0xFFFFFFFFFFFFFFFF)
    elif k == "I64Fixed8":
        w.bits(int(value) & 0xFF, 8)
    elif k == "U64Fixed8":
        w.bits(int(value), 8)
    elif k == "U64Fixed64":
        w.bits(int(value), 64)
    elif k == "F32NoScale":
        w.f32(value)
    elif k == "F32SimulationTime":
        w.uvarint(round(value / ctx.tick_interval))
    elif k == "F32Coord":
        w.bitcoord(value)
    elif k == "F32Normal":
        w.bitnormal(value)
    elif k == "F32Quantized":
        d.quantizer.write(w, value)
    elif k == "Ammo":
        w.uvarint(int(value) + 1)
    elif k == "String":
        w.string(value)
    elif k == "BinaryBlock":
        w.uvarint(len(value)).raw_bytes(value)
    elif k in ("Vector2", "Vector3", "Vector4", "FloatVecN"):
        n = {"Vector2": 2, "Vector3": 3, "Vector4": 4}.get(k, d.count)
        if len(value) != n:
            raise ValueError(f"{k} takes {n} components, got {len(value)}")
        for c in value:
            write_value(w, d.inner, c, ctx)
    elif k == "Vector3Normal":
        x, y, z = value
        w.bit(x != 0).bit(y != 0)
        if x != 0:
            w.bitnormal(x)
        if y != 0:
            w.bitnormal(y)
        w.bit(z < 0)
    elif k in ("QAnglePrecise", "QAnglePreciseRaw"):
        shift = 180.0 if k == "QAnglePrecise" else 0.0
        for c in value:
            w.bit(c != 0)
        for c in value:
            if c != 0:
                w.bits(_angle_bits(c + shift, 20), 20)
    elif k == "QAnglePitchYaw":
        for c in value[:2]:
            w.bits(_angle_bits(c, d.bit_count), d.bit_count)
    elif k == "QAngleBitCount":
        for c in value:
            w.bits(_angle_bits(c, d.bit_count), d.bit_count)
    elif k == "QAngleCoord":
        for c in value:
            w.bit(c != 0)
        for c in value:
            if c != 0:
                w.bitcoord(c)
    else:
        raise ValueError(f"no encoder for decoder kind {k}")


def decoded_value(d: Decoder, value, ctx: EncodeContext):
    """The value the decoder reads back after `write_value` (floats as 32-bit values)."""
    k = d.kind
    if k in ("Bool", "Poly"):
        return bool(value)
    if k in ("I64", "U64", "Default", "U64Fixed8", "U64Fixed64", "Ammo"):
        return int(value)
    if k == "I64Fixed8":
        b = int(value) & 0xFF
        return b - 256 if b >= 128 else b
    if k == "F32NoScale":
        return f32(value)
    if k == "F32SimulationTime":
        return f32(ctx.tick_interval * round(value / ctx.tick_interval))
    if k == "F32Coord":
        return _coord(value)
    if k == "F32Normal":
        return _normal(value)
    if k == "F32Quantized":
        return d.quantizer.decoded(value)
    if k in ("String", "BinaryBlock"):
        return value.encode() if isinstance(value, str) else bytes(value)
    if k in ("Vector2", "Vector3", "Vector4", "FloatVecN"):
        return tuple(decoded_value(d.inner, c, ctx) for c in value)
    if k == "Vector3Normal":
        x, y = (_normal(c) if c != 0 else 0.0 for c in value[:2])
        zz = f32(f32(1.0 - f32(x * x)) - f32(y * y))
        z = f32(math.sqrt(zz)) if zz > 0 else 0.0
        return (x, y, -z if value[2] < 0 else z)
    if k in ("QAnglePrecise", "QAnglePreciseRaw"):
        shift = 180.0 if k == "QAnglePrecise" else 0.0
        return tuple(f32(_bitangle(_angle_bits(c + shift, 20), 20) - shift) if c != 0 else 0.0
                     for c in value)
    if k == "QAnglePitchYaw":
        return tuple(_bitangle(_angle_bits(c, d.bit_count), d.bit_count) for c in value[:2]) + (0.0,)
    if k == "QAngleBitCount":
        return tuple(_bitangle(_angle_bits(c, d.bit_count), d.bit_count) for c in value)
    if k == "QAngleCoord":
        return tuple(_coord(c) if c != 0 else 0.0 for c in value)
    raise ValueError(f"no encoder for decoder kind {k}")
