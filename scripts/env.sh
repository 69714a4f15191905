# Shared paths for the build scripts (sourced, not run).
KESTA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KESTA_CACHE=${KESTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kesta}
KESTA_DEPS=$KESTA_CACHE/deps
KESTA_TRIPLES="x86_64-w64-mingw32 i686-w64-mingw32"
export KESTA_ROOT KESTA_CACHE KESTA_DEPS KESTA_TRIPLES
export WINEPREFIX=${WINEPREFIX:-$KESTA_CACHE/wine}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
