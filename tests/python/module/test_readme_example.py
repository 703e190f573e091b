"""The worked example of the README's "Using it" section, run as the README holds it on the shared
recording it names (looked up in VESK_TEST_DEMOS when that is set), so that a change of the API or
of the README that breaks the example fails here."""

import os
import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[3]
DEMOS = Path(os.environ.get("VESK_TEST_DEMOS", ROOT / ".." / "shared" / "demos"))
RECORDING_LITERAL = re.compile(r'"\.\./shared/demos/([^"/]+\.dem)"')


def readme_example() -> str:
    """The first Python code block of the section headed "## Using it"."""
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = re.search(r"^## Using it\n(.*?)(?=^## )", readme, re.S | re.M)
    assert section, 'README.md has no "## Using it" section'
    block = re.search(r"^```python\n(.*?)^```$", section.group(1), re.S | re.M)
    assert block, 'the "Using it" section has no python code block'
    return block.group(1)


def test_readme_example_runs_on_the_recording_it_names(capsys):
    code = readme_example()
    names = RECORDING_LITERAL.findall(code)
    assert len(names) == 1, "the example opens one shared recording by its ../shared/demos path"
    recording = DEMOS / names[0]
    if not recording.is_file():
        pytest.skip(f"{recording} is absent (set VESK_TEST_DEMOS to the shared recordings)")
    code = RECORDING_LITERAL.sub(lambda _: repr(str(recording)), code)

    exec(compile(code, "README.md (Using it)", "exec"), {"__name__": "readme_example"})

    printed = capsys.readouterr().out
    # The header facts, the damage table joined with the players' names, and the loaded datasets.
    assert printed.startswith("dl_midtown 5506 ")
    assert "player_name" in printed and "damage" in printed
    assert "objectives 12 rows" in printed
