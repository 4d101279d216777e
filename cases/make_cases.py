#!/usr/bin/env python3
"""Turns the table of cases (cases.json, whose "about" says what a case
holds) and the corpus of real files (a folder with a MANIFEST.tsv) into what
every door's test reads, in OUT:

  expected.json   {"limits", "cases", "corpus": {"skip", "cases"}}
  inputs/N        the input bytes of case N
  outputs/N       the bytes that case N must give (a file made, a payload)

Every expected result comes from the table itself or from the small model
of the file layout below (man/wrap8x.1, FILE FORMAT), never from wrap8x:
the core gives only its limits, which the table names, through DESCRIBE
(wrap8x-describe). A case of expected.json:

  what      the case's words
  texts     the texts of wrap8x_convert(), each a string, {"hex"} or null,
            and of, the path that the program is given with -of
  input     the input's file (relative to OUT, or a real file's path)
  input_as  "other": a package is given the bytes as another bytes-like type
  program   {"arguments", "file"}: what the program is given besides -if,
            and the file it must write (null for none); null where no
            command line can pass the texts
  result    the members of the C API's JSON result that the case fixes
            (detail, notice and parts only where the case gives them)
  output    the file of the output bytes, null for none
  package   {"call": "wrap" or "extract", "options", "input", "refused"}:
            the package's call that says the same, with its options (a
            text, a boolean, a whole number, or {"value": V} for V itself)
            and, in place of the input file, {"value": V}; null where no
            package call says it
  manifest  for a real file, its row of MANIFEST.tsv

usage: make_cases.py TABLE DESCRIBE CORPUS_DIR OUT
"""

import csv
import json
import re
import subprocess
import sys
from pathlib import Path

# The layout, as man/wrap8x.1 gives it.
SIGNATURE = b"**TI83F*"
MARKER = b"\x1a\x0a"
COMMENT_SIZE = 42
NAME_SIZE = 8
HEADER_SIZE = 13
OVERHEAD = 76  # every byte of a file but the payload's
# -type's words: the type id and the extension of a file made.
TYPES = {"prgm": (5, ".8xp"), "protprgm": (6, ".8xp"), "appv": (21, ".8xv")}
DEFAULT_TYPE = "protprgm"
RAW_EXTENSION = ".bin"
SUCCEEDED = "Conversion succeeded."
FAILED = "Conversion failed."
BAD_PARAMETERS = "Bad parameters."
# The texts of wrap8x_convert(), in its order; the options among them go
# to the program as -WORD VALUE.
TEXTS = ["name", "type", "mem", "version", "comment", "mode", "input_name"]
OPTIONS = ["type", "mem", "version", "comment", "mode"]


class TableError(Exception):
    pass


def word(value):
    return value.to_bytes(2, "little")


def word_at(data, offset):
    return int.from_bytes(data[offset:offset + 2], "little")


def encode(name, comment, type_id, version, archived, payload):
    """The variable file of these fields."""
    n = len(payload)
    entry = (word(HEADER_SIZE) + word(n + 2) + bytes([type_id])
             + name[:NAME_SIZE].replace(b"_", b"[").ljust(NAME_SIZE, b"\0")
             + bytes([version, 0x80 if archived else 0]) + word(n + 2) + word(n)
             + payload)
    return (SIGNATURE + MARKER + b"\0" + comment[:COMMENT_SIZE].ljust(COMMENT_SIZE, b" ")
            + word(len(entry)) + entry + word(sum(entry) & 0xFFFF))


