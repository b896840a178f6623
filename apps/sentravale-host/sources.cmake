# The host program's shell: every source but main.cpp (the fuzz target that runs scripts links
# them too).
set(SENTRAVALE_HOST_SOURCES
  addin_loader.cpp
  command_line.cpp
  host_commands.cpp
  host_shell.cpp
  overlay_registry.cpp
  recording_ui.cpp
  script_checks.cpp
)
list(TRANSFORM SENTRAVALE_HOST_SOURCES PREPEND ${SENTRAVALE_SOURCE_DIR}/apps/sentravale-host/)
