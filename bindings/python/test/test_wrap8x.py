"""The wheel, as installed into a fresh venv, held to the cases that every
door is held to and to every real file (cases/, as the build makes them
into WRAP8X_CASES): each through the package and through its console
command `wrap8x`, which must give what the case says, byte for byte, line
for line and field for field.

Run by run.sh, with WRAP8X_CASES (the cases' folder) and WRAP8X_NATIVE (the
build's program) in the environment.
"""

import json
import os
import shutil
import subprocess
import sys
import typing
from pathlib import Path

import pytest

import wrap8x

CASES = Path(os.environ["WRAP8X_CASES"])
EXPECTED = json.loads((CASES / "expected.json").read_text(encoding="utf-8"))
NATIVE = os.environ["WRAP8X_NATIVE"]
CONSOLE = shutil.which("wrap8x", path=os.path.join(sys.prefix, "bin"))
SUCCEEDED = "Conversion succeeded."
REFUSED = {"type": TypeError, "value": ValueError}


def text(given):
    """A text of the cases: a string, the bytes of {"hex"}, or the value of
    {"value"}."""
    if isinstance(given, dict) and "hex" in given:
        return bytes.fromhex(given["hex"])
    if isinstance(given, dict) and "value" in given:
        return given["value"]
    return given


def file_bytes(name):
    return b"" if name is None else (CASES / name).read_bytes()


def run(program, arguments, directory, input_bytes):
    """Runs a program on INPUT as its input file and gives its exit status,
    its standard output and error, and the file it wrote (or None)."""
    directory.mkdir(exist_ok=True)
    (directory / "input").write_bytes(input_bytes)
    output = directory / "output"
    # Before the arguments, which may end with a name that is an option.
    done = subprocess.run([program, "-if", "input", "-of", "output", *arguments],
                          cwd=directory, capture_output=True, check=False)
    written = output.read_bytes() if output.exists() else None
    return done.returncode, done.stdout, done.stderr, written


def expect_program(arguments, input_bytes, status_line, tmp_path):
    """What the program and the console command both do: the same status
    line on the right stream, the same exit status, and the file they wrote
    (None after a failure)."""
    results = [run(program, arguments, tmp_path / label, input_bytes)
               for label, program in (("native", NATIVE), ("console", CONSOLE))]
    assert results[0] == results[1]
    status, out, err, written = results[0]
    line = status_line.encode() + b"\n"
    assert (status, out, err) == ((0, line, b"") if status_line == SUCCEEDED else (1, b"", line))
    return written


def expect_console(case, input_bytes, tmp_path):
    """The console command on the case's arguments: the status line on the
    right stream, the exit status, and the file the case names, alone
    beside the input, with the bytes it gives."""
    program = case["program"]
    directory = tmp_path / "console"
    directory.mkdir()
    (directory / "input").write_bytes(input_bytes)
    arguments = ["-if", "input"] + [text(a) for a in program["arguments"]]
    try:
        done = subprocess.run([CONSOLE, *arguments], cwd=directory, capture_output=True,
                              check=False)
    except OSError:
        # Arguments that no command line here passes.
        return
    line = case["result"]["status"].encode() + b"\n"
    written = text(program["file"])
    assert (done.returncode, done.stdout, done.stderr) == (
        (0, line, b"") if written is not None else (1, b"", line))
    if isinstance(written, str):
        written = written.encode()
    files = sorted(os.listdir(os.fsencode(directory)))
    assert files == sorted([b"input"] + ([written] if written is not None else []))
    if written is not None:
        assert (directory / os.fsdecode(written)).read_bytes() == file_bytes(case["output"])


def expect_variable(variable, fields, payload):
    assert (variable.name.hex(), variable.comment.hex(), variable.payload) == (
        fields["name"]["hex"], fields["comment"]["hex"], payload)
    assert (variable.type_id, variable.version, variable.archived) == (
        fields["type"], fields["version"], bool(fields["archived"]))


def expect_result(result, fixed):
    """inspect()'s result holds each member that the case fixes, but for
    what the input file's name decides, which the package does not give: the
    file name and the notice. For an object, each of its members (a later
    version may add others)."""
    for member, value in fixed.items():
        if member in ("file_name", "notice"):
            continue
        if member == "parts":
            assert [[p["name"], p["offset"], p["size"], p["value"], p["check"]]
                    for p in result["parts"]] == value
        elif isinstance(value, dict) and isinstance(result[member], dict):
            for key, part in value.items():
                assert result[member][key] == part, f"{member}.{key}"
        else:
            assert result[member] == value, member


def expect_usable():
    """After any error the module converts as before."""
    assert wrap8x.extract(wrap8x.wrap(b"\x01\x02", "OK")).payload == b"\x01\x02"


def expect_failure(call, status, reason):
    with pytest.raises(wrap8x.ConversionError) as raised:
        call()
    assert (raised.value.status, raised.value.reason) == (status, reason)
    assert raised.value.detail
    expect_usable()


def test_the_package_is_the_wheels():
    assert sys.prefix != sys.base_prefix
    assert Path(wrap8x.__file__).is_relative_to(sys.prefix)
    assert (Path(wrap8x.__file__).parent / "py.typed").exists()
    assert CONSOLE is not None
    assert wrap8x.__version__ == wrap8x.describe()["version"]
    assert wrap8x.describe()["limits"] == EXPECTED["limits"]