def decode(data):
    """(reason, fields, payload) of a file read: the first check that fails
    ("cut_short" where the file ends before the part checked), or "" and the
    fields as the C API shows them."""
    if data[:8] != SIGNATURE[:len(data)]:
        return "signature", None, None
    if data[8:10] != MARKER[:max(len(data) - 8, 0)]:
        return "marker", None, None
    checks = [(57, lambda: word_at(data, 55) == HEADER_SIZE),
              (59, lambda: word_at(data, 57) == word_at(data, 53) - 17),
              (72, lambda: word_at(data, 70) == word_at(data, 57)),
              (74, lambda: word_at(data, 72) == word_at(data, 53) - 19)]
    for end, check in checks:
        if len(data) < end:
            return "cut_short", None, None
        if not check():
            if word_at(data, 55) == 11:
                raise TableError("the layout's model reads no entry header size of 11")
            return "lengths", None, None
    n = word_at(data, 72)
    if len(data) < OVERHEAD + n:
        return "cut_short", None, None
    if word_at(data, 74 + n) != sum(data[55:74 + n]) & 0xFFFF:
        return "checksum", None, None
    name = data[60:68].split(b"\0")[0].replace(b"[", b"_")
    comment = data[11:53].split(b"\0")[0].rstrip(b" ")
    type_id = data[59]
    words = {TYPES[w][0]: w for w in TYPES}
    fields = {"name": shown(name), "comment": shown(comment), "type": type_id,
              "type_word": words.get(type_id, ""), "version": data[68],
              "archived": data[69] >> 7, "header_size": HEADER_SIZE, "payload_length": n}
    return ("trailing_bytes" if len(data) > OVERHEAD + n else ""), fields, data[74:74 + n]


def display(data):
    """The display form: printable ASCII as it is, a backslash doubled,
    any other byte as \\xNN."""
    return "".join("\\\\" if b == 0x5C else chr(b) if 0x20 <= b <= 0x7E else f"\\x{b:02X}"
                   for b in data)


def shown(data):
    return {"display": display(data), "hex": data.hex()}


def version_of(text):
    """-version's number: an optional sign and the digits after it, up to
    the first other character; its low 8 bits."""
    sign, digits = re.match(rb"([+-]?)(\d*)", text).groups()
    return (int(digits or b"0") * (-1 if sign == b"-" else 1)) % 256


class Table:
    def __init__(self, table, limits):
        self.table = table
        self.limits = limits

    def size(self, form):
        if isinstance(form, int):
            return form
        limit, sign, offset = re.fullmatch(r"([a-z_]+)(?:([+-])(\d+))?", form).groups()
        if limit not in self.limits:
            raise TableError(f"no limit named {limit}")
        return self.limits[limit] + (-1 if sign == "-" else 1) * int(offset or 0)

    @staticmethod
    def text(form):
        """A text's bytes, None for none, or {"value": V} as it is."""
        if form is None or isinstance(form, str):
            return None if form is None else form.encode()
        if "hex" in form:
            return bytes.fromhex(form["hex"])
        if "value" in form:
            return form
        return (form.get("prefix", "") + form["repeat"] * form["times"]).encode()

    def input(self, form):
        if "value" in form:
            return form
        if "counting" in form:
            first = form.get("first", 0)
            return bytes((first + i) % 256 for i in range(self.size(form["counting"])))
        if "hex" in form:
            return bytes.fromhex(form["hex"])
        described = form["file"]
        if isinstance(described, str):
            described = self.table["files"][described]
        data = bytearray(self.made(self.texts(described), self.input(described["input"])))
        data += bytes.fromhex(form.get("append", ""))
        if "xor" in form:
            data[form["xor"][0]] ^= form["xor"][1]
        if "cut" in form:
            del data[self.size(form["cut"]):]
        return bytes(data)

    def texts(self, case):
        return {text: self.text(case.get(text)) for text in TEXTS + ["of"]}

    @staticmethod
    def made(texts, payload):
        """The variable file that these texts make of the payload."""
        type_id = TYPES[(texts["type"] or DEFAULT_TYPE.encode()).decode()][0]
        return encode(texts["name"] or b"", texts["comment"] or b"", type_id,
                      version_of(texts["version"] or b""), texts["mem"] == b"arc", payload)


def text_form(data):
    """A text as expected.json writes it: a string where the bytes are
    UTF-8, else {"hex"}."""
    if data is None or isinstance(data, dict):
        return data
    try:
        return data.decode()
    except UnicodeDecodeError:
        return {"hex": data.hex(" ").upper()}


