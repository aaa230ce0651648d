#!/usr/bin/env bash
# Checks of the Debian packages, run by CTest.
#   check_package.sh build BUILD_DIR OUT_DIR    cpack, lintian, desktop entry and metainfo checks,
#                                               the ranking server's lighttpd configuration
#   check_package.sh install OUT_DIR            apt-get install the game, smoke-test the installed program
#   check_package.sh units UNIT_FILE...         systemd's exposure level of each unit, at most 2.5
#   check_package.sh server OUT_DIR BUILD_DIR   apt-get install the ranking server, run both units'
#                                               programs as they would run, the game sends a record,
#                                               Chromium finds it on the page; then remove and purge
set -euo pipefail

# The settings of ranking.conf as the environment systemd gives the units.
ranking_environment() { # ranking.conf
    grep -E '^[A-Z_]+=' "$1"
}

case "$1" in
build)
    build=$2 out=$3
    rm -rf "$out" && mkdir -p "$out"
    cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake"
    deb=$(ls "$out"/nirvelle_*_amd64.deb)
    echo "== lintian $deb"
    lintian --fail-on error --tag-display-limit 0 "$deb"
    echo "== desktop entry and metainfo as installed"
    root=$out/root
    dpkg-deb -x "$deb" "$root"
    desktop-file-validate "$root"/usr/share/applications/*.desktop
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml

    server=$(ls "$out"/nirvelle-ranking-server_*_amd64.deb)
    echo "== lintian $server"
    lintian --fail-on error --tag-display-limit 0 "$server"
    echo "== the ranking server's lighttpd configuration, with the shipped settings"
    root=$out/server-root
    dpkg-deb -x "$server" "$root"
    mapfile -t settings < <(ranking_environment "$root"/etc/nirvelle-ranking/ranking.conf)
    env "${settings[@]}" lighttpd -tt -f "$root"/etc/nirvelle-ranking/lighttpd.conf
    ;;
units)
    shift
    for unit in "$@"; do
        # Warnings name the unit file: an unknown or misspelt setting counts
        # as a failure, it would be ignored by systemd.
        if ! report=$(systemd-analyze security --offline=true --threshold=25 --no-pager "$unit" 2>&1); then
            echo "$report"
            echo "$unit: exposure above 2.5"
            exit 1
        fi
        echo "$report" | tail -1
        if grep -E "/$(basename "$unit"):[0-9]+:" <<<"$report"; then
            echo "$unit: systemd-analyze warns"
            exit 1
        fi
    done
    ;;
install)
    out=$2
    deb=$(ls "$out"/nirvelle_*_amd64.deb)
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! sudo -n true 2>/dev/null; then
            echo "installing the package needs root or password-less sudo; skipped"
            exit 77
        fi
        sudo=(sudo -n)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends --reinstall -o DPkg::Lock::Timeout=600 "$(realpath "$deb")"
    # A first start with an empty home: defaults, no message, files in place.
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen /usr/bin/nirvelle --smoke-test
    test -f "$home/.local/share/nirvelle/setting.dat"
    test ! -e /usr/bin/setting.dat
    /usr/bin/nirvelle --version
    echo "installed program started, settings in $home/.local/share/nirvelle"
    ;;
server)
    out=$2 build=$3
    here=$(cd "$(dirname "$0")" && pwd)
    deb=$(realpath "$(ls "$out"/nirvelle-ranking-server_*_amd64.deb)")
    if [ "$(id -u)" -ne 0 ]; then
        if ! sudo -n true 2>/dev/null; then
            echo "installing the package needs root or password-less sudo; skipped"
            exit 77
        fi
        exec sudo -n "$0" "$@"
    fi
    # One run at a time on this machine, and never over a real installation.
    mkdir -p /run/lock
    exec 9>/run/lock/nirvelle-ranking-server-test.lock
    flock 9
    if dpkg-query -W -f='${Status}' nirvelle-ranking-server 2>/dev/null | grep -q 'ok installed'; then
        echo "nirvelle-ranking-server is installed here already; the test would purge it: skipped"
        exit 77
    fi
    apt() { env DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=600 "$@"; }
    work=$(mktemp -d)
    pids=()
    finish() {
        for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
        for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
        apt purge nirvelle-ranking-server >/dev/null 2>&1 || true
        rm -rf "$work"
    }
    trap finish EXIT
    apt install --no-install-recommends "$deb"
    echo "== the installed units as systemd reads them (programs in place, values valid)"
    units=(/lib/systemd/system/nirvelle-ranking-{ftpd,web,firewall}.service)
    if ! said=$(systemd-analyze verify "${units[@]}" 2>&1) || [ -n "$said" ]; then
        echo "$said"
        exit 1
    fi

    # Loopback and free ports in the installed settings file.
    read -r ftp_port web_port passive < <(/usr/bin/python3 - <<'PY'
import random, socket
def free(port):
    try:
        with socket.socket() as s:
            s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
ports = [p for p in random.sample(range(20000, 60000), 400) if free(p)][:2]
base = next(b for b in random.sample(range(20000, 60000, 10), 400)
            if all(free(b + i) and b + i not in ports for i in range(10)))
print(ports[0], ports[1], "%d-%d" % (base, base + 9))
PY
)
    conf=/etc/nirvelle-ranking/ranking.conf
    for setting in FTP_ADDRESS=127.0.0.1 FTP_PORT="$ftp_port" PASSIVE_PORTS="$passive" \
            WEB_ADDRESS=127.0.0.1 WEB_PORT="$web_port" UPLOADS_PER_MINUTE=0; do
        grep -q "^${setting%%=*}=" "$conf" || { echo "$conf has no ${setting%%=*}"; exit 1; }
        sed -i "s|^${setting%%=*}=.*|$setting|" "$conf"
    done

    echo "== the firewall unit loads the cap for WEB_PORT and takes it away, in a network namespace"
    namespace=()
    for try in "unshare -n" "unshare -rn"; do
        if $try nft list ruleset >/dev/null 2>&1; then read -r -a namespace <<<"$try"; break; fi
    done
    if [ ${#namespace[@]} -eq 0 ]; then
        echo "no network namespace with nftables can be made here: not run"
    else
        "${namespace[@]}" /bin/bash -euc '
            unit=/lib/systemd/system/nirvelle-ranking-firewall.service
            /usr/bin/python3 "$1" "$unit"
            nft list table inet nirvelle_ranking_web | grep -c "tcp dport $2 ct state new" | grep -qx 2
            /usr/bin/python3 "$1" --stop "$unit"
            ! nft list table inet nirvelle_ranking_web 2>/dev/null' - "$here/run_unit.py" "$web_port"
    fi

    for unit in ftpd web; do
        /usr/bin/python3 "$here"/run_unit.py "/lib/systemd/system/nirvelle-ranking-$unit.service" \
            --pid-file "$work/$unit.pid" &
        pids+=($!)
    done
    # Both answer (or one has ended: then the test fails).
    answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
    deadline=$((SECONDS + 60))
    until answers "$ftp_port" && answers "$web_port"; do
        for pid in "${pids[@]}"; do
            kill -0 "$pid" 2>/dev/null || { echo "a service ended before it answered"; exit 1; }
        done
        [ $SECONDS -lt $deadline ] || { echo "the services did not answer in 60 seconds"; exit 1; }
        sleep 0.1
    done
    for unit in ftpd:nirvelle-ftp web:nirvelle-web; do
        runs_as=$(stat -c %U "/proc/$(cat "$work/${unit%%:*}.pid")")
        [ "$runs_as" = "${unit#*:}" ] || { echo "${unit%%:*} runs as $runs_as"; exit 1; }
    done

    NIRVELLE_INSTALLED_FTP=127.0.0.1:$ftp_port \
    NIRVELLE_INSTALLED_PAGE=http://127.0.0.1:$web_port/ranking/dorederozoz.cgi \
    QT_QPA_PLATFORM=offscreen "$build"/packaging/tst_installedranking
    log=/var/lib/nirvelle-ranking/logs/50.log
    [ "$(stat -c %U:%G:%a "$log")" = nirvelle-ftp:nirvelle-web:640 ] || { ls -l "$log"; exit 1; }
    test -s /var/log/nirvelle-ranking/access.log
    echo "== the admin command lists the record"
    nirvelle-ranking list 50 | tee "$work/list.txt"
    grep -q installed "$work/list.txt"

    for pid in "${pids[@]}"; do kill "$pid"; done
    for pid in "${pids[@]}"; do wait "$pid" || true; done
    pids=()
    echo "== remove keeps the rankings, purge removes them"
    apt remove nirvelle-ranking-server
    test -s "$log"
    apt purge nirvelle-ranking-server | tee "$work/purge.txt"
    grep -q "removing the ranking data in /var/lib/nirvelle-ranking" "$work/purge.txt"
    for data in /var/lib/nirvelle-ranking /var/cache/nirvelle-ranking /var/log/nirvelle-ranking /etc/nirvelle-ranking; do
        test ! -e "$data" || { echo "$data is left after the purge"; exit 1; }
    done
    ;;
*)
    sed -n '2,10p' "$0"
    exit 2
    ;;
esac
