#include "marking/user_config.h"

#include <exception>

#include "marking/config_keys.h"
#include "marking/json.h"
#include "marking/special_folders.h"
#include "platform/files.h"

namespace marking {

platform::Text LoadUserConfiguration() {
  try {
    auto doc = ParseFile(platform::PathFromText(AppDataFileName(u"SentravaleUserData.json")), JsonParseMode::Strict);
    if (!doc) return Text();
    const JsonNode* ecc = doc->Get(u"ECC");
    if (!ecc || !ecc->IsObject()) return Text();
    return ReadTextKey(*ecc, u"myCert");
  } catch (const std::exception&) {
    return Text();
  }
}

}  // namespace marking
