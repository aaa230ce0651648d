# The ranking server as the package nirvelle-ranking-server: the upload
# service, the page program, lighttpd's configuration for an instance of its
# own, the systemd units (upload service, page, the page's firewall cap), the
# settings file, the admin command and the rotation of the page's access log.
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
# The facts the upload service shares with the game, written by the build
# (tools/ranking_facts).
install(FILES ${NIRVELLE_RANKING_FACTS_DIR}/ranking_facts.py
  DESTINATION ${ranking_libexec} COMPONENT server EXCLUDE_FROM_ALL)
# The admin command. A fresh build folder has no ranking-server/ yet.
file(MAKE_DIRECTORY ${ranking_out})
file(CREATE_LINK ../${ranking_libexec}/ranking_admin.py ${ranking_out}/nirvelle-ranking SYMBOLIC)
install(FILES ${ranking_out}/nirvelle-ranking
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server EXCLUDE_FROM_ALL)
install(TARGETS dorederozoz.cgi
  RUNTIME DESTINATION ${ranking_libexec} COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${ranking_source}/systemd/nirvelle-ranking-ftpd.service ${ranking_source}/systemd/nirvelle-ranking-web.service
  ${ranking_source}/systemd/nirvelle-ranking-firewall.service
  DESTINATION /lib/systemd/system COMPONENT server EXCLUDE_FROM_ALL)
# The page's per-address connection cap for nftables, loaded by
# nirvelle-ranking-firewall.service, which gives the port (WEB_PORT) as a
# define: the file's own default goes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ranking_source}/ranking-web.nft)
file(READ ${ranking_source}/ranking-web.nft ranking_nft)
string(REGEX REPLACE "\ndefine ranking_web_port = [^\n]*" "" ranking_nft_packaged "${ranking_nft}")
if(ranking_nft_packaged STREQUAL ranking_nft OR ranking_nft_packaged MATCHES "define ranking_web_port")
  message(FATAL_ERROR "server/ranking-web.nft: no single line \"define ranking_web_port = PORT\" to take out")
endif()
string(REGEX REPLACE "^(#[^\n]*\n)+" "" ranking_nft_packaged "${ranking_nft_packaged}")
file(WRITE ${ranking_out}/ranking-web.nft
  "# The ranking page's cap on simultaneous connections per client address\n"
  "# (32; the rest are reset before lighttpd sees them), loaded by\n"
  "# nirvelle-ranking-firewall.service as\n"
  "#   nft -D ranking_web_port=PORT -f /usr/lib/nirvelle-ranking/ranking-web.nft\n"
  "${ranking_nft_packaged}")
install(FILES ${ranking_out}/ranking-web.nft DESTINATION ${ranking_libexec} COMPONENT server EXCLUDE_FROM_ALL)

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

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME nirvelle-ranking-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_DESCRIPTION
  "internet ranking server of the Nirvelle perfume quiz\n\
The game's players send their results here: an append-only FTP upload\n\
service (pyftpdlib) keeps one ranking log per question count, and a page\n\
served by lighttpd lists the best ten of each count. Both run as systemd\n\
services under users of their own; settings are in\n\
/etc/nirvelle-ranking/ranking.conf, and the command nirvelle-ranking hides\n\
or shows entries.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "python3, python3-pyftpdlib, lighttpd, lighttpd-modules-lua, adduser")
# nft for the optional nirvelle-ranking-firewall.service.
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "nftables")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/ranking-server/conffiles
  ${CMAKE_CURRENT_SOURCE_DIR}/ranking-server/postinst
  ${CMAKE_CURRENT_SOURCE_DIR}/ranking-server/prerm
  ${CMAKE_CURRENT_SOURCE_DIR}/ranking-server/postrm)
