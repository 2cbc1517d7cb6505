# Sourced by the build scripts: `install_missing WHO PACKAGE...` installs the
# Debian packages of the list that are not installed yet (with sudo unless
# run as root) and says so on standard error, prefixed with WHO.
install_missing() {
    local who=$1 p
    shift
    local missing=()
    for p in "$@"; do
        # Some Node.js distributions bring npm along without Debian's npm package.
        [[ $p == npm ]] && command -v npm >/dev/null 2>&1 && continue
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    echo "$who: installing ${missing[*]}" >&2
    local sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}
