# Installs the build into a staging folder, as a package build would, and checks
# that the program, its desktop entry, its polkit action and rule and its manual
# arrive and the entry is valid there.
file(REMOVE_RECURSE ${STAGE})
set(ENV{DESTDIR} ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${installed})")
endif()
foreach(path usr/bin/parlovo usr/share/applications/de.wexmure.parlovoSuite.desktop
             usr/share/polkit-1/actions/de.wexmure.parlovoSuite.administer.policy
             usr/share/polkit-1/rules.d/50-de.wexmure.parlovoSuite.rules usr/share/doc/parlovo/README.md)
  if(NOT EXISTS ${STAGE}/${path})
    message(FATAL_ERROR "${path} was not installed")
  endif()
endforeach()
execute_process(COMMAND desktop-file-validate ${STAGE}/usr/share/applications/de.wexmure.parlovoSuite.desktop
                RESULT_VARIABLE valid)
if(NOT valid EQUAL 0)
  message(FATAL_ERROR "the installed desktop entry is not valid")
endif()
file(REMOVE_RECURSE ${STAGE})