def expect_package(case):
    """The package's call for the case: wrap() gives the file, which
    extract() reads back; extract() gives the variable, and inspect() the C
    API's result."""
    call = case["package"]
    data = text(call["input"]) if call.get("input") else file_bytes(case["input"])
    if case["input_as"] == "other":
        data = bytearray(data)
    if call["call"] == "wrap":
        options = {key: text(value) for key, value in call["options"].items()}
        name = options.pop("name")
        calls = [lambda: wrap8x.wrap(data, name, **options)]
    else:
        calls = [lambda: wrap8x.extract(data), lambda: wrap8x.inspect(data)]
    if call["refused"]:
        for refused in calls:
            with pytest.raises(REFUSED[call["refused"]]):
                refused()
        expect_usable()
        return
    result = case["result"]
    if call["call"] == "extract":
        expect_result(wrap8x.inspect(data), result)
    if result["status"] != SUCCEEDED:
        expect_failure(calls[0], result["status"], result["reason"])
        return
    made = calls[0]()
    if call["call"] == "wrap":
        assert made == file_bytes(case["output"])
        expect_variable(wrap8x.extract(made), result["fields"], bytes(data))
    else:
        expect_variable(made, result["fields"], file_bytes(case["output"]))


def expect_case(case, tmp_path):
    if case["program"] is not None:
        expect_console(case, file_bytes(case["input"]), tmp_path)
    if case["package"] is not None:
        expect_package(case)


@pytest.mark.parametrize("case", EXPECTED["cases"], ids=lambda case: case["what"])
def test_case(case, tmp_path):
    expect_case(case, tmp_path)


def corpus():
    if EXPECTED["corpus"]["skip"]:
        return [pytest.param(None, marks=pytest.mark.skip(reason=EXPECTED["corpus"]["skip"]))]
    return [pytest.param(case, id=case["what"]) for case in EXPECTED["corpus"]["cases"]]


@pytest.mark.parametrize("case", corpus())
def test_real_file(case, tmp_path):
    expect_case(case, tmp_path)


@pytest.mark.parametrize("options, error, words", [
    ({"archived": "no"}, TypeError, "archived"),
    ({"archived": 1}, TypeError, "archived"),
    ({"archived": None}, TypeError, "archived"),
    ({"name": "\ud800BC"}, ValueError, "surrogate"),
    ({"comment": "made\udfff"}, ValueError, "surrogate"),
    ({"type": "prgm\ud83d"}, ValueError, "surrogate"),
], ids=repr)
def test_wrong_arguments_raise(options, error, words):
    options = {"name": "OK", **options}
    name = options.pop("name")
    with pytest.raises(error, match=words):
        wrap8x.wrap(b"\x01", name, **options)
    expect_usable()


# Python reads and writes no int of more than 4,300 digits in decimal: each
# number beside the text that the command line is given.
@pytest.mark.parametrize("digits, number", [
    ("1" + "0" * 5000, 10**5000), ("-" + "9" * 6000, -(10**6000 - 1)),
    ("4294967301", 2**32 + 5), ("-1", -1), ("255", 255),
], ids=lambda given: f"{len(given)} digits" if isinstance(given, str) else "")
def test_a_version_of_any_size_is_the_command_lines(digits, number, tmp_path):
    written = expect_program(["V", "-version", digits], b"\x01\x02", SUCCEEDED, tmp_path)
    assert wrap8x.wrap(b"\x01\x02", "V", version=number) == written


@pytest.mark.parametrize("option", ["name", "comment"])
def test_texts_of_any_size_convert(option, tmp_path, capfd):
    # The program takes an argument of up to 128 KiB on Linux, and keeps as
    # much of it as the field holds; the package, a text of any size.
    passed = {"name": "NAME", "comment": "C"} | {option: "x" * 100_000}
    written = expect_program([passed["name"], "-comment", passed["comment"]], b"\x05", SUCCEEDED,
                             tmp_path)
    capfd.readouterr()
    huge = passed | {option: "x" * (32 << 20)}
    assert wrap8x.wrap(b"\x05", huge["name"], comment=huge["comment"]) == written
    assert capfd.readouterr() == ("", "")


def expect_declared(value, hint, where):
    """VALUE is of HINT, a type of the package's typed dictionaries, with
    the members they declare, no more and no fewer."""
    if typing.get_origin(hint) is typing.Union:
        if value is None:
            assert type(None) in typing.get_args(hint), where
            return
        hint = next(arg for arg in typing.get_args(hint) if arg is not type(None))
    if typing.get_origin(hint) is list:
        assert isinstance(value, list), where
        for i, item in enumerate(value):
            expect_declared(item, typing.get_args(hint)[0], f"{where}[{i}]")
    elif typing.is_typeddict(hint):
        hints = typing.get_type_hints(hint)
        assert sorted(value) == sorted(hints), where
        for key, member in hints.items():
            expect_declared(value[key], member, f"{where}.{key}")
    else:
        assert isinstance(value, hint) and isinstance(value, bool) == (hint is bool), where


def test_inspect_gives_the_members_its_types_declare():
    good = wrap8x.wrap(b"\x01\x02\x03", "A", comment="c")
    lengths = bytearray(good)
    lengths[53] += 1
    results = [wrap8x.inspect(data) for data in (good, lengths, good[:40], b"PK\x03\x04", b"",
                                                 good + b"\x07")]
    for i, result in enumerate(results):
        expect_declared(result, wrap8x.Inspection, f"inspect() of file {i}")
    # Each record was met: the fields of a good file, the parts whose
    # lengths disagree.
    assert any(result["fields"] is not None for result in results)
    assert any(result["notice"] and result["notice"]["marked"] for result in results)
