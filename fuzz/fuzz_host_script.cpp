// The host program's script language: the input is a script (one command or prompt answer a
// line) run by the shell with the add-in loaded on the signed sample configuration, as
// "sentravale-host --script" runs it. Scripts have found a use-after-free and an endless loop
// before, so every run is bounded: an input holds at most kMaxInputBytes bytes (longer ones
// are skipped: a script of that size holds a connect, a load and a handful of commands, as
// every input that found a fault did, and runs count in the hundreds a second where scripts
// of kilobytes ran a dozen), at most kMaxLines lines are read (commands and answers
// together; after that the input ends, as at the end of a file), time is a manual clock (a
// "wait" fires the timers without sleeping), and no line holding "/" is read, so every file
// a script names stays in this run's own temporary folders. A failed command or check is
// the script's business; what must not happen is a crash, a hang or an exception other than
// the shell's own reports escaping. SENTRAVALE_FUZZ_DUMP names a file that receives the
// session's output (to see what an input did).
//
// Every input starts as the program does: a new shell connects Outlook, and the configuration
// loads when a "wait" passes 500 ms. That start is a small part of a run; the rest is what
// the commands do (connecting a host anew, loading the configuration, saving packages, whose
// deflate streams are costly under the address sanitizer). What stays the same from run to
// run is kept by the code itself, never by this target: the configuration loader takes its
// copy of the document it checked from the same bytes before. So an input gives the same
// output whether it is replayed alone or after others (compare SENTRAVALE_FUZZ_DUMP files,
// with the scratch folder's name, which differs per process, left aside).
//
// Dictionary: fuzz/dict/host_script.dict
// Fuzzing options: -max_len=128 -entropic=0
// (inputs of up to kMaxInputBytes; the entropic schedule is left off, as it spent about a
// third of the time reweighing this target's many coverage features after every run)
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "host_shell.h"
#include "os/clock.h"
#include "ui/console_ui.h"
#include "os/files.h"
#include "os/machine.h"
#include "os/registry.h"
#include "os/text.h"
#include "recording_ui.h"

namespace fs = std::filesystem;
using os::Text;

namespace {

// A run costs about its number of commands; 32 keeps runs short while still holding a
// connect, a load, a few documents or mails and their checks (the inputs that found faults
// need six lines at most).
constexpr size_t kMaxLines = 32;
constexpr size_t kMaxInputBytes = 128;  // as -max_len above says
constexpr size_t kMaxLineBytes = 512;

class NoHttp : public os::HttpClient {
 public:
  bool GetToFile(const std::string&, const fs::path&, std::string* error) override {
    if (error) *error = "no network here";
    return false;
  }
};

// The console, with a file name typed at a prompt taken in the documents folder (the
// program would take it in its working directory).
class SandboxUi : public ui::ConsoleUi {
 public:
  SandboxUi(LineSource source, std::ostream& out, fs::path documents)
      : ConsoleUi(std::move(source), out), documents_(std::move(documents)) {}
  bool PromptForFileName(const Text& title, bool forSave, Text& fileName) override {
    if (!ConsoleUi::PromptForFileName(title, forSave, fileName)) return false;
    const fs::path p = os::PathFromText(fileName);
    if (!p.is_absolute()) fileName = os::TextFromPath(documents_ / p);
    return true;
  }

 private:
  fs::path documents_;
};

// A private folder for the whole fuzzing process; each input starts with empty application
// data and documents folders in it. It is made in $TMPDIR, else in /dev/shm where there is
// one: the shell saves with fsync, which on a disk costs more than the rest of a run.
struct Scratch {
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = base + "/fuzz-host-script.XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    dir = templ;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void Reset() const {
    for (const char* sub : {"app", "docs"}) {
      std::error_code ec;
      fs::remove_all(dir / sub, ec);
      fs::create_directories(dir / sub);
    }
  }
  fs::path dir;
};

// The script's lines, without those naming paths, and at most kMaxLines of them read.
class Lines {
 public:
  explicit Lines(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && lines_.size() < 4 * kMaxLines) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, std::min(end - start, kMaxLineBytes));
      if (line.find('/') == std::string_view::npos) lines_.emplace_back(line);
      start = end + 1;
    }
  }
  std::optional<std::string> Next() {
    if (next_ >= lines_.size() || read_ >= kMaxLines) return std::nullopt;
    ++read_;
    return lines_[next_++];
  }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
  size_t read_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return 0;
  static Scratch scratch;
  scratch.Reset();

  os::MemoryRegistry registry;
  registry.SetString(os::Hive::LocalMachine, u"\\SOFTWARE\\SENTRAVALE", u"ConfigFile",
                     os::Utf8ToText(SENTRAVALE_SOURCE_DIR "/examples/sample-config.json"));
  registry.CreateKey(os::Hive::CurrentUser, u"Software\\Microsoft\\Office\\16.0\\Outlook\\Message");
  os::FixedFolders folders(scratch.dir / "app", scratch.dir / "docs");
  NoHttp http;
  os::ManualClock clock;
  os::FixedWallClock wall{{"13.12.2026", "14:30:05"}};
  std::ostringstream out;

  // The line source of the program's script mode: a prompt that meets a shell command is
  // cancelled and the command runs next.
  Lines lines(std::string_view(reinterpret_cast<const char*>(data), size));
  bool promptRead = true;
  std::optional<std::string> pending;
  host::HostShell* shellPtr = nullptr;
  auto source = [&]() -> std::optional<std::string> {
    if (pending) {
      if (promptRead) return std::nullopt;
      auto line = std::move(pending);
      pending.reset();
      return line;
    }
    for (;;) {
      auto line = lines.Next();
      if (!line) return line;
      size_t b = line->find_first_not_of(" \t");
      if (b != std::string::npos && (*line)[b] == '#') continue;
      if (promptRead && shellPtr && shellPtr->IsCommand(*line)) {
        pending = line;
        shellPtr->ScriptFailure("the script answers the prompt");
        return std::nullopt;
      }
      return line;
    }
  };
  SandboxUi console(source, out, scratch.dir / "docs");
  host::RecordingUi ui(console);

  os::MachineServices services;
  services.registry = &registry;
  services.folders = &folders;
  services.http = &http;
  services.clock = &clock;
  services.wallClock = &wall;
  os::ScopedMachine machine(services);
  ui::ScopedUi scopedUi(&ui);

  host::HostShell shell(out, ui, clock, true);
  shellPtr = &shell;
  shell.Connect(host::HostApp::Outlook);
  for (;;) {
    promptRead = false;
    auto line = source();
    promptRead = true;
    if (!line || !shell.Execute(*line)) break;
  }
  shellPtr = nullptr;
  shell.PrintSummary();
  if (const char* dump = std::getenv("SENTRAVALE_FUZZ_DUMP"); dump && *dump)
    std::ofstream(dump, std::ios::binary | std::ios::app) << out.str();
  return 0;
}
