/*
 * Reads a line through libedit's callback interface: ReadLine installs OnLine, waits on the event
 * loop until the descriptor is readable and feeds libedit one read at a time, and OnLine stores
 * the finished line in the shared globals and removes the handler, which ends the wait.
 */
#include "line_editor.h"

#include <stdio.h>
#include <stdlib.h>

#include <editline/readline.h>

namespace host {

namespace {

// libedit's callback interface hands the line to a plain function.
bool g_done = false;
std::optional<std::string> g_line;

// A null line means end of input and leaves g_line empty.
void OnLine(char* line) {
  g_done = true;
  if (line) {
    g_line = std::string(line);
    free(line);
  } else {
    g_line.reset();
  }
  rl_callback_handler_remove();
}

}  // namespace

LineEditor::LineEditor(int fd, os::EventLoop& loop) : fd_(fd), loop_(loop) {
  rl_readline_name = const_cast<char*>("sentravale-host");
  using_history();
}

LineEditor::~LineEditor() { clear_history(); }

std::optional<std::string> LineEditor::ReadLine(const std::string& prompt) {
  g_done = false;
  g_line.reset();
  rl_callback_handler_install(prompt.c_str(), OnLine);
  while (!g_done) {
    // When the wait fails, the installed handler is removed before returning nothing.
    if (!loop_.WaitReadable(fd_)) {
      rl_callback_handler_remove();
      return std::nullopt;
    }
    rl_callback_read_char();
  }
  // Lines of only spaces and tabs are not added to the history.
  if (g_line && g_line->find_first_not_of(" \t") != std::string::npos) add_history(g_line->c_str());
  return std::move(g_line);
}

}  // namespace host
