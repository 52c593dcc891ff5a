#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Lomantis needs.
# Installs only what is missing, so a second run returns at once.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # LLVM's linker links the sanitizer builds about twice as fast as ld
  lld
  # core libraries
  libicu-dev libssl-dev nlohmann-json3-dev libcurl4-openssl-dev libplist-dev
  libsecret-1-dev libglib2.0-dev libmd4c-dev libeigen3-dev
  # the charset detector that tells the encoding of a text file that is not UTF-8 (Shift-JIS, Big5, Windows-1251, ...)
  libuchardet-dev
  # the desktop file index (Tracker 3) and its indexer, which the tests run
  libtracker-sparql-3.0-dev tracker tracker-miner-fs tracker-extract
  # the text of PDF, DOCX and ODT files for the content search's own walk
  libpoppler-cpp-dev libzip-dev libxml2-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev fzf python3 python3-numpy libxcb-damage0-dev ripgrep
  # the peers the benchmarks run beside ours: the launcher, the file walker and the file database
  rofi fd-find plocate
  dbus dbus-x11 gnome-keyring libsecret-tools
  xvfb xdotool libxtst6 x11-utils imagemagick pulseaudio
  xclip
  # the installed desktop entry is checked with desktop-file-validate
  desktop-file-utils
  # desktop side
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-templates qml6-module-qtqml qml6-module-qtqml-models libqt6svg6
  libatspi2.0-dev at-spi2-core
  libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-xkb-dev libxcb-shm0-dev libx11-dev libx11-xcb-dev
  # a headless KDE Plasma desktop for the Wayland test: KWin, the real KDE portal (its Qt 5 back end
  # needs qtwayland5; its screenshot dialog needs plasma-workspace and the QML modules), fake input, the clipboard
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 qt6-wayland python3-gi libwayland-dev wl-clipboard
  plasma-workspace qml-module-org-kde-kirigami2 qml-module-qtquick-controls2 qml-module-qtquick-layouts
  # screen casts (scrolling captures under Wayland): PipeWire, its session manager, the KDE portal's
  # screen chooser, and the library that reads the stream
  pipewire wireplumber qml-module-org-kde-pipewire libpipewire-0.3-dev
  # GNOME's keyboard shortcut schemas, where Lomantis adds its key on GNOME without a shortcut portal
  gnome-settings-daemon-common
  # screenshots: TIFF for the clipboard, event sounds of the sound theme
  qt6-image-formats-plugins libcanberra-dev libcanberra-pulse sound-theme-freedesktop
  # the preview's first page of a PDF, and the file types of the details card
  libpoppler-qt6-dev shared-mime-info
  # Qt's own texts (the file dialogs' buttons and labels) in the interface language
  qt6-translations-l10n
  fonts-noto-cjk xdg-utils
  # colour emoji, as a desktop draws them (the benchmark of keys after a long paste of emoji)
  fonts-noto-color-emoji
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
