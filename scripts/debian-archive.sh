# Sourced by the scripts that fetch from Debian's archive themselves
# (source packages, a minimal root): the archive this machine's apt uses
# for its own suite, so they reach the same mirror.
#   debian_archive   prints "URI [KEYRING]", or fails when apt names none
debian_archive() {
  local codename uri="" keyring=""
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # The first stanza of binary packages for this suite.
    read -r uri keyring < <(awk -v suite="$codename" '
      BEGIN { RS = ""; FS = "\n" }
      {
        types = uris = suites = key = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/) types = $i
          if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris); sub(/[ \t].*/, "", uris) }
          if ($i ~ /^Suites:/) suites = " " $i " "
          if ($i ~ /^Signed-By:/) { key = $i; sub(/^Signed-By:[ \t]*/, "", key) }
        }
        if (types ~ /[ \t]deb([ \t]|$)/ && suites ~ (" " suite " ")) { print uris, key; exit }
      }' "$f") || true
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk -v suite="$codename" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i == suite) { print $(i - 1); exit } }' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || return 1
  echo "$uri $keyring"
}
