#!/usr/bin/python3
"""Runs a systemd service unit's programs as systemd would, where no systemd runs.

Usage:
    /usr/bin/python3 packaging/run_unit.py [--stop] UNIT_FILE [--pid-file FILE]

From the unit's [Service] section it takes User=, Group=, DynamicUser=,
EnvironmentFile=, RuntimeDirectory=, UMask=, LimitNOFILE=,
AmbientCapabilities=, CapabilityBoundingSet=, NoNewPrivileges=, Type=,
ExecStartPre=, ExecStart= and ExecStop=: it makes the runtime folder (owned by
the user), runs each ExecStartPre to its end and then ExecStart, with the
settings of the EnvironmentFile as environment and in the command lines
(${NAME} inside a word, $NAME as a word of its own split at white space), as
the unit's user with its groups (through setpriv), with its capabilities and
limits. A service runs in a process group of its own; SIGTERM or SIGINT stops
the whole group (SIGKILL after 10 seconds), as stopping a unit does, and then
the runtime folder goes. The exit status is the service's. A Type=oneshot
unit's ExecStart runs to its end; --stop runs the ExecStop lines instead.
DynamicUser= keeps the caller's user (systemd would make one for the run).

The sandboxing settings are not applied.
"""

import grp
import os
import pwd
import re
import resource
import shlex
import shutil
import signal
import subprocess
import sys

TAKEN = {"User", "Group", "DynamicUser", "EnvironmentFile", "RuntimeDirectory", "UMask", "LimitNOFILE",
         "AmbientCapabilities", "CapabilityBoundingSet", "NoNewPrivileges", "Type",
         "ExecStartPre", "ExecStart", "ExecStop"}


def read_unit(path):
    """The [Service] settings TAKEN, each a list of its values in order."""
    settings = {}
    section = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    at = 0
    while at < len(lines):
        line = lines[at].strip()
        at += 1
        while line.endswith("\\") and at < len(lines):  # continued on the next line
            line = line[:-1] + " " + lines[at].strip()
            at += 1
        if not line or line[0] in "#;":
            continue
        if line.startswith("["):
            section = line
            continue
        key, _, value = line.partition("=")
        key, value = key.strip(), value.strip()
        if section == "[Service]" and key in TAKEN:
            if value:
                settings.setdefault(key, []).append(value)
            else:
                settings.pop(key, None)  # an empty assignment resets the list
    return settings


def read_environment(path):
    """KEY=VALUE lines; '#' and ';' start comments; quotes around a value go."""
    environment = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line[0] in "#;":
                continue
            key, sep, value = line.partition("=")
            if not sep or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", key.strip()):
                sys.exit("run_unit: %s: not a setting: %r" % (path, line))
            value = value.strip()
            if len(value) >= 2 and value[0] == value[-1] and value[0] in "'\"":
                value = value[1:-1]
            environment[key.strip()] = value
    return environment


def command_line(text, environment):
    """The words of one Exec line, its settings put in; the leading '-' says
    a failure is ignored."""
    ignore_failure = text.startswith("-")
    if ignore_failure:
        text = text[1:]
    if text[:1] in ("@", "+", "!", ":"):
        sys.exit("run_unit: prefix %r is not supported" % text[0])
    words = []
    for word in shlex.split(text):
        whole = re.fullmatch(r"\$([A-Za-z_][A-Za-z0-9_]*)", word)
        if whole:
            words += environment.get(whole.group(1), "").split()
        else:
            words.append(re.sub(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}",
                                lambda m: environment.get(m.group(1), ""), word))
    return words, ignore_failure


def capabilities(unit, key):
    """A capability list as setpriv takes it: CAP_NET_ADMIN becomes +net_admin."""
    names = " ".join(unit.get(key, [])).split()
    return ",".join("+" + name.lower().removeprefix("cap_") for name in names)


def yes(unit, key):
    return unit.get(key, ["no"])[-1].lower() in ("yes", "true", "on", "1")


