# What `cmake --install` puts under the prefix: the runtime libraries with their headers and a
# CMake package for applications, the designer with its packages, kly, and the Qt Designer plugin.
include(CMakePackageConfigHelpers)

install(TARGETS rtl60 vcl60 OvolanRT6 EXPORT OvolanTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT devel)
# The designer loads every package of the folder it finds them in (see DefaultPackageDirectory).
install(TARGETS designide60 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT designer)
install(TARGETS OvolanDN6 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT designer)
install(TARGETS ovolan-designer kly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT designer)

set(OVOLAN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ovolan)
install(EXPORT OvolanTargets NAMESPACE Ovolan:: DESTINATION ${OVOLAN_CMAKE_DIR} COMPONENT devel)
configure_package_config_file(cmake/OvolanConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/OvolanConfig.cmake
                              INSTALL_DESTINATION ${OVOLAN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OvolanConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OvolanConfig.cmake ${PROJECT_BINARY_DIR}/OvolanConfigVersion.cmake
        DESTINATION ${OVOLAN_CMAKE_DIR} COMPONENT devel)
