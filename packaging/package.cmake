# The Debian package korvel_<version>_<arch>.deb, made by CPack from the install rules
# (scripts/package configures a build for the prefix /usr and runs it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "Korvel developers <korvel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "switch relays on a parallel port on a daily schedule")
# The summary is the description's first line; CPack indents the rest for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Korvel drives up to eight relays wired to the data lines of a PC parallel
port from a plain-text time file, in an 80 x 25 window on a text terminal.
korvel-check shows what Korvel makes of a time file.

The package adds the system user korvel (group lp) and /var/lib/korvel, and
two systemd units that start Korvel at boot: korvel.service in a tmux session
to attach to, and korvel@tty2.service on a virtual console.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The libraries the programs are linked with: found by dpkg-shlibdeps (dpkg-dev) where it is
# installed, else named here (Debian 12's packages; ncurses is reached through libtinfo).
# korvel.service runs Korvel in tmux, and cannot start without it: a Depends, not a Recommends.
# postinst adds the user korvel with adduser where systemd-sysusers is missing.
set(KORVEL_PACKAGE_DEPENDS "adduser, tmux")
find_program(KORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KORVEL_DPKG_SHLIBDEPS)
  # CPack adds the libraries it finds to what is named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KORVEL_PACKAGE_DEPENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "${KORVEL_PACKAGE_DEPENDS}, libc6, libgcc-s1, libmosquitto1, libnova-0.16-0, libstdc++6, libsystemd0, libtinfo6")
endif()
# Maintainer scripts: the user and the directory at install, the units stopped at removal.
foreach(script postinst prerm postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
