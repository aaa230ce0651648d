#!/usr/bin/python3
"""Moderates the Nirvelle ranking: lists a count's records, hides or unhides a
handle name or a single record, and drops the page's caches.

Usage:
    nirvelle-ranking [FOLDER OPTIONS] list COUNT [--top N]
    nirvelle-ranking [FOLDER OPTIONS] hide-handle NAME [--count COUNT]
    nirvelle-ranking [FOLDER OPTIONS] unhide-handle NAME [--count COUNT]
    nirvelle-ranking [FOLDER OPTIONS] hide-record COUNT LINE
    nirvelle-ranking [FOLDER OPTIONS] unhide-record COUNT LINE
    nirvelle-ranking [FOLDER OPTIONS] show
    nirvelle-ranking [FOLDER OPTIONS] rebuild

FOLDER OPTIONS (each also from the environment variable named after it):
    --logs DIR    the ranking logs and moderation.txt (RANKING_LOG_DIR,
                  default /var/lib/nirvelle-ranking/logs)
    --pages DIR   the static pages (RANKING_PAGES_DIR,
                  default /var/lib/nirvelle-ranking/pages)
    --cache DIR   the page's caches (RANKING_CACHE_DIR,
                  default /var/cache/nirvelle-ranking)

`list` prints a count's records best first (score, then time), each with its
line number in COUNT.log, its handle name as the page shows it and whether
the moderation hides it; the page may still refuse a record by its rules.
A handle is hidden in every count unless --count is given. Every edit of
moderation.txt takes a lock, reads the file again and replaces it atomically,
so two admins never lose each other's edit; the static pages it affects are
removed, so the next request shows the change. `rebuild` drops every cache and
static page and makes the page process read every log again.
"""

import argparse
import fcntl
import heapq
import os
import stat
import sys
import tempfile

COUNTS = (10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200, 250, 300)
MODERATION = "moderation.txt"
LOCK = ".moderation.lock"


def shown(raw):
    """A field as the page shows it: code page 932 decoded, control characters as U+FFFD."""
    text = raw.decode("cp932", errors="replace")
    return "".join("\ufffd" if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F else c for c in text)


def read_rules(logs):
    path = os.path.join(logs, MODERATION)
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except FileNotFoundError:
        return []
    with os.fdopen(fd, "rb") as f:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            sys.exit("nirvelle-ranking: %s is not a regular file; move it away first" % path)
        return f.read().decode("utf-8", errors="replace").splitlines()


def hidden_by(rules, count):
    handles, lines = set(), set()
    for rule in rules:
        parts = rule.split(" ", 2)
        if len(parts) < 3 or rule.startswith("#"):
            continue
        kind, where, rest = parts
        if kind == "handle" and (where == "*" or where == str(count)) and rest:
            handles.add(rest)
        elif kind == "record" and where == str(count) and rest.isdigit():
            lines.add(int(rest))
    return handles, lines


def remove_pages(pages, counts):
    for name in ["all.html"] + ["%d.html" % c for c in counts]:
        try:
            os.remove(os.path.join(pages, name))
        except FileNotFoundError:
            pass
        except OSError as e:
            print("nirvelle-ranking: cannot remove %s: %s" % (os.path.join(pages, name), e.strerror),
                  file=sys.stderr)


