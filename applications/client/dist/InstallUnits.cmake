# Run by `cmake --install` (component "units"): writes the remote host's two units for the program
# folder under the prefix given and installs them. HX_INSTALL_PROGRAM_DIR,
# HX_INSTALL_SYSTEM_UNIT_DIR, HX_UNITS_SOURCE and HX_UNITS_STAGING come from the install rule.
set(folder "${HX_INSTALL_PROGRAM_DIR}")
if(NOT IS_ABSOLUTE "${folder}")
  set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
endif()
# The program as one word of systemd's command line, whatever the prefix holds: quoted, with its
# backslashes and quotes escaped and the percent signs of systemd's %-escapes doubled.
set(program "${folder}/tvx_client")
string(REPLACE "\\" "\\\\" program "${program}")
string(REPLACE "\"" "\\\"" program "${program}")
string(REPLACE "%" "%%" program "${program}")
set(HX_PROGRAM "\"${program}\"")

# Each install writes its units into a folder of its own: two installs with different prefixes at
# once (parallel test runs) must not copy each other's half-written files.
string(RANDOM LENGTH 16 staging)
set(staging "${HX_UNITS_STAGING}/units-${staging}")
set(systemUnits "${HX_INSTALL_SYSTEM_UNIT_DIR}")
if(NOT IS_ABSOLUTE "${systemUnits}")
  set(systemUnits "${CMAKE_INSTALL_PREFIX}/${systemUnits}")
endif()
set(destination_system "${systemUnits}")
set(destination_user "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
foreach(unit system/rezevi-zara.service user/rezevi-zara-agent.service)
  get_filename_component(name "${unit}" NAME)
  get_filename_component(kind "${unit}" DIRECTORY)
  configure_file("${HX_UNITS_SOURCE}/${name}.in" "${staging}/${kind}/${name}" @ONLY)
  file(INSTALL DESTINATION "${destination_${kind}}" TYPE FILE FILES "${staging}/${kind}/${name}")
endforeach()
file(REMOVE_RECURSE "${staging}")
