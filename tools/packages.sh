# Sourced by the project's scripts: installs Debian packages that are missing.

# need_packages PACKAGE...: installs those of the packages that are not installed yet.
need_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            missing+=("$package")
        fi
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing ${missing[*]} from Debian's packages"
    # Scripts that run side by side take turns with the package manager.
    (
        flock 9
        "${sudo[@]}" apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq \
                -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
    ) 9>"${TMPDIR:-/tmp}/tiles-packages.lock"
}

# want_packages PACKAGE...: as need_packages, but only reports a failure, for optional tools.
want_packages() {
    need_packages "$@" || { echo "Could not install $*; the tests that need them are skipped"; return 1; }
}

# target_packages ARCH ROOT PACKAGE...: Debian's -dev packages for another processor (ARCH
# as Debian names it: arm64, s390x) unpacked into ROOT, for a cross build, with their
# shared libraries removed so that they link statically. They are downloaded, not
# installed: a multiarch install must match the build machine's versions, which another
# processor's packages can lag by an update. The downloads and package lists live in a
# private apt state under build/cross-apt/; scripts that run side by side share one fetch
# of the same packages, which is done again once it is an hour old.
target_packages() {
    local arch=$1 root=$2
    shift 2
    local state=$PWD/build/cross-apt/$arch
    local apt=(-qq -o "APT::Architectures=$arch" -o "Dir::State=$state/state"
        -o "Dir::Cache=$state/cache" -o "APT::Sandbox::User=$(id -un)")
    mkdir -p "$state/state/lists/partial" "$state/cache/archives/partial" "$state/debs"
    (
        flock 9
        if [ -z "$(find "$state/fetched" -mmin -60 2>/dev/null)" ] ||
            [ "$(cat "$state/fetched")" != "$*" ]; then
            echo "Downloading ${*/%/:$arch} from Debian's packages"
            rm -f "$state/debs/"*.deb
            apt-get "${apt[@]}" update &&
                (cd "$state/debs" && apt-get "${apt[@]}" download "${@/%/:$arch}") &&
                echo "$*" >"$state/fetched"
        fi
    ) 9>"$PWD/build/cross-apt/fetch.lock" || return 1
    rm -rf "$root" && mkdir -p "$root"
    local deb
    for deb in "$state/debs/"*.deb; do
        dpkg-deb -x "$deb" "$root"
    done
    find "$root" \( -name '*.so' -o -name '*.so.*' \) -delete
}

# source_package PACKAGE DIR: Debian's source package PACKAGE, its patches applied, unpacked
# into DIR, for a library built here for another system. Its package lists come from a
# private apt state under build/source-apt/, with a deb-src entry beside each of the
# machine's entries for its own Debian release.
source_package() {
    local package=$1 dir=$2
    local state=$PWD/build/source-apt
    local codename
    # shellcheck disable=SC1091 # the machine's own release
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mkdir -p "$state/state/lists/partial" "$state/cache/archives/partial" \
        "$state/etc/sources.list.d" "$state/download"
    (
        flock 9
        local file
        : >"$state/etc/sources.list"
        : >"$state/etc/sources.list.d/deb-src.sources"
        for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$file" ] || continue
            awk -v release="$codename" '$1 == "deb" {
                    line = $0
                    sub(/\[[^]]*\]/, "", line)
                    split(line, field)
                    if (field[3] == release || index(field[3], release "-") == 1) {
                        sub(/^deb/, "deb-src"); print
                    }
                }' "$file" >>"$state/etc/sources.list"
        done
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -f "$file" ] || continue
            awk -v release="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
                $0 ~ "\nSuites:[^\n]*[ \t]" release "([ \t\n-]|$)" {
                    sub(/Types:[^\n]*/, "Types: deb-src"); print
                }' "$file" >>"$state/etc/sources.list.d/deb-src.sources"
        done
        local apt=(-qq -o "Dir::State=$state/state" -o "Dir::Cache=$state/cache"
            -o "Dir::Etc::SourceList=$state/etc/sources.list"
            -o "Dir::Etc::SourceParts=$state/etc/sources.list.d"
            -o "APT::Sandbox::User=$(id -un)")
        if [ -z "$(find "$state/fetched" -mmin -60 2>/dev/null)" ]; then
            apt-get "${apt[@]}" update && touch "$state/fetched"
        fi
        rm -rf "${state:?}/download/$package"
        mkdir -p "$state/download/$package"
        (cd "$state/download/$package" && apt-get "${apt[@]}" source --download-only "$package")
    ) 9>"$PWD/build/source-apt.lock" || return 1
    rm -rf "$dir"
    mkdir -p "$(dirname "$dir")"
    dpkg-source --no-check -x "$state/download/$package/"*.dsc "$dir" >/dev/null
}

# build_once DIR PACKAGE LIBRARY WHAT COMMAND...: a library for another system that
# COMMAND builds into DIR (DIR/LIBRARY among what it leaves there), done again only when
# the version of Debian's package PACKAGE changes; scripts that run side by side take
# turns (DIR.lock). COMMAND runs with every failure fatal, its output in DIR/build.log,
# shown whole when it fails.
build_once() {
    local dir=$1 package=$2 library=$3 what=$4
    shift 4
    mkdir -p "$dir"
    (
        flock 9
        local version status
        version=$(apt-cache show --no-all-versions "$package" 2>/dev/null | sed -n 's/^Version: //p')
        if [ -n "$version" ] && [ -f "$dir/$library" ] &&
            [ "$(cat "$dir/version" 2>/dev/null)" = "$version" ]; then
            exit 0
        fi
        echo "Building $what from Debian's source package"
        rm -f "$dir/version"
        # Not `COMMAND || ...`, where bash would ignore a failure within COMMAND.
        set +e
        (
            set -e
            "$@"
        ) >"$dir/build.log" 2>&1
        status=$?
        set -e
        if [ "$status" -ne 0 ]; then
            cat "$dir/build.log"
            exit "$status"
        fi
        echo "$version" >"$dir/version"
    ) 9>"$dir.lock"
}
