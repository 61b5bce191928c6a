# Installs a build tree into a scratch prefix, then configures, builds and runs the outside
# consumer project against that prefix only.
#
#   cmake -DBUILD_DIR=... -DCONSUMER_SOURCE_DIR=... -DWORK_DIR=... -DLIBDIR=...
#         -DCXX_COMPILER=... [-DCXX_FLAGS=...] [-DLINK_FLAGS=...] [-DBUILD_TYPE=...]
#         [-DQT_PREFIX=...] -P CodeGenConsumerTest.cmake
foreach(var BUILD_DIR CONSUMER_SOURCE_DIR WORK_DIR LIBDIR CXX_COMPILER)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

function(run_step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}): ${ARGN}")
    endif()
endfunction()

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file
        include/CodeGen/XmlReader.h
        include/CodeGen/codegen_base_export.h
        include/WexLogger/IWexLogger.h
        include/WexLogger/WexLogConfig.h
        include/WexLogger/wexlogger_export.h
        include/wextools/wextools_filesystem.h
        include/wextools/wextools_export.h
        ${LIBDIR}/libcodegen_base.so
        ${LIBDIR}/libWexLogger.so
        ${LIBDIR}/libwextools.so
        ${LIBDIR}/cmake/CodeGenBase/CodeGenBaseConfig.cmake
        ${LIBDIR}/cmake/CodeGenBase/CodeGenBaseConfigVersion.cmake)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

# Only the scratch prefix and Qt are visible: nothing may leak in from the build tree.
set(search_path ${prefix})
if(QT_PREFIX)
    list(APPEND search_path ${QT_PREFIX})
endif()
list(JOIN search_path ";" search_path)
run_step("consumer configure" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${consumer_build}
    "-DCMAKE_PREFIX_PATH=${search_path}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
run_step("consumer build" ${CMAKE_COMMAND} --build ${consumer_build})
run_step("consumer run" ${consumer_build}/consumer ${CONSUMER_SOURCE_DIR}/service.xml
    ${WORK_DIR}/sql)