def expect(table, case, texts, data):
    """The C API's result and the output bytes of a case's conversion."""
    status = case["status"]
    from_mode = texts["mode"] == b"from"
    result = {"status": status, "direction": "from" if from_mode else "to",
              "reason": case.get("reason", ""), "name_warning": case.get("name_warning", ""),
              "fields": None, "file_name": ""}
    for member in ("detail", "notice", "parts"):
        if member in case:
            result[member] = case[member]
    if status != BAD_PARAMETERS:
        result["file_name"] = (texts["name"] or b"").decode(errors="replace") + extension(texts)
    output = None
    if from_mode and status in (SUCCEEDED, FAILED):
        reason, fields, payload = decode(data)
        if reason not in ("", "trailing_bytes") or status == FAILED:
            if (status, reason) != (FAILED, result["reason"]):
                raise TableError(f"the layout's model reads it as {reason or 'good'}")
        else:
            output = payload
    elif status == SUCCEEDED:
        output = table.made(texts, data)
        reason, fields, _ = decode(output)
    if output is not None:
        for field, value in case.get("fields", {}).items():
            model = fields[field]["display"] if field in ("name", "comment") else fields[field]
            if model != value:
                raise TableError(f"the case's {field} is {value!r}, the model's {model!r}")
        result["fields"] = fields
    elif "fields" in case:
        raise TableError("fields for a conversion that makes nothing")
    result["output_length"] = len(output or b"")
    return result, output


def package_call(case, texts, data):
    """The package's call that says what the case's texts say, or None."""
    given = {key: value for key, value in texts.items() if value is not None}
    refused = case.get("refused")
    if given.get("mode") == b"from":
        if refused or case["status"] != BAD_PARAMETERS:
            return {"call": "extract", "options": {}, "refused": refused}
        return None
    if given.get("mode", b"to") != b"to" or "name" not in given:
        return None
    options = {"name": text_form(given["name"])}
    for text in ("type", "comment"):
        if text in given:
            options[text] = text_form(given[text])
    if "mem" in given:
        if given["mem"] not in (b"ram", b"arc"):
            return None
        options["archived"] = given["mem"] == b"arc"
    if "version" in given:
        version = given["version"]
        if isinstance(version, dict):
            options["version"] = version
        elif re.fullmatch(rb"-?\d+", version):
            options["version"] = int(version)
        else:
            return None
    return {"call": "wrap", "options": options, "refused": refused}


def extension(texts):
    if texts["mode"] == b"from":
        return RAW_EXTENSION
    return TYPES[(texts["type"] or DEFAULT_TYPE.encode()).decode()][1]


def written(texts, status):
    """The name of the file that the program writes: -of, or the derived
    name, whose bytes are the name's."""
    if status != SUCCEEDED:
        return None
    return texts["of"] or (texts["name"] or b"") + extension(texts).encode()


def arguments(texts):
    args = []
    for option in OPTIONS:
        if texts[option] is not None:
            args += [f"-{option}".encode(), texts[option]]
    if texts["of"] is not None:
        args += [b"-of", texts["of"]]
    if texts["name"] is not None:
        args.append(texts["name"])
    return args


class Writer:
    def __init__(self, out):
        self.out = out
        self.count = 0
        for folder in ("inputs", "outputs"):
            (out / folder).mkdir(parents=True, exist_ok=True)
            for old in (out / folder).iterdir():
                old.unlink()

    def file(self, folder, data):
        self.count += 1
        path = f"{folder}/{self.count:04}"
        (self.out / path).write_bytes(data)
        return path


def case_of(table, writer, case, data=None, input_file=None):
    """A case of expected.json; a real file's `data` is read from its own
    `input_file`."""
    texts = table.texts(case)
    if data is None:
        data = table.input(case["input"])
    package_only = (case.get("refused") is not None or isinstance(data, dict)
                    or any(isinstance(t, dict) or (t and b"\0" in t) for t in texts.values()))
    entry = {"what": case["what"], "texts": None, "input": None,
             "input_as": case.get("input", {}).get("as"), "program": None, "result": None,
             "output": None, "package": package_call(case, texts, data)}
    if package_only:
        if "refused" not in case or "status" in case or entry["package"] is None:
            raise TableError("a value that no door but a package takes, and no refusal")
        entry["package"]["input"] = data if isinstance(data, dict) else None
    if not isinstance(data, dict):
        entry["input"] = input_file or writer.file("inputs", data)
    if package_only:
        return entry
    entry["texts"] = {text: text_form(texts[text]) for text in TEXTS + ["of"]}
    result, output = expect(table, case, texts, data)
    entry["result"] = result
    if output is not None:
        entry["output"] = writer.file("outputs", output)
    file = written(texts, case["status"])
    entry["program"] = {"arguments": [text_form(a) for a in arguments(texts)],
                        "file": text_form(file)}
    return entry


