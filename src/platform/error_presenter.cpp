#include "platform/error_presenter.h"

#include <string>
#include <vector>

#include "core/error_dialog.h"
#include "platform/window_system.h"

namespace {

class MessageBoxErrorPresenter final : public ErrorDialogPresenter {
 public:
  bool Open(bool showIgnore) override {
    showIgnore_ = showIgnore;
    return true;
  }
  void SetEditText(const char* text) override {
    text_ = text ? text : "";
  }
  int32_t NextCommand() override {
    std::vector<std::string> buttons{"Abort"};
    std::vector<int32_t> ids{kErrorDlgAbort};
    if (showIgnore_) buttons.push_back("Ignore"), ids.push_back(kErrorDlgIgnore);
    buttons.push_back("Copy"), ids.push_back(kErrorDlgCopy);
    buttons.push_back("Clear"), ids.push_back(kErrorDlgClear);
    const int32_t pressed = WinSys_MessageBox("Code Error", text_.c_str(), buttons);
    if (pressed < 0 || pressed >= int32_t(ids.size())) {
      console_.SetEditText(text_.c_str());  // no display: logged, as headless runs do
      return kErrorDlgAbort;
    }
    return ids[size_t(pressed)];
  }
  void SetClipboardText(const char* text) override { WinSys_SetClipboardText(text ? text : ""); }
  void Close() override {}

 private:
  bool showIgnore_ = false;
  std::string text_;
  ConsoleErrorPresenter console_;
};

}  // namespace

ErrorDialogPresenter& Platform_ErrorPresenter() {
  static MessageBoxErrorPresenter presenter;
  return presenter;
}
