#!/usr/bin/env python3
"""Lists the names other parts of the design call of a subsystem that the code does not define.

    tools/namecheck/namecheck.py DESIGN_DIR [-s 2,4,22] [--src src] [--all]

DESIGN_DIR holds the design's markdown documents (they are not in the repository). A section
heading reads "<word> N.M ...": section N.0 of a document lists what that document needs of
subsystem N, sections N.1 and up are subsystem N's own. For each subsystem N given, every N.0
section (in every document) is read, and
each backticked identifier in it is looked up in the non-test sources: a function, type,
constant or macro defined under that name counts, and so does a quoted text of that name (the
settings, switches and stored values the code names by text). The names without one are printed, one a
line, as "N name (documents)". The exit status is 1 when any is missing, so a run can gate.

A section also names things of other subsystems in passing; those are not N's to build and are
left out: a name followed by a reference to another subsystem's section ("`Map` (see 13.101)"),
and a name that heads an entry of another subsystem's services list but no entry of N's (the
chat filter a preference is "for") unless N's own sections name it.
"""
import argparse
import os
import re
import sys

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".inl")


def services_sections(text, subsystem):
    """Yields the bodies of the sections that list what other parts need of the subsystem."""
    heading = re.compile(r"^#+ \w+ 0\.(\d+)\b.*$", re.M)
    matches = list(heading.finditer(text))
    for i, match in enumerate(matches):
        if int(match.group(1)) != subsystem:
            continue
        end = len(text)
        following = re.compile(r"^#+ ", re.M).search(text, match.end())
        if following:
            end = following.start()
        yield text[match.end():end]


OTHER_PART = re.compile(r"\s*(?:\([^()\n]*\)\s*)?\(\w+ (\d+)\.\d")
ENTRY_HEAD = re.compile(r"^[ \t]*[-*][ \t]+`([A-Za-z_][A-Za-z0-9_]*)`", re.M)


def own_names(text, subsystem):
    """The backticked names of the subsystem's own sections (N.1 and up)."""
    names = set()
    heading = re.compile(r"^#+ \w+ " + str(subsystem) + r"\.(\d+)\b.*$", re.M)
    for match in heading.finditer(text):
        if int(match.group(1)) == 0:
            continue
        following = re.compile(r"^#+ \w+ \d+\.\d+\b", re.M).search(text, match.end())
        body = text[match.end():following.start() if following else len(text)]
        names.update(re.findall(r"`([A-Za-z_][A-Za-z0-9_]*)", body))
    return names


def backticked_names(body, subsystem=None):
    names = []
    for match in re.finditer(r"`([^`\n]+)`", body):
        token = match.group(1).strip()
        other = OTHER_PART.match(body, match.end())
        if subsystem is not None and other and int(other.group(1)) != subsystem:
            continue
        # "Class::Method" names the method; a call written with its parentheses names the call.
        token = re.sub(r"\(.*\)$", "", token).split("::")[-1]
        if IDENT.match(token) and len(token) > 2:
            names.append(token)
    return names


def source_lines(root):
    lines = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(SOURCE_EXT) or "_test." in name or name.endswith("test.h"):
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                lines.extend(f.read().splitlines())
            lines.append("")
    return lines


def word_index(lines):
    index = {}
    for number, line in enumerate(lines):
        for word in set(re.findall(r"\b[A-Za-z_][A-Za-z0-9_]*\b", line)):
            index.setdefault(word, []).append(number)
    return index


def defined(name, lines, index):
    n = re.escape(name)
    patterns = [
        # A function or method with its body: a type before the name, its brace before any ';'
        # (a class template's method is qualified with its arguments: "TQueue<T, P>::Name").
        r"^[ \t]*(?:[\w:<>,\*&~]+[ \t]+)+[\*&]*(?:\w+(?:<[^;{}()]*>)?::)*" + n + r"\s*\([^;{}]*\)[^;{}()]*\{",
        r"\b(?:struct|class|union|enum(?:\s+class)?|using|namespace)\s+" + n + r"\b",
        r"^[ \t]*#\s*define\s+" + n + r"\b",
        r"\b(?:constexpr|const|static|inline)\b[^;\n(]*\b" + n + r"\s*(?:=|\{|\[)",
        r"^[ \t]*" + n + r"\s*(?:=\s*[^=]|,\s*(?://.*)?$)",  # an enumerator
        r"\"" + n + r"\"",  # a setting, switch or value name the code keeps as text
    ]
    compiled = [re.compile(p, re.M) for p in patterns]
    for number in index.get(name, []):
        # A definition's parameter list may run over a few lines.
        window = "\n".join(lines[number:number + 8])
        if any(p.search(window) for p in compiled):
            return True
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("design", help="folder of the design's markdown documents")
    parser.add_argument("-s", "--subsystems", default="2,4,22",
                        help="comma-separated subsystem numbers (default 2,4,22)")
    parser.add_argument("--src", default=os.path.join(os.path.dirname(__file__), "..", "..", "src"))
    parser.add_argument("--all", action="store_true", help="print defined names too")
    args = parser.parse_args()

    subsystems = [int(s) for s in args.subsystems.split(",") if s.strip()]
    documents = sorted(f for f in os.listdir(args.design) if f.endswith(".md"))
    lines = source_lines(args.src)
    index = word_index(lines)

    missing = 0
    designs = []
    for document in documents:
        with open(os.path.join(args.design, document), encoding="utf-8") as f:
            designs.append((os.path.splitext(document)[0], f.read()))
    heads = {}  # entry-head name -> the subsystems whose services lists it heads an entry of
    for _, design in designs:
        for match in re.finditer(r"^#+ \w+ 0\.(\d+)\b", design, re.M):
            for body in services_sections(design, int(match.group(1))):
                for name in ENTRY_HEAD.findall(body):
                    heads.setdefault(name, set()).add(int(match.group(1)))
    for subsystem in subsystems:
        own = set()
        for _, design in designs:
            own |= own_names(design, subsystem)
        wanted = {}
        for document, design in designs:
            for body in services_sections(design, subsystem):
                for name in backticked_names(body, subsystem):
                    owners = heads.get(name, set())
                    if owners and subsystem not in owners and name not in own:
                        continue
                    wanted.setdefault(name, set()).add(document)
        for name in sorted(wanted):
            found = defined(name, lines, index)
            missing += not found
            if not found or args.all:
                where = ",".join(sorted(wanted[name]))
                print(f"{subsystem} {name}{'' if not found else ' (defined)'} ({where})")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
