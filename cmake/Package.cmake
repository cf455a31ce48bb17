# What an installation of Vantrel puts where, and the Debian package made of it (CPack's DEB
# generator; tools/package). The install rules lay the package's tree beneath the install
# prefix, which stands for the system root: "/" by default, a staging folder for CPack.
#
#   /opt/vantrel/Vantrel.app                 the application bundle as the build lays it out:
#                                            its core, helper and disk tools in
#                                            Contents/Frameworks, the daemon application (with
#                                            the installer, the trash window and the pane) and
#                                            the preferences host and disk-image tool in
#                                            Contents/MacOS
#   /usr/bin/vantrel                         a link to the application's executable
#   /usr/share/applications, icons, mime     the desktop entry, its icon, the type of archives
#   /usr/share/polkit-1/actions              the polkit action, naming the installed programs
#   /usr/share/dbus-1/system.d               the bus policy of the logging service
#   /usr/share/doc/vantrel, man, lintian     copyright, changelog, manual page, overrides
#
# Installing the package turns nothing on: the logging service is installed by the
# application when the user asks (its first-run assistant or its preferences).
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "The system root the installation is laid beneath" FORCE)
endif()

set(VANTREL_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
# Where the package puts the application, and so the absolute paths of its programs.
set(VANTREL_INSTALLED_APP /opt/vantrel/Vantrel.app)
set(VANTREL_INSTALLED_EXECUTABLE ${VANTREL_INSTALLED_APP}/Contents/MacOS/Vantrel)
set(VANTREL_INSTALLED_CORE ${VANTREL_INSTALLED_APP}/Contents/Frameworks/VantrelCore.framework)
# The application's desktop identity: its entry and its icon's name.
set(VANTREL_DESKTOP_ID com.orbecksoftware.Vantrel)

# Folders of the package: rwxr-xr-x; files keep what the build gave them (programs
# executable, the rest readable), owned by root.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The application bundle, whole.
install(DIRECTORY ${VANTREL_APP_BUNDLE} DESTINATION opt/vantrel USE_SOURCE_PERMISSIONS
  # Shared libraries are loaded, never run: rw-r--r--.
  PATTERN "*.so" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Stripped when the install asks for it (cmake --install --strip, CPack's CPACK_STRIP_FILES):
# the bundle's programs and libraries are files of the bundle, not installed targets, so
# CMake's own stripping does not reach them.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -DSTRIP=${CMAKE_STRIP}
      \"-DFOLDER=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/opt/vantrel\"
      -P \"${PROJECT_SOURCE_DIR}/cmake/StripFolder.cmake\" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
      message(FATAL_ERROR \"stripping the installed bundle failed\")
    endif()
  endif()")

# The command: /usr/bin/vantrel, an absolute link (it leads into another top-level folder).
file(MAKE_DIRECTORY ${VANTREL_PACKAGE_DIR})
file(CREATE_LINK ${VANTREL_INSTALLED_EXECUTABLE} ${VANTREL_PACKAGE_DIR}/vantrel SYMBOLIC)
install(FILES ${VANTREL_PACKAGE_DIR}/vantrel DESTINATION usr/bin)

# The desktop entry starts the installed command; the rest of it is dist/desktop's.
file(READ ${PROJECT_SOURCE_DIR}/dist/desktop/${VANTREL_DESKTOP_ID}.desktop desktop_entry)
string(REGEX REPLACE "\nExec=Vantrel " "\nExec=vantrel " installed_entry "${desktop_entry}")
if(installed_entry STREQUAL desktop_entry)
  message(FATAL_ERROR "dist/desktop/${VANTREL_DESKTOP_ID}.desktop: no \"Exec=Vantrel \" line to point at the installed command")
endif()
file(CONFIGURE OUTPUT ${VANTREL_PACKAGE_DIR}/${VANTREL_DESKTOP_ID}.desktop CONTENT "${installed_entry}" @ONLY)
install(FILES ${VANTREL_PACKAGE_DIR}/${VANTREL_DESKTOP_ID}.desktop DESTINATION usr/share/applications)
# The icon the entry names, at the size it is drawn.
install(FILES ${PROJECT_SOURCE_DIR}/app/Resources/images/Vantrel.png
  DESTINATION usr/share/icons/hicolor/256x256/apps RENAME ${VANTREL_DESKTOP_ID}.png)
# The type of .vxa archives.
install(FILES ${PROJECT_SOURCE_DIR}/dist/desktop/${VANTREL_DESKTOP_ID}.xml DESTINATION usr/share/mime/packages)

# The polkit action, naming the programs the package installs (the helper and the disk
# tools beside the application's core library), so that one password serves a transaction.
set(VANTREL_HELPER_PATH ${VANTREL_INSTALLED_CORE}/VantrelCoreHelper)
set(VANTREL_DISKUTIL_PATH ${VANTREL_INSTALLED_CORE}/vantrel-diskutil)
set(VANTREL_MDUTIL_PATH ${VANTREL_INSTALLED_CORE}/vantrel-mdutil)
configure_file(${PROJECT_SOURCE_DIR}/dist/polkit/com.orbecksoftware.vantrel.policy.in
  ${VANTREL_PACKAGE_DIR}/com.orbecksoftware.vantrel.policy @ONLY)
install(FILES ${VANTREL_PACKAGE_DIR}/com.orbecksoftware.vantrel.policy DESTINATION usr/share/polkit-1/actions)
# The bus policy: who may own and call the logging service's names on the system bus.
install(FILES ${PROJECT_SOURCE_DIR}/dist/dbus/com.orbecksoftware.Vantrel.conf DESTINATION usr/share/dbus-1/system.d)

# The package's documents: copyright, changelog (gzip -9n, as Debian's tools compress it),
# the manual page, and the lintian warnings it answers.
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/changelog.in ${VANTREL_PACKAGE_DIR}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/man/vantrel.1 ${VANTREL_PACKAGE_DIR}/vantrel.1 @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(document changelog vantrel.1)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nf --keep ${VANTREL_PACKAGE_DIR}/${document} RESULT_VARIABLE zipped)
  if(NOT zipped EQUAL 0)
    message(FATAL_ERROR "gzip ${VANTREL_PACKAGE_DIR}/${document} failed")
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${VANTREL_PACKAGE_DIR}/changelog.gz
  DESTINATION usr/share/doc/vantrel)
install(FILES ${VANTREL_PACKAGE_DIR}/vantrel.1.gz DESTINATION usr/share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/lintian-overrides DESTINATION usr/share/lintian/overrides
  RENAME vantrel)

# The Debian package: build/vantrel_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_CONTACT "Vantrel developers <vantrel@orbecksoftware.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "uninstaller and disk-cleaning suite")
set(CPACK_PACKAGE_DESCRIPTION [[Vantrel removes an application together with everything that belongs to it:
preferences, caches, support folders, containers, logs, and the files its
logging service saw the application write. Around that it offers cleaning and
maintenance tools: old, large and duplicate files, languages, disk usage, the
system's maintenance scripts, file system checks and the file-name index.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from dpkg-shlibdeps; besides them, what the application runs: pkexec (privileged
# steps), the system bus (the logging service), gpgv (update signatures) and Qt's platform
# plug-ins (no window without one). 7-Zip reads disk-image archives of earlier versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pkexec, dbus, gpgv, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "7zip")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/dist/debian/prerm ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
