#!/usr/bin/env bash
# Installs every Debian package Tallyra needs to build, run and test. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev libgtk-3-dev
  libtiff-dev libtiff-tools
  libpng-dev libjpeg62-turbo-dev libgif-dev
  libqpdf-dev qpdf
  libgs-dev ghostscript poppler-utils
  libsane-dev libsane1 sane-utils
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev
  libcups2-dev
  cups  # the print server and PDF printer that the print tests start
  libglib2.0-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils
  python3 locales
  gettext wx3.2-i18n
  clang libclang-rt-14-dev llvm  # the sanitizer build, libFuzzer and its symbolizer
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A non-English locale, so that the tests can show that month names in document
# names and numbers in settings do not follow the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
# A Spanish locale, so that the toolkit's own words (stock buttons, file and
# print dialogs) follow the program's Spanish texts in the tests.
if ! locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$'; then
  $SUDO localedef -i es_ES -c -f UTF-8 es_ES.UTF-8
fi
