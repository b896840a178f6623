#pragma once
// The per-user file: the application-data folder + "/SentravaleUserData.json", one JSON
// object with the members "categories", "templates", "keywords", "font", "quickSelect" and
// "ECC" ("ECC"."myCert" is the own certificate name).
//
// Reading the certificate name (LoadUserConfiguration) never reports anything. The writers
// below re-read the file right before each change and save the whole document in the escaped
// file form, replacing the file atomically (readers see the old or the new file). A file that
// cannot be read, does not parse or whose root is no object is never written: the writer
// throws os::PlatformError and the file stays as it was. Members the writer does not
// know are kept.
#include <functional>
#include <string_view>
#include <vector>

#include "marking/json.h"
#include "os/text.h"

namespace marking {

// The name, or the empty text when the file is missing, unreadable, does not parse, or has
// no "ECC" object or no "myCert" member. Nothing is reported. The add-in keeps the result
// as the current certificate's name.
os::Text LoadUserConfiguration();

// ---- Upkeep of the per-user file

inline constexpr char16_t kUserDataFileName[] = u"SentravaleUserData.json";
inline constexpr char16_t kUserDataCategories[] = u"categories";
inline constexpr char16_t kUserDataTemplates[] = u"templates";
inline constexpr char16_t kUserDataKeywords[] = u"keywords";
inline constexpr char16_t kUserDataFont[] = u"font";
inline constexpr char16_t kUserDataQuickSelect[] = u"quickSelect";
inline constexpr char16_t kUserDataECC[] = u"ECC";
inline constexpr char16_t kUserDataMyCert[] = u"myCert";

// What a missing per-user file is created with (109 characters and CR LF). "myCert" is the
// empty text here; the completion's default for a missing "ECC" object holds "-".
inline constexpr char kUserDataCreationText[] =
    "{\"categories\":[],\"templates\":[],\"keywords\":[], \"font\": {\"size\": 10}, \"quickSelect\":[], "
    "\"ECC\": {\"myCert\": \"\"}}\r\n";

// The application-data folder + "/SentravaleUserData.json". Throws os::PlatformError
// when the folder is unavailable.
os::Text UserDataFileName();

// The file's document. Throws os::PlatformError, with a message naming the file, when
// it is missing or cannot be read, does not parse as strict JSON, or its root is no object.
JsonNode ReadUserData();

// Re-reads the file, applies the change to its document and saves it. When reading fails or
// the change throws, nothing is written and the error reaches the caller. Host processes
// take turns (an advisory lock on "SentravaleUserData.json.lock" beside the file), so no
// confirmed change is lost to another process's replace; CompleteUserData takes the same
// lock. With startWhenMissing a missing file starts as an empty object.
void UpdateUserData(const std::function<void(JsonNode& document)>& change);
void UpdateUserData(const std::function<void(JsonNode& document)>& change, bool startWhenMissing);

// Creation and completion at every host connection: a missing file is created with the
// creation text; then every member missing from the root is added with its default, in the
// order categories, templates, keywords, font ({"size": 10}), quickSelect, ECC
// ({"myCert": "-"}), and the file is saved (also when nothing was added). A member present
// with another type is left as it is. Answers the names of the members added. Throws
// os::PlatformError when the file cannot be created, read, parsed or saved; an
// existing file that does not parse, or whose root is no object, is left untouched.
std::vector<os::Text> CompleteUserData();

// The text of an object member as the per-user file's readers take it: the characters of a
// string, the compact text of any other value (KeyText), the empty text when it is missing.
os::Text UserDataText(const JsonNode& object, std::u16string_view member);

// The array member `name` of the root for a change: a missing member (or null) is added as
// an empty array. Throws os::PlatformError when the member holds something else, so a
// hand-edited value is never replaced.
JsonNode& UserDataArrayForChange(JsonNode& document, std::u16string_view name);

}  // namespace marking
