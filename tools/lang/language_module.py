#!/usr/bin/env python3
"""Makes the resources of a language module from the English ones.

A program keeps one source of layout: its English form resources and string
tables. A language module carries the same forms and strings, with every
user-visible text replaced through that language's catalogues (English text
-> translation). cmake/LanguageModules.cmake runs this script; the module
itself is then linked as a resource-only DLL.

    language_module.py build --out DIR --form F.form ... --strings S.rc ...
                             [--catalogue C.catalogue ...]
        writes DIR/<NAME>.form for each form (NAME: the file's stem in upper
        case, the resource name) and DIR/module.rc naming them, with one
        string table. A text that no catalogue has stays English (with a
        warning); without catalogues the module is the English one.
    language_module.py check --form ... --strings ... --catalogue ...
        exits 1 naming every text that the catalogues lack, and where it
        is used.

Catalogue format (UTF-8; see the README): one entry per line,
    "English text" = "translation"
with \\" \\\\ \\n \\r \\t escapes inside the quotes; blank lines and lines
starting with # are ignored. An English text may appear once only.
"""

import argparse
import os
import re
import sys

# The form keys whose values a translation replaces; the same list as
# gui::IsTranslatableKey (gui/form_resource.cpp).
TRANSLATABLE_KEYS = ("Caption", "Hint", "Text")


class SourceError(Exception):
    pass


def unquote(text, pos, where):
    """Reads a quoted text starting at text[pos] == '"' with the escapes of
    our forms and catalogues. Returns (value, position after the quote)."""
    value = []
    pos += 1
    while pos < len(text):
        c = text[pos]
        if c == '"':
            return "".join(value), pos + 1
        if c == "\\":
            pos += 1
            if pos >= len(text):
                break
            e = text[pos]
            value.append({"n": "\n", "r": "\r", "t": "\t"}.get(e, e))
        else:
            value.append(c)
        pos += 1
    raise SourceError(f"{where}: unterminated quoted text")


def quote(value):
    escaped = value.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\t", "\\t")
    return f'"{escaped}"'


def form_texts(line, where):
    """The translatable values of one form line: a list of (start, end,
    value) spans, end exclusive, in the line's own text."""
    stripped = line.lstrip(" ")
    if not stripped or stripped.startswith("#"):
        return []
    pos = len(line) - len(stripped)
    # Kind and name, then Key=Value pairs.
    for _ in range(2):
        while pos < len(line) and line[pos] != " ":
            pos += 1
        while pos < len(line) and line[pos] == " ":
            pos += 1
    spans = []
    while pos < len(line):
        eq = line.find("=", pos)
        if eq < 0:
            raise SourceError(f"{where}: '=' was expected")
        key = line[pos:eq]
        start = eq + 1
        if start < len(line) and line[start] == '"':
            value, end = unquote(line, start, where)
        else:
            end = line.find(" ", start)
            end = len(line) if end < 0 else end
            value = line[start:end]
        if key in TRANSLATABLE_KEYS:
            spans.append((start, end, value))
        pos = end
        while pos < len(line) and line[pos] == " ":
            pos += 1
    return spans


def resource_name(form_path):
    return os.path.splitext(os.path.basename(form_path))[0].upper()


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


STRING_ENTRY = re.compile(r'^\s*(\d+)\s*,\s*"(.*)"\s*$')


