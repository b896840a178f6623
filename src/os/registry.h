#pragma once
// The registry: two hives (machine and user) of keys holding named string and DWORD values.
// Key paths use backslashes ("\SOFTWARE\SENTRAVALE"); a leading or trailing backslash does not
// matter. Keys and value names are matched ignoring case, as Windows does.
//
// MemoryRegistry serves tests; JsonFileRegistry serves the host program: the machine hive is
// a read-only file that only an administrator writes (default /etc/sentravale/registry.json),
// the user hive a file of the user (default ~/.config/sentravale/registry.json) written
// atomically. Both files hold one JSON object: key path -> object of value name -> string
// (a string value) or integer 0..4294967295 (a DWORD value), e.g.
//   { "SOFTWARE\\SENTRAVALE": { "ConfigFile": "https://config.example/Sentravale.json" } }
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "os/text.h"

namespace os {

enum class Hive { LocalMachine, CurrentUser };

class Registry {
 public:
  virtual ~Registry() = default;
  // The key exists (keys are only ever opened, never created by the system).
  virtual bool KeyExists(Hive hive, const Text& key) const = 0;
  // A string value; nothing when the key or value is missing or the value is no string.
  virtual std::optional<Text> ReadString(Hive hive, const Text& key, const Text& name) const = 0;
  // A DWORD value; nothing when the key or value is missing or the value is no DWORD.
  virtual std::optional<uint32_t> ReadDword(Hive hive, const Text& key, const Text& name) const = 0;
  // Writes a DWORD value into an existing key; false (nothing written) when the key is
  // missing. Throws PlatformError when the hive cannot be written.
  virtual bool WriteDword(Hive hive, const Text& key, const Text& name, uint32_t value) = 0;
};

// The content of one hive, keyed by the lower-cased key path.
struct RegistryHiveData {
  using Value = std::variant<Text, uint32_t>;
  struct Key {
    Text path;                                          // as first written
    std::map<Text, std::pair<Text, Value>> values;      // lower-cased name -> (name, value)
  };
  std::map<Text, Key> keys;

  static Text Normalize(const Text& keyPath);  // no outer backslashes, lower case
  const Key* Find(const Text& keyPath) const;
  Key& Create(const Text& keyPath);
  const Value* FindValue(const Text& keyPath, const Text& name) const;
  void Set(const Text& keyPath, const Text& name, Value v);  // creates the key

  // The JSON file form described above (UTF-8). Parse throws PlatformError on bad text.
  static RegistryHiveData Parse(std::string_view json);
  std::string Serialize() const;
};

class MemoryRegistry : public Registry {
 public:
  bool KeyExists(Hive hive, const Text& key) const override;
  std::optional<Text> ReadString(Hive hive, const Text& key, const Text& name) const override;
  std::optional<uint32_t> ReadDword(Hive hive, const Text& key, const Text& name) const override;
  bool WriteDword(Hive hive, const Text& key, const Text& name, uint32_t value) override;

  // Set-up for tests (these create the key).
  void CreateKey(Hive hive, const Text& key);
  void SetString(Hive hive, const Text& key, const Text& name, const Text& value);
  RegistryHiveData& Data(Hive hive) { return hive == Hive::LocalMachine ? machine_ : user_; }
  const RegistryHiveData& Data(Hive hive) const { return hive == Hive::LocalMachine ? machine_ : user_; }

 private:
  RegistryHiveData machine_, user_;
};

class JsonFileRegistry : public Registry {
 public:
  // Default file places of the host program.
  static std::filesystem::path DefaultMachineFile();  // /etc/sentravale/registry.json
  static std::filesystem::path DefaultUserFile();     // $XDG_CONFIG_HOME or ~/.config, + sentravale/registry.json

  JsonFileRegistry(std::filesystem::path machineFile, std::filesystem::path userFile);

  // Every call reads the file anew (another process may have changed it). A missing file is
  // an empty hive; a file that does not parse throws PlatformError.
  bool KeyExists(Hive hive, const Text& key) const override;
  std::optional<Text> ReadString(Hive hive, const Text& key, const Text& name) const override;
  std::optional<uint32_t> ReadDword(Hive hive, const Text& key, const Text& name) const override;
  // The machine hive is read-only (PlatformError); the user file is replaced atomically.
  bool WriteDword(Hive hive, const Text& key, const Text& name, uint32_t value) override;

 private:
  RegistryHiveData Load(Hive hive) const;
  std::filesystem::path machineFile_, userFile_;
};

}  // namespace os
