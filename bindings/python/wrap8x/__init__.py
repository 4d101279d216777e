"""wrap8x for Python build scripts: TI-83 Plus variable files from raw bytes
and back, made by the same code as the wrap8x program.

    >>> import wrap8x
    >>> data = wrap8x.wrap(b"\\xef\\x7b", "HELLO")       # the bytes of HELLO.8xp
    >>> wrap8x.extract(data).payload
    b'\\xef{'

This module only moves arguments and bytes across to the C API of
libwrap8x.so and reads its one JSON result: every rule,
word and limit (the types, the checks, the status lines and the reasons) is
the C API's, which is the command line's own code.
"""

from __future__ import annotations

import ctypes
import json
import operator
import os
from dataclasses import dataclass
from typing import Any, Dict, Optional, Tuple, Union

from ._result import Fields, FieldText, Inspection, Limits, Marked, Notice, Part
from ._words import DEFAULT_TYPE, TypeWord

__all__ = ["ConversionError", "FieldText", "Fields", "Inspection", "Limits", "Marked", "Notice",
           "Part", "TypeWord", "Variable", "describe", "extract", "inspect", "wrap"]

#: A text as the command line takes it: str (stored as UTF-8) or bytes.
Text = Union[str, bytes]
#: Bytes to convert: bytes, or any object of the buffer protocol.
Buffer = Union[bytes, bytearray, memoryview]

_library = ctypes.CDLL(os.path.join(os.path.dirname(os.path.abspath(__file__)), "libwrap8x.so"))
_library.wrap8x_convert.restype = ctypes.c_void_p
# The name, type, mem, version, comment, mode and input's name, then the bytes.
_library.wrap8x_convert.argtypes = [ctypes.c_char_p] * 7 + [ctypes.c_char_p, ctypes.c_uint32]
_library.wrap8x_json.restype = ctypes.c_char_p
_library.wrap8x_json.argtypes = [ctypes.c_void_p]
_library.wrap8x_output.restype = ctypes.c_void_p
_library.wrap8x_output.argtypes = [ctypes.c_void_p]
_library.wrap8x_output_length.restype = ctypes.c_uint32
_library.wrap8x_output_length.argtypes = [ctypes.c_void_p]
_library.wrap8x_free.restype = None
_library.wrap8x_free.argtypes = [ctypes.c_void_p]
_library.wrap8x_describe.restype = ctypes.c_char_p
_library.wrap8x_describe.argtypes = []

# The most bytes that one call can pass: a length is 32 bits wide. The C API
# sees that many and tells, as the command line does, that they do not fit.
_LONGEST_INPUT = 0xFFFFFFFF


def _json(text: bytes) -> Any:
    # The C API's JSON texts are ASCII.
    return json.loads(text.decode("ascii"))


_DESCRIPTION: Dict[str, Any] = _json(_library.wrap8x_describe())

#: The version of wrap8x that this package holds.
__version__: str = _DESCRIPTION["version"]


def describe() -> Dict[str, Any]:
    """The core's words, lists and limits, as the C API's wrap8x_describe()
    gives them: the options and the values they take, the types, the
    outcomes with their status lines, and the limits."""
    return json.loads(json.dumps(_DESCRIPTION))


class ConversionError(ValueError):
    """A conversion that the wrap8x program would end with a failure.

    status: the program's status line, such as "Conversion failed.".
    reason: why, as a keyword ("checksum", "payload_too_large", ...), and
    detail: the same in plain words with the figures, as the browser page
    shows them; both empty where there is nothing more to say.
    """

    def __init__(self, status: str, reason: str, detail: str) -> None:
        super().__init__(" ".join(part for part in (status, detail) if part))
        self.status = status
        self.reason = reason
        self.detail = detail


@dataclass(frozen=True)
class Variable:
    """The variable that a variable file holds, as extract() read it: name
    and comment as the file stores them, the type id (5, 6, 21, or any
    other the file holds), version, whether it is archived, and the
    payload."""

    name: bytes
    comment: bytes
    type_id: int
    version: int
    archived: bool
    payload: bytes


def _bytes(value: Any, what: str) -> bytes:
    if isinstance(value, bytes):
        return value
    try:
        return memoryview(value).tobytes()
    except TypeError:
        raise TypeError(f"{what} must be bytes-like, not {type(value).__name__}") from None


def _text(value: Any, what: str) -> bytes:
    """A text as an argument of the command line: its bytes, without the
    zero byte that ends it."""
    if isinstance(value, str):
        try:
            data = value.encode("utf-8")
        except UnicodeEncodeError as error:
            raise ValueError(f"{what} holds a lone surrogate (U+{ord(value[error.start]):04X} at "
                             f"{error.start}), which UTF-8 cannot encode") from None
    elif isinstance(value, (bytes, bytearray, memoryview)):
        data = bytes(value)
    else:
        raise TypeError(f"{what} must be str or bytes, not {type(value).__name__}")
    if b"\0" in data:
        raise ValueError(f"{what} holds a zero byte, which no command line can pass")
    return data


