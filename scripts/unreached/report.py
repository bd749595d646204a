#!/usr/bin/env python3
"""The unreached classes and member functions of the program (scripts/unreached.sh).

Reads the linker's --print-gc-sections report and the program's kept function symbols, keeps the
collected out-of-line functions (not the weak copies of inline functions and template instances) that are members of a class defined in the given source folders and that the
program does not hold under another copy, and lists them: a class none of whose functions is kept
as "class NAME", else each missing member as "NAME::member". Every entry must be in the intended
list (one "ENTRY | reason" a line); the answer is 1 when one is not.
"""

import argparse
import re
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

CLASS_DEF = re.compile(r"\b(?:class|struct)\s+(?:alignas\([^)]*\)\s*)?([A-Za-z_]\w*)\s*(?:final\s*)?(?::(?!:)|\{)")
REGISTRATION = {"ClassDescriptor", "GetClassInfo"}
SECTION = re.compile(r"[(']\.text\.(?:unlikely\.|hot\.|startup\.|exit\.)?(_Z[^)' ]+)[)']")


def defined_classes(folders):
    """The classes defined in the folders, and those of them defined in a source file (not a header)."""
    names, in_sources = set(), set()
    for folder in folders:
        for path in Path(folder).rglob("*"):
            if path.suffix in (".h", ".hpp", ".cpp", ".c") and path.is_file():
                found = CLASS_DEF.findall(path.read_text(errors="replace"))
                names.update(found)
                if path.suffix in (".cpp", ".c"):
                    in_sources.update(found)
    return names, in_sources


def demangle(symbols):
    if not symbols:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(symbols) + "\n", capture_output=True, text=True,
                         check=True).stdout
    return out.splitlines()


def split_top(text, sep):
    """Splits at sep outside <>, () and []."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        if c in "<([":
            depth += 1
        elif c in ">)]":
            depth -= 1
        elif depth == 0 and text.startswith(sep, i):
            parts.append(text[start:i])
            i += len(sep)
            start = i
            continue
        i += 1
    parts.append(text[start:])
    return parts


def qualified_name(signature):
    """The components of a demangled function's name: ["Outer", "Class", "member"]; None when the
    signature is not one this report reads."""
    s = signature.replace("(anonymous namespace)", "{anon}").replace("[abi:cxx11]", "")
    # The parameter list: the first "(" outside template arguments, past an "operator()".
    depth, i = 0, 0
    while i < len(s):
        c = s[i]
        if c == "<" and not s[:i].endswith("operator") and not s[:i].endswith("operator<"):
            depth += 1
        elif c == ">" and depth > 0 and not s[:i].endswith("operator") and not s[:i].endswith("operator>"):
            depth -= 1
        elif c == "(" and depth == 0:
            if s[:i].endswith("operator") and s.startswith("()", i):
                i += 2
                continue
            break
        i += 1
    name = s[:i]
    if "{" in name.replace("{anon}", ""):
        return None  # lambdas, unnamed types
    parts = split_top(name, "::")
    # A template's return type comes first, before a space outside brackets.
    head = split_top(parts[0], " ")
    parts[0] = head[-1]
    return parts if len(parts) >= 2 else None


def strip_templates(name):
    out, depth = [], 0
    for c in name:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def member_key(signature, classes):
    parts = qualified_name(signature)
    if not parts:
        return None
    owner = [strip_templates(p) for p in parts[:-1]]
    if owner[-1] not in classes:
        return None
    member = strip_templates(parts[-1]) if not parts[-1].startswith("operator") else parts[-1]
    owner_name = "::".join(p for p in owner if p != "{anon}")
    return owner_name, member


def read_intended(path):
    entries = {}
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        entry, _, reason = line.partition("|")
        if not reason.strip():
            sys.exit(f"{path}:{number}: an entry without its reason")
        entries[entry.strip()] = reason.strip()
    return entries


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--gc", required=True)
    ap.add_argument("--kept", required=True)
    ap.add_argument("--weak", required=True)
    ap.add_argument("--intended", required=True)
    ap.add_argument("folders", nargs="+")
    args = ap.parse_args()

    classes, source_classes = defined_classes(args.folders)
    weak = set(Path(args.weak).read_text().split())
    removed = sorted({m.group(1) for m in SECTION.finditer(Path(args.gc).read_text(errors="replace"))})
    kept = Path(args.kept).read_text().split()
    kept_members = defaultdict(set)
    kept_signatures = set()
    for signature in demangle(kept):
        kept_signatures.add(signature)
        key = member_key(signature, classes)
        # The class registration's functions are kept for every class that has one.
        if key and key[1] not in REGISTRATION:
            kept_members[key[0]].add(key[1])
    missing = defaultdict(set)
    for symbol, signature in zip(removed, demangle(removed)):
        if signature in kept_signatures:
            continue  # another copy is in the program
        key = member_key(signature, classes)
        if not key or key[1] in kept_members[key[0]]:
            continue
        # A weak copy is an inline function or a template instance: it counts only for a class that
        # a source file defines (its members written in the class), not for a header's.
        if symbol in weak and key[0].split("::")[-1] not in source_classes:
            continue
        missing[key[0]].add(key[1])

    entries = []
    for owner in sorted(missing):
        if not kept_members[owner]:
            entries.append((f"class {owner}", owner, f"{len(missing[owner])} member functions"))
        else:
            entries.extend((f"{owner}::{m}", owner, "") for m in sorted(missing[owner]))

    intended = read_intended(args.intended)
    unexpected = 0
    used = set()
    for entry, owner, detail in entries:
        reason = intended.get(entry) or intended.get(f"class {owner}")
        if reason:
            used.add(entry if entry in intended else f"class {owner}")
            print(f"{entry}{' (' + detail + ')' if detail else ''}: intended: {reason}")
        else:
            unexpected += 1
            print(f"{entry}{' (' + detail + ')' if detail else ''}: NOT IN THE LIST")
    for entry in sorted(set(intended) - used):
        print(f"{entry}: in the list, reached now (the entry can go)")
    total = sum(len(v) for v in missing.values())
    print(f"{len(entries)} entries, {total} member functions without code in the program; "
          f"{unexpected} not in {args.intended}")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
