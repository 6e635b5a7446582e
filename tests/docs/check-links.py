#!/usr/bin/env python3
"""Every relative link of README.md and docs/*.md resolves: the file or folder it names
exists in the repository, and a #anchor names a heading of the Markdown file it points
to, as GitHub computes a heading's anchor. Links to other sites are not fetched.

    check-links.py REPOSITORY

Before reading the repository's files it checks itself: the anchors of a few headings
whose GitHub anchors are known, and a small tree with one good link, one to a missing
file and one to a missing heading, which must give exactly two errors.
"""
import os
import re
import sys
import tempfile
import unicodedata
from urllib.parse import unquote

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ATX = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target "title") and ![alt](target); the target may be in <angle brackets>.
INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^\s)]+)(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML = re.compile(r"<(?:a|img)\s[^>]*?(?:href|src)\s*=\s*[\"']([^\"']+)[\"']", re.IGNORECASE)


def plain_text(markdown):
    """A heading's text as GitHub renders it: code spans keep their text, links and
    images their text, emphasis loses its marks."""
    text = CODE_SPAN.sub(lambda m: m.group(2).strip(), markdown)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    text = re.sub(r"\*\*|__|\*", "", text)
    text = re.sub(r"(?<!\w)_(\S(?:.*?\S)?)_(?!\w)", r"\1", text)  # _emphasis_, not snake_case
    return text.strip()


def github_anchor(heading):
    """GitHub's anchor for a heading (github-slugger): lower case; every character that
    is not a letter, a mark, a number, a connector (_), a hyphen or a space dropped;
    each space a hyphen. Repeats are told apart by the caller (-1, -2, ...)."""
    kept = "".join(c for c in plain_text(heading).lower()
                   if c in " -" or unicodedata.category(c)[0] in "LMN" or unicodedata.category(c) == "Pc")
    return kept.replace(" ", "-")


def outside_code(path):
    """(line number, line) of every line of a file outside its fenced code blocks."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    fence = None
    for number, line in enumerate(lines, 1):
        m = FENCE.match(line)
        if fence:
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence):
                fence = None
        elif m:
            fence = m.group(1)
        else:
            yield number, line


def anchors(path):
    """The anchors of a Markdown file's headings, as GitHub numbers repeats."""
    seen = {}
    found = set()
    previous = (0, "")
    for number, line in outside_code(path):
        heading = None
        atx = ATX.match(line)
        if atx:
            heading = atx.group(2) or ""
        elif (SETEXT.match(line) and previous[0] == number - 1 and previous[1].strip()
              and not previous[1].lstrip().startswith(("|", "-", "*", ">"))):
            heading = previous[1].strip()
        if heading is not None:
            base = github_anchor(heading)
            count = seen.get(base, 0)
            found.add(base if count == 0 else f"{base}-{count}")
            seen[base] = count + 1
        previous = (number, line)
    return found


def links(path):
    """(line number, target) of every link and image outside code."""
    for number, line in outside_code(path):
        line = CODE_SPAN.sub(lambda s: " " * len(s.group(0)), line)
        targets = [m.group(1) for m in INLINE.finditer(line)]
        targets += [m.group(1) for m in HTML.finditer(line)]
        m = REFERENCE.match(line)
        if m:
            targets.append(m.group(1))
        for target in targets:
            yield number, target.strip("<>")


def check(repository, files):
    errors = []
    cache = {}
    root = os.path.realpath(repository)
    for name in files:
        path = os.path.join(repository, name)
        for number, target in links(path):
            if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target) or target.startswith("//"):
                continue  # another site, or mailto:
            file_part, _, anchor = target.partition("#")
            file_part = unquote(file_part)
            if file_part.startswith("/"):
                resolved = os.path.join(repository, file_part.lstrip("/"))
            elif file_part:
                resolved = os.path.join(os.path.dirname(path), file_part)
            else:
                resolved = path
            where = f"{name}:{number}: {target}"
            real = os.path.realpath(resolved)
            if os.path.commonpath([root, real]) != root:
                errors.append(f"{where}: outside the repository")
                continue
            if not os.path.exists(real):
                errors.append(f"{where}: no such file")
                continue
            if anchor:
                if not real.endswith(".md"):
                    errors.append(f"{where}: an anchor in a file that is not Markdown")
                    continue
                if real not in cache:
                    cache[real] = anchors(real)
                if unquote(anchor) not in cache[real]:
                    errors.append(f"{where}: no heading with the anchor #{anchor}")
    return errors


def documents(repository):
    docs = os.path.join(repository, "docs")
    names = ["README.md"] + sorted(os.path.join("docs", n) for n in os.listdir(docs) if n.endswith(".md"))
    return [n for n in names if os.path.isfile(os.path.join(repository, n))]


def self_test():
    known = {
        "The framework's state reading (JUCE patches)": "the-frameworks-state-reading-juce-patches",
        "What the arm64 step costs in CI": "what-the-arm64-step-costs-in-ci",
        "`brackwind-render` — options": "brackwind-render--options",
        "Width (side/mid) & RT60: 1.4.11": "width-sidemid--rt60-1411",
        "snake_case and **bold** _words_": "snake_case-and-bold-words",
    }
    for heading, anchor in known.items():
        assert github_anchor(heading) == anchor, (heading, github_anchor(heading), anchor)
    with tempfile.TemporaryDirectory() as tree:
        os.mkdir(os.path.join(tree, "docs"))
        with open(os.path.join(tree, "docs", "a.md"), "w", encoding="utf-8") as f:
            f.write("# A\n\n## Repeated\n\n## Repeated\n\n```\n## Not a heading\n```\n")
        with open(os.path.join(tree, "README.md"), "w", encoding="utf-8") as f:
            f.write("[good](docs/a.md#repeated-1) [site](https://example.org/x)\n"
                    "[gone](docs/b.md) `[code](docs/c.md)` [no heading](docs/a.md#not-a-heading)\n")
        errors = check(tree, documents(tree))
        assert len(errors) == 2 and "docs/b.md: no such file" in errors[0] \
            and "#not-a-heading" in errors[1], errors


def main():
    if len(sys.argv) != 2:
        print("usage: check-links.py REPOSITORY", file=sys.stderr)
        return 2
    self_test()
    repository = sys.argv[1]
    files = documents(repository)
    errors = check(repository, files)
    for e in errors:
        print(e)
    count = sum(1 for name in files for _ in links(os.path.join(repository, name)))
    print(f"{len(files)} documents, {count} links, {len(errors)} broken")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
