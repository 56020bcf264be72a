# Writes the desktop entry at install time, when the prefix is known
# (cmake --install --prefix may differ from the configured one). The entry
# names the installed program and its sprite folder by absolute path, so it
# starts whether or not the prefix's bin folder is on PATH.
# In: ENTRY_IN, STAGING (a build folder), COREBOUNCE_APP_ID, BINDIR, DATADIR
# (relative to the prefix or absolute), and the install script's
# CMAKE_INSTALL_PREFIX.

function(installed_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# A value of type string: a backslash is written as two.
function(entry_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# One argument of Exec: quoted when it holds a reserved character, with ",
# `, $ and \ escaped inside the quotes; % is doubled as it starts a field code.
function(exec_argument out value)
  if(value MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(REPLACE "%" "%%" value "${value}")
  entry_string(value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

installed_path(bin_dir "${BINDIR}")
installed_path(data_dir "${DATADIR}")
set(program "${bin_dir}/corebounce")
set(sprite_dir "${data_dir}/corebounce")
if(program MATCHES "[\r\n]" OR sprite_dir MATCHES "[\r\n]")
  message(FATAL_ERROR "corebounce: the install prefix holds a line break; a desktop entry cannot name it")
endif()

exec_argument(COREBOUNCE_EXEC "${program}")
entry_string(COREBOUNCE_TRY_EXEC "${program}")
entry_string(COREBOUNCE_SPRITE_DIR "${sprite_dir}")
# Staged per destination, so installs of one build into several prefixes at
# once do not write each other's entry.
string(SHA1 destination "${CMAKE_INSTALL_PREFIX}|$ENV{DESTDIR}")
set(entry "${STAGING}/${destination}/${COREBOUNCE_APP_ID}.desktop")
configure_file("${ENTRY_IN}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${data_dir}/applications" TYPE FILE FILES "${entry}")
