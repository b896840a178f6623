/*
 * Reads and keeps up the per-user JSON file. LoadUserConfiguration turns every failure into the
 * empty text. The writers go through ReadUserDataAt, which throws an os::PlatformError naming the
 * file, and SaveUserDataAt, which replaces the file in one atomic write. UpdateUserData and
 * CompleteUserData each hold a UserDataLock from before the read until after the save, so the
 * read, the change and the save form one turn among host processes. ReadUserData takes no lock.
 */
#include "marking/user_config.h"

#include <exception>
#include <string>

#include "base/file_lock.h"
#include "base/work_files.h"
#include "marking/config_keys.h"
#include "marking/json.h"
#include "marking/special_folders.h"
#include "os/files.h"
#include "os/platform_error.h"

namespace marking {

using os::PlatformError;
using os::Text;

Text UserDataFileName() { return AppDataFileName(kUserDataFileName); }

os::Text LoadUserConfiguration() {
  try {
    // A parse failure gives no document, and an exception from reading is caught below; both end
    // in the empty text.
    auto doc = ParseFile(os::PathFromText(UserDataFileName()), JsonParseMode::Strict);
    if (!doc) return Text();
    const JsonNode* ecc = doc->Get(kUserDataECC);
    // An "ECC" member holding a string, an array or null also yields the empty text.
    if (!ecc || !ecc->IsObject()) return Text();
    return ReadTextKey(*ecc, kUserDataMyCert);
  } catch (const std::exception&) {
    return Text();
  }
}

namespace {

std::string Quoted(const Text& path) { return "\"" + os::TextToUtf8(path) + "\""; }

JsonNode ReadUserDataAt(const Text& fileName) {
  const os::fs::path path = os::PathFromText(fileName);
  // Checked first so that a missing file gets its own message instead of a read error.
  if (!os::FileExists(path)) throw PlatformError("The per-user file " + Quoted(fileName) + " does not exist.");
  std::optional<JsonNode> doc;
  JsonParseError error;
  try {
    // Exceptions while reading become "cannot be read". A failed parse instead returns no document
    // and fills error, which is reported below with its message and position.
    doc = ParseFile(path, JsonParseMode::Strict, &error);
  } catch (const std::exception& e) {
    throw PlatformError("The per-user file " + Quoted(fileName) + " cannot be read: " + e.what());
  }
  if (!doc)
    throw PlatformError("The per-user file " + Quoted(fileName) + " is no valid JSON (" + error.message +
                        " at character " + std::to_string(error.position) +
                        "); it was left unchanged. Repair or remove it.");
  // A root such as [] or "x" parses but is refused, so the writers only ever get an object.
  if (!doc->IsObject())
    throw PlatformError("The per-user file " + Quoted(fileName) +
                        " does not hold a JSON object; it was left unchanged. Repair or remove it.");
  return std::move(*doc);
}

void SaveUserDataAt(const Text& fileName, const JsonNode& document) {
  // This also catches a change callback that replaced the root with a non-object; nothing is
  // written then.
  if (!document.IsObject()) throw PlatformError("The per-user file's document is no JSON object.");
  // The escaped form is pure ASCII.
  const std::string bytes = os::TextToBytes(document.AsEscapedJSon());
  try {
    os::WriteFileAtomic(os::PathFromText(fileName), bytes);
  } catch (const std::exception& e) {
    throw PlatformError("The per-user file " + Quoted(fileName) + " cannot be written: " + e.what());
  }
}

// Holds the lock of the per-user file: host processes that change it take turns, so no
// process replaces the file with a document read before another one's change.
class UserDataLock {
 public:
  // The lock is taken in the constructor and kept in lock_ for the object's lifetime. Acquire is
  // static so that it can run in the initialiser list.
  explicit UserDataLock(const Text& fileName) : lock_(Acquire(fileName)) {}

