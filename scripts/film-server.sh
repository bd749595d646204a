#!/usr/bin/env bash
# Starts the reference film server over a folder of films (layout: docs/online-service.md):
#   scripts/film-server.sh FOLDER [PORT]
# It listens on 127.0.0.1 (port 8080 unless given) until Ctrl+C; point the program's online
# service at host 127.0.0.1 and that port. Further options: scripts/film-server.py --help.
set -euo pipefail
folder=${1:?usage: scripts/film-server.sh FOLDER [PORT]}
port=${2:-8080}
exec python3 "$(dirname "$0")/film-server.py" --folder "$folder" --host 127.0.0.1 --port "$port" --verbose