def main():
    args = sys.argv[1:]
    pid_file = None
    if "--pid-file" in args:
        at = args.index("--pid-file")
        pid_file = args[at + 1]
        del args[at:at + 2]
    stopping = "--stop" in args
    if stopping:
        args.remove("--stop")
    if len(args) != 1:
        sys.exit(__doc__)
    unit = read_unit(args[0])
    oneshot = unit.get("Type", ["simple"])[-1] == "oneshot"
    if not oneshot and len(unit.get("ExecStart", [])) != 1:
        sys.exit("run_unit: %s needs exactly one ExecStart=" % args[0])

    environment = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8"}
    for path in unit.get("EnvironmentFile", []):
        optional = path.startswith("-")
        path = path.lstrip("-")
        if optional and not os.path.exists(path):
            continue
        environment.update(read_environment(path))

    # setpriv changes the user and the capabilities as the unit's settings say.
    become = ["setpriv"]
    if yes(unit, "DynamicUser"):
        user = pwd.getpwuid(os.getuid())
        gid = os.getgid()
    else:
        user = pwd.getpwnam(unit.get("User", ["root"])[-1])
        gid = grp.getgrnam(unit["Group"][-1]).gr_gid if "Group" in unit else user.pw_gid
        become += ["--reuid=%d" % user.pw_uid, "--regid=%d" % gid, "--init-groups"]
    ambient = capabilities(unit, "AmbientCapabilities")
    if ambient:
        become += ["--inh-caps=" + ambient, "--ambient-caps=" + ambient]
    if "CapabilityBoundingSet" in unit:
        become.append("--bounding-set=-all" + ("," + capabilities(unit, "CapabilityBoundingSet")
                                                 if unit["CapabilityBoundingSet"] else ""))
    if yes(unit, "NoNewPrivileges"):
        become.append("--no-new-privs")
    become.append("--")
    environment.update(USER=user.pw_name, LOGNAME=user.pw_name, HOME=user.pw_dir, SHELL=user.pw_shell)
    umask = int(unit.get("UMask", ["0022"])[-1], 8)
    files = None
    if "LimitNOFILE" in unit:
        soft, _, hard = unit["LimitNOFILE"][-1].partition(":")
        files = (int(soft), int(hard or soft))

    def limits():
        if files:
            resource.setrlimit(resource.RLIMIT_NOFILE, files)
        os.umask(umask)

    def run(words, **options):
        return subprocess.Popen(become + words, env=environment, preexec_fn=limits, cwd="/",
                                stdin=subprocess.DEVNULL, **options)

    def run_all(key):
        for line in unit.get(key, []):
            words, ignore_failure = command_line(line, environment)
            status = run(words).wait()
            if status != 0 and not ignore_failure:
                sys.exit("run_unit: %s %s ended with %d" % (key, shlex.join(words), status))

    if stopping:
        run_all("ExecStop")
        return
    runtime = []
    for names in unit.get("RuntimeDirectory", []):
        for name in names.split():
            folder = os.path.join("/run", name)
            os.makedirs(folder, mode=0o755, exist_ok=True)
            os.chown(folder, user.pw_uid, gid)
            runtime.append(folder)
    try:
        run_all("ExecStartPre")
        if oneshot:
            run_all("ExecStart")
            return

        words, _ = command_line(unit["ExecStart"][0], environment)
        service = run(words, start_new_session=True)
        if pid_file:
            with open(pid_file, "w", encoding="utf-8") as f:
                f.write("%d\n" % service.pid)

        def send(number):
            try:
                os.killpg(service.pid, number)
            except ProcessLookupError:
                pass

        def stop(*_):
            send(signal.SIGTERM)
            signal.alarm(10)

        signal.signal(signal.SIGTERM, stop)
        signal.signal(signal.SIGINT, stop)
        signal.signal(signal.SIGALRM, lambda *_: send(signal.SIGKILL))
        status = service.wait()
        # What the service started and left behind goes with it, as with a unit.
        send(signal.SIGKILL)
        sys.exit(status if status >= 0 else 128 - status)
    finally:
        for folder in runtime:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
