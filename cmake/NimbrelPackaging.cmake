# The Debian package: `cpack -G DEB` in the build folder makes
# nimbrel_<version>_<arch>.deb from the install rules, installed under /usr.
# Its dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps, from dpkg-dev). It has no maintainer scripts: the
# desktop's application and icon caches are refreshed on install and removal
# by the triggers of desktop-file-utils and hicolor-icon-theme, which watch
# the folders its files go to.
#
# Two builds of one source give the same package, byte for byte: the build
# (cmake/NimbrelReproducible.cmake) and cpack take SOURCE_DATE_EPOCH from
# the changelog when it is not set.
set(CPACK_PACKAGE_NAME nimbrel)
set(CPACK_PACKAGE_VENDOR "Corvanth Technologies")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remove duplicate addresses from e-mail address lists")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.corvanth.example/nimbrel")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# CPack installs the one component that holds every file (the default one,
# as no install rule names another). Its install list is then
# install_manifest_Unspecified.txt: making a package never overwrites
# install_manifest.txt, the list of the user's own `cmake --install` that
# uninstalling reads.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvanth Technologies <nimbrel@corvanth.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description; the summary above is its first line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Nimbrel reads e-mail address lists, folds the capitals A-Z to a-z and\n"
  "sorts the items into unique addresses and duplicates. The wizard,\n"
  "nimbrel, scans one list or merges several and shows both lists;\n"
  "nimbrel-dedupe gives the same results on the command line.")
# cpack runs this before making the package: the files' times in it are
# then the changelog's, not the build's.
configure_file(${PROJECT_SOURCE_DIR}/cmake/NimbrelCPackConfig.cmake.in
  ${PROJECT_BINARY_DIR}/NimbrelCPackConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/NimbrelCPackConfig.cmake)

# The package's own source archive is not made here.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
