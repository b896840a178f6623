#pragma once
// A small user interface for the document-host tests: answers file-name prompts from a queue
// and records every prompt; any other prompt fails the test.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ui/user_interface.h"

namespace dochosts_test {

class FakeUi : public platform::UserInterface {
 public:
  // An empty answer stands for a cancelled dialog.
  std::deque<platform::Text> fileNames;
  std::vector<platform::Text> prompts;
  std::vector<platform::Text> messages;

  platform::MsgButton MessageDlg(const platform::Text& text, platform::MsgKind, platform::MsgButtons) override {
    messages.push_back(text);
    return platform::MsgButton::OK;
  }
  void ShowMessage(const platform::Text& text) override { messages.push_back(text); }
  platform::Text InputBox(const platform::Text&, const platform::Text&, const platform::Text& d) override {
    ADD_FAILURE() << "unexpected InputBox";
    return d;
  }
  bool InputPassword(const platform::Text&, const platform::Text&, platform::Text&) override {
    ADD_FAILURE() << "unexpected InputPassword";
    return false;
  }
  platform::ModalResult ShowModal(platform::IModalForm&) override {
    ADD_FAILURE() << "unexpected ShowModal";
    return platform::ModalResult::Cancel;
  }
  bool PromptForFileName(const platform::Text& title, bool, platform::Text& fileName) override {
    prompts.push_back(title + u"|" + fileName);
    if (fileNames.empty()) {
      ADD_FAILURE() << "unexpected file-name prompt";
      return false;
    }
    platform::Text answer = fileNames.front();
    fileNames.pop_front();
    if (answer.empty()) return false;
    fileName = answer;
    return true;
  }
  void ErrorBox(const platform::Text& text) override { messages.push_back(u"ErrorBox:" + text); }
};

}  // namespace dochosts_test
