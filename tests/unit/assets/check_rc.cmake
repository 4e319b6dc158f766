# Compiles assets/corvane.rc with the MinGW resource compiler, reads the result back as
# resource script and checks the icon group and the version block in it.
#   cmake -DRC=<corvane.rc> -DOUT=<folder> -DCPP=<C compiler> -P check_rc.cmake
find_program(WINDRES x86_64-w64-mingw32-windres)
if(NOT WINDRES)
  message(FATAL_ERROR "x86_64-w64-mingw32-windres not found; scripts/install-deps installs it")
endif()

get_filename_component(_rc_dir ${RC} DIRECTORY)
file(MAKE_DIRECTORY ${OUT})
# The Windows SDK headers are not needed, so the host's preprocessor stands in for the
# MinGW one.
execute_process(
  COMMAND ${WINDRES} --preprocessor=${CPP} --preprocessor-arg=-E --preprocessor-arg=-xc
          --preprocessor-arg=-DRC_INVOKED -I ${_rc_dir} -i ${RC} -O res -o ${OUT}/corvane.res
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "windres could not compile ${RC}")
endif()
execute_process(
  COMMAND ${WINDRES} -i ${OUT}/corvane.res -O rc
  OUTPUT_VARIABLE _script
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "windres could not read back ${OUT}/corvane.res")
endif()

foreach(_expected
    "32512 14 /\\* RT_GROUP_ICON \\*/"
    "Has 7 elements"
    "FILEVERSION 0, 1, 0, 0"
    "PRODUCTVERSION 0, 1, 0, 0"
    "VALUE \"CompanyName\", \"Corvane\""
    "VALUE \"FileDescription\", \"Corvane\""
    "VALUE \"ProductName\", \"Corvane\""
    "VALUE \"FileVersion\", \"0.1.0\""
    "VALUE \"ProductVersion\", \"0.1.0\"")
  if(NOT _script MATCHES "${_expected}")
    message(FATAL_ERROR "the compiled resource lacks ${_expected}")
  endif()
endforeach()
