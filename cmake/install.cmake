# `cmake --install` puts the engine, its header and a CMake package under the
# prefix, so that another project can find_package(strandel) and link
# strandel::search.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

install(TARGETS strandel_search
  EXPORT strandelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/strandel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS strandel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(strandel_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/strandel)
install(EXPORT strandelTargets NAMESPACE strandel:: DESTINATION ${strandel_package_dir})
configure_package_config_file(cmake/strandelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/strandelConfig.cmake
  INSTALL_DESTINATION ${strandel_package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/strandelConfigVersion.cmake
  VERSION 1.0.0 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/strandelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/strandelConfigVersion.cmake
        DESTINATION ${strandel_package_dir})
