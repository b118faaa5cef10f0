#!/usr/bin/env bash
# Builds the Debian package (tools/build-deb.sh) and checks it with lintian:
# it must show no error and no warning. Prints lintian's findings.
#
# usage: tools/check-deb.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" lintian
"$root/tools/build-deb.sh" >/dev/null
package=$(ls -t "$root"/build-deb/korvoupd_*.deb | head -n 1)
echo "lintian $package"
findings=$(lintian --tag-display-limit 0 "$package" 2>&1 || true)
[ -n "$findings" ] && echo "$findings"
errors=$(grep -c '^E: ' <<<"$findings" || true)
warnings=$(grep -c '^W: ' <<<"$findings" || true)
echo "lintian: $errors errors, $warnings warnings"
[ "$errors" -eq 0 ] && [ "$warnings" -eq 0 ]
