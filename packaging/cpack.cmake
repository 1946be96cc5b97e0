# The Debian package: cpack in the build folder (scripts/package) makes it
# from what `cmake --install` puts in place.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sfc-driver)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "sfc-driver developers <sfc-driver@lists.sfcdriver.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dump Super Famicom / SNES cartridges with a USB reader/writer")
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop program of a USB cartridge reader/writer for Super Famicom and
SNES cartridges, which shows up as a small removable volume. It shows the
device's firmware and the cartridge's title, board and sizes, copies the
cartridge's ROM to a file with its checksum checked and compared with
known-good dumps, reads and writes the battery-backed save (keeping the save
it replaces), and updates the device's firmware. sfc-cli does the same jobs
from the command line.")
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
