# shellcheck shell=bash
# Sourced by the tools: sets NOLVY_CACHE, the machine-wide cache of the project
# (dependency builds, the Wine prefix), kept outside every clone.
# Override with NOLVY_CACHE=/some/dir.
if [ -z "${NOLVY_CACHE:-}" ]; then
  if [ "$(id -u)" -eq 0 ] || { mkdir -p /var/cache/nolvy 2>/dev/null && [ -w /var/cache/nolvy ]; }; then
    NOLVY_CACHE=/var/cache/nolvy
  else
    NOLVY_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/nolvy
  fi
fi
mkdir -p "$NOLVY_CACHE"
export NOLVY_CACHE