def edit(args, change):
    """Applies change(rules) -> (rules, message) to moderation.txt under the lock."""
    logs = args.logs
    if not os.path.isdir(logs):
        sys.exit("nirvelle-ranking: no logs folder %s" % logs)
    lock = os.open(os.path.join(logs, LOCK), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        path = os.path.join(logs, MODERATION)
        rules = read_rules(logs)  # again, under the lock: another admin may have just written it
        new_rules, message = change(rules)
        if new_rules != rules:
            if not rules:
                new_rules = ["# Nirvelle ranking moderation: written by nirvelle-ranking; see its --help."] + new_rules
            fd, temporary = tempfile.mkstemp(prefix=".moderation.", dir=logs)
            try:
                with os.fdopen(fd, "w", encoding="utf-8") as f:
                    f.write("".join(rule + "\n" for rule in new_rules))
                    f.flush()
                    os.fsync(f.fileno())
                try:
                    old = os.stat(path)
                    os.chown(temporary, old.st_uid, old.st_gid)
                    os.chmod(temporary, old.st_mode & 0o7777)
                except FileNotFoundError:
                    os.chmod(temporary, 0o644)
                os.rename(temporary, path)
            except BaseException:
                try:
                    os.remove(temporary)
                except OSError:
                    pass
                raise
        print(message)
    finally:
        os.close(lock)


def count_arg(text):
    if not text.isdigit() or int(text) not in COUNTS:
        raise argparse.ArgumentTypeError("not a question count: %s" % text)
    return int(text)


def name_arg(text):
    if not text or "\n" in text or "\r" in text:
        raise argparse.ArgumentTypeError("a handle name is one line, not empty")
    return text


def list_records(args):
    path = os.path.join(args.logs, "%d.log" % args.count)
    handles, lines = hidden_by(read_rules(args.logs), args.count)
    try:  # a FIFO named like a log must not hold the command
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as e:
        sys.exit("nirvelle-ranking: cannot read %s: %s" % (path, e.strerror))
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        sys.exit("nirvelle-ranking: %s is not a regular file" % path)
    f = os.fdopen(fd, "rb")

    def records():
        for number, line in enumerate(f, 1):
            fields = line.rstrip(b"\n").rstrip(b"\r").split(b"\t")
            head = fields[0].split(b"*")
            if len(fields) == 7 and len(head) == 2 and head[0].isdigit():
                yield (-int(head[0]), head[1], number, fields)

    with f:  # a log may hold 400,000 records: only the best are kept
        best = heapq.nsmallest(max(args.top, 0), records(), key=lambda r: (r[0], r[1], r[2]))
    print("line\tscore\ttime\tcorrect\tcombo\thandle\tmoderation")
    for score, time, number, fields in best:
        handle = shown(fields[3])
        hidden = "hidden record" if number in lines else "hidden handle" if handle in handles else ""
        print("%d\t%d\t%s\t%s\t%s\t%s\t%s" % (number, -score, shown(time), shown(fields[1]), shown(fields[2]),
                                              handle, hidden))


def main():
    parser = argparse.ArgumentParser(prog="nirvelle-ranking", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    env = os.environ.get
    parser.add_argument("--logs", default=env("RANKING_LOG_DIR", "/var/lib/nirvelle-ranking/logs"))
    parser.add_argument("--pages", default=env("RANKING_PAGES_DIR", "/var/lib/nirvelle-ranking/pages"))
    parser.add_argument("--cache", default=env("RANKING_CACHE_DIR", "/var/cache/nirvelle-ranking"))
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("list")
    p.add_argument("count", type=count_arg)
    p.add_argument("--top", type=int, default=30)
    for name in ("hide-handle", "unhide-handle"):
        p = commands.add_parser(name)
        p.add_argument("name", type=name_arg)
        p.add_argument("--count", type=count_arg)
    for name in ("hide-record", "unhide-record"):
        p = commands.add_parser(name)
        p.add_argument("count", type=count_arg)
        p.add_argument("line", type=int)
    commands.add_parser("show")
    commands.add_parser("rebuild")
    args = parser.parse_args()

    if args.command == "list":
        list_records(args)
    elif args.command == "show":
        for rule in read_rules(args.logs):
            print(rule)
    elif args.command in ("hide-handle", "unhide-handle", "hide-record", "unhide-record"):
        hide = args.command.startswith("hide")
        if args.command.endswith("handle"):
            rule = "handle %s %s" % (args.count or "*", args.name)
            counts = [args.count] if args.count else COUNTS
        else:
            if args.line < 1:
                sys.exit("nirvelle-ranking: line numbers start at 1")
            rule = "record %d %d" % (args.count, args.line)
            counts = [args.count]

        def change(rules):
            if hide:
                return (rules if rule in rules else rules + [rule]), ("hidden: " if rule not in rules
                                                                     else "already hidden: ") + rule
            if rule not in rules:
                return rules, "not hidden: " + rule
            return [r for r in rules if r != rule], "shown again: " + rule
        edit(args, change)
        remove_pages(args.pages, counts)
    elif args.command == "rebuild":
        for folder, ending in ((args.cache, ".cache"), (args.pages, ".html")):
            try:
                names = os.listdir(folder)
            except OSError as e:
                print("nirvelle-ranking: cannot list %s: %s" % (folder, e.strerror), file=sys.stderr)
                continue
            for name in names:
                if name.endswith(ending):
                    try:
                        os.remove(os.path.join(folder, name))
                    except FileNotFoundError:
                        pass
        # The page process sees the moderation file change (made if missing)
        # and builds every page again.
        def touch(rules):
            path = os.path.join(args.logs, MODERATION)
            if os.path.exists(path):
                os.utime(path)
            return rules or [], "caches and pages dropped"
        edit(args, touch)
        if not os.path.exists(os.path.join(args.logs, MODERATION)):
            edit(args, lambda rules: (["# no rules"], "moderation file made"))


if __name__ == "__main__":
    main()
