# ovolan_add_qtest(NAME SOURCES file... LIBS target...)
# One Qt Test executable, run by ctest with the offscreen platform unless the caller asks otherwise.
function(ovolan_add_qtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets ${T_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    add_test(NAME ${name} COMMAND ${name})
    set(env QT_QPA_PLATFORM=offscreen OVOLAN_SOURCE_DIR=${PROJECT_SOURCE_DIR} ${T_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
endfunction()

# ovolan_public_headers(TARGET header...)
# The headers a library's users include as <ovolan/Name.h>. In the build tree they are
# forwarding headers, so that no header exists twice for #pragma once; an install puts the real
# ones together under include/ovolan/, where their quoted includes find each other.
function(ovolan_public_headers target)
    foreach(header ${ARGN})
        get_filename_component(path ${header} ABSOLUTE)
        get_filename_component(name ${header} NAME)
        file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/include/ovolan/${name}
             CONTENT "#include \"${path}\"\n" @ONLY)
        install(FILES ${path} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ovolan COMPONENT devel)
    endforeach()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
                                                $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()

# ovolan_library_version(target...)
# Libraries that programs link get a versioned soname, so that an install can hold two.
function(ovolan_library_version)
    foreach(target ${ARGN})
        set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                                                   SOVERSION ${PROJECT_VERSION_MAJOR})
    endforeach()
endfunction()

# ovolan_package(TARGET REQUIRES package...)
# A package library links the packages it requires and tells the host their names, in the
# order given, with the project's version: <PackageMeta.h>, private to the target, defines
# PACKAGE_NAME (the target's), PACKAGE_VERSION ("1.0.0.0") and PACKAGE_REQUIRES (each name
# followed by a comma).
function(ovolan_package target)
    cmake_parse_arguments(P "" "" "REQUIRES" ${ARGN})
    target_link_libraries(${target} PUBLIC ${P_REQUIRES})
    set(tweak 0)
    if(NOT PROJECT_VERSION_TWEAK STREQUAL "")
        set(tweak ${PROJECT_VERSION_TWEAK})
    endif()
    set(requires "")
    foreach(package ${P_REQUIRES})
        string(APPEND requires "\"${package}\", ")
    endforeach()
    set(version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${tweak})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-package)
    file(CONFIGURE OUTPUT ${dir}/PackageMeta.h
         CONTENT "#pragma once\n\n#define PACKAGE_NAME \"@target@\"\n#define PACKAGE_VERSION \"@version@\"\n#define PACKAGE_REQUIRES @requires@\n"
         @ONLY)
    target_include_directories(${target} PRIVATE ${dir})
endfunction()

# ovolan_hidden_library(target...)
# An installed library exports only what its headers mark with <TARGET>_EXPORT, from the
# generated <target>_export.h that is installed beside them. <TARGET>_TEST_EXPORT marks what
# only the tests reach, exported only in a build that has them.
include(GenerateExportHeader)
function(ovolan_hidden_library)
    foreach(target ${ARGN})
        string(TOLOWER ${target} name)
        string(TOUPPER ${target} macro)
        if(OVOLAN_BUILD_TESTS)
            set(test_export "#define ${macro}_TEST_EXPORT ${macro}_EXPORT")
        else()
            set(test_export "#define ${macro}_TEST_EXPORT")
        endif()
        generate_export_header(${target} EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/${name}_export.h
                               CUSTOM_CONTENT_FROM_VARIABLE test_export)
        set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                   VISIBILITY_INLINES_HIDDEN ON)
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}>)
        install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_export.h
                DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ovolan COMPONENT devel)
    endforeach()
endfunction()
