"""A synthetic demo writer for tests: writes demo files that the decoder reads.

Start with `Scenario` (a demo from ticks, entities, string-table entries and messages); the
modules underneath are usable on their own for hand-made or deliberately broken files.
"""

from . import game_classes, schema
from .bits import BitWriter
from .container import MAGIC, TEST_MAGIC, DemoFile, frame, packet
from .field_path import CODES, OPERATIONS, encode_paths, field_key
from .proto import ProtoWriter, encode
from .quantized import QuantizedFloat
from .scenario import ACTIVE_MODIFIERS, INSTANCE_BASELINE, Entity, Scenario
from .serializers import Field, Layout, Serializer, send_tables
from .string_tables import TableFormat

__all__ = [
    "ACTIVE_MODIFIERS", "BitWriter", "CODES", "DemoFile", "Entity", "Field", "INSTANCE_BASELINE",
    "Layout", "MAGIC", "OPERATIONS", "ProtoWriter", "QuantizedFloat", "Scenario", "Serializer",
    "TEST_MAGIC", "TableFormat", "encode", "encode_paths", "field_key", "frame", "game_classes",
    "packet", "schema", "send_tables",
]
