# The installed PREFIX holds the programs, the desktop entry, the AppStream
# metadata, the icon as SVG and as PNGs of the named pixel sizes, both man
# pages, and the library with its headers and CMake package.
set(expected
  ${BINDIR}/quorvel
  ${BINDIR}/quorvel-cli
  ${DATADIR}/applications/${ID}.desktop
  ${DATADIR}/metainfo/${ID}.metainfo.xml
  ${DATADIR}/icons/hicolor/scalable/apps/${ID}.svg
  ${MANDIR}/man1/quorvel.1
  ${MANDIR}/man1/quorvel-cli.1
  ${LIBDIR}/libquorvel_compiler.a
  ${LIBDIR}/cmake/Quorvel/QuorvelConfig.cmake
  ${LIBDIR}/cmake/Quorvel/QuorvelConfigVersion.cmake
  ${INCLUDEDIR}/quorvel/TCompile.h
  ${INCLUDEDIR}/quorvel/GuardedRun.h
)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(SEND_ERROR "missing: ${file}")
  endif()
endforeach()

# A PNG gives its width and height as 32-bit big-endian numbers at byte 16.
foreach(size 16 32 48 64 128 256)
  set(png ${PREFIX}/${DATADIR}/icons/hicolor/${size}x${size}/apps/${ID}.png)
  if(NOT EXISTS ${png})
    message(SEND_ERROR "missing: the ${size} pixel icon")
    continue()
  endif()
  file(READ ${png} header LIMIT 8 OFFSET 16 HEX)
  string(SUBSTRING ${header} 0 8 width_hex)
  string(SUBSTRING ${header} 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    message(SEND_ERROR "the ${size} pixel icon is ${width} x ${height}")
  endif()
endforeach()
