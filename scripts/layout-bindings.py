#!/usr/bin/env python3
"""Writes the layouts' binding classes (LayoutBindings.h and .cpp) from resources/layout-bindings.tsv.

  layout-bindings.py TABLE OUTDIR

A file is rewritten only when its text changes, so an unchanged table rebuilds nothing.
"""
import os
import re
import sys


def read_table(path):
    rows = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        cells = [c.strip() for c in line.split("|")]
        if len(cells) != 4:
            sys.exit(f"{path}:{number}: four columns expected")
        name, class_id, layout, views = cells
        found = re.match(r"\w+ (\d+)", layout)
        if not re.fullmatch(r"\w+", name) or not found or not re.fullmatch(r"own|\d+", class_id):
            sys.exit(f"{path}:{number}: not a binding row")
        ids = []
        if views != "none":
            for part in views.split(","):
                part = part.strip()
                if "-" in part:
                    first, last = (int(x) for x in part.split("-"))
                    if last < first:
                        sys.exit(f"{path}:{number}: range {part} runs backwards")
                    ids.extend(range(first, last + 1))
                else:
                    ids.append(int(part))
        rows.append({"name": name, "id": class_id, "layout": layout, "layout_id": int(found.group(1)), "views": ids})
    return rows


def header(rows):
    out = ["#pragma once",
           "// Written by scripts/layout-bindings.py from resources/layout-bindings.tsv: do not edit.",
           "// The binding classes of the application set's layouts: one field per named view, filled by Bind from",
           "// the views the factory made in the current pass, in the order of the fields.",
           "",
           "#include <vector>",
           "",
           '#include "framework/views/PAFactory.h"',
           ""]
    for r in rows:
        if r["id"] == "own":
            continue
        n = r["name"]
        out += [f"// {r['layout']}.",
                f"class {n} : public CDataMembers {{",
                "    PWR_DECLARE_CLASS()",
                "public:",
                f"    {n}() = default;",
                f"    ~{n}() override = default;",
                "    static const ClassInfo* StaticClassInfo() { return ClassDescriptor(); }",
                "    void Bind(PAFactory* factory) override;"]
        if r["views"]:
            out.append("")
            out += [f"    CObjectRWC* view{v} = nullptr;" for v in r["views"]]
        out += ["};", ""]
    out += ["// Every binding class with the view ids of its fields in field order, for checks over all of them.",
            "struct LayoutBindingEntry {",
            "    const ClassInfo* (*descriptor)();",
            "    long layoutId;  // the view id of the layout (1 for the application)",
            "    std::vector<long> ids;",
            "    CDataMembers* (*make)();",
            "    std::vector<CObjectRWC*> (*fields)(const CDataMembers* object);",
            "};",
            "const std::vector<LayoutBindingEntry>& LayoutBindings();",
            ""]
    return "\n".join(out)


def source(rows):
    out = ['#include "layouts/app/LayoutBindings.h"', ""]
    out += [f'#include "layouts/app/{r["name"]}.h"' for r in rows if r["id"] == "own"]
    out.append("")
    for r in rows:
        if r["id"] == "own":
            continue
        n = r["name"]
        out += [f'PWR_DEFINE_CLASS({n}, {r["id"]}, "{n}", CDataMembers)', ""]
        if r["views"]:
            out += [f"void {n}::Bind(PAFactory* factory)", "{"]
            out += [f"    view{v} = factory->FindCreatedObject({v});" for v in r["views"]]
            out += ["}", ""]
        else:
            out += [f"void {n}::Bind(PAFactory*) {{}}", ""]
    out += ["const std::vector<LayoutBindingEntry>& LayoutBindings()", "{",
            "    static const std::vector<LayoutBindingEntry> entries = {"]
    for r in rows:
        n = r["name"]
        ids = ", ".join(str(v) for v in r["views"])
        out.append(f"        {{&{n}::StaticClassInfo, {r['layout_id']}, {{{ids}}},")
        out.append(f"         []() -> CDataMembers* {{ return new {n}; }},")
        if r["views"]:
            fields = ", ".join(f"o.view{v}" for v in r["views"])
            out += ["         [](const CDataMembers* p) {",
                    f"             const auto& o = *static_cast<const {n}*>(p);",
                    f"             return std::vector<CObjectRWC*>{{{fields}}};",
                    "         }},"]
        else:
            out.append("         [](const CDataMembers*) { return std::vector<CObjectRWC*>{}; }},")
    out += ["    };", "    return entries;", "}", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    if os.path.exists(path) and open(path, encoding="utf-8").read() == text:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: layout-bindings.py TABLE OUTDIR")
    rows = read_table(sys.argv[1])
    names = [r["name"] for r in rows]
    if len(set(names)) != len(names):
        sys.exit(f"{sys.argv[1]}: a class is named twice")
    write_if_changed(os.path.join(sys.argv[2], "layouts/app/LayoutBindings.h"), header(rows))
    write_if_changed(os.path.join(sys.argv[2], "layouts/app/LayoutBindings.cpp"), source(rows))


if __name__ == "__main__":
    main()
