# The Debian packages: cpack in the build folder (scripts/package) makes them
# from what `cmake --install` puts in place, one package per install component:
# sfc-driver (the programs, everything not put elsewhere) and sfc-driver-devsim
# (the simulated device and its demo).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL driver devsim)
set(CPACK_PACKAGE_NAME sfc-driver)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Debian's Maintainer field must hold a mail address, and the project has
# none: a name under .invalid, which can never be one (RFC 2606), says so.
set(CPACK_PACKAGE_CONTACT "sfc-driver developers <sfc-driver@no-address.invalid>")
# Both come from this one tree.
set(CPACK_DEBIAN_PACKAGE_SOURCE sfc-driver)
# Each description begins with its own summary line. CPACK_PACKAGE_DESCRIPTION_SUMMARY
# stays unset: CPackDeb would put it above every component's description.
set(CPACK_DEBIAN_DRIVER_PACKAGE_NAME sfc-driver)
set(CPACK_DEBIAN_DRIVER_DESCRIPTION
    "dump Super Famicom / SNES cartridges with a USB reader/writer
The desktop program of a USB cartridge reader/writer for Super Famicom and
SNES cartridges, which shows up as a small removable volume. It shows the
device's firmware and the cartridge's title, board and sizes, copies the
cartridge's ROM to a file with its checksum checked and compared with
known-good dumps, reads and writes the battery-backed save (keeping the save
it replaces), and updates the device's firmware. sfc-cli does the same jobs
from the command line.")
# The libraries the programs link (Qt, libzip, libcrypto for the SHA-1 and MD5,
# zlib for the CRC-32) come in through shlibdeps, below. Qt's svg plugin draws
# the window's icon; no library names it, so shlibdeps cannot.
set(CPACK_DEBIAN_DRIVER_PACKAGE_DEPENDS libqt5svg5)
set(CPACK_DEBIAN_DEVSIM_PACKAGE_NAME sfc-driver-devsim)
set(CPACK_DEBIAN_DEVSIM_DESCRIPTION
    "simulated SFC/SNES cartridge reader/writer, with a demo for sfc-driver
sfc-devsim mounts a simulated USB cartridge reader/writer through FUSE: a
volume holding the device's files, which sfc-driver and sfc-cli find and use
as they would the real device, with a ROM image as the cartridge and a file
as its battery-backed save. sfc-mkrom makes such ROM images for every board.
sfc-driver-demo opens sfc-driver on the simulated device holding a demo
cartridge, no device needed, and keeps the demo's save in the user's data
folder.")
# fusermount3 unmounts it; the demo opens this very version's window.
set(CPACK_DEBIAN_DEVSIM_PACKAGE_DEPENDS "fuse3, sfc-driver (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories and control files with the modes Debian expects, whatever the umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
