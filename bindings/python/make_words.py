"""Writes the wheel's wrap8x/_words.py: the core's words that the package's
type hints name, read from the built library's wrap8x_describe(), so that
the hints follow the core without restating it.

    python3 make_words.py LIBRARY OUTPUT
"""

import ctypes
import json
import sys

library = ctypes.CDLL(sys.argv[1])
library.wrap8x_describe.restype = ctypes.c_char_p
description = json.loads(library.wrap8x_describe())
types = [entry["word"] for entry in description["types"]]
default_type = next(option["default"] for option in description["options"]
                    if option["word"] == "type")
with open(sys.argv[2], "w", encoding="ascii") as output:
    output.write(f'''"""The core's words for the type hints, made when the wheel was built
from wrap8x_describe() (bindings/python/make_words.py)."""

from typing import Literal

#: A value of -type.
TypeWord = Literal[{", ".join(repr(word) for word in types)}]
#: The type that the command line takes where -type is left out.
DEFAULT_TYPE: TypeWord = {default_type!r}
''')