def corpus_case(table, writer, directory, row):
    """A real file's case: extracted, as the layout's model reads it, which
    must agree with what its row of MANIFEST.tsv says; the notice that the
    C API gives such a file, by what the row says it is."""
    path = directory / row["file"]
    data = path.read_bytes()
    reason, fields, _ = decode(data)
    good = reason in ("", "trailing_bytes")
    if good:
        listed = {"name": fields["name"]["display"], "type": fields["type"],
                  "version": fields["version"], "header_size": fields["header_size"],
                  "flag": f"0x{data[69]:02x}",
                  "trailing_bytes": len(data) - OVERHEAD - fields["payload_length"]}
        if row["payload_length"]:
            listed["payload_length"] = fields["payload_length"]
        for column, value in listed.items():
            if row[column] != str(value):
                raise TableError(f"{row['file']}: MANIFEST.tsv gives {column} "
                                 f"{row[column]}, the layout's model {value}")
    single = (row["signature_ok"] == "yes" and row["checksum_ok"] == "yes"
              and row["n_variables"] == "1")
    # A list's data begins with its count of elements, not of bytes.
    if good != single and not (single and reason == "lengths"):
        raise TableError(f"{row['file']}: the layout's model reads it as "
                         f"{reason or 'good'}, against MANIFEST.tsv")
    if row["signature_ok"] != "yes":
        notice = ("empty" if not data else
                  "other_model" if "other signature" in row["notes"] else "source")
    elif row["n_variables"] != "1":
        notice = "group"
    elif int(row["type"]) not in [TYPES[w][0] for w in TYPES]:
        notice = "other_type"
    else:
        notice = "variable" if row["checksum_ok"] == "yes" else "damaged"
    case = {"what": row["file"], "name": "REAL", "mode": "from", "input_name": row["file"],
            "status": SUCCEEDED if good else FAILED, "reason": reason, "notice": notice}
    entry = case_of(table, writer, case, data, str(path))
    entry["manifest"] = row
    return entry


def main(table_path, describe, corpus_dir, out):
    limits = json.loads(subprocess.run([describe], check=True, capture_output=True).stdout)["limits"]
    if (limits["name_size"], limits["comment_size"], limits["buffer_capacity"] - limits["max_payload"]) \
            != (NAME_SIZE, COMMENT_SIZE, OVERHEAD):
        raise TableError(f"the core's limits {limits} are not the layout's")
    table = Table(json.loads(Path(table_path).read_text(encoding="utf-8")), limits)
    out = Path(out)
    writer = Writer(out)
    cases = []
    for case in table.table["cases"]:
        try:
            cases.append(case_of(table, writer, case))
        except (TableError, KeyError, ValueError) as error:
            raise TableError(f"case \"{case['what']}\": {error}") from error
    whats = [case["what"] for case in cases]
    if len(set(whats)) != len(whats):
        raise TableError("two cases have the same words")
    manifest = Path(corpus_dir) / "MANIFEST.tsv"
    corpus = {"skip": f"no corpus at {corpus_dir} (MANIFEST.tsv)", "cases": []}
    if manifest.is_file():
        with manifest.open(newline="", encoding="utf-8") as rows:
            corpus = {"skip": None, "cases": [
                corpus_case(table, writer, Path(corpus_dir).resolve(), row)
                for row in csv.DictReader(rows, delimiter="\t")]}
    expected = {"limits": limits, "cases": cases, "corpus": corpus}
    (out / "expected.json").write_text(json.dumps(expected, ensure_ascii=False, indent=0) + "\n",
                                       encoding="utf-8")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    try:
        main(*sys.argv[1:])
    except TableError as error:
        sys.exit(f"make_cases.py: {error}")
