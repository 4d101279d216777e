"""Writes, from bindings/result.json (the one description of what inspect()
returns), the wheel's wrap8x/_result.py, whose typed dictionaries say
member by member what inspect() returns, and the wheel's README, whose
%RESULT% and %REASONS% it fills in with the same.

    python3 make_result.py RESULT_JSON RESULT_PY README_IN README
"""

import json
import re
import sys
import textwrap

result_json, result_py, readme_in, readme = sys.argv[1:]
with open(result_json, encoding="utf-8") as source:
    description = json.load(source)
records = description["records"]


def python_type(text):
    """The typing form of a type of result.json (int, list[Part], T | None)."""
    optional = re.fullmatch(r"(.*) \| None", text)
    if optional:
        return f"Optional[{python_type(optional.group(1))}]"
    listed = re.fullmatch(r"list\[(.*)\]", text)
    if listed:
        return f"List[{python_type(listed.group(1))}]"
    return text


lines = [
    '"""What inspect() returns, member by member: typed dictionaries written',
    "when the wheel was built from the one description of the C API's result",
    '(make_result.py)."""',
    "",
    "from typing import List, Optional, TypedDict",
    "",
]
for record in reversed(records):
    # A docstring that says \xNN as it is.
    doc = textwrap.wrap(record["text"].replace("\\", "\\\\"), 72)
    doc.append("")
    for member in record["members"]:
        text = member["text"].replace("\\", "\\\\")
        doc += textwrap.wrap(f'{member["name"]} ({python_type(member["type"])}): {text}', 72,
                             subsequent_indent="    ")
    lines += ["", f'class {record["name"]}(TypedDict):']
    lines.append('    """' + doc[0])
    lines += [f"    {line}" if line else "" for line in doc[1:]]
    lines.append('    """')
    lines.append("")
    lines += [f'    {member["name"]}: "{python_type(member["type"])}"' for member in record["members"]]
    lines.append("")
with open(result_py, "w", encoding="utf-8") as output:
    output.write("\n".join(lines).rstrip("\n") + "\n")

# The README: each record a list of its members.
markdown = []
for record in records:
    markdown += ["", f'**{record["name"]}**: {record["text"]}', ""]
    markdown += [f'- `{member["name"]}` ({python_type(member["type"])}): {member["text"]}'
                 for member in record["members"]]
reasons = [f'- `{reason["word"]}`: {reason["text"]}' for reason in description["reasons"]
           if reason.get("only", "python") == "python"]
with open(readme_in, encoding="utf-8") as source:
    text = source.read()
text = text.replace("%RESULT%", "\n".join(markdown).strip()).replace("%REASONS%", "\n".join(reasons))
with open(readme, "w", encoding="utf-8") as output:
    output.write(text)