 private:
  static base::FileLock Acquire(const Text& fileName) {
    return os::AsPlatformError("The per-user file " + Quoted(fileName) + " cannot be locked: ",
                                     [&] { return base::FileLock(os::PathFromText(fileName)); });
  }
  base::FileLock lock_;
};

}  // namespace

// No lock is taken, so a read can overlap a writer and relies on the atomic replace.
JsonNode ReadUserData() { return ReadUserDataAt(UserDataFileName()); }

void UpdateUserData(const std::function<void(JsonNode& document)>& change) {
  UpdateUserData(change, false);
}

void UpdateUserData(const std::function<void(JsonNode& document)>& change, bool startWhenMissing) {
  const Text fileName = UserDataFileName();
  // Taken before the read, so no other locking process can save between this read and the save
  // below.
  UserDataLock lock(fileName);
  // PathExists, not FileExists: only a path with nothing at it starts as an empty object. A folder
  // there still goes to ReadUserDataAt and fails.
  JsonNode document = startWhenMissing && !os::PathExists(os::PathFromText(fileName))
                          ? JsonNode::Object()
                          : ReadUserDataAt(fileName);
  // With an empty change the document is saved unchanged, which rewrites the file in the escaped
  // form.
  if (change) change(document);
  // Not reached when the change throws, so the file stays as it was read.
  SaveUserDataAt(fileName, document);
}

std::vector<Text> CompleteUserData() {
  const Text fileName = UserDataFileName();
  const os::fs::path path = os::PathFromText(fileName);
  // Copies of the file left by host processes that were killed while replacing it.
  base::RemoveStaleWorkFilesOf(path);
  UserDataLock lock(fileName);
  // 1. A missing file gets the creation text. Anything else at that path (a folder, say) is
  //    left alone and fails to read below.
  if (!os::PathExists(path)) {
    try {
      // Written under the lock, then read back and parsed like any other file.
      os::WriteFileAtomic(path, kUserDataCreationText);
    } catch (const std::exception& e) {
      throw PlatformError("The per-user file " + Quoted(fileName) + " cannot be created: " + e.what());
    }
  }
  // 2. The missing members with their defaults.
  JsonNode document = ReadUserDataAt(fileName);
  std::vector<Text> added;
  auto complete = [&](const char16_t* name, JsonNode value) {
    // Get also finds a member holding null, so such a member counts as present and is not
    // replaced.
    if (document.Get(name)) return;
    document.Put(name, std::move(value));
    // Names are recorded in call order. For a freshly created file the list is empty, since the
    // creation text holds all six members.
    added.emplace_back(name);
  };
  complete(kUserDataCategories, JsonNode::Array());
  complete(kUserDataTemplates, JsonNode::Array());
  complete(kUserDataKeywords, JsonNode::Array());
  JsonNode font = JsonNode::Object();
  font.Put(u"size", JsonNode::Integer(10));
  complete(kUserDataFont, std::move(font));
  complete(kUserDataQuickSelect, JsonNode::Array());
  JsonNode ecc = JsonNode::Object();
  ecc.Put(kUserDataMyCert, JsonNode::String(u"-"));
  complete(kUserDataECC, std::move(ecc));
  // 3. Saved also when nothing was added.
  SaveUserDataAt(fileName, document);
  return added;
}

Text UserDataText(const JsonNode& object, std::u16string_view member) { return KeyText(object.Get(member)); }

// Example: a missing "keywords" is added as [] and returned; "keywords": null becomes [] in place;
// "keywords": "a" throws.
JsonNode& UserDataArrayForChange(JsonNode& document, std::u16string_view name) {
  JsonNode* node = document.Get(name);
  if (!node) return document.Put(name, JsonNode::Array());
  if (node->IsNull()) {
    *node = JsonNode::Array();
    return *node;
  }
  if (!node->IsArray())
    throw PlatformError("The member \"" + os::TextToUtf8(name) +
                        "\" of the per-user file is no list; the file was left unchanged.");
  return *node;
}

}  // namespace marking
