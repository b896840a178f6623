// sentravale-host: loads the add-in into the in-memory Outlook (and, on request, Word, Excel
// or PowerPoint) host and lets a person drive it from the console, or replays a script.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "host_shell.h"
#include "line_editor.h"
#include "marking/config_loader.h"
#include "overlay_registry.h"
#include "os/clock.h"
#include "ui/console_ui.h"
#include "os/event_loop.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/curl_http_client.h"
#include "os/machine.h"
#include "os/registry.h"
#include "recording_ui.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: sentravale-host [options]\n"
    "  --appdata DIR            application-data folder (default $XDG_DATA_HOME/sentravale)\n"
    "  --registry-machine FILE  machine registry file (default /etc/sentravale/registry.json)\n"
    "  --registry-user FILE     user registry file (default ~/.config/sentravale/registry.json)\n"
    "  --config LOCATION        the configuration's place (file or http(s) address) instead of the\n"
    "                           registry's ConfigFile value\n"
    "  --script FILE            reads the commands (and the answers to prompts) from FILE; the exit\n"
    "                           status is 1 when a check of the script fails\n"
    "  --demo                   runs the bundled demo (examples/demo.script, or --script FILE) on the\n"
    "                           signed sample configuration in temporary folders\n"
    "  --help                   this text and the shell's commands\n";

struct Options {
  std::optional<fs::path> appData, machineRegistry, userRegistry, script;
  std::optional<std::string> config;
  bool demo = false, help = false;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= argc) {
        std::cerr << "sentravale-host: " << a << " needs " << what << "\n";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--demo") o.demo = true;
    else if (a == "--appdata") { if (!(v = value("a folder"))) return false; o.appData = fs::absolute(*v); }
    else if (a == "--registry-machine") { if (!(v = value("a file"))) return false; o.machineRegistry = fs::absolute(*v); }
    else if (a == "--registry-user") { if (!(v = value("a file"))) return false; o.userRegistry = fs::absolute(*v); }
    else if (a == "--config") { if (!(v = value("a file or address"))) return false; o.config = *v; }
    else if (a == "--script") { if (!(v = value("a file"))) return false; o.script = *v; }
    else {
      std::cerr << "sentravale-host: unknown option " << a << "\n";
      return false;
    }
  }
  return true;
}

// The application-data folder from the options, the personal folder from the environment.
class HostFolders : public os::Folders {
 public:
  HostFolders(std::optional<fs::path> appData, std::optional<fs::path> personal)
      : appData_(std::move(appData)), personal_(std::move(personal)) {}
  fs::path AppData() const override {
    return appData_ ? os::UsableFolder(*appData_, "application-data") : xdg_.AppData();
  }
  fs::path Personal() const override {
    return personal_ ? os::UsableFolder(*personal_, "personal") : xdg_.Personal();
  }

 private:
  std::optional<fs::path> appData_, personal_;
  os::XdgFolders xdg_;
};

// Without a configuration place the add-in's first message is "PRIMARY CONFIG FILE NOT
// REACHABLE - " with nothing after it: say beforehand what is missing and how to set it.
// A copy the add-in kept in the application-data folder from an earlier load is what it
// loads then (when its signature holds): say so instead.
void TellMissingConfigPlace(std::ostream& out, const os::Registry& registry, const fs::path& machineFile,
                            const fs::path& cachedCopy) {
  std::string problem;
  try {
    for (const char16_t* name : {u"ConfigFile", u"AlternateConfigFile"}) {
      std::optional<os::Text> place =
          registry.ReadString(os::Hive::LocalMachine, u"\\SOFTWARE\\SENTRAVALE", name);
      if (place && !place->empty()) return;
    }
  } catch (const std::exception& e) {
    problem = std::string(" (it cannot be read: ") + e.what() + ")";
  }
  std::error_code ec;
  if (!cachedCopy.empty() && fs::is_regular_file(cachedCopy, ec))
    out << "note: no configuration place is set; the add-in uses the cached copy " << cachedCopy.string()
        << "\n  from an earlier load (when its signature holds).\n";
  else
    out << "note: no configuration place is set, so the add-in has no configuration to load.\n";
  out << "  Give one with --config FILE|URL, or set \"ConfigFile\" (and \"AlternateConfigFile\") in the machine\n"
      << "  registry file " << machineFile.string() << problem << " (or --registry-machine FILE), e.g.\n"
      << "    { \"SOFTWARE\\\\SENTRAVALE\": { \"ConfigFile\": \"/etc/sentravale/Sentravale.json\" } }\n";
}

// The examples folder: beside the working directory, else in the source tree this was built from.
fs::path ExamplesFolder() {
  if (fs::exists("examples/demo.script")) return fs::absolute("examples");
#ifdef SENTRAVALE_SOURCE_DIR
  return fs::path(SENTRAVALE_SOURCE_DIR) / "examples";
#else
  return fs::absolute("examples");
#endif
}