def rc_unquote(body):
    # Resource scripts double a quote inside a text and know C escapes.
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == '"' and i + 1 < len(body) and body[i + 1] == '"':
            out.append('"')
            i += 2
        elif c == "\\" and i + 1 < len(body):
            out.append({"n": "\n", "r": "\r", "t": "\t"}.get(body[i + 1], body[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def rc_quote(value):
    escaped = value.replace("\\", "\\\\").replace('"', '""').replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")
    return f'"{escaped}"'


def read_strings(path):
    """(identifier, text) of every entry of the STRINGTABLEs in a resource
    script. Only the plain one-entry-per-line form that our scripts use."""
    entries, inside = [], False
    for number, line in enumerate(read_lines(path), 1):
        word = line.strip()
        if word == "BEGIN":
            inside = True
        elif word == "END":
            inside = False
        elif inside and word and not word.startswith("//"):
            match = STRING_ENTRY.match(line)
            if not match:
                raise SourceError(f"{path}:{number}: not an entry of the form  id, \"text\"")
            entries.append((int(match.group(1)), rc_unquote(match.group(2))))
    return entries


CATALOGUE_ENTRY = re.compile(r'^\s*"')


def read_catalogue(path):
    catalogue = {}
    for number, line in enumerate(read_lines(path), 1):
        where = f"{path}:{number}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if not CATALOGUE_ENTRY.match(line):
            raise SourceError(f'{where}: an entry is  "English" = "translation"')
        english, pos = unquote(line, line.index('"'), where)
        rest = line[pos:].lstrip()
        if not rest.startswith("="):
            raise SourceError(f"{where}: '=' was expected after the English text")
        rest = rest[1:].lstrip()
        if not rest.startswith('"'):
            raise SourceError(f"{where}: the translation must be quoted")
        translation, end = unquote(rest, 0, where)
        if rest[end:].strip():
            raise SourceError(f"{where}: text after the translation")
        if english in catalogue and catalogue[english] != translation:
            raise SourceError(f"{where}: {english!r} is translated twice, differently")
        catalogue[english] = translation
    return catalogue


def load_catalogues(paths):
    merged = {}
    for path in paths:
        for english, translation in read_catalogue(path).items():
            if english in merged and merged[english] != translation:
                raise SourceError(f"{path}: {english!r} is translated differently in another catalogue")
            merged[english] = translation
    return merged


def used_texts(forms, strings):
    """Every English text with the places that use it, in source order."""
    used = {}
    for path in forms:
        for number, line in enumerate(read_lines(path), 1):
            for _, _, value in form_texts(line, f"{path}:{number}"):
                if value:
                    used.setdefault(value, []).append(f"{os.path.basename(path)}:{number}")
    for path in strings:
        for ident, text in read_strings(path):
            if text:
                used.setdefault(text, []).append(f"{os.path.basename(path)} string {ident}")
    return used


def translate(text, catalogue, missing):
    if not text:
        return text
    if text in catalogue:
        return catalogue[text]
    missing.add(text)
    return text


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(content)


def build(args):
    catalogue = load_catalogues(args.catalogue)
    translating = bool(args.catalogue)
    missing = set()
    os.makedirs(args.out, exist_ok=True)
    rc = ["// Generated by tools/lang/language_module.py: do not edit."]
    for path in args.form:
        out_lines = []
        for number, line in enumerate(read_lines(path), 1):
            spans = form_texts(line, f"{path}:{number}")
            for start, end, value in reversed(spans):
                new = translate(value, catalogue, missing) if translating else value
                line = line[:start] + quote(new) + line[end:]
            out_lines.append(line)
        name = resource_name(path)
        out = os.path.join(args.out, f"{name}.form")
        write_if_changed(out, "\n".join(out_lines) + "\n")
        rc.append(f'{name} RCDATA "{os.path.abspath(out)}"')
    rc += ["STRINGTABLE", "BEGIN"]
    for path in args.strings:
        for ident, text in read_strings(path):
            new = translate(text, catalogue, missing) if translating else text
            rc.append(f"  {ident}, {rc_quote(new)}")
    rc.append("END")
    write_if_changed(os.path.join(args.out, "module.rc"), "\n".join(rc) + "\n")
    for text in sorted(missing):
        print(f"warning: no translation of {text!r}; it stays English", file=sys.stderr)
    return 0


def check(args):
    catalogue = load_catalogues(args.catalogue)
    lacking = [(text, places) for text, places in used_texts(args.form, args.strings).items() if text not in catalogue]
    for text, places in lacking:
        print(f"missing: {quote(text)}  (used in {', '.join(places)})")
    names = ", ".join(args.catalogue)
    if lacking:
        print(f"{len(lacking)} text(s) lack a translation in {names}")
        return 1
    print(f"every text has a translation in {names}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=("build", "check"))
    parser.add_argument("--out")
    parser.add_argument("--form", action="append", default=[])
    parser.add_argument("--strings", action="append", default=[])
    parser.add_argument("--catalogue", action="append", default=[])
    args = parser.parse_args()
    try:
        if args.command == "build":
            if not args.out:
                parser.error("build needs --out")
            return build(args)
        if not args.catalogue:
            parser.error("check needs at least one --catalogue")
        return check(args)
    except (SourceError, OSError) as error:
        print(f"language_module.py: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
