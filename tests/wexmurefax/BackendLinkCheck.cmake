# Fails when BINARY (the fax backend) links a library, or carries code, that the fax backend must
# not pull in: widgets, WebEngine, the FTP client, the address book, and of the
# box model the page chain, the stored box information and the analysis of
# storage, lines and ports.
# cmake -DBINARY=<file> -DREADELF=<readelf> -DNM=<nm> -P BackendLinkCheck.cmake

execute_process(COMMAND ${READELF} --dynamic ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the dynamic section of ${BINARY}")
endif()
foreach(library Qt6Widgets Qt6WebEngineCore Qt6WebEngineWidgets Qt6Qml)
  if(dynamic MATCHES "lib${library}\\.so")
    message(FATAL_ERROR "${BINARY} links lib${library}")
  endif()
endforeach()

execute_process(COMMAND ${NM} --demangle ${BINARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot list the symbols of ${BINARY}")
endif()
foreach(code CurlFTP FtpOperation ABAddressBookQVX AddressBookPerson VCard:: QWidget QWebEngine
             QVXFritzBoxPageChain QVXFritzBox::loadBoxInfo QVXFritzBoxTR064Analysis QVXFritzBoxStorageCheck
             QVXFritzBoxValueQueries)
  string(FIND "${symbols}" "${code}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${BINARY} carries ${code}")
  endif()
endforeach()
message(STATUS "${BINARY} pulls in none of it")
