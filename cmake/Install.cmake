# What `cmake --install` puts in place.

include(CMakePackageConfigHelpers)

get_property(libraries GLOBAL PROPERTY QZ_LIBRARIES)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME libraries)
set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/qz)

install(DIRECTORY include/ TYPE INCLUDE)
install(TARGETS ${libraries} EXPORT qz INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT qz NAMESPACE qz:: FILE qzConfig.cmake DESTINATION ${package_folder})
write_basic_package_version_file(qzConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qzConfigVersion.cmake DESTINATION ${package_folder})

# A pkg-config file finds the rest from its own place, so it holds for any prefix and for a staged install.
set(pkgconfig_folder ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig)
cmake_path(RELATIVE_PATH CMAKE_INSTALL_FULL_INCLUDEDIR BASE_DIRECTORY ${pkgconfig_folder} OUTPUT_VARIABLE headers)
foreach(library IN LISTS libraries)
    get_property(requires TARGET ${library} PROPERTY QZ_REQUIRES)
    list(JOIN requires " " requires)
    configure_file(cmake/library.pc.in pkgconfig/${library}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# libqz_wyn loads its modules from a fixed path, so they follow DESTDIR but not the prefix.
get_property(modules GLOBAL PROPERTY QZ_ENCRYPTION_MODULES)
install(TARGETS ${modules} DESTINATION /usr/lib COMPONENT modules)
