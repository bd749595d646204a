#!/usr/bin/env python3
"""The unreached classes, member functions and free functions of the program (scripts/unreached.sh).

Reads the linker's --print-gc-sections report and the program's kept function symbols, keeps the
collected out-of-line functions (not the weak copies of inline functions and template instances)
that the program does not hold under another copy and that the given source folders define (the
folders of the sources and of the generated layout bindings), and lists them: a class none of whose
functions is kept as "class NAME", else each missing member as "NAME::member"; a free function as
"function NAME" (its namespaces before it, one entry for all the instances of a template); a
function with C linkage (the toolkit's xvt_* calls, any extern "C" function of the program's own
objects) by its name as written, when the program holds no symbol of that name. Every
entry must be in the intended list (one "ENTRY | reason" a line); the answer is 1 when one is not.

With --removed instead of --gc (the quick form), the functions are those the program's objects
define and nothing in them refers to, one symbol a line. Inlined copies leave such a build without
some of a class's functions, so constructors and destructors are not judged there, a class none of
whose functions is kept passes when the list gives each of its missing members, and the entries no
longer found are not told.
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
# A function with C linkage (the toolkit's xvt_* calls, anything declared extern "C") is named as
# written; only those of the program's own objects (its archives, not a system library) are read.
C_SECTION = re.compile(r"^removing unused section (?!/)[^:]*\.(?:a\([^)]*\)|o):"
                       r"\(\.text\.(?:unlikely\.|hot\.|startup\.|exit\.)?((?!_Z)[A-Za-z_]\w*)\)$", re.M)


IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
# Namespaces of the libraries the program links: their functions are not the program's own.
FOREIGN = ("std", "__gnu_cxx", "__cxxabiv1", "testing", "Magick", "QtPrivate")


def defined_classes(folders):
    """The classes defined in the folders, those of them defined in a source file (not a header), and
    every name the folders' files spell."""
    names, in_sources, words = set(), set(), set()
    for folder in folders:
        for path in Path(folder).rglob("*"):
            if path.suffix in (".h", ".hpp", ".cpp", ".c") and path.is_file():
                text = path.read_text(errors="replace")
                found = CLASS_DEF.findall(text)
                names.update(found)
                words.update(IDENTIFIER.findall(text))
                if path.suffix in (".cpp", ".c"):
                    in_sources.update(found)
    return names, in_sources, words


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


QUALIFIERS = (" const", " volatile", " &&", " &", " noexcept")
OPERATOR = re.compile(r"(?:^|(?<=[: ]))operator(?![A-Za-z0-9_])")


def qualified_name(signature):
    """The components of a demangled function's name: ["Outer", "Class", "member"]; None when the
    signature is not one this report reads (a lambda, a local class's function, a function of an
    unnamed type: their enclosing function is judged by itself)."""
    s = signature.replace("(anonymous namespace)", "{anon}").replace("[abi:cxx11]", "").strip()
    # The parameter list is the last group in parentheses, before the qualifiers of a member.
    trimmed = True
    while trimmed:
        trimmed = False
        for q in QUALIFIERS:
            if s.endswith(q):
                s, trimmed = s[: -len(q)].rstrip(), True
    if not s.endswith(")"):
        return None
    depth, i = 0, len(s) - 1
    while i >= 0:
        c = s[i]
        if c in ")]":
            depth += 1
        elif c in "([":
            depth -= 1
            if depth == 0:
                break
        i -= 1
    name = s[:i]
    if "{" in name.replace("{anon}", ""):
        return None
    found = OPERATOR.search(name)
    head, op = (name[: found.start()], name[found.start():]) if found else (name, None)
    if "(" in head:
        return None  # a local class's function: "f(int)::Local::g"
    # A return type comes first, before a space outside brackets.
    head = split_top(head, " ")[-1] if head.strip() else ""
    parts = [p for p in split_top(head, "::") if p] if head else []
    if op is not None:
        parts.append(op)
    return parts or None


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
    if not parts or len(parts) < 2:
        return None
    owner = [strip_templates(p) for p in parts[:-1]]
    if owner[-1] not in classes:
        return None
    member = strip_templates(parts[-1]) if not parts[-1].startswith("operator") else parts[-1]
    owner_name = "::".join(p for p in owner if p != "{anon}")
    return owner_name, member


