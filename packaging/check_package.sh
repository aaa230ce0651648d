#!/usr/bin/env bash
# Checks of the Debian packages, run by CTest.
#   check_package.sh build BUILD_DIR OUT_DIR    cpack, lintian, desktop entry and metainfo checks,
#                                               the ranking server's lighttpd configuration
#   check_package.sh install OUT_DIR            apt-get install the game, smoke-test the installed program
#   check_package.sh units UNIT_FILE...         systemd's exposure level of each unit, at most 2.5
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
*)
    sed -n '2,4p' "$0"
    exit 2
    ;;
esac
