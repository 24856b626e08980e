#!/usr/bin/env python3
"""Writes the notices of the libraries a package holds, from their Debian copyright files.

  third_party_notices.py text windows OUT [--sources DIR] [--folder DIR]
                                                          THIRD-PARTY-NOTICES.txt of the zip
  third_party_notices.py deb OUT                            the .deb's copyright file (machine-readable)

The libraries of each package are listed in packaging/third-party.txt. A library's notice is its
Debian package's copyright file (/usr/share/doc/<package>/copyright); for the Windows build,
the debian/copyright of the source package it was compiled from, in DIR, when present.
With --folder, a library whose DLLs are none of them in that folder is left out.
"""

import argparse
import fnmatch
import os
import re
import subprocess
import sys
import textwrap

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEP5_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


class Library:
    def __init__(self, fields):
        packages, self.name, self.debian, self.source, self.files, part, self.licence = fields
        self.packages = set(packages.split(","))
        self.part = [] if part == "-" else part.split()


def read_table(path):
    libraries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            fields = [x.strip() for x in line.split("|")]
            if len(fields) != 7:
                sys.exit(f"{path}: a line needs 7 fields: {line.strip()}")
            libraries.append(Library(fields))
    return libraries


def dpkg_field(package, field):
    out = subprocess.run(["dpkg-query", "-W", "-f", "${" + field + "}", package],
                         capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout:
        sys.exit(f"the Debian package {package} is not installed (its copyright file is needed)")
    return out.stdout


def notice_of(lib, sources):
    """(copyright text, Debian version, where it came from)"""
    if sources and lib.source != "-":
        src = os.path.join(sources, lib.source)
        copyright_file = os.path.join(src, "debian", "copyright")
        if os.path.isfile(copyright_file):
            version = subprocess.run(
                ["dpkg-parsechangelog", "-l", os.path.join(src, "debian", "changelog"), "-S",
                 "Version"], capture_output=True, text=True).stdout.strip()
            with open(copyright_file, encoding="utf-8", errors="replace") as f:
                return f.read(), version, f"Debian source package {lib.source}"
    path = f"/usr/share/doc/{lib.debian}/copyright"
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return text, dpkg_field(lib.debian, "Version"), f"Debian package {lib.debian}"


def paragraphs(text):
    """The paragraphs of a machine-readable copyright file, each a list of (field, value)."""
    result = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields = []
        for line in block.split("\n"):
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and fields:
                fields[-1][1].append(line)
            elif ":" in line:
                key, value = line.split(":", 1)
                fields.append((key.strip().lower(), [value.strip()]))
        if fields:
            result.append(fields)
    return result


def field(paragraph, name):
    for key, value in paragraph:
        if key == name:
            return value
    return None


def is_dep5(text):
    return text.lstrip().lower().startswith("format:") and "copyright-format" in text.split("\n")[0]


def main_licence(text):
    """The licence of the "Files: *" paragraph, or nothing."""
    if not is_dep5(text):
        return None
    for p in paragraphs(text):
        files = field(p, "files")
        if files and files[0].split() == ["*"]:
            licence = field(p, "license")
            return licence[0] if licence else None
    return None


def licence_names(expression):
    return [n for n in re.split(r"\s+(?:or|and)\s+|[(),]", expression) if n.strip()]


def part_of(text, patterns):
    """The header, the "Files: *" paragraph, those matching `patterns`, and the licence texts
    they name."""
    kept, wanted, standalone = [], set(), {}
    blocks = re.split(r"\n[ \t]*\n", text.strip("\n"))
    for block, p in zip(blocks, paragraphs(text)):
        files = field(p, "files")
        licence = field(p, "license")
        if files is None and licence is not None and field(p, "format") is None:
            standalone[licence[0]] = block
            continue
        names = " ".join(files).split() if files else []
        if files is None or names == ["*"] or any(
                fnmatch.fnmatch(n, pat) for n in names for pat in patterns):
            kept.append(block)
            if licence:
                wanted.update(licence_names(licence[0]))
    kept += [block for name, block in standalone.items() if name in wanted]
    return "\n\n".join(kept) + "\n"


def write_text(libraries, out, sources, version):
    rows, bodies = [], []
    for lib in libraries:
        text, debian_version, origin = notice_of(lib, sources)
        if lib.part and is_dep5(text):
            text = part_of(text, lib.part)
        upstream = re.sub(r"^\d+:", "", debian_version).rsplit("-", 1)[0]
        licence = main_licence(text) or lib.licence
        rows.append((lib.name, upstream, licence, lib.files))
        rule = "=" * 78
        bodies.append(f"{rule}\n{lib.name} {upstream} ({origin} {debian_version})\n{rule}\n\n"
                      f"{text.rstrip()}\n")
    width = [max(len(r[i]) for r in rows) for i in range(3)]
    with open(out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(f"Third-party software in Tovarin {version} for Windows\n\n")
        f.write("Tovarin is free software under the GNU General Public License, version 3 or\n"
                "(at your option) any later version (GPL-3.0-or-later; LICENSE.txt). This\n"
                "package holds the libraries and fonts below. Each one's notice, as its Debian\n"
                "package states it, follows the list.\n\n")
        for name, upstream, licence, files in rows:
            f.write(f"  {name:<{width[0]}}  {upstream:<{width[1]}}  {licence:<{width[2]}}  {files}\n")
        f.write("\n")
        f.write("\n".join(bodies))


def indented(text, wrap=False):
    lines = text.rstrip().split("\n")
    if wrap:
        lines = [w for l in lines for w in (textwrap.wrap(l, 78) or [""])]
    return "\n".join(" " + l if l.strip() else " ." for l in lines)


def write_deb(libraries, out):
    inside = [lib for lib in libraries if "deb" in lib.packages]
    linked = [lib for lib in libraries if "deb-linked" in lib.packages]
    copyrights, licences, texts, described = ["The Tovarin developers"], ["GPL-3+"], {}, []
    for lib in inside:
        text, debian_version, _ = notice_of(lib, None)
        upstream = re.sub(r"^\d+:", "", debian_version).rsplit("-", 1)[0]
        if is_dep5(text):
            for p in paragraphs(part_of(text, lib.part)):
                files = field(p, "files")
                licence = field(p, "license")
                if files and " ".join(files).split() == ["*"]:
                    copyrights += [c.strip() for c in field(p, "copyright") if c.strip()]
                    licences.append(licence[0])
                elif files is None and licence and field(p, "format") is None:
                    texts.setdefault(licence[0], "\n".join(licence[1:]))
            licence_name = main_licence(text)
        else:
            licence_name = lib.licence
            licences.append(licence_name)
            texts.setdefault(licence_name, indented(text))
        described.append(f"{lib.name} {upstream} ({licence_name}) in {lib.files}")
    unique = list(dict.fromkeys(licences))
    with open(out, "w", encoding="utf-8") as f:
        f.write(f"Format: {DEP5_FORMAT}\nUpstream-Name: Tovarin\n"
                "Upstream-Contact: The Tovarin developers\n")
        f.write("Comment:\n" + indented(
            "At run time the programs use these Debian packages, each under its own copyright "
            "file in /usr/share/doc: " +
            ", ".join(f"{lib.name} ({lib.debian})" for lib in linked) + ".", True) + "\n\n")
        f.write("Files: *\nCopyright: The Tovarin developers\nLicense: GPL-3+\n\n")
        f.write("Files: usr/lib/tovarin/*\nCopyright:\n" +
                "\n".join(" " + c for c in dict.fromkeys(copyrights)) + "\n")
        f.write("License: " + " and ".join(f"({l})" if " " in l else l for l in unique) + "\n")
        f.write("Comment:\n" + indented(
            "The programs hold code compiled in from these libraries' Debian packages: " +
            "; ".join(described) + ".", True) + "\n\n")
        f.write("License: GPL-3+\n" + indented(
            "This program is free software: you can redistribute it and/or modify it under the "
            "terms of the GNU General Public License as published by the Free Software "
            "Foundation, either version 3 of the License, or (at your option) any later "
            "version.\n\nOn Debian systems, the complete text of the GNU General Public License "
            "version 3 can be found in \"/usr/share/common-licenses/GPL-3\".", True) + "\n")
        for name in unique:
            if name == "GPL-3+":
                continue
            if name not in texts:
                sys.exit(f"no licence text for {name} in the copyright files")
            f.write(f"\nLicense: {name}\n{texts[name]}\n")


def shipped(lib, folder):
    dlls = [w.strip(",") for w in lib.files.split() if w.strip(",").lower().endswith(".dll")]
    return not dlls or any(os.path.isfile(os.path.join(folder, d)) for d in dlls)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kind", choices=["text", "deb"])
    ap.add_argument("package", nargs="?", default="windows")
    ap.add_argument("out")
    ap.add_argument("--sources")
    ap.add_argument("--folder")
    ap.add_argument("--table", default=os.path.join(ROOT, "packaging", "third-party.txt"))
    args = ap.parse_args()
    libraries = read_table(args.table)
    if args.kind == "deb":
        write_deb(libraries, args.out)
        return
    version = re.search(r"project\(Tovarin VERSION ([0-9.]+)",
                        open(os.path.join(ROOT, "CMakeLists.txt")).read()).group(1)
    chosen = [lib for lib in libraries if args.package in lib.packages]
    if args.folder:
        chosen = [lib for lib in chosen if shipped(lib, args.folder)]
    write_text(chosen, args.out, args.sources, version)


if __name__ == "__main__":
    main()
