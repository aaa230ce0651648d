# The ranking server as the package nirvelle-ranking-server: the upload
# service, the page program, lighttpd's configuration for an instance of its
# own, the two systemd units, the settings file, the admin command and the
# rotation of the page's access log.
# Component "server", left out of a plain `cmake --install` (its files go to
# /etc and /lib, outside any prefix): `cmake --install build --component
# server` or the package installs it.
set(ranking_libexec lib/nirvelle-ranking)
set(ranking_state /var/lib/nirvelle-ranking)
set(ranking_etc /etc/nirvelle-ranking)
set(ranking_source ${PROJECT_SOURCE_DIR}/server)
set(ranking_out ${CMAKE_CURRENT_BINARY_DIR}/ranking-server)

install(PROGRAMS ${ranking_source}/ranking_ftpd.py ${ranking_source}/ranking_admin.py
  DESTINATION ${ranking_libexec} COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${ranking_source}/ranking_page.lua
  DESTINATION ${ranking_libexec} COMPONENT server EXCLUDE_FROM_ALL)
# The facts the upload service shares with the game, written by the build.
if(DEFINED NIRVELLE_RANKING_FACTS_DIR)
  install(FILES ${NIRVELLE_RANKING_FACTS_DIR}/ranking_facts.py
    DESTINATION ${ranking_libexec} COMPONENT server EXCLUDE_FROM_ALL)
endif()
# The admin command.
file(CREATE_LINK ../${ranking_libexec}/ranking_admin.py ${ranking_out}/nirvelle-ranking SYMBOLIC)
install(FILES ${ranking_out}/nirvelle-ranking
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server EXCLUDE_FROM_ALL)
install(TARGETS dorederozoz.cgi
  RUNTIME DESTINATION ${ranking_libexec} COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${ranking_source}/systemd/nirvelle-ranking-ftpd.service ${ranking_source}/systemd/nirvelle-ranking-web.service
  DESTINATION /lib/systemd/system COMPONENT server EXCLUDE_FROM_ALL)

# lighttpd's configuration, filled in from server/lighttpd.conf.in. The
# address, port and any @KEY@ named after a setting of ranking.conf come from
# that file through the environment the unit gives lighttpd (env.KEY), so an
# admin edits one file only.
file(STRINGS ranking.conf ranking_settings REGEX "^[A-Z_]+=")
set(ranking_lighttpd_values
  BIND env.WEB_ADDRESS
  PORT env.WEB_PORT
  DOCROOT /usr/${ranking_libexec}/www
  LOGDIR ${ranking_state}/logs
  PAGESDIR ${ranking_state}/pages
  CACHEDIR /var/cache/nirvelle-ranking
  CGI /usr/${ranking_libexec}/dorederozoz.cgi
  SOCKET /run/nirvelle-ranking/page.socket
  LUA /usr/${ranking_libexec}/ranking_page.lua
  ACCESSLOG /var/log/nirvelle-ranking/access.log)
foreach(setting ${ranking_settings})
  string(REGEX REPLACE "=.*" "" key "${setting}")
  list(APPEND ranking_lighttpd_values ${key} env.${key})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ranking_source}/lighttpd.conf.in ranking.conf)
file(READ ${ranking_source}/lighttpd.conf.in ranking_lighttpd)
# The template's opening comment lists its placeholders: not wanted here.
string(REGEX REPLACE "^(#[^\n]*\n)+" "" ranking_lighttpd "${ranking_lighttpd}")
while(ranking_lighttpd_values)
  list(POP_FRONT ranking_lighttpd_values name value)
  if(value MATCHES "^env\\.")
    # An expression, not a string: quoted placeholders lose their quotes.
    string(REPLACE "\"@${name}@\"" "${value}" ranking_lighttpd "${ranking_lighttpd}")
  endif()
  string(REPLACE "@${name}@" "${value}" ranking_lighttpd "${ranking_lighttpd}")
endwhile()
string(REGEX REPLACE "#[^\n]*" "" uncommented "${ranking_lighttpd}")
if(uncommented MATCHES "@[A-Z_]+@")
  message(FATAL_ERROR "server/lighttpd.conf.in: no value for ${CMAKE_MATCH_0} in packaging/RankingServer.cmake")
endif()
file(WRITE ${ranking_out}/lighttpd.conf
  "# lighttpd configuration of the ranking page, started by\n"
  "# nirvelle-ranking-web.service. Its address, port and the human minimum are\n"
  "# read from the environment, which the unit takes from ranking.conf: set them\n"
  "# there.\n${ranking_lighttpd}")
install(FILES ${ranking_out}/lighttpd.conf ranking.conf
  DESTINATION ${ranking_etc} COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ranking-server/logrotate
  DESTINATION /etc/logrotate.d RENAME nirvelle-ranking-server COMPONENT server EXCLUDE_FROM_ALL)
install(DIRECTORY DESTINATION ${ranking_libexec}/www COMPONENT server EXCLUDE_FROM_ALL)

# What Debian wants beside every package.
file(READ changelog.in ranking_changelog)
string(REGEX REPLACE "^nirvelle " "nirvelle-ranking-server " ranking_changelog "${ranking_changelog}")
string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" ranking_changelog "${ranking_changelog}")
file(WRITE ${ranking_out}/changelog "${ranking_changelog}")
configure_file(nirvelle-ranking.8.in ${ranking_out}/nirvelle-ranking.8 @ONLY)
add_custom_command(OUTPUT ${ranking_out}/changelog.gz ${ranking_out}/nirvelle-ranking.8.gz
  COMMAND gzip -9 -n -c changelog > changelog.gz
  COMMAND gzip -9 -n -c nirvelle-ranking.8 > nirvelle-ranking.8.gz
  DEPENDS ${ranking_out}/changelog ${ranking_out}/nirvelle-ranking.8
  WORKING_DIRECTORY ${ranking_out}
  VERBATIM)
add_custom_target(ranking_package_docs ALL DEPENDS ${ranking_out}/changelog.gz ${ranking_out}/nirvelle-ranking.8.gz)
install(FILES ${ranking_out}/nirvelle-ranking.8.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server EXCLUDE_FROM_ALL)
install(FILES copyright ${ranking_out}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nirvelle-ranking-server COMPONENT server EXCLUDE_FROM_ALL)
# The per-address connection cap of the page, for the host's firewall.
install(FILES ${ranking_source}/ranking-web.nft
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nirvelle-ranking-server/examples COMPONENT server EXCLUDE_FROM_ALL)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME nirvelle-ranking-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_SERVER_DESCRIPTION
  "internet ranking server of the Nirvelle perfume quiz\n\
The game's players send their results here: an append-only FTP upload\n\
service (pyftpdlib) keeps one ranking log per question count, and a page\n\
served by lighttpd lists the best ten of each count. Both run as systemd\n\
services under users of their own; settings are in\n\
/etc/nirvelle-ranking/ranking.conf, and the command nirvelle-ranking hides\n\
or shows entries.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "python3, python3-pyftpdlib, lighttpd, lighttpd-modules-lua, adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/ranking-server/conffiles
  ${CMAKE_CURRENT_SOURCE_DIR}/ranking-server/postinst
  ${CMAKE_CURRENT_SOURCE_DIR}/ranking-server/prerm
  ${CMAKE_CURRENT_SOURCE_DIR}/ranking-server/postrm)