def free_function_key(signature, classes, words):
    """ "namespace::name" of a free function that the folders spell; None for a member, a lambda, a
    library's function or a signature this report does not read."""
    parts = qualified_name(signature)
    if not parts:
        return None
    scopes = [strip_templates(p) for p in parts[:-1]]
    if any(p in classes for p in scopes) or (scopes and (scopes[0] in FOREIGN or scopes[0].startswith("__"))):
        return None
    name = parts[-1] if parts[-1].startswith("operator") else strip_templates(parts[-1])
    if not name or name.startswith("operator") or name not in words:
        return None
    return "::".join([p for p in scopes if p != "{anon}"] + [name])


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
    source = ap.add_mutually_exclusive_group(required=True)
    source.add_argument("--gc")
    source.add_argument("--removed")
    ap.add_argument("--kept", required=True)
    ap.add_argument("--weak", required=True)
    ap.add_argument("--intended", required=True)
    ap.add_argument("folders", nargs="+")
    args = ap.parse_args()

    classes, source_classes, words = defined_classes(args.folders)
    weak = set(Path(args.weak).read_text().split())
    quick = args.removed is not None
    if quick:
        listed = Path(args.removed).read_text().split()
        removed = sorted({s for s in listed if s.startswith("_Z")})
        c_removed = sorted({s for s in listed if not s.startswith("_Z")})
    else:
        gc_text = Path(args.gc).read_text(errors="replace")
        removed = sorted({m.group(1) for m in SECTION.finditer(gc_text)})
        c_removed = sorted({m.group(1) for m in C_SECTION.finditer(gc_text)})
    kept = Path(args.kept).read_text().split()
    kept_raw = set(kept)
    kept_members = defaultdict(set)
    kept_signatures = set()
    for signature in demangle(kept):
        kept_signatures.add(signature)
        key = member_key(signature, classes)
        # The class registration's functions are kept for every class that has one.
        if key and key[1] not in REGISTRATION:
            kept_members[key[0]].add(key[1])
    kept_functions = set()
    for signature in kept_signatures:
        if not member_key(signature, classes):
            function = free_function_key(signature, classes, words)
            if function:
                kept_functions.add(function)
    missing = defaultdict(set)
    missing_functions = defaultdict(int)
    for symbol, signature in zip(removed, demangle(removed)):
        if signature in kept_signatures:
            continue  # another copy is in the program
        key = member_key(signature, classes)
        if not key:
            # A free function: one of a header's inline functions or templates counts only when
            # no copy of it is in the program either.
            function = free_function_key(signature, classes, words)
            if function and function not in kept_functions and symbol not in weak:
                missing_functions[function] += 1
            continue
        if key[1] in kept_members[key[0]]:
            continue
        if quick and key[1].lstrip("~") == key[0].split("::")[-1]:
            continue
        # A weak copy is an inline function or a template instance: it counts only for a class that
        # a source file defines (its members written in the class), not for a header's.
        if symbol in weak and key[0].split("::")[-1] not in source_classes:
            continue
        missing[key[0]].add(key[1])

    for name in c_removed:
        if name not in kept_raw and name in words and name not in weak:
            missing_functions[name] += 1

    entries = []
    intended = read_intended(args.intended)
    for owner in sorted(missing):
        whole = not kept_members[owner]
        if whole and quick and f"class {owner}" not in intended:
            whole = False
        if whole:
            entries.append((f"class {owner}", owner, f"{len(missing[owner])} member functions"))
        else:
            entries.extend((f"{owner}::{m}", owner, "") for m in sorted(missing[owner]))
    for function in sorted(missing_functions):
        count = missing_functions[function]
        entries.append((f"function {function}", None, f"{count} instances" if count > 1 else ""))

    unexpected = 0
    used = set()
    for entry, owner, detail in entries:
        reason = intended.get(entry) or (owner and intended.get(f"class {owner}"))
        if reason:
            used.add(entry if entry in intended else f"class {owner}")
            print(f"{entry}{' (' + detail + ')' if detail else ''}: intended: {reason}")
        else:
            unexpected += 1
            print(f"{entry}{' (' + detail + ')' if detail else ''}: NOT IN THE LIST")
    for entry in sorted(set(intended) - used) if not quick else []:
        print(f"{entry}: in the list, reached now (the entry can go)")
    total = sum(len(v) for v in missing.values())
    print(f"{len(entries)} entries, {total} member functions and {len(missing_functions)} free functions "
          f"{'nothing in the program refers to' if quick else 'without code in the program'}; "
          f"{unexpected} not in {args.intended}")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
