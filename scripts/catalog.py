#!/usr/bin/env python3
"""The translation catalogs under resources/locale.

    catalog.py pot FILE   writes the template of every message of the sources
    catalog.py update     merges new messages into every catalog (empty, to translate)
    catalog.py check      fails when a catalog misses a message, leaves one
                          untranslated or fuzzy, or breaks its placeholders,
                          mnemonics, tabs or line breaks

Messages are the texts marked _() or wxTRANSLATE() in the program's sources,
every text of the string table (resources/strings/*.inc) and every tip of
resources/Tips.txt. Needs Debian's gettext (xgettext, msgcat, msgmerge, msgfmt).
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOCALE = os.path.join(ROOT, "resources", "locale")
SOURCE_FOLDERS = ["platform", "resources", "core", "controls", "documents", "devices",
                  "scanning", "viewer", "settings", "app"]
KEYWORDS = ["_", "wxTRANSLATE", "wxPLURAL:1,2", "wxGETTEXT_IN_CONTEXT:1c,2",
            "wxTRANSLATE_IN_CONTEXT:1c,2", "wxGETTEXT_IN_CONTEXT_PLURAL:1c,2,3"]


def source_files():
    code, tables = [], []
    for folder in SOURCE_FOLDERS:
        for base, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs.sort()
            for name in sorted(files):
                path = os.path.relpath(os.path.join(base, name), ROOT)
                if name.endswith((".cpp", ".h")):
                    code.append(path)
                elif name.endswith(".inc") and "/strings/" in path:
                    tables.append(path)
    return code, tables


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t") + '"'


def tips_template(path):
    """The tips file as a template: one message per tip, as the dialog reads it."""
    out = ['msgid ""', 'msgstr ""', '"Content-Type: text/plain; charset=UTF-8\\n"', ""]
    seen = set()
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            tip = line.strip()
            if not tip or tip.startswith(";") or tip in seen:
                continue
            seen.add(tip)
            out += ["#: %s:%d" % (path, number), "msgid " + quote(tip), 'msgstr ""', ""]
    return "\n".join(out) + "\n"


def run(args, **kw):
    return subprocess.run(args, cwd=ROOT, text=True, capture_output=True, **kw)


def write_template(target):
    code, tables = source_files()
    with tempfile.TemporaryDirectory() as tmp:
        parts = []
        common = ["xgettext", "--from-code=UTF-8", "--add-comments=TRANSLATORS:",
                  "--no-wrap", "--package-name=Tallyra"]
        code_pot = os.path.join(tmp, "code.pot")
        r = run(common + ["--language=C++", "--force-po", "-o", code_pot] +
                ["--keyword=" + k for k in KEYWORDS] + code)
        if r.returncode:
            sys.exit(r.stderr)
        parts.append(code_pot)
        table_pot = os.path.join(tmp, "table.pot")
        r = run(common + ["--language=C", "--extract-all", "--force-po", "-o", table_pot] + tables)
        if r.returncode:
            sys.exit(r.stderr)
        parts.append(table_pot)
        tips_pot = os.path.join(tmp, "tips.pot")
        with open(tips_pot, "w", encoding="utf-8") as f:
            f.write(tips_template("resources/Tips.txt"))
        parts.append(tips_pot)
        r = run(["msgcat", "--use-first", "--no-wrap", "-o", target] + parts)
        if r.returncode:
            sys.exit(r.stderr)


def unquote(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            i += 1
            out.append({"n": "\n", "t": "\t", '"': '"', "\\": "\\"}.get(text[i], "\\" + text[i]))
        else:
            out.append(c)
        i += 1
    return "".join(out)


def read_catalog(path):
    """The entries of a catalog: dicts of msgctxt, msgid, msgid_plural, msgstr (a
    list), flags and line; obsolete entries are left out."""
    entries, entry, field = [], None, None

    def finish():
        if entry is not None and "msgid" in entry:
            entries.append(entry)

    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if line.startswith("#~"):
                continue
            if not line:
                finish()
                entry, field = None, None
                continue
            if entry is None:
                entry = {"flags": set(), "msgstr": [], "line": number}
            if line.startswith("#,"):
                entry["flags"].update(x.strip() for x in line[2:].split(","))
                continue
            if line.startswith("#"):
                continue
            m = re.match(r'^(msgctxt|msgid_plural|msgid|msgstr(?:\[\d+\])?)\s+"(.*)"$', line)
            if m:
                if m.group(1) == "msgid" and "msgid" in entry:
                    finish()
                    entry = {"flags": set(), "msgstr": [], "line": number}
                field = m.group(1)
                value = unquote(m.group(2))
                if field.startswith("msgstr"):
                    entry["msgstr"].append(value)
                    field = "msgstr"
                else:
                    entry[field] = value
            elif line.startswith('"') and field:
                value = unquote(line[1:-1])
                if field == "msgstr":
                    entry["msgstr"][-1] += value
                else:
                    entry[field] += value
    finish()
    return entries


def mnemonic(text):
    """The letters marked with a single & (&& is a literal ampersand)."""
    return re.findall(r"(?<!&)&(?!&)(.)", text.replace("&&", ""))


def check_entry(entry):
    msgid = entry["msgid"]
    problems = []
    for msgstr in entry["msgstr"]:
        if not msgstr:
            continue
        if sorted(re.findall(r"%[1-9]", msgid)) != sorted(re.findall(r"%[1-9]", msgstr)):
            problems.append("placeholders %1..%9 differ")
        marks = mnemonic(msgid)
        got = mnemonic(msgstr)
        if len(got) != len(marks):
            problems.append("needs %d mnemonic(s) marked with &, has %d" % (len(marks), len(got)))
        elif any(not c.isalnum() for c in got):
            problems.append("a mnemonic must mark a letter or digit")
        if ("\t" in msgid) != ("\t" in msgstr):
            problems.append("the tab before a menu item's shortcut must stay")
        if msgid.endswith("\n") != msgstr.endswith("\n"):
            problems.append("a trailing line break must stay")
        if "|" in msgid:
            # A file dialog's filter: "description|patterns|description|patterns".
            if msgid.split("|")[1::2] != msgstr.split("|")[1::2]:
                problems.append("the file patterns after each | must stay as they are")
        if ("::" in msgid) != ("::" in msgstr):
            problems.append("a settings page caption keeps its group before ::")
    return problems


def check_groups(entries):
    """Settings pages of one group ("Group::Page") must name the group alike."""
    groups = {}
    for entry in entries:
        if "::" in entry["msgid"] and entry["msgstr"] and entry["msgstr"][0] and \
           "fuzzy" not in entry["flags"]:
            group = entry["msgid"].split("::")[0]
            groups.setdefault(group, set()).add(entry["msgstr"][0].split("::")[0])
    return ["the group %s is translated in more than one way: %s"
            % (quote(g), ", ".join(sorted(quote(t) for t in names)))
            for g, names in sorted(groups.items()) if len(names) > 1]


def check():
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        pot = os.path.join(tmp, "tallyra.pot")
        write_template(pot)
        catalogs = sorted(p for p in os.listdir(LOCALE) if p.endswith(".po"))
        if not catalogs:
            print("no catalog under resources/locale")
            return 1
        for name in catalogs:
            po = os.path.join(LOCALE, name)
            rel = os.path.relpath(po, ROOT)
            translated = set()
            for entry in read_catalog(po):
                if "fuzzy" not in entry["flags"] and entry["msgstr"] and all(entry["msgstr"]):
                    translated.add((entry.get("msgctxt"), entry["msgid"]))
            missing = [e for e in read_catalog(pot) if e["msgid"] and
                       (e.get("msgctxt"), e["msgid"]) not in translated]
            if missing:
                failed = True
                print("%s: %d message(s) of the sources are missing, untranslated or fuzzy:"
                      % (rel, len(missing)))
                for entry in missing:
                    print("  " + quote(entry["msgid"]))
                print("  (scripts/catalog.py update adds them empty; translate them in %s)" % rel)
            r = run(["msgfmt", "--check", "-o", os.devnull, po])
            if r.returncode:
                failed = True
                print("%s: msgfmt --check fails:\n%s" % (rel, r.stderr))
            entries = read_catalog(po)
            for entry in entries:
                if not entry["msgid"] or "fuzzy" in entry["flags"]:
                    continue
                for problem in check_entry(entry):
                    failed = True
                    print("%s:%d: %s: %s" % (rel, entry["line"], quote(entry["msgid"]), problem))
            for problem in check_groups(entries):
                failed = True
                print("%s: %s" % (rel, problem))
    if not failed:
        print("every catalog holds every message of the sources")
    return 1 if failed else 0


def update():
    with tempfile.TemporaryDirectory() as tmp:
        pot = os.path.join(tmp, "tallyra.pot")
        write_template(pot)
        for name in sorted(p for p in os.listdir(LOCALE) if p.endswith(".po")):
            po = os.path.join(LOCALE, name)
            with open(po, encoding="utf-8") as f:
                header = f.read().split("\n\n", 1)[0]
            # Sorted and without source lines, so that a catalog changes only
            # where its messages do.
            r = run(["msgmerge", "--quiet", "--update", "--backup=none", "--no-fuzzy-matching",
                     "--no-wrap", "--no-location", "--sort-output", po, pot])
            if r.returncode:
                sys.exit(r.stderr)
            r = run(["msgattrib", "--no-obsolete", "--no-wrap", "--no-location", "--sort-output",
                     "-o", po, po])
            if r.returncode:
                sys.exit(r.stderr)
            # The header stays as the translators wrote it (no new template date).
            with open(po, encoding="utf-8") as f:
                body = f.read().split("\n\n", 1)[1]
            with open(po, "w", encoding="utf-8") as f:
                f.write(header + "\n\n" + body)
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "pot":
        write_template(os.path.abspath(argv[2]))
        return 0
    if len(argv) == 2 and argv[1] == "check":
        return check()
    if len(argv) == 2 and argv[1] == "update":
        return update()
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
