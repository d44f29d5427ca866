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