# What the package's arguments stand for on the command line, which the C
# API takes as it is and judges: archived is the -mem keyword that sets the
# archived flag (arc) or clears it (ram), extract() is -mode from.
_MEM_OPTION = next(option for option in _DESCRIPTION["options"] if option["word"] == "mem")
_MEM = {bool(value): word.encode("ascii")
        for word, value in zip(_MEM_OPTION["keywords"], _MEM_OPTION["sets"])}
_FROM = b"from"


def _convert(input: Any, *, name: Optional[bytes], type: Optional[bytes] = None,
             mem: Optional[bytes] = None, version: Optional[bytes] = None,
             comment: Optional[bytes] = None, mode: Optional[bytes] = None
             ) -> Tuple[Dict[str, Any], bytes]:
    """Runs wrap8x_convert(): the C API's JSON result, and the bytes the
    command line would write."""
    data = _bytes(input, "the input")
    # Bytes have no file name here to say what they are.
    result = _library.wrap8x_convert(name, type, mem, version, comment, mode, None, data,
                                     min(len(data), _LONGEST_INPUT))
    try:
        answer = _json(_library.wrap8x_json(result))
        output = ctypes.string_at(_library.wrap8x_output(result),
                                  _library.wrap8x_output_length(result))
    finally:
        _library.wrap8x_free(result)
    return answer, output


def _checked(answer: Dict[str, Any]) -> None:
    if answer["outcome_word"] != "succeeded":
        raise ConversionError(answer["status"], answer["reason"], answer["detail"])


def _archived(value: Any) -> bytes:
    """-mem arc or ram, for True or False alone: any other value, even one
    that Python takes for true, is a mistake."""
    if not isinstance(value, bool):
        raise TypeError(f"archived must be True or False, not {type(value).__name__}")
    return _MEM[value]


def _version(value: Any) -> bytes:
    """The -version text of an integer of any size. The command line reads a
    number's decimal digits modulo 2**32 (parse_decimal), so that the
    remainder gives what the whole number would: its text is short however
    large the number, where Python writes no int of more than 4,300 digits."""
    return str(operator.index(value) % 2**32).encode("ascii")


def wrap(payload: Buffer, name: Text, *, type: TypeWord = DEFAULT_TYPE,
         archived: bool = False, version: int = 0, comment: Text = b"") -> bytes:
    """The variable file that `wrap8x NAME -type TYPE -mem ram|arc -version
    VERSION -comment COMMENT` makes of `payload`: its bytes, as the program
    writes them. type is one of TypeWord, the values of -type. Raises
    ConversionError where the program fails (a payload too large, a type
    that is none), TypeError for an argument of another type (archived
    takes True or False alone), and ValueError for a text with a zero byte
    or a lone surrogate. version is an int of any size, of which the file
    stores the low 8 bits."""
    answer, output = _convert(
        payload, name=_text(name, "name"), type=_text(type, "type"),
        mem=_archived(archived), version=_version(version),
        comment=_text(comment, "comment"))
    _checked(answer)
    return output


# The name of the variable in the C API's view of an extraction, from which
# it derives the file name "extracted.bin": the command line needs one, and
# no file is written.
_EXTRACTED = b"extracted"


def _read(data: Buffer) -> Tuple[Dict[str, Any], bytes]:
    return _convert(data, name=_EXTRACTED, mode=_FROM)


def extract(data: Buffer) -> Variable:
    """The variable of a variable file, checked as `wrap8x -mode from`
    checks it, with the payload that it extracts. Raises ConversionError
    where the program fails (not a variable file, a file cut short, a bad
    checksum, ...), TypeError for data that is not bytes-like."""
    answer, payload = _read(data)
    _checked(answer)
    fields = answer["fields"]
    return Variable(
        name=bytes.fromhex(fields["name"]["hex"]),
        comment=bytes.fromhex(fields["comment"]["hex"]),
        type_id=fields["type"], version=fields["version"],
        archived=bool(fields["archived"]), payload=payload)


def inspect(data: Buffer) -> Inspection:
    """What `wrap8x -mode from` finds in any bytes, valid or not, without
    raising ConversionError: the outcome and its status line, the reason and
    its words, the fields, and the file laid out part by part with the
    offset, size and check of each. Inspection's docstring says every
    member (help(wrap8x.Inspection)). TypeError for data that is not
    bytes-like."""
    answer: Inspection = _read(data)[0]  # type: ignore[assignment]
    return answer