// A private temporary folder for a demo run, removed when the run ends.
class DemoFolder {
 public:
  DemoFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/sentravale-demo.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error(std::string("cannot create a temporary folder: ") + strerror(errno));
    path = buf.data();
  }
  ~DemoFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!ParseOptions(argc, argv, opt)) {
    std::cerr << kUsage;
    return 2;
  }
  if (opt.help) {
    std::cout << kUsage << "\nCommands of the shell:\n";
    os::ManualClock clock;
    ui::ConsoleUi console([] { return std::optional<std::string>(); }, std::cout);
    host::RecordingUi ui(console);
    host::HostShell shell(std::cout, ui, clock, false);
    shell.Execute("help");
    return 0;
  }

  try {
    std::optional<DemoFolder> demo;
    std::optional<fs::path> personal;
    if (opt.demo) {
      // Everything the demo writes stays in a temporary folder: the application data, the
      // documents, and the registry with the sample configuration as its configuration.
      demo.emplace();
      fs::path examples = ExamplesFolder();
      if (!opt.script) opt.script = examples / "demo.script";
      if (!opt.config) opt.config = (examples / "sample-config.json").string();
      if (!opt.appData) opt.appData = demo->path / "appdata";
      personal = demo->path / "documents";
      if (!opt.machineRegistry) {
        opt.machineRegistry = demo->path / "machine-registry.json";
        os::WriteFileAtomic(*opt.machineRegistry, "{}\n", 0600);
      }
      if (!opt.userRegistry) {
        opt.userRegistry = demo->path / "user-registry.json";
        os::WriteFileAtomic(*opt.userRegistry,
                                  "{ \"Software\\\\Microsoft\\\\Office\\\\16.0\\\\Outlook\\\\Message\": {} }\n", 0600);
      }
      std::cout << "demo: temporary folder " << demo->path.string() << " (removed at the end)\n"
                << "demo: configuration " << *opt.config << "\n";
    }

    os::RealClock clock;
    os::RealWallClock wallClock;
    os::EventLoop loop(clock);
    const fs::path machineFile = opt.machineRegistry.value_or(os::JsonFileRegistry::DefaultMachineFile());
    os::JsonFileRegistry fileRegistry(machineFile,
                                            opt.userRegistry.value_or(os::JsonFileRegistry::DefaultUserFile()));
    std::optional<host::ConfigLocationRegistry> overlay;
    os::Registry* registry = &fileRegistry;
    if (opt.config) {
      overlay.emplace(fileRegistry, os::Utf8ToText(*opt.config));
      registry = &*overlay;
    }
    HostFolders folders(opt.appData, personal);
    if (!opt.config) {
      fs::path cached;
      try {
        cached = folders.AppData() / os::PathFromText(marking::kConfigFileName);
      } catch (const std::exception&) {
        // no usable application-data folder: no cached copy either
      }
      TellMissingConfigPlace(std::cout, fileRegistry, machineFile, cached);
    }
    os::CurlHttpClient http;

    int fd = 0;
    const bool scriptMode = opt.script.has_value();
    if (scriptMode) {
      fd = ::open(opt.script->c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        std::cerr << "sentravale-host: cannot open the script " << opt.script->string() << ": " << strerror(errno) << "\n";
        return 2;
      }
    }
    os::LineReader reader(fd, &loop);
    // On a terminal the shell's commands are read with line editing and history; answers to
    // boxes and forms (passwords among them) are read as plain lines.
    std::optional<host::LineEditor> editor;
    if (!scriptMode && ::isatty(fd)) editor.emplace(fd, loop);
    // In a script, comment lines are skipped and every line read is shown, so the output
    // reads as the session a person would have had.
    // promptRead: the line answers a box or form (else the shell reads a command). In a
    // script, comment lines are skipped and prompt answers are shown, so the output reads as
    // the session a person would have had. A prompt that meets a shell command is one the
    // script does not answer: it is cancelled (as at the end of input), the failure counted,
    // and the command runs next.
    bool promptRead = true;
    // Off while a masked answer (a password) is read: the script's line is not shown.
    bool showAnswer = true;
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
        auto line = editor && !promptRead ? editor->ReadLine("sentravale> ") : reader.ReadLine();
        if (!line || !scriptMode) return line;
        size_t b = line->find_first_not_of(" \t");
        if (b != std::string::npos && (*line)[b] == '#') continue;
        if (promptRead && shellPtr && shellPtr->IsCommand(*line)) {
          pending = line;
          std::cout << "(cancelled: the script gives no answer here)\n";
          shellPtr->ScriptFailure("the script answers the prompt shown before \"" + *line + "\"");
          return std::nullopt;
        }
        if (promptRead) std::cout << (showAnswer ? *line : std::string("********")) << "\n";
        return line;
      }
    };
    ui::ConsoleUi console(source, std::cout, [&reader, &showAnswer](bool on) {
      reader.SetEcho(on);
      showAnswer = on;
    });
    host::RecordingUi ui(console);

    os::MachineServices services;
    services.registry = registry;
    services.folders = &folders;
    services.http = &http;
    services.clock = &clock;
    services.wallClock = &wallClock;
    os::ScopedMachine machine(services);
    ui::ScopedUi scopedUi(&ui);

    int status = 0;
    {
      host::HostShell shell(std::cout, ui, clock, scriptMode);
      shellPtr = &shell;
      if (!scriptMode) std::cout << "Sentravale host program; \"help\" lists the commands, \"quit\" ends.\n";
      shell.Connect(host::HostApp::Outlook);
      for (;;) {
        // A script's lines are shown after the prompt unless the shell skips them.
        if (!scriptMode && !editor) std::cout << "sentravale> " << std::flush;
        promptRead = false;
        auto line = source();
        promptRead = true;
        if (!line) {
          if (!scriptMode) std::cout << "\n";
          break;
        }
        if (scriptMode && !shell.Skips(*line)) std::cout << "sentravale> " << *line << "\n";
        if (!shell.Execute(*line)) break;
      }
      shellPtr = nullptr;
      if (scriptMode) {
        shell.PrintSummary();
        status = shell.ChecksFailed() ? 1 : 0;
      }
    }
    if (fd > 0) ::close(fd);
    return status;
  } catch (const std::exception& e) {
    std::cerr << "sentravale-host: " << e.what() << "\n";
    return 2;
  }
}
