"""The wheel, as installed into a fresh venv, held to the cases of
bindings/cases.json and to every real file: each through the package,
through its console command `wrap8x` and through the build's wrap8x
program, which must agree byte for byte, line for line and field for field.

Run by run.sh, with WRAP8X_CASES (the table), WRAP8X_NATIVE (the build's
program) and WRAP8X_CORPUS_DIR (the real files, if any) in the environment.
"""

import csv
import json
import os
import shutil
import subprocess
import sys
import typing
from pathlib import Path

import pytest

import wrap8x

CASES = json.loads(Path(os.environ["WRAP8X_CASES"]).read_text(encoding="utf-8"))
NATIVE = os.environ["WRAP8X_NATIVE"]
CONSOLE = shutil.which("wrap8x", path=os.path.join(sys.prefix, "bin"))
CORPUS = Path(os.environ.get("WRAP8X_CORPUS_DIR", ""))
SUCCEEDED = "Conversion succeeded."
REFUSED = {"type": TypeError, "value": ValueError}


def text(given):
    if isinstance(given, dict) and "hex" in given:
        return bytes.fromhex(given["hex"])
    if isinstance(given, dict) and "not_bytes" in given:
        return given["not_bytes"]
    return given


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


def program_file(name, tmp_path):
    given = CASES["files"][name]
    status, _, _, written = run(NATIVE, [text(a) for a in given["command"]],
                                tmp_path / f"file-{name}", make(given["payload"], tmp_path))
    assert status == 0, name
    return written


def make(given, tmp_path):
    """The bytes (or the value that is none) that a payload or data description
    gives."""
    if "not_bytes" in given:
        return given["not_bytes"]
    if "counting" in given:
        first = given.get("first", 0)
        data = bytes((first + i) % 256 for i in range(given["counting"]))
    elif "hex" in given:
        data = bytes.fromhex(given["hex"])
    else:
        data = bytearray(program_file(given["file"], tmp_path))
        if "xor" in given:
            data[given["xor"][0]] ^= given["xor"][1]
        data = bytes(data[: given.get("cut", len(data))]) + bytes.fromhex(given.get("append", ""))
    return bytearray(data) if given.get("as") == "other" else data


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


def expect_stored(variable, stored):
    for field, value in stored.items():
        if field == "payload_length":
            assert len(variable.payload) == value
        elif field in ("name", "comment"):
            value = text(value)
            assert getattr(variable, field) == (value.encode() if isinstance(value, str) else value)
        else:
            assert getattr(variable, field) == value, field


def expect_usable():
    """After any error the module converts as before."""
    assert wrap8x.extract(wrap8x.wrap(b"\x01\x02", "OK")).payload == b"\x01\x02"


def expect_failure(call, case):
    with pytest.raises(wrap8x.ConversionError) as raised:
        call()
    assert (raised.value.status, raised.value.reason) == (case["status"], case["reason"])
    assert raised.value.detail
    expect_usable()
    return raised.value


def test_the_package_is_the_wheels():
    assert sys.prefix != sys.base_prefix
    assert Path(wrap8x.__file__).is_relative_to(sys.prefix)
    assert (Path(wrap8x.__file__).parent / "py.typed").exists()
    assert CONSOLE is not None
    assert wrap8x.__version__ == wrap8x.describe()["version"]


@pytest.mark.parametrize("case", CASES["wrap"], ids=lambda case: case["what"])
def test_wrap(case, tmp_path):
    payload = make(case["payload"], tmp_path)
    options = {key: text(value) for key, value in case["wrap"].items()}
    name = options.pop("name")
    call = lambda: wrap8x.wrap(payload, name, **options)  # noqa: E731
    if "refused" in case:
        with pytest.raises(REFUSED[case["refused"]]):
            call()
        expect_usable()
        return
    status = case.get("status", SUCCEEDED)
    written = expect_program([text(a) for a in case["command"]], payload, status, tmp_path)
    if status != SUCCEEDED:
        expect_failure(call, case)
        return
    made = call()
    assert made == written
    expect_stored(wrap8x.extract(made), case.get("stored", {}))


def expect_extracted(data, status, tmp_path):
    """extract() and inspect() of DATA against the program's -mode from:
    the Variable, or the error, and inspect()'s result saying the same."""
    written = expect_program(["X", "-mode", "from"], data, status, tmp_path)
    result = wrap8x.inspect(data)
    assert result["status"] == status
    if status != SUCCEEDED:
        error = expect_failure(lambda: wrap8x.extract(data),
                               {"status": status, "reason": result["reason"]})
        assert (error.reason, error.detail) == (result["reason"], result["detail"])
        return None, result
    variable = wrap8x.extract(data)
    assert variable.payload == written
    fields = result["fields"]
    assert (variable.name.hex(), variable.comment.hex()) == (fields["name"]["hex"], fields["comment"]["hex"])
    assert (variable.type_id, variable.version, variable.archived) == (
        fields["type"], fields["version"], bool(fields["archived"]))
    return variable, result


@pytest.mark.parametrize("case", CASES["extract"], ids=lambda case: case["what"])
def test_extract(case, tmp_path):
    data = make(case["data"], tmp_path)
    if "refused" in case:
        for call in (wrap8x.extract, wrap8x.inspect):
            with pytest.raises(REFUSED[case["refused"]]):
                call(data)
        expect_usable()
        return
    variable, result = expect_extracted(data, case.get("status", SUCCEEDED), tmp_path)
    if variable is None:
        assert result["reason"] == case["reason"]
    else:
        expect_stored(variable, case.get("stored", {}))


def corpus():
    manifest = CORPUS / "MANIFEST.tsv"
    if not manifest.is_file():
        return [pytest.param(None, marks=pytest.mark.skip(reason=f"no corpus at {CORPUS}"))]
    with manifest.open(newline="", encoding="utf-8") as rows:
        return [pytest.param(row, id=row["file"]) for row in csv.DictReader(rows, delimiter="\t")]


@pytest.mark.parametrize("row", corpus())
def test_real_file(row, tmp_path):
    data = (CORPUS / row["file"]).read_bytes()
    probe = run(NATIVE, ["X", "-mode", "from"], tmp_path / "probe", data)
    status = (probe[1] or probe[2]).decode().strip()
    variable, result = expect_extracted(data, status, tmp_path)
    if variable is None:
        return
    assert row["signature_ok"] == "yes" and row["checksum_ok"] == "yes"
    # The manifest writes a byte outside ASCII as \xNN.
    assert variable.name == row["name"].encode("latin-1").decode("unicode_escape").encode("latin-1")
    # Listed for programs and appvars; for another type, the payload is the
    # rest of the data section.
    payload_length = int(row["payload_length"] or int(row["D"]) - 19)
    assert (variable.type_id, variable.version, len(variable.payload)) == (
        int(row["type"]), int(row["version"]), payload_length)
    assert variable.archived == (int(row["flag"], 16) != 0)
    assert all(part["check"] != 0 for part in result["parts"])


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
