#pragma once
// A small user interface for the document-host tests: answers file-name prompts from a queue
// and records every prompt; any other prompt fails the test.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ui/user_interface.h"

namespace dochosts_test {

class FakeUi : public ui::UserInterface {
 public:
  // An empty answer stands for a cancelled dialog.
  std::deque<os::Text> fileNames;
  std::vector<os::Text> prompts;
  std::vector<os::Text> messages;

  ui::MsgButton MessageDlg(const os::Text& text, ui::MsgKind, ui::MsgButtons) override {
    messages.push_back(text);
    return ui::MsgButton::OK;
  }
  void ShowMessage(const os::Text& text) override { messages.push_back(text); }
  os::Text InputBox(const os::Text&, const os::Text&, const os::Text& d) override {
    ADD_FAILURE() << "unexpected InputBox";
    return d;
  }
  bool InputPassword(const os::Text&, const os::Text&, os::Text&) override {
    ADD_FAILURE() << "unexpected InputPassword";
    return false;
  }
  ui::ModalResult ShowModal(ui::IModalForm&) override {
    ADD_FAILURE() << "unexpected ShowModal";
    return ui::ModalResult::Cancel;
  }
  bool PromptForFileName(const os::Text& title, bool, os::Text& fileName) override {
    prompts.push_back(title + u"|" + fileName);
    if (fileNames.empty()) {
      ADD_FAILURE() << "unexpected file-name prompt";
      return false;
    }
    os::Text answer = fileNames.front();
    fileNames.pop_front();
    if (answer.empty()) return false;
    fileName = answer;
    return true;
  }
  void ErrorBox(const os::Text& text) override { messages.push_back(u"ErrorBox:" + text); }
};

}  // namespace dochosts_test
